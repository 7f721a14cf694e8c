// Pictures of list cells as they were painted, put back when the same cell
// is painted again looking the same.
//
// Qt's style lays a cell's text out five times on each paint (shaping it
// with the fallback fonts Chinese text needs), about 100,000 instructions a
// cell, and a change of the books repaints every visible cell of a list and
// of the window behind it, almost all of them unchanged. So a cell painted
// straight onto a window keeps the pixels it left there, and a later paint
// of a cell with the same look (text, size, state, font, palette, style...)
// copies them back instead of drawing. The pixels are taken from what Qt
// itself drew, so a cell put back is exactly the cell Qt would draw; a cell
// whose picture could depend on more than its look (a patterned brush, an
// icon, a painter that scales or fades, more than one device pixel per
// point) is always drawn.
#pragma once

#include <QStyleOptionViewItem>
#include <cstdint>

class QPainter;

namespace morvane {

// Draws one cell of a list as `draw` draws it: from the picture kept of a
// cell that looked the same, else by `draw`, whose pixels are then kept.
// `cell` is the option as the delegate draws it (its item data filled in).
using CellDrawing = void (*)(QPainter* painter, const QStyleOptionViewItem& cell);
void paint_cell(QPainter* painter, const QStyleOptionViewItem& cell, CellDrawing draw);

// The pictures are on unless a test turns them off to see Qt draw every
// cell itself; turning them off forgets every picture.
void set_cell_pictures_on(bool on);
// Forgets every picture (they also go when the application ends).
void forget_cell_pictures();

struct CellPictureCounts {
    int64_t kept = 0;
    int64_t put_back = 0;
    int64_t bytes = 0;  // of the pictures kept now
};
CellPictureCounts cell_picture_counts();

}  // namespace morvane
