// A list's scroll bar is not repainted when rows added or removed leave it
// looking as it did, and shows afterwards what a repaint of it shows; one
// whose handle moves is repainted. Scrolling still reaches the item view
// (a model that fetches more rows at the end is asked to).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "ui/list_view.h"
#include "active_window.h"
#include "painted_region.h"

namespace morvane::testing {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Public: the table of changes below works the list through it.
class ListScrollBarTest : public ::testing::Test {
public:
    void TearDown() override {
        window_.reset();
        settle();
    }

    void make_list(int rows, const char* style = nullptr) {
        window_ = std::make_unique<QWidget>();
        window_->resize(360, 220);
        if (style) {
            style_.reset(QStyleFactory::create(QString::fromLatin1(style)));
            window_->setStyle(style_.get());
        }
        view_ = new ListView(window_.get());
        view_->setGeometry(6, 6, 340, 200);
        // Columns that fit: no horizontal bar.
        view_->set_columns({{"时间", 120}, {"方式", 70}, {"金额", 60}, {"备注", 60}});
        for (int row = 0; row < rows; ++row) add_row(row);
        ASSERT_NO_FATAL_FAILURE(show_active_with_focus(window_.get(), view_));
        settle();
    }

    void add_row(int n) {
        ListRowsModel& rows = view_->rows();
        const int row = rows.insert_row();
        rows.set_cell(row, 0, "2026年12月" + std::to_string(1 + n % 28) + "日");
        rows.set_cell(row, 1, "早饭 " + std::to_string(n));
        rows.publish();
    }

    QScrollBar* bar() const { return view_->verticalScrollBar(); }

    QImage bar_shown() const {
        const QPixmap shot = window_->screen()->grabWindow(window_->winId());
        return shot.toImage().copy(QRect(bar()->mapTo(window_.get(), QPoint(0, 0)), bar()->size()));
    }

    QImage bar_repainted() {
        bar()->repaint();
        return bar_shown();
    }

    std::unique_ptr<QStyle> style_;  // outlives the window it styles
    std::unique_ptr<QWidget> window_;
    ListView* view_ = nullptr;
};

enum class Repaint { none, whole, either };

const auto nothing = [](ListScrollBarTest&) {};
const auto at_the_end = [](ListScrollBarTest& t) { t.view_->scrollToBottom(); };
const auto add_a_row = [](ListScrollBarTest& t) { t.add_row(t.view_->rows().rowCount(QModelIndex())); };

const struct {
    const char* name;
    int rows;
    const char* style;  // nullptr: the application's
    std::function<void(ListScrollBarTest&)> before;
    std::function<void(ListScrollBarTest&)> change;
    Repaint repaint;
} changes[] = {
    {"a row added below, at the top of a long list", 3000, nullptr, nothing, add_a_row, Repaint::none},
    {"the first row removed from a long list", 3000, nullptr, nothing,
     [](ListScrollBarTest& t) { t.view_->rows().delete_row(0); }, Repaint::none},
    {"a row added at the end of a long list scrolled to its end", 3000, nullptr, at_the_end, add_a_row, Repaint::none},
    {"the same in a style that may dim the arrow at an end", 3000, "Windows", at_the_end, add_a_row, Repaint::either},
    {"scrolled by half the list", 3000, nullptr, nothing, [](ListScrollBarTest& t) { t.bar()->setValue(1500); },
     Repaint::whole},
    {"a row added to a short list", 20, nullptr, nothing, add_a_row, Repaint::whole},
    {"most rows removed", 40, nullptr, nothing,
     [](ListScrollBarTest& t) {
         for (int i = 0; i < 18; ++i) t.view_->rows().delete_row(0);
     },
     Repaint::whole},
};

TEST_F(ListScrollBarTest, ABarIsRepaintedOnlyWhenItLooksOtherwise) {
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        make_list(c.rows, c.style);
        ASSERT_TRUE(bar()->isVisible());
        c.before(*this);
        settle();
        bar_repainted();
        PaintedRegion repainted(bar());
        c.change(*this);
        settle();
        if (c.repaint == Repaint::none) {
            EXPECT_TRUE(repainted.painted.isEmpty());
        } else if (c.repaint == Repaint::whole) {
            EXPECT_EQ(repainted.painted, QRegion(bar()->rect()));
        }
        const QImage shown = bar_shown();
        EXPECT_EQ(shown, bar_repainted());
    }
}

// A grab of the window paints the bar into a picture, not on the screen:
// the change it was painted after still reaches the screen.
TEST_F(ListScrollBarTest, ABarGrabbedBeforeItsWindowPaintsIsRepaintedAllTheSame) {
    make_list(3000);
    const QImage before = bar_repainted();
    bar()->setValue(1500);
    window_->grab();
    settle();
    const QImage shown = bar_shown();
    EXPECT_NE(shown, before) << "the handle moved";
    EXPECT_EQ(shown, bar_repainted());
}

// The item view's own answer to its scroll bar: at the end of what it
// holds, a model that can fetch more rows is asked to.
TEST_F(ListScrollBarTest, ScrollingToTheEndAsksTheModelForMoreRows) {
    class GrowingRows : public QStandardItemModel {
    public:
        int fetched = 0;
        bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && fetched == 0; }
        void fetchMore(const QModelIndex&) override { ++fetched; }
    };
    make_list(0);
    GrowingRows rows;
    rows.setColumnCount(4);
    for (int n = 0; n < 200; ++n) rows.appendRow(new QStandardItem(QString::number(n)));
    view_->setModel(&rows);
    settle();
    bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    settle();
    EXPECT_EQ(rows.fetched, 1);
    view_->setModel(&view_->rows());
}

}  // namespace
}  // namespace morvane::testing
