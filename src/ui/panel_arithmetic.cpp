/*
 * Breaks text into panel lines and works out where each goes, leaving it to the caller to scroll
 * and draw.
 */
#include "ui/panel_arithmetic.h"

namespace morvane {

LinePlacement place_panel_line(int& y, int h, int bottom) {
    LinePlacement placement;
    if (y + h > bottom) {
        // With y 95, h 12 and bottom 100, scroll_by is 9: the line is drawn at 86, ends at 98, and
        // y moves on to 100.
        placement.scroll_by = y + h + panel_line_gap - bottom;
        y -= placement.scroll_by;
    }
    placement.draw_y = y;
    y += h + panel_line_gap;
    return placement;
}

QStringList split_panel_lines(const QString& text) {
    QStringList lines;
    QString line;
    bool pending = true;  // a line has begun that no ending has closed
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            pending = false;
        } else {
            line.append(c);
            pending = true;
        }
    }
    if (pending) lines.append(line);
    return lines;
}

}  // namespace morvane
