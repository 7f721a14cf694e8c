// The pixels worked out as those an outline can change hold every pixel
// the raster engine's outline does change, for the pens and places a
// style's frame is drawn with.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <set>
#include <utility>

#include "ui/outline_reach.h"

namespace morvane::testing {
namespace {

// Every pen is tried with every shape: the outline is painted antialiased on a clear image, and
// each pixel that changed must lie in the runs and bounds worked out for the same rectangle,
// radii, pen and offset. The check goes one way, so a run may also hold pixels that stayed clear.
TEST(OutlineReachTest, HoldsEveryPixelTheOutlineChanges) {
    const struct {
        const char* pen;
        QPen make;
    } pens[] = {
        {"one pixel", QPen(QColor(20, 90, 200, 160), 1)},
        {"cosmetic", [] {
             QPen pen(QColor(20, 90, 200, 160), 0);
             pen.setCosmetic(true);
             return pen;
         }()},
        {"wide, mitred", QPen(QColor(200, 40, 40, 200), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin)},
        {"thin, round", QPen(QColor(0, 0, 0, 255), 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)},
    };
    const struct {
        const char* shape;
        RoundedRect rounded;
        QPointF moved;
    } shapes[] = {
        {"a row's frame, on pixel centres", {QRectF(0, 0, 677, 14), 1, 1}, QPointF(10.5, 29.5)},
        {"on pixel edges, wide corners", {QRectF(3, 4, 60, 20), 6, 4}, QPointF(2, 3)},
        {"a short row, corners meeting", {QRectF(0, 0, 40, 3), 2, 2}, QPointF(7.5, 5.5)},
    };
    // Holds every shape whole: the widest ends at 10.5 + 677 = 687.5 across, and the lowest at
    // 29.5 + 14 = 43.5 down, so no outline is cut at the edge.
    const QRect device(0, 0, 720, 80);
    for (const auto& p : pens) {
        for (const auto& s : shapes) {
            SCOPED_TRACE(std::string(p.pen) + ", " + s.shape);
            QImage drawn(device.size(), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            {
                // The inner block ends the painter before the image's pixels are read.
                QPainter painter(&drawn);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.translate(s.moved);
                painter.setPen(p.make);
                painter.drawRoundedRect(s.rounded.rect, s.rounded.x_radius, s.rounded.y_radius);
            }
            const std::optional<OutlineReach> reach =
                outline_reach(s.rounded, p.make, QTransform::fromTranslate(s.moved.x(), s.moved.y()), device);
            ASSERT_TRUE(reach);
            std::set<std::pair<int, int>> reached;
            for (const PixelRun& run : reach->runs)
                for (int x = run.start.x(); x < run.start.x() + run.length; ++x) reached.emplace(x, run.start.y());
            // The set keeps one entry per pixel, so a pixel held by two runs counts once here, and
            // the reported total has to match that distinct count.
            EXPECT_EQ(qsizetype(reached.size()), reach->pixels);
            int changed = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    // The image began fully transparent, so any value other than zero is paint
                    // from the outline.
                    if (drawn.pixel(x, y) == 0) continue;
                    ++changed;
                    EXPECT_TRUE(reached.count({x, y}) && reach->bounds.contains(x, y)) << "pixel " << x << "," << y;
                }
            // Without this, an outline that painted nothing would pass the loop above unnoticed.
            EXPECT_GT(changed, 0);
            // Not all of the shape's insides: the pictures compare what lies beneath these.
            EXPECT_LT(reach->pixels, changed * 4);
        }
    }
}

// A transform that scales gives an empty result, not a guess at the reach.
TEST(OutlineReachTest, NotWorkedOutForAScaledShape) {
    EXPECT_FALSE(outline_reach({QRectF(0, 0, 10, 10), 1, 1}, QPen(Qt::black, 1), QTransform::fromScale(2, 2),
                               QRect(0, 0, 40, 40)));
}

}  // namespace
}  // namespace morvane::testing
