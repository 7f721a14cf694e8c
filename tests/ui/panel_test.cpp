/*
 * Checks how lines written to a DrawPanel are split, placed, kept and painted. Two tests run the
 * arithmetic alone on plain numbers; the others write to the panel in the main window and look at
 * its stored lines and its pixels. The same rule runs through both: a line takes its height plus 2
 * pixels, and a full panel scrolls so that the newest line ends 2 pixels above the bottom.
 */
#include <QFontMetrics>
#include <QGroupBox>
#include <QStyleOptionGroupBox>

#include "ui/draw_panel.h"
#include "ui/panel_arithmetic.h"
#include "ui_fixture.h"

namespace morvane::testing {
namespace {

TEST(PanelArithmetic, EightyEightPixelPanelWithTwelvePixelLines) {
    struct Step {
        int scroll_by, draw_y;
    };
    // Each line takes 12 + 2 = 14 pixels. Six lines bring y to 84, so the seventh would end at 98:
    // it scrolls by 98 - 88 = 10 and is drawn at 84 - 10 = 74. From then on y stays at 88 and each
    // line scrolls by the full 14.
    const Step expected[] = {{0, 0},   {0, 14},  {0, 28},  {0, 42}, {0, 56},
                             {0, 70},  {10, 74}, {14, 74}, {14, 74}};
    int y = 0;
    for (const Step& step : expected) {
        const LinePlacement placement = place_panel_line(y, 12, 88);
        EXPECT_EQ(placement.scroll_by, step.scroll_by);
        EXPECT_EQ(placement.draw_y, step.draw_y);
    }
    EXPECT_EQ(y, 88);
}

TEST(PanelArithmetic, SplitsAtEveryLineEnd) {
    // An ending takes one LF after it along, so two LFs make one break and a third ends an empty
    // line. An ending at the very end adds no further line, yet an empty text still gives one
    // empty line.
    const struct {
        const char16_t* text;
        QStringList lines;
    } cases[] = {
        {u"", {""}},
        {u"a", {"a"}},
        {u"a\r\nb", {"a", "b"}},
        {u"a\n\nb", {"a", "b"}},  // an LF after the ending LF belongs to it
        {u"a\n\n\nb", {"a", "", "b"}},
        {u"a\rb\n", {"a", "b"}},
        {u"\r\r\n", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_panel_lines(QString::fromUtf16(c.text)), c.lines) << QString::fromUtf16(c.text).toStdString();
}

TEST_F(MainWindowTest, PanelKeepsItsLinesAndScrollsWhenFull) {
    auto* panel = dynamic_cast<DrawPanel*>(widget("画板历史记录"));
    ASSERT_NE(panel, nullptr);
    const int h = QFontMetrics(panel->font()).height();
    const int fit = (88 + 2) / (h + 2);  // lines that fit before the first scroll
    // Three lines more than fit force a scroll: with a font height of 12, fit is 90 / 14 = 6, nine
    // lines are written and the last is at 74.
    for (int i = 0; i < fit + 3; ++i) panel_write_lines(main_widget("画板历史记录"), "——" + std::to_string(i));

    ASSERT_FALSE(panel->lines().empty());
    EXPECT_EQ(panel->lines().back().y, 88 - 2 - h) << "a full panel draws each new line 2 pixels above its bottom";
    EXPECT_EQ(panel->lines().back().text, utf16(u"——") + QString::number(fit + 2));
    for (size_t i = 1; i < panel->lines().size(); ++i) {
        EXPECT_EQ(panel->lines()[i].y - panel->lines()[i - 1].y, h + 2);
    }
    // Hidden and shown again, it still holds what was written on it.
    const size_t kept = panel->lines().size();
    panel->hide();
    panel->show();
    settle();
    EXPECT_EQ(panel->lines().size(), kept);
    EXPECT_EQ(panel->write_y(), 88);
}

// What the ticker draws stays on its own button-face background, inside the
// frame of its GroupBox and below the caption, and no written line is cut.
TEST_F(MainWindowTest, TickerKeepsInsideItsFrameBelowTheCaption) {
    auto* box = static_cast<QGroupBox*>(widget("分组框2"));
    auto* panel = dynamic_cast<DrawPanel*>(widget("画板历史记录"));
    ASSERT_NE(panel, nullptr);
    box->show();
    settle();
    const QImage before = box->grab().toImage();
    for (int i = 0; i < 12; ++i) panel_write_lines(main_widget("画板历史记录"), "2026年12月21日12时30分" + std::to_string(i) + "秒——午饭——12——无");
    settle();
    const QImage after = box->grab().toImage();

    // Moved by the panel's position into the coordinates of the box, which the caption rectangle
    // and the grabbed pixels use.
    const QRect area = panel->drawing_area().translated(panel->pos());
    QStyleOptionGroupBox option;
    // initFrom fills in only what widgets have in common, so the title and subcontrols are set by
    // hand for the style to place the caption.
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect caption = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    EXPECT_GT(area.top(), caption.bottom()) << "below the caption";
    EXPECT_GT(area.left(), 0) << "inside the frame";
    EXPECT_LT(area.right(), box->width() - 1);
    EXPECT_LT(area.bottom(), box->height() - 1);
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y)) continue;
            ++changed;
            ASSERT_TRUE(area.contains(x, y)) << x << "," << y << " lies outside " << area.x() << "," << area.y() << " "
                                             << area.width() << "x" << area.height();
        }
    }
    // Without this the pixel loop would also pass if nothing had been drawn.
    EXPECT_GT(changed, 0);
    for (const DrawPanel::Line& line : panel->lines()) {
        if (line.y < 0) continue;  // scrolled partly out at the top, as a full panel does
        // QRect::bottom() is the last row inside the area, while y plus height is the row after
        // the line, hence the + 1.
        EXPECT_LE(panel->pos().y() + panel->line_offset() + line.y + line.height, area.bottom() + 1) << "cut at the bottom";
    }
    EXPECT_EQ(panel->backgroundRole(), QPalette::Button);
    EXPECT_EQ(after.pixelColor(area.right() - 1, area.top() + 1), panel->palette().color(QPalette::Button));
}

}  // namespace
}  // namespace morvane::testing
