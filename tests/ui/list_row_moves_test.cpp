// Rows added to or removed from a shown list: only the rows that come into
// sight (and those whose look changes with them) are repainted, and what the
// window shows afterwards is what a repaint of the whole list, every cell
// drawn by Qt, shows. A hidden list paints nothing; a list shown through a
// proxy is repainted whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTest>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/cell_pictures.h"
#include "ui/list_view.h"
#include "active_window.h"
#include "painted_region.h"

namespace morvane::testing {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

enum class Scrolled { top, bottom, part_of_a_row };

struct RowChange {
    const char* name;
    int rows;
    QAbstractItemView::ScrollMode scrolling;
    Scrolled scrolled;
    QAbstractItemView::SelectionMode selecting;
    std::vector<int> selected;  // the last one is the current row
    std::function<void(ListRowsModel&)> change;
    // Row-high bands of the viewport: the rows that come into sight (a
    // strip as high as a row crosses two bands where rows are cut at the
    // bottom), the new current row, the new last row; and the row above a
    // removed current row, where the removed row's pending repaint goes as
    // the rows below move up.
    int most_rows_repainted;
};

void append_row(ListRowsModel& rows, const std::string& name) {
    const int row = rows.insert_row();
    for (int column = 0; column < 4; ++column) rows.set_cell(row, column, name + "c" + std::to_string(column));
}

std::function<void(ListRowsModel&)> remove(std::vector<int> rows_from_the_last) {
    return [rows_from_the_last](ListRowsModel& rows) {
        for (int row : rows_from_the_last) rows.delete_row(row);
    };
}

std::function<void(ListRowsModel&)> remove_last() {
    return [](ListRowsModel& rows) { rows.delete_row(rows.row_count() - 1); };
}

std::function<void(ListRowsModel&)> append(int count) {
    return [count](ListRowsModel& rows) {
        for (int i = 0; i < count; ++i) append_row(rows, "new" + std::to_string(i));
    };
}

class ListRowMovesTest : public ::testing::Test {
protected:
    void TearDown() override {
        set_cell_pictures_on(true);
        window_.reset();
        settle();
    }

    // A list of `count` rows in a window of its own, active, the list focused.
    void make_list(int count) {
        window_ = std::make_unique<QWidget>();
        window_->resize(360, 230);
        view_ = new ListView(window_.get());
        view_->setGeometry(6, 6, 340, 203);  // rows do not fill the viewport exactly
        view_->set_columns({{"时间", 120}, {"方式", 70}, {"金额", 60}, {"备注", 80}});
        for (int row = 0; row < count; ++row) append_row(view_->rows(), "r" + std::to_string(row));
        view_->rows().publish();
        ASSERT_NO_FATAL_FAILURE(show_active_with_focus(window_.get(), view_));
        settle();
    }

    void select(QAbstractItemView::SelectionMode mode, const std::vector<int>& rows) {
        view_->setSelectionMode(mode);
        QItemSelectionModel* selection = view_->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(view_->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rows.empty())
            selection->setCurrentIndex(view_->model()->index(rows.back(), 0), QItemSelectionModel::NoUpdate);
    }

    void scroll(Scrolled where) {
        QScrollBar* down = view_->verticalScrollBar();
        if (where == Scrolled::bottom) down->setValue(down->maximum());
        if (where == Scrolled::part_of_a_row) down->setValue(down->maximum() / 2 + 5);
    }

    // The list as a change of the table below finds it.
    void arrange(const RowChange& c) {
        make_list(c.rows);
        view_->setVerticalScrollMode(c.scrolling);
        select(c.selecting, c.selected);
        scroll(c.scrolled);
        settle();
    }

    // What the window shows: its backing store, as last painted.
    QImage shown() { return window_->screen()->grabWindow(window_->winId()).toImage(); }

    // The window after a repaint of the whole list in which Qt draws every cell itself.
    QImage whole_list_drawn_by_qt() {
        set_cell_pictures_on(false);
        view_->viewport()->repaint();
        QImage image = shown();
        set_cell_pictures_on(true);
        return image;
    }

    // The row-high bands of the viewport a region reaches, counted from the rows' top.
    int rows_reached(const QRegion& region) const {
        const int height = view_->rowHeight(0);
        const int offset = view_->verticalHeader()->offset();
        std::set<int> bands;
        for (const QRect& part : region)
            for (int y = part.top(); y <= part.bottom(); ++y) bands.insert((y + offset) / height);
        return static_cast<int>(bands.size());
    }

    std::unique_ptr<QWidget> window_;
    ListView* view_ = nullptr;
};

const RowChange row_changes[] = {
    {"the first row, at the top", 48, QAbstractItemView::ScrollPerItem, Scrolled::top,
     QAbstractItemView::SingleSelection, {0}, remove({0}), 3},
    {"a middle row", 48, QAbstractItemView::ScrollPerItem, Scrolled::top, QAbstractItemView::SingleSelection, {5},
     remove({5}), 4},
    {"a row not selected", 48, QAbstractItemView::ScrollPerItem, Scrolled::top, QAbstractItemView::SingleSelection,
     {2}, remove({6}), 2},
    {"the last row of a short list", 9, QAbstractItemView::ScrollPerItem, Scrolled::top,
     QAbstractItemView::SingleSelection, {8}, remove({8}), 2},
    {"the last row, scrolled to the bottom", 48, QAbstractItemView::ScrollPerItem, Scrolled::bottom,
     QAbstractItemView::SingleSelection, {47}, remove_last(), 3},
    {"a middle row, scrolled to the bottom", 48, QAbstractItemView::ScrollPerItem, Scrolled::bottom,
     QAbstractItemView::SingleSelection, {40}, remove({40}), 4},
    {"a row above those in sight", 48, QAbstractItemView::ScrollPerItem, Scrolled::part_of_a_row,
     QAbstractItemView::SingleSelection, {30}, remove({1}), 2},
    {"three selected rows one by one, from the last", 48, QAbstractItemView::ScrollPerItem, Scrolled::top,
     QAbstractItemView::MultiSelection, {3, 4, 5}, remove({5, 4, 3}), 5},
    {"two rows apart, the bin's way", 48, QAbstractItemView::ScrollPerItem, Scrolled::top,
     QAbstractItemView::MultiSelection, {0, 6}, remove({6, 0}), 4},
    {"a middle row, scrolled by pixels into a row", 48, QAbstractItemView::ScrollPerPixel, Scrolled::part_of_a_row,
     QAbstractItemView::SingleSelection, {30}, remove({30}), 3},
    {"the last row, scrolled by pixels to the bottom", 48, QAbstractItemView::ScrollPerPixel, Scrolled::bottom,
     QAbstractItemView::SingleSelection, {47}, remove_last(), 3},
    // The row that was the last keeps its pixels: Fusion draws it as any other.
    {"a row appended, scrolled to the end", 48, QAbstractItemView::ScrollPerItem, Scrolled::bottom,
     QAbstractItemView::SingleSelection, {47}, append(1), 1},
    {"a row appended, scrolled to the top", 48, QAbstractItemView::ScrollPerItem, Scrolled::top,
     QAbstractItemView::SingleSelection, {3}, append(1), 0},
    {"rows appended to a short list", 4, QAbstractItemView::ScrollPerItem, Scrolled::top,
     QAbstractItemView::SingleSelection, {3}, append(3), 3},
    {"a row appended, scrolled by pixels to the end", 48, QAbstractItemView::ScrollPerPixel, Scrolled::bottom,
     QAbstractItemView::SingleSelection, {47}, append(1), 0},
    // The scroll bars come or go: the viewport changes its size, and the list is painted anew.
    {"rows appended until the scroll bars show", 12, QAbstractItemView::ScrollPerItem, Scrolled::top,
     QAbstractItemView::SingleSelection, {3}, append(2), 12},
    {"a row removed until the scroll bars go", 13, QAbstractItemView::ScrollPerItem, Scrolled::bottom,
     QAbstractItemView::SingleSelection, {12}, remove_last(), 13},
};

TEST_F(ListRowMovesTest, OnlyRowsComingIntoSightAreRepaintedAndTheListShowsAsRepaintedWhole) {
    for (const RowChange& c : row_changes) {
        SCOPED_TRACE(c.name);
        arrange(c);
        PaintedRegion repainted(view_->viewport());
        c.change(view_->rows());
        settle();
        EXPECT_LE(rows_reached(repainted.painted), c.most_rows_repainted);
        EXPECT_LE(repainted.paints, 1) << "the change is painted in one go";
        const QImage after = shown();
        EXPECT_EQ(after, whole_list_drawn_by_qt());
    }
}

// Fusion with a mark along a row that has no row below it, as a style may draw the last row.
class LastRowMarkingStyle : public QProxyStyle {
public:
    LastRowMarkingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_PanelItemViewRow && !(option->state & State_Sibling))
            painter->fillRect(option->rect.adjusted(0, option->rect.height() - 2, 0, 0), Qt::red);
    }
};

// In a style that draws the last row otherwise, the row that stops or starts
// being the last is painted again.
TEST_F(ListRowMovesTest, InAStyleThatMarksTheLastRowTheRowThatStopsOrStartsBeingItIsRepainted) {
    LastRowMarkingStyle marking;
    for (const auto& change : {append(1), remove_last()}) {
        make_list(9);
        view_->setStyle(&marking);
        select(QAbstractItemView::SingleSelection, {2});
        settle();
        change(view_->rows());
        settle();
        const QImage after = shown();
        EXPECT_EQ(after, whole_list_drawn_by_qt());
        view_->setStyle(nullptr);
    }
}

// A delegate of its own for some rows that marks a row with no row below it.
class LastRowMarkingDelegate : public QStyledItemDelegate {
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (!(option.state & QStyle::State_Sibling))
            painter->fillRect(option.rect.adjusted(0, option.rect.height() - 2, 0, 0), Qt::red);
    }
};

// Nor does Fusion vouch for a row whose cells another delegate draws.
TEST_F(ListRowMovesTest, ARowOfADelegateThatMarksTheLastRowIsRepaintedWhenItStopsOrStartsBeingIt) {
    LastRowMarkingDelegate marking;
    for (const auto& change : {append(1), remove_last()}) {
        make_list(9);
        for (int row : {7, 8}) view_->setItemDelegateForRow(row, &marking);
        select(QAbstractItemView::SingleSelection, {2});
        settle();
        change(view_->rows());
        settle();
        const QImage after = shown();
        EXPECT_EQ(after, whole_list_drawn_by_qt());
        for (int row : {7, 8}) view_->setItemDelegateForRow(row, nullptr);
    }
}

// The scroll bar, the current row and the selection come out of a change of
// rows as they did when the whole list was laid out again.
TEST_F(ListRowMovesTest, ScrollBarAndSelectionAreThoseOfAWholeLayout) {
    for (const RowChange& c : row_changes) {
        SCOPED_TRACE(c.name);
        arrange(c);
        c.change(view_->rows());
        settle();
        QScrollBar* down = view_->verticalScrollBar();
        const int value = down->value(), maximum = down->maximum(), page = down->pageStep();
        const int current = view_->currentIndex().row();
        const int offset = view_->verticalHeader()->offset();
        view_->doItemsLayout();
        EXPECT_EQ(down->value(), value);
        EXPECT_EQ(down->maximum(), maximum);
        EXPECT_EQ(down->pageStep(), page);
        EXPECT_EQ(view_->verticalHeader()->offset(), offset);
        EXPECT_EQ(view_->currentIndex().row(), current);
        // The bars stand where the scroll area's own layout of them puts them.
        const QWidget* bar_box = down->parentWidget();
        const QRect place = bar_box->geometry();
        const bool bar_shown = bar_box->isVisibleTo(view_);
        QEvent lay_out_bars(QEvent::LayoutRequest);
        QApplication::sendEvent(view_, &lay_out_bars);
        EXPECT_EQ(bar_box->geometry(), place);
        EXPECT_EQ(bar_box->isVisibleTo(view_), bar_shown);
    }
}

// The row cut by the bottom edge moves up into sight whole: it is repainted
// whole, so that its cells are kept as pictures and a later paint of it puts
// every one back instead of drawing it.
TEST_F(ListRowMovesTest, ARowMovedUpFromUnderTheBottomEdgeIsRepaintedWhole) {
    const struct {
        const char* name;
        std::function<void(ListRowsModel&)> change;
        int rows_gone;
    } changes[] = {
        {"the first row", remove({0}), 1},
        {"a middle row", remove({5}), 1},
        {"two rows apart", remove({6, 0}), 2},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        make_list(48);
        select(QAbstractItemView::SingleSelection, {2});
        const int height = view_->rowHeight(0);
        const int cut = view_->viewport()->height() / height;
        ASSERT_GT(view_->viewport()->height() % height, 0) << "the last row in sight is cut";
        forget_cell_pictures();
        PaintedRegion repainted(view_->viewport());
        c.change(view_->rows());
        settle();
        const QModelIndex moved = view_->model()->index(cut - c.rows_gone, 0);
        const QRect whole(0, view_->visualRect(moved).top(), view_->viewport()->width(), height);
        EXPECT_TRUE(QRegion(whole).subtracted(repainted.painted).isEmpty());
        const CellPictureCounts before = cell_picture_counts();
        view_->viewport()->repaint(whole);
        EXPECT_EQ(cell_picture_counts().put_back - before.put_back, 4);
        EXPECT_EQ(cell_picture_counts().kept, before.kept);
    }
}

TEST_F(ListRowMovesTest, AHiddenListPaintsNothingAndShowsItsRowsOnceShown) {
    for (const auto& change : {remove({2}), append(2)}) {
        make_list(48);
        select(QAbstractItemView::SingleSelection, {2});
        view_->hide();
        settle();
        PaintedRegion repainted(view_->viewport());
        change(view_->rows());
        settle();
        EXPECT_EQ(repainted.paints, 0);
        view_->show();
        view_->setFocus();
        settle();
        const QImage after = shown();
        EXPECT_EQ(after, whole_list_drawn_by_qt());
    }
}

// Rows shown sorted by a proxy may go anywhere: the whole list is repainted.
TEST_F(ListRowMovesTest, AListShownThroughAProxyIsRepaintedWhole) {
    for (const auto& change : {remove({2}), append(2)}) {
        make_list(48);
        auto* proxy = new QSortFilterProxyModel(view_);
        proxy->setSourceModel(&view_->rows());
        view_->setModel(proxy);
        proxy->sort(0, Qt::DescendingOrder);
        view_->setCurrentIndex(proxy->index(4, 0));
        settle();
        PaintedRegion repainted(view_->viewport());
        change(view_->rows());
        settle();
        EXPECT_EQ(repainted.painted.boundingRect(), view_->viewport()->rect());
        const QImage after = shown();
        EXPECT_EQ(after, whole_list_drawn_by_qt());
    }
}

}  // namespace
}  // namespace morvane::testing
