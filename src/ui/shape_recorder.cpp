/*
 * Runs a drawing callback against a paint engine that paints nothing, to learn whether the drawing
 * is one path with ordinary settings. QPainter reports changed settings through updateState before
 * it hands over a path, and drawPath stores the path with the settings gathered so far. Anything a
 * single recorded shape cannot express sets `other`, which stays set and makes the result empty.
 * rounded_rect_of works separately, turning such a path back into a rectangle and radii.
 */
#include "ui/shape_recorder.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <vector>

namespace morvane {
namespace {

// An engine that keeps the paths it is handed and notes anything else.
// With every feature declared, QPainter hands it its shapes as they are.
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<RecordedShape> shapes;
    bool other = false;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    // Only the settings flagged dirty are fresh, so now_ carries the rest over from earlier calls.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags dirty = state.state();
        if (dirty & DirtyPen) now_.pen = state.pen();
        if (dirty & DirtyBrush) now_.brush = state.brush();
        if (dirty & DirtyBrushOrigin) now_.brush_origin = state.brushOrigin();
        if (dirty & DirtyTransform) now_.transform = state.transform();
        if (dirty & DirtyHints) now_.hints = state.renderHints();
        if ((dirty & DirtyOpacity) && state.opacity() != 1.0) other = true;
        if ((dirty & DirtyCompositionMode) && state.compositionMode() != QPainter::CompositionMode_SourceOver)
            other = true;
        // An enabled clip counts even if it would cut nothing off, since the recorded shape has no
        // place for it.
        if ((dirty & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled)) && state.isClipEnabled()) other = true;
    }
    void drawPath(const QPainterPath& path) override {
        shapes.push_back(now_);
        shapes.back().path = path;
    }
    // QPainter passes plain rectangles, lines and ellipses to these calls and not to drawPath, so
    // they do not count as shapes.
    void drawRects(const QRectF*, int) override { other = true; }
    void drawLines(const QLineF*, int) override { other = true; }
    void drawEllipse(const QRectF&) override { other = true; }
    void drawPoints(const QPointF*, int) override { other = true; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { other = true; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { other = true; }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { other = true; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { other = true; }
    void drawTextItem(const QPointF&, const QTextItem&) override { other = true; }

private:
    RecordedShape now_;
};

class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(const QPaintDevice* like) : like_(like) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const but has to return a pointer through which the painter
    // changes the engine.
    mutable RecordingEngine engine;

protected:
    // Measured as the device the drawing was meant for.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return like_->width();
        case PdmHeight: return like_->height();
        case PdmWidthMM: return like_->widthMM();
        case PdmHeightMM: return like_->heightMM();
        case PdmNumColors: return like_->colorCount();
        case PdmDepth: return like_->depth();
        case PdmDpiX: return like_->logicalDpiX();
        case PdmDpiY: return like_->logicalDpiY();
        case PdmPhysicalDpiX: return like_->physicalDpiX();
        case PdmPhysicalDpiY: return like_->physicalDpiY();
        case PdmDevicePixelRatio: return like_->devicePixelRatio();
        // Metrics are integers, so the fractional ratio travels multiplied by Qt's fixed scale;
        // unscaled, 1.25 and 1.5 would both read as 1.
        case PdmDevicePixelRatioScaled: return int(like_->devicePixelRatioF() * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Not owned; it has to outlive this device.
    const QPaintDevice* like_;
};

// Compares coordinates exactly, so even a rounding difference makes two points differ.
bool same_point(const QPainterPath::Element& a, const QPainterPath::Element& b) {
    return a.type == b.type && a.x == b.x && a.y == b.y;
}

}  // namespace

std::optional<RecordedShape> record_single_shape(QPainter* like, const std::function<void(QPainter*)>& draw) {
    RecordingDevice device(like->device());
    {
        // The inner scope ends the painting before the engine's results are read. Only the
        // settings below are copied: a clip, opacity or composition mode already set on `like`
        // does not reach the recording.
        QPainter recording(&device);
        recording.setTransform(like->deviceTransform());
        recording.setPen(like->pen());
        recording.setBrush(like->brush());
        recording.setBrushOrigin(like->brushOrigin());
        recording.setRenderHints(like->renderHints());
        draw(&recording);
    }
    if (device.engine.other || device.engine.shapes.size() != 1) return std::nullopt;
    return device.engine.shapes.front();
}

// Reads a candidate rectangle and radii off the path, then builds a rounded rectangle from them
// and accepts only an identical path.
std::optional<RoundedRect> rounded_rect_of(const QPainterPath& path) {
    // QPainterPath::addRoundedRect starts at the top of the left edge and
    // turns the top left corner first.
    if (path.elementCount() < 4) return std::nullopt;
    RoundedRect rounded;
    rounded.rect = path.controlPointRect();
    // Element 0 is the start on the left edge and element 3 the end of the first corner's curve.
    // For a rectangle at (10, 20) with radii 8 they are (10, 28) and (18, 20), giving 18 - 10 = 8
    // and 28 - 20 = 8.
    rounded.x_radius = path.elementAt(3).x - rounded.rect.x();
    rounded.y_radius = path.elementAt(0).y - rounded.rect.y();
    // A square-cornered rectangle starting at its top left gives 0 here and is refused.
    if (rounded.x_radius <= 0 || rounded.y_radius <= 0) return std::nullopt;
    QPainterPath again;
    again.addRoundedRect(rounded.rect, rounded.x_radius, rounded.y_radius);
    if (again.elementCount() != path.elementCount() || again.fillRule() != path.fillRule()) return std::nullopt;
    for (int i = 0; i < path.elementCount(); ++i)
        if (!same_point(again.elementAt(i), path.elementAt(i))) return std::nullopt;
    return rounded;
}

}  // namespace morvane
