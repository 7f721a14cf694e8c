// The grid lines of the report lists: each cell's right and bottom edge, a
// point wide.
#pragma once

class QColor;
class QPainter;
class QRect;

namespace morvane {

// Draws the lines as QPainter draws them with a pen of `colour`: on a raster
// painter that moves by whole pixels only, by filling the pixel column and
// row they cover, about a tenth of what stroking them costs.
void draw_grid_lines(QPainter* painter, const QRect& cell, const QColor& colour);

}  // namespace morvane
