// Where the DrawPanel puts each written line: lines go down the panel with a
// 2-pixel gap; once one would cross the bottom, everything moves up so that
// the new line ends 2 pixels above the bottom.
#pragma once

#include <QStringList>

namespace morvane {

inline constexpr int panel_line_gap = 2;

struct LinePlacement {
    int scroll_by = 0;  // move the contents up by this many pixels first
    int draw_y = 0;     // then draw the line's top edge here
};

// Places a line of height h in a panel whose client area is `bottom` pixels
// high; `y` is the write position and moves on below the line.
LinePlacement place_panel_line(int& y, int h, int bottom);

// A line ends at CR or LF; an LF right after the ending character belongs to
// it. The empty text is one empty line; after a final line end no further
// line follows.
QStringList split_panel_lines(const QString& text);

}  // namespace morvane
