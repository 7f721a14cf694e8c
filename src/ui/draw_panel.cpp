#include "ui/draw_panel.h"

#include <QPainter>

#include "ui/panel_arithmetic.h"

namespace morvane {

// The panel lets its container's button-face background show through, so
// that it does not cover the caption of the GroupBox it sits in.
DrawPanel::DrawPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setForegroundRole(QPalette::ButtonText);
}

void DrawPanel::write_lines(const QString& text) {
    const QFontMetrics metrics(font());
    for (const QString& line : split_panel_lines(text)) {
        // The font's line height, which is also the height of "W" for an empty line.
        const int h = metrics.height();
        const LinePlacement placement = place_panel_line(write_y_, h, height());
        if (placement.scroll_by > 0) scroll_up(placement.scroll_by);
        if (!line.isEmpty()) lines_.push_back({placement.draw_y, h, line});
    }
    update();
}

void DrawPanel::scroll_up(int pixels) {
    std::erase_if(lines_, [pixels](Line& line) {
        line.y -= pixels;
        return line.y + line.height <= 0;
    });
}

void DrawPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setFont(font());
    const int ascent = QFontMetrics(font()).ascent();
    for (const Line& line : lines_) painter.drawText(QPoint(0, line.y + ascent), line.text);
}

}  // namespace morvane
