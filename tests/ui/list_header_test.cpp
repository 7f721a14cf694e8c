// A list's column header is not repainted when the selection changes (it
// never shows the selection), and looks afterwards as a repaint of it shows;
// a header told to highlight clickable sections repaints as Qt's does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "ui/list_view.h"
#include "active_window.h"
#include "painted_region.h"

namespace morvane::testing {
namespace {

// One pass may handle events that post others, such as a layout that asks for a paint, so the
// queue is run three times. Without it a check would read the painted region before the paints had
// come.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Public: the table of selection changes below works the list through it.
class ListHeaderTest : public ::testing::Test {
public:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(360, 220);
        view_ = new ListView(window_.get());
        view_->setGeometry(6, 6, 340, 200);
        view_->set_columns({{"时间", 120}, {"方式", 70}, {"金额", 60}, {"备注", 80}});
        for (int row = 0; row < 20; ++row) {
            const int added = view_->rows().insert_row();
            for (int column = 0; column < 4; ++column)
                view_->rows().set_cell(added, column, "r" + std::to_string(row) + "c" + std::to_string(column));
        }
        view_->rows().publish();
        // Several rows can be selected together, which the cases that add row 7 beside row 5 and
        // then take row 5 away need.
        view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A fatal failure inside the helper only leaves the helper; the wrapper ends SetUp as
        // well.
        ASSERT_NO_FATAL_FAILURE(show_active_with_focus(window_.get(), view_));
        settle();
    }

    QImage header_shown() const {
        const QPixmap shot = window_->screen()->grabWindow(window_->winId());
        const QWidget* header = view_->header()->viewport();
        return shot.toImage().copy(QRect(header->mapTo(window_.get(), QPoint(0, 0)), header->size()));
    }

    // repaint() paints before it returns, so no settle() is needed. It replaces what was on
    // screen: take header_shown() first to compare the two.
    QImage header_repainted() {
        view_->header()->viewport()->repaint();
        return header_shown();
    }

    // Moves the current row along with the selection, even for Deselect; Rows widens the one index
    // to its whole row.
    void select(int row, QItemSelectionModel::SelectionFlags how) {
        view_->selectionModel()->setCurrentIndex(view_->model()->index(row, 0), how | QItemSelectionModel::Rows);
    }

    std::unique_ptr<QWidget> window_;
    ListView* view_ = nullptr;
};

// The cases share one window and run in order, each from the selection the last one left: 2, then
// 5, then 5 and 7, then 7, then none. Reordering them changes what they test.
const struct {
    const char* name;
    std::function<void(ListHeaderTest&)> change;
} selection_changes[] = {
    {"a row selected", [](ListHeaderTest& t) { t.select(2, QItemSelectionModel::ClearAndSelect); }},
    {"another row selected", [](ListHeaderTest& t) { t.select(5, QItemSelectionModel::ClearAndSelect); }},
    {"a row added to the selection", [](ListHeaderTest& t) { t.select(7, QItemSelectionModel::Select); }},
    {"a row taken from it", [](ListHeaderTest& t) { t.select(5, QItemSelectionModel::Deselect); }},
    {"the selection cleared", [](ListHeaderTest& t) { t.view_->clearSelection(); }},
    {"the selected row removed", [](ListHeaderTest& t) {
         t.select(3, QItemSelectionModel::ClearAndSelect);
         t.view_->rows().delete_row(3);
     }},
};

TEST_F(ListHeaderTest, ASelectionChangeRepaintsNothingOfTheHeader) {
    for (const auto& c : selection_changes) {
        SCOPED_TRACE(c.name);
        // New for each case, so it starts empty, and checked before header_repainted(), whose own
        // paint would otherwise count.
        PaintedRegion repainted(view_->header()->viewport());
        c.change(*this);
        settle();
        EXPECT_TRUE(repainted.painted.isEmpty()) << repainted.painted.boundingRect().width() << " px wide";
        // Kept in a variable because the order in which EXPECT_EQ evaluates its arguments is not
        // fixed, and header_repainted() changes the screen.
        const QImage shown = header_shown();
        EXPECT_EQ(shown, header_repainted());
    }
}

TEST_F(ListHeaderTest, AHeaderShowingTheSelectionRepaintsAsQtsDoes) {
    // Qt highlights sections only while they are clickable, so both settings are needed.
    view_->header()->setSectionsClickable(true);
    view_->header()->setHighlightSections(true);
    settle();
    // Repainted and grabbed before the watch begins, so this paint is not counted.
    const QImage before = header_repainted();
    PaintedRegion repainted(view_->header()->viewport());
    select(2, QItemSelectionModel::ClearAndSelect);
    settle();
    EXPECT_EQ(repainted.painted.boundingRect(), view_->header()->viewport()->rect());
    const QImage shown = header_shown();
    EXPECT_EQ(shown, header_repainted());
    // Without this, a header that never highlighted anything would pass the comparison above too.
    EXPECT_NE(shown, before) << "the selected row's sections show highlighted";
}

}  // namespace
}  // namespace morvane::testing
