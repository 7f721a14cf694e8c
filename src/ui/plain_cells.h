// Plain cells of the lists drawn as Qt's Fusion style draws an item view's
// item, with their text laid out once and the layout kept.
//
// For every cell it draws, the style lays the text out and shapes it four
// times (its size for the item's layout, the test whether it must be elided,
// the layout it draws, and the drawing, which shapes that layout again because
// it keeps no glyphs): about 50,000 instructions each for the Chinese texts
// and their fallback fonts, most of a cell's first paint. A plain cell (text
// only: no icon, no check box, no wrapping, no editor, no focus frame of its
// own) needs one layout, which also tells whether the text fits, kept with
// its glyphs; it serves every later paint of the same text in the same font
// and width: the row selected or not, in an active window or an inactive
// one, moved up or down. A text too wide for its cell keeps the layout of its
// elided form. A text the style would break into lines is left to it.
#pragma once

#include <cstdint>

class QPainter;
class QStyle;
class QStyleOptionViewItem;

namespace morvane {

// Draws `cell` (an option as the delegate draws it) as `style`'s
// CE_ItemViewItem draws it, and tells whether it did: when the cell is not
// plain or the style not Fusion it draws nothing.
bool draw_plain_cell(QPainter* painter, const QStyleOptionViewItem& cell, const QStyle* style);

// On unless a test turns it off to see the style draw every cell itself;
// turning it off forgets every layout.
void set_plain_cells_on(bool on);
// Forgets every layout (they also go when the application ends).
void forget_cell_layouts();

struct CellLayoutCounts {
    int64_t laid_out = 0;  // texts laid out here
    int64_t reused = 0;    // paints that found their text laid out
    int64_t kept = 0;      // layouts kept now
};
CellLayoutCounts cell_layout_counts();

}  // namespace morvane
