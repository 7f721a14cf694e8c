// The pixels a rounded rectangle's outline can change, worked out from its
// geometry and pen instead of by drawing it: drawing the outline of a row's
// frame on its own costs as much as drawing the frame.
#pragma once

#include <QPen>
#include <QRect>
#include <QTransform>
#include <optional>
#include <vector>

#include "ui/shape_recorder.h"

namespace morvane {

// Pixels side by side on one line.
struct PixelRun {
    QPoint start;
    int length = 0;
};

struct OutlineReach {
    QRect bounds;                // every pixel the outline can change lies in it
    std::vector<PixelRun> runs;  // those of them within the asked part, from its top left corner
    qsizetype pixels = 0;
};

// The pixels of `within` (on the device, as `transform` places the shape on
// it) that an antialiased outline of `rounded` drawn with `pen` can change:
// every pixel whose centre is nearer the outline than it reaches. Nothing
// when the shape is not merely moved onto the device (scaled, turned).
std::optional<OutlineReach> outline_reach(const RoundedRect& rounded, const QPen& pen, const QTransform& transform,
                                          const QRect& within);

}  // namespace morvane
