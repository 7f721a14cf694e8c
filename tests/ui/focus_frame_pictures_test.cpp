// A focus frame put back from its pictures looks exactly as the style draws
// it: the window's own pixels (its backing store) with the pictures on and
// off, over a table of list states, and over other rows beneath the same
// place. The same tests run at two device pixels per point too, where the
// style draws every frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "ui/focus_frame_pictures.h"
#include "ui/list_view.h"
#include "active_window.h"

namespace morvane::testing {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// A style whose focus frame has a wide outline and a slanting fill: its
// pictures must hold more of the row's edges than a thin outline's.
class WideFrameStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameFocusRect) return QProxyStyle::drawPrimitive(element, option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(200, 40, 40, 170), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        QLinearGradient slant(option->rect.topLeft(), option->rect.bottomRight());
        slant.setColorAt(0, QColor(40, 40, 200, 20));
        slant.setColorAt(1, QColor(40, 200, 40, 60));
        painter->setBrush(slant);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
        painter->restore();
    }
};

// Public: the tables of states below work the list through it.
class FocusFramePictureTest : public ::testing::Test {
public:
    void TearDown() override {
        set_focus_frame_pictures_on(true);
        window_.reset();
        settle();
    }

    // A focused list of 40 rows in an active window of its own, its current row framed.
    void make_list() {
        window_ = std::make_unique<QWidget>();
        window_->resize(360, 220);
        view_ = new ListView(window_.get());
        view_->setGeometry(6, 6, 340, 200);
        view_->set_columns({{"时间", 120}, {"方式", 70}, {"金额", 60}, {"备注", 140}});
        for (int n = 0; n < 40; ++n) {
            const std::string number = std::to_string(n);
            ListRowsModel& rows = view_->rows();
            const int row = rows.insert_row();
            rows.set_cell(row, 0, "2026年12月" + std::to_string(1 + n % 28) + "日");
            rows.set_cell(row, 1, n % 2 ? "早饭" : "交通");
            rows.set_cell(row, 2, number);
            rows.set_cell(row, 3, n % 3 ? "备注 " + number : "");
        }
        view_->rows().publish();
        ASSERT_NO_FATAL_FAILURE(show_active_with_focus(window_.get(), view_));
        select_row(0);
        settle();
    }

    void select_row(int row) {
        view_->selectionModel()->setCurrentIndex(view_->model()->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The list's pixels in its window's backing store after a paint.
    QImage painted() { return repainted_list_pixels(window_.get(), view_); }

    QImage drawn_by_style() {
        set_focus_frame_pictures_on(false);
        QImage image = painted();
        set_focus_frame_pictures_on(true);
        return image;
    }

    // The list painted three times: the frame drawn again in its place is
    // put back from pictures of its first drawing, and so is the third.
    QImage put_back_from_pictures(int64_t* put_back) {
        painted();
        painted();
        const int64_t before = focus_frame_picture_counts().put_back;
        QImage image = painted();
        *put_back = focus_frame_picture_counts().put_back - before;
        return image;
    }

    bool pictures_kept_here() const { return window_->devicePixelRatio() == 1.0; }

    WideFrameStyle wide_frames_;  // outlives the list
    std::unique_ptr<QWidget> window_;
    ListView* view_ = nullptr;
};

TEST_F(FocusFramePictureTest, FramesPutBackAreTheFramesTheStyleDraws) {
    const struct {
        const char* state;
        std::function<void(FocusFramePictureTest&)> make;
    } states[] = {
        {"the first row current", [](FocusFramePictureTest&) {}},
        {"a row lower down current", [](FocusFramePictureTest& t) { t.select_row(5); }},
        {"the current row not selected",
         [](FocusFramePictureTest& t) {
             t.select_row(3);
             t.view_->selectionModel()->clearSelection();
         }},
        {"scrolled down and sideways, the frame cut at both edges",
         [](FocusFramePictureTest& t) {
             t.select_row(12);
             t.view_->verticalScrollBar()->setValue(6);
             t.view_->horizontalScrollBar()->setValue(30);
         }},
        {"selection kept shown, another colour",
         [](FocusFramePictureTest& t) {
             QPalette colours = t.view_->palette();
             colours.setColor(QPalette::Highlight, QColor(200, 60, 40));
             t.view_->setPalette(colours);
             t.view_->keep_selection_shown();
             t.select_row(2);
         }},
        {"a style's own frame, wide and slanting",
         [](FocusFramePictureTest& t) {
             t.view_->setStyle(&t.wide_frames_);
             t.select_row(4);
         }},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        make_list();
        s.make(*this);
        settle();
        const QImage expected = drawn_by_style();
        int64_t put_back = 0;
        const QImage shown = put_back_from_pictures(&put_back);
        EXPECT_EQ(put_back, pictures_kept_here() ? 1 : 0);
        EXPECT_EQ(shown, expected);
    }
}

// The outline's pixels follow the pixels beneath it: a frame put back over
// another row in the same place, or over the same row looking otherwise,
// is the one the style draws there.
TEST_F(FocusFramePictureTest, AFrameOverAnotherRowInItsPlaceIsTheOneTheStyleDraws) {
    const struct {
        const char* change;
        std::function<void(FocusFramePictureTest&)> make;
    } changes[] = {
        {"other texts", [](FocusFramePictureTest& t) {
             for (int column = 0; column < 4; ++column) t.view_->rows().set_cell(0, column, "晚饭 9999 年月日");
             t.view_->rows().publish();
         }},
        {"the first row removed", [](FocusFramePictureTest& t) {
             t.view_->rows().delete_row(0);
             t.select_row(0);
         }},
        {"the row no longer selected", [](FocusFramePictureTest& t) { t.view_->selectionModel()->clearSelection(); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        make_list();
        int64_t put_back = 0;
        const QImage before = put_back_from_pictures(&put_back);
        c.make(*this);
        settle();
        // The pictures kept before serve (the outline's pixels drawn anew
        // at most once, over edges not seen before).
        const int64_t kept_before = focus_frame_picture_counts().put_back;
        painted();
        const QImage shown = painted();
        EXPECT_GE(focus_frame_picture_counts().put_back - kept_before, pictures_kept_here() ? 1 : 0);
        EXPECT_NE(shown, before) << "the change shows";
        EXPECT_EQ(shown, drawn_by_style());
    }
}

// What a frame's first drawing in a place keeps serves the next one there
// over another row whose texts leave the row's edges as they were (a
// restore in the recycle bin frames the next deletion where the restored
// one was framed).
TEST_F(FocusFramePictureTest, AFrameDrawnOnceServesItsPlaceOverAnotherRow) {
    make_list();
    const QImage first = painted();
    view_->rows().set_cell(0, 0, "2026年12月8日");
    view_->rows().set_cell(0, 2, "8888");
    view_->rows().publish();
    settle();
    const int64_t before = focus_frame_picture_counts().put_back;
    const QImage shown = painted();
    EXPECT_EQ(focus_frame_picture_counts().put_back - before, pictures_kept_here() ? 1 : 0);
    EXPECT_NE(shown, first) << "the change shows";
    EXPECT_EQ(shown, drawn_by_style());
}

}  // namespace
}  // namespace morvane::testing
