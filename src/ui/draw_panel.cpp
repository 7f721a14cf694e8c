/*
 * Keeps written text as lines with pixel positions and repaints them from that list. write_lines
 * splits a text, places each line, shifts the kept ones up when the placement asks for it, then
 * requests a repaint. The stored positions leave out the group box's caption; paintEvent adds that
 * offset, so the list stays valid when the caption changes.
 */
#include "ui/draw_panel.h"

#include <QAccessible>
#include <QGroupBox>
#include <QPainter>
#include <QStyleOptionGroupBox>

#include "ui/panel_arithmetic.h"

namespace morvane {
namespace {

struct BoxRegions {
    QRect inside_frame;  // in the box's coordinates
    int below_caption = 0;
};

BoxRegions regions_of(const QGroupBox* box) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | (box->title().isEmpty() ? QStyle::SC_None : QStyle::SC_GroupBoxLabel);
    const QStyle* style = box->style();
    const QRect frame = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box);
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    BoxRegions regions;
    regions.inside_frame = frame.adjusted(1, 1, -1, -1);
    // QRect::bottom() is the last row inside the label, hence the + 1: a label with top 0 and
    // height 16 has bottom 15 and gives 16.
    regions.below_caption = std::max(regions.inside_frame.top(), box->title().isEmpty() ? 0 : label.bottom() + 1);
    return regions;
}

}  // namespace

// The panel's own button-face background covers what lies behind it, so it
// must keep off the frame and caption of the GroupBox that holds it.
DrawPanel::DrawPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setBackgroundRole(QPalette::Button);
    setForegroundRole(QPalette::ButtonText);
}

QRect DrawPanel::drawing_area() const {
    const auto* box = qobject_cast<const QGroupBox*>(parentWidget());
    if (!box) return rect();
    const BoxRegions regions = regions_of(box);
    QRect allowed = regions.inside_frame;
    allowed.setTop(regions.below_caption);
    // Subtracting the panel's position turns box coordinates into panel ones: a caption ending at
    // 16 over a panel at y 10 leaves the area starting at 6.
    return allowed.translated(-pos()).intersected(rect());
}

int DrawPanel::line_offset() const { return std::max(0, drawing_area().top()); }

namespace {

QString joined(const std::vector<DrawPanel::Line>& lines) {
    QStringList texts;
    for (const DrawPanel::Line& line : lines) texts.append(line.text);
    return texts.join(u'\n');
}

}  // namespace

void DrawPanel::write_lines(const QString& text) {
    // Assistive technology reads the lines as the panel's text.
    const QString before = QAccessible::isActive() ? joined(lines_) : QString();
    const QFontMetrics metrics(font());
    for (const QString& line : split_panel_lines(text)) {
        // The font's line height, which is also the height of "W" for an empty line.
        const int h = metrics.height();
        const LinePlacement placement = place_panel_line(write_y_, h, height());
        // Scrolling comes before the new line joins the list, so that line is not shifted too.
        if (placement.scroll_by > 0) scroll_up(placement.scroll_by);
        if (!line.isEmpty()) lines_.push_back({placement.draw_y, h, line});
    }
    update();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent changed(this, 0, before, joined(lines_));
        QAccessible::updateAccessibility(&changed);
    }
}

void DrawPanel::scroll_up(int pixels) {
    // The predicate moves each line as well as testing it. A line goes once its bottom edge
    // reaches 0: at height 16 and a scroll of 16, y 4 becomes -12 and stays, y 0 becomes -16 and
    // is dropped.
    std::erase_if(lines_, [pixels](Line& line) {
        line.y -= pixels;
        return line.y + line.height <= 0;
    });
}

void DrawPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = drawing_area();
    painter.setClipRect(area);
    painter.fillRect(area, palette().color(QPalette::Button));
    painter.setPen(Qt::black);
    painter.setFont(font());
    const int ascent = QFontMetrics(font()).ascent();
    const int offset = line_offset();
    // drawText takes the baseline, so the ascent is added to the line's top.
    for (const Line& line : lines_) painter.drawText(QPoint(0, line.y + offset + ascent), line.text);
}

}  // namespace morvane
