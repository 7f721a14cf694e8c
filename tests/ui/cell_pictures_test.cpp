// Cells put back from their kept pictures look exactly as Qt draws them:
// the window's own pixels (its backing store, as the screen gets them) with
// the pictures on and off, over a table of list states, and after changes
// a kept picture must not survive (text, palette, font, style). The same
// tests run at two device pixels per point too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>

#include "active_window.h"
#include "ui/cell_pictures.h"
#include "ui/grid_delegate.h"
#include "ui/list_view.h"

namespace morvane::testing {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

class CellPictureTest : public ::testing::Test {
protected:
    void SetUp() override { make_list(); }
    void TearDown() override {
        set_cell_pictures_on(true);
        window_.reset();
        other_.reset();
        settle();
    }

    // A list of 48 rows in a window of its own, active.
    void make_list() {
        other_.reset();
        window_ = std::make_unique<QWidget>();
        window_->resize(360, 220);
        view_ = new ListView(window_.get());
        view_->setGeometry(6, 6, 340, 200);
        painted_view_ = view_;
        view_->set_columns({{"时间", 120}, {"方式", 70}, {"金额", 60}, {"备注", 80}});
        const char* rows[][4] = {{"2026年12月21日", "早饭", "8", "豆浆油条"},
                                 {"2026年12月21日", "午饭", "25", ""},
                                 {"2026年12月20日", "交通", "4", "a memo far too long for its column"},
                                 {"2026年12月20日", "早饭", "8", "豆浆油条"}};
        for (int copy = 0; copy < 12; ++copy)
            for (const auto& row : rows) add_row(row[0], row[1], row[2], row[3]);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        settle();
    }

    void add_row(const Text& a, const Text& b, const Text& c, const Text& d) {
        ListRowsModel& rows = view_->rows();
        const int row = rows.insert_row();
        rows.set_cell(row, 0, a);
        rows.set_cell(row, 1, b);
        rows.set_cell(row, 2, c);
        rows.set_cell(row, 3, d);
        rows.publish();
    }

    // The list's pixels in its window's backing store after a paint.
    QImage painted() { return repainted_list_pixels(window_.get(), painted_view_); }

    // The list as Qt draws every cell itself.
    QImage drawn_by_qt() {
        set_cell_pictures_on(false);
        QImage image = painted();
        set_cell_pictures_on(true);
        return image;
    }

    // The list painted twice with the pictures on: the second paint puts
    // back the pictures the first kept.
    QImage put_back_from_pictures(int64_t* put_back = nullptr) {
        painted();
        const int64_t before = cell_picture_counts().put_back;
        QImage image = painted();
        if (put_back) *put_back = cell_picture_counts().put_back - before;
        return image;
    }

    // Pictures are kept at one device pixel per point only (the run under
    // QT_SCALE_FACTOR=2 checks that Qt then draws every cell itself).
    bool pictures_kept_here() const { return window_->devicePixelRatio() == 1.0; }

    // The cells of which some part shows in the viewport.
    int shown_cells() {
        int shown = 0;
        const QAbstractItemModel* model = painted_view_->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                shown += painted_view_->visualRect(model->index(row, column))
                             .intersects(painted_view_->viewport()->rect());
        return shown;
    }

    void select_row(int row) { select_only_row(view_, row); }

    // Another window takes the activation from the list's.
    void activate_another_window() {
        ASSERT_NO_FATAL_FAILURE(morvane::testing::activate_another_window(other_));
        settle();
    }

    std::unique_ptr<QStyle> other_style_;  // outlives the windows it styles
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QWidget> other_;
    ListView* view_ = nullptr;
    QAbstractItemView* painted_view_ = nullptr;  // the list, or another view in its place
};

TEST_F(CellPictureTest, CellsPutBackAreTheCellsQtDraws) {
    const struct {
        const char* state;
        std::function<void()> make;
    } states[] = {
        {"nothing selected", [] {}},
        {"a row selected, list focused",
         [this] {
             select_row(1);
             view_->setFocus();
         }},
        {"a row selected, focus elsewhere", [this] { select_row(2); }},
        {"a row selected, window inactive",
         [this] {
             select_row(1);
             view_->setFocus();
             activate_another_window();
         }},
        {"selection kept shown, window inactive",
         [this] {
             view_->keep_selection_shown();
             select_row(3);
             view_->setFocus();
             activate_another_window();
         }},
        {"scrolled by rows and sideways",
         [this] {
             select_row(20);
             view_->header()->resizeSection(3, 260);
             settle();
             view_->verticalScrollBar()->setValue(7);
             view_->horizontalScrollBar()->setValue(37);
         }},
        {"alternating rows", [this] { view_->setAlternatingRowColors(true); }},
        {"list disabled",
         [this] {
             select_row(1);
             view_->setEnabled(false);
         }},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        make_list();
        s.make();
        settle();
        const QImage expected = drawn_by_qt();
        int64_t put_back = 0;
        const QImage shown = put_back_from_pictures(&put_back);
        EXPECT_EQ(put_back, pictures_kept_here() ? shown_cells() : 0) << "every cell shown is put back from its picture";
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(CellPictureTest, ATableViewsCellsPutBackAreTheCellsQtDraws) {
    // Any view painting through the lists' delegate: a table over the same
    // rows in the list's place, its grid drawn over the cells.
    auto* table = new QTableView(window_.get());
    table->setGeometry(view_->geometry());
    table->setModel(&view_->rows());
    table->setItemDelegate(new GridDelegate(table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->hide();
    table->show();
    table->setFocus();
    table->setCurrentIndex(table->model()->index(2, 1));
    table->verticalScrollBar()->setValue(3);
    settle();
    painted_view_ = table;
    const QImage expected = drawn_by_qt();
    int64_t put_back = 0;
    EXPECT_EQ(put_back_from_pictures(&put_back), expected);
    EXPECT_EQ(put_back, pictures_kept_here() ? shown_cells() : 0);
}

TEST_F(CellPictureTest, ACellFirstPaintedBelowIsPutBackAboveExactly) {
    // Rows repeat every four: a picture kept lower down serves the same
    // cell higher up after a scroll by one row.
    painted();
    view_->verticalScrollBar()->setValue(1);
    const int64_t before = cell_picture_counts().put_back;
    const QImage shown = painted();
    if (pictures_kept_here()) {
        EXPECT_GE(cell_picture_counts().put_back - before, shown_cells() - 4) << "all but the row cut at the bottom";
    }
    EXPECT_EQ(shown, drawn_by_qt());
}

TEST_F(CellPictureTest, NoPictureOutlivesAChangeOfTheCell) {
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"text", [this] { view_->rows().set_cell(0, 1, "晚饭"); view_->rows().publish(); }},
        {"palette",
         [this] {
             QPalette colours = view_->palette();
             colours.setColor(QPalette::Text, QColor(120, 0, 0));
             colours.setColor(QPalette::Midlight, QColor(0, 120, 0));
             view_->setPalette(colours);
         }},
        {"font",
         [this] {
             QFont bigger = view_->font();
             bigger.setPixelSize(15);
             view_->setFont(bigger);
         }},
        {"style",
         [this] {
             other_style_.reset(QStyleFactory::create(QStringLiteral("Windows")));
             view_->setStyle(other_style_.get());
         }},
        {"column width", [this] { view_->header()->resizeSection(1, 40); }},
        {"style sheet",
         [this] { window_->setStyleSheet(QStringLiteral("QAbstractItemView { color: #800000; background: #fff8e0; }")); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        make_list();
        const QImage before = put_back_from_pictures();
        c.make();
        settle();
        const QImage after = painted();
        EXPECT_NE(after, before) << "the change shows";
        EXPECT_EQ(after, drawn_by_qt());
    }
}

// A list made anew (its window opened again) has a palette of its own with
// the colours of the last one: its cells are put back from the pictures
// the last one kept. Once its colours change they are drawn anew, though
// its palette was found alike with the last one's before.
TEST_F(CellPictureTest, ANewListOfTheSameColoursPutsBackTheLastOnesPicturesUntilItsColoursChange) {
    if (!pictures_kept_here()) GTEST_SKIP() << "no pictures are kept at this scale";
    const QImage first = drawn_by_qt();
    painted();  // the first list keeps its pictures
    make_list();
    QPalette same = view_->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QBrush kept = same.brush(group, QPalette::Text);
        same.setBrush(group, QPalette::Text, Qt::red);
        same.setBrush(group, QPalette::Text, kept);
    }
    view_->setPalette(same);  // the same colours, in a palette of its own
    const int64_t before = cell_picture_counts().put_back;
    const QImage alike = painted();
    EXPECT_EQ(cell_picture_counts().put_back - before, shown_cells());
    EXPECT_EQ(alike, first);
    QPalette colours = view_->palette();
    colours.setColor(QPalette::Midlight, QColor(0, 120, 0));  // the grid lines
    view_->setPalette(colours);
    const QImage changed = painted();  // the first paint since: the pictures kept till now are of other colours
    EXPECT_NE(changed, alike);
    EXPECT_EQ(changed, drawn_by_qt());
}

TEST_F(CellPictureTest, PicturesStayWithinTheirBudget) {
    if (!pictures_kept_here()) GTEST_SKIP() << "no pictures are kept here";
    // Pages of cells none of which looks like another: more than it holds.
    for (int row = 0; row < 600; ++row) {
        const std::string n = std::to_string(row);
        add_row("时间 " + n, "方式 " + n, n, "备注 " + n);
    }
    settle();
    for (int top = 48; top < 640; top += 8) {
        view_->verticalScrollBar()->setValue(top);
        painted();
    }
    const CellPictureCounts counts = cell_picture_counts();
    EXPECT_GT(counts.kept, 1000);
    EXPECT_LE(counts.bytes, qsizetype(4) << 20);
    EXPECT_GT(counts.bytes, qsizetype(3) << 20);
}

}  // namespace
}  // namespace morvane::testing
