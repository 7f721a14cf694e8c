// What a style draws, recorded instead of drawn: the shapes QPainter hands
// its paint engine, with the pen, brush and placing each is drawn with.
#pragma once

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <optional>

namespace morvane {

struct RecordedShape {
    QPainterPath path;
    QPen pen;
    QBrush brush;
    QTransform transform;
    QPointF brush_origin;
    QPainter::RenderHints hints;
};

// The one shape `draw` draws with a painter set as `like` is (its
// coordinates, pen, brush, brush origin and hints); nothing when it draws
// anything else (text, images, more shapes) or changes how its drawing is
// laid on (opacity, composition, clipping).
std::optional<RecordedShape> record_single_shape(QPainter* like, const std::function<void(QPainter*)>& draw);

struct RoundedRect {
    QRectF rect;
    qreal x_radius = 0;
    qreal y_radius = 0;
};

// The rounded rectangle a path is the outline of as QPainter makes it for
// drawRoundedRect() (absolute radii), when it is exactly that outline.
std::optional<RoundedRect> rounded_rect_of(const QPainterPath& path);

}  // namespace morvane
