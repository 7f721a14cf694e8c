#include "ui/grid_lines.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace morvane {
namespace {

// Where a line a pixel wide, drawn without antialiasing, covers exactly the
// pixels from its start to its end: no scaling (at two device pixels per
// point the line's pen straddles its coordinate), no part-pixel offset.
bool lines_are_pixel_runs(QPainter* painter, const QColor& colour) {
    const QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    if (painter->testRenderHint(QPainter::Antialiasing) || colour.alpha() != 255) return false;
    if (painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    const QTransform& to_device = painter->deviceTransform();
    return to_device.type() <= QTransform::TxTranslate && std::floor(to_device.dx()) == to_device.dx() &&
           std::floor(to_device.dy()) == to_device.dy();
}

}  // namespace

void draw_grid_lines(QPainter* painter, const QRect& cell, const QColor& colour) {
    if (!cell.isEmpty() && lines_are_pixel_runs(painter, colour)) {
        painter->fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), colour);
        painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), colour);
        return;
    }
    painter->save();
    painter->setPen(colour);
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

}  // namespace morvane
