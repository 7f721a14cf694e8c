// Rows added to or removed from a list repaint nothing above the first row
// whose place changed (and the one above it), nor more than the list once
// it scrolled; afterwards the window shows what Qt draws when it paints the
// whole list itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "ui/cell_pictures.h"
#include "ui/list_view.h"
#include "painted_region.h"

namespace morvane::testing {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The texts follow from n alone: 5 gives "35" and a note, 6 gives "42" and an empty last cell, as
// every multiple of 3 does. The model that is given the items owns them.
QList<QStandardItem*> row_of_cells(int n) {
    QList<QStandardItem*> cells;
    for (const QString& text : {QString("2026年12月%1日").arg(1 + n % 28), QString("早饭 %1").arg(n), QString::number(n * 7),
                                n % 3 ? QString("备注 %1").arg(n) : QString()})
        cells.append(new QStandardItem(text));
    return cells;
}

struct RowChange {
    const char* name;
    int rows;
    int top_row;  // scrolled to; -1: to the end
    std::function<void(QStandardItemModel&)> make;
    int first_moved;  // -1: the list scrolls, every row moves
};

// googletest finds this by the type's namespace and prints the case's name in place of the
// struct's bytes.
void PrintTo(const RowChange& change, std::ostream* out) { *out << change.name; }

class ListRowRepaintsTest : public ::testing::TestWithParam<RowChange> {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(360, 220);
        view_ = new ListView(window_.get());
        view_->setGeometry(6, 6, 340, 200);
        view_->set_columns({{"时间", 120}, {"方式", 70}, {"金额", 60}, {"备注", 80}});
        rows_.setHorizontalHeaderLabels({"时间", "方式", "金额", "备注"});
        for (int n = 0; n < GetParam().rows; ++n) rows_.appendRow(row_of_cells(n));
        // The view now reads the test's own model, so a case can insert or remove rows anywhere
        // through the standard model calls.
        view_->setModel(&rows_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        // Layout and first paints are done before scrolling; the settle() after the scroll keeps
        // its paints out of what the test records.
        settle();
        if (GetParam().top_row < 0)
            view_->scrollToBottom();
        else
            view_->scrollTo(rows_.index(GetParam().top_row, 0), QAbstractItemView::PositionAtTop);
        settle();
    }
    // The window, and the view with it, goes while rows_ is still alive.
    void TearDown() override {
        set_cell_pictures_on(true);
        window_.reset();
        settle();
    }

    // What the rows from this one down to the bottom edge cover now.
    QRegion rows_from(int row) const {
        const QRect area = view_->viewport()->rect();
        // visualRect() is measured from the viewport's top and is negative for a row scrolled off
        // above, so the top is clamped and the whole viewport counts. A row below the bottom edge
        // gives an empty region: nothing may be painted.
        const int top = row <= 0 ? area.top() : std::max(area.top(), view_->visualRect(rows_.index(row, 0)).top());
        if (top > area.bottom()) return {};
        return QRect(area.left(), top, area.width(), area.bottom() - top + 1);
    }

    QImage shown() const { return window_->screen()->grabWindow(window_->winId()).toImage(); }

    // The grab must come before the pictures are switched on again, and shown() before this call,
    // since the repaint covers what the change left on screen.
    QImage whole_list_drawn_by_qt() {
        set_cell_pictures_on(false);
        view_->viewport()->repaint();
        QImage image = shown();
        set_cell_pictures_on(true);
        return image;
    }

    std::unique_ptr<QWidget> window_;
    ListView* view_ = nullptr;
    QStandardItemModel rows_;
};

TEST_P(ListRowRepaintsTest, OnlyTheRowsThatMovedAreRepainted) {
    const RowChange& change = GetParam();
    PaintedRegion repaints(view_->viewport());
    change.make(rows_);
    settle();
    // Worked out after the change, from where the rows stand now. With first_moved 5 the region
    // starts at row 4; with 60 it starts at row 59, far below the edge, and is empty.
    const QRegion expected = change.first_moved < 0 ? QRegion(view_->viewport()->rect()) : rows_from(change.first_moved - 1);
    // Only an upper bound: painting too little passes here and is caught by the image comparison
    // below.
    EXPECT_TRUE(repaints.painted.subtracted(expected).isEmpty())
        << "painted " << repaints.painted.boundingRect().top() << ".." << repaints.painted.boundingRect().bottom();
    const QImage after = shown();
    EXPECT_EQ(after, whole_list_drawn_by_qt());
}

const auto append = [](QStandardItemModel& rows) { rows.appendRow(row_of_cells(rows.rowCount())); };
// Numbered from 100 up, so the new row's texts differ from its neighbours': inserted at 5 it reads
// 105, and a row drawn in the wrong place shows in the images.
const auto insert_at = [](int row) {
    return [row](QStandardItemModel& rows) { rows.insertRow(row, row_of_cells(100 + row)); };
};
const auto remove_at = [](int row) { return [row](QStandardItemModel& rows) { rows.removeRow(row); }; };

INSTANTIATE_TEST_SUITE_P(
    Changes, ListRowRepaintsTest,
    ::testing::Values(RowChange{"a row added below the rows in sight", 60, 0, append, 60},
                      RowChange{"a row added among the rows in sight", 60, 0, insert_at(5), 5},
                      RowChange{"a row removed among the rows in sight", 60, 0, remove_at(5), 5},
                      RowChange{"the first row in sight removed", 60, 10, remove_at(10), 10},
                      RowChange{"a row added above the rows in sight", 60, 10, insert_at(2), 2},
                      RowChange{"a row added to a list shorter than the view", 4, 0, append, 4},
                      RowChange{"the last row removed from a short list", 4, 0, remove_at(3), 3},
                      RowChange{"two rows removed apart at once", 60, 0,
                                [](QStandardItemModel& rows) {
                                    // The higher row goes first; removing 3 first would move the
                                    // old row 8 to 7, and the second call would take the old row
                                    // 9. No events run in between.
                                    rows.removeRow(8);
                                    rows.removeRow(3);
                                },
                                3},
                      RowChange{"the last row removed while the end is in sight", 60, -1, remove_at(59), -1}),
    [](const ::testing::TestParamInfo<RowChange>& info) {
        // Test names may hold only letters, digits and underscores and must be unique, so two
        // cases must differ in more than punctuation. The cast is there because isalnum() is
        // undefined for negative char values.
        std::string name;
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
}  // namespace morvane::testing
