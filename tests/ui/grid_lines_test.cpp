// The lists' grid lines are the lines QPainter strokes with a pen of their
// colour, however the painter is set.
#include "ui/grid_lines.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

namespace morvane::testing {
namespace {

// Both painters get the same setting and start from equal images, so any difference comes from how
// the lines are drawn.
TEST(GridLines, AreTheLinesAPenDraws) {
    const QColor midlight(202, 202, 202);
    const struct {
        const char* setting;
        QRect cell;
        QColor colour;
        std::function<void(QPainter&)> set;
    } settings[] = {
        {"plain", {3, 2, 40, 15}, midlight, [](QPainter&) {}},
        {"moved by whole pixels", {3, 2, 40, 15}, midlight, [](QPainter& p) { p.translate(4, 1); }},
        {"moved by half a pixel", {3, 2, 40, 15}, midlight, [](QPainter& p) { p.translate(0.5, 0.5); }},
        {"two device pixels a point", {3, 2, 20, 6}, midlight, [](QPainter& p) { p.scale(2, 2); }},
        {"antialiased", {3, 2, 40, 15}, midlight, [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }},
        {"clipped", {3, 2, 40, 15}, midlight, [](QPainter& p) { p.setClipRect(QRect(0, 0, 30, 10)); }},
        {"half opaque", {3, 2, 40, 15}, midlight, [](QPainter& p) { p.setOpacity(0.5); }},
        {"translucent colour", {3, 2, 40, 15}, QColor(0, 0, 200, 90), [](QPainter&) {}},
        {"a pixel wide", {3, 2, 1, 15}, midlight, [](QPainter&) {}},
        {"empty", {3, 2, 40, 0}, midlight, [](QPainter&) {}},
        {"cut by the image's edge", {-5, 10, 40, 15}, midlight, [](QPainter&) {}},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.setting);
        QImage expected(50, 30, QImage::Format_ARGB32_Premultiplied);
        expected.fill(QColor(250, 240, 230));
        // The copy is taken before anything is drawn; QImage detaches on writing, so the pen's
        // lines stay out of it.
        QImage drawn = expected;
        {
            // The block ends the painter before its image is compared.
            QPainter pen(&expected);
            s.set(pen);
            pen.setPen(s.colour);
            // QRect's right and bottom are its last pixels: for {3, 2, 40, 15} the lines meet at
            // (42, 16). Both cover that corner, so a translucent colour blends there twice. The
            // empty cell has its bottom at 1, above its top at 2, and the pen still marks pixels.
            pen.drawLine(s.cell.topRight(), s.cell.bottomRight());
            pen.drawLine(s.cell.bottomLeft(), s.cell.bottomRight());
        }
        {
            QPainter grid(&drawn);
            s.set(grid);
            draw_grid_lines(&grid, s.cell, s.colour);
        }
        // Whole images are compared, so a stray pixel outside the cell fails too.
        EXPECT_EQ(drawn, expected);
    }
}

}  // namespace
}  // namespace morvane::testing
