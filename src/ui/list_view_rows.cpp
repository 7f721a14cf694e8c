// Where a ListView's rows are, and how keys, typing and the mouse move
// between them: the ways of a flat tree view of whole rows, which is what
// these lists were and how their users know them.
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <typeinfo>

#include "ui/cell_heights.h"
#include "ui/grid_delegate.h"
#include "ui/list_view.h"

namespace morvane {

int ListView::row_count() const { return model() ? model()->rowCount(rootIndex()) : 0; }

// Every row is as tall as the first row's cells ask.
int ListView::row_height() const { return verticalHeader()->defaultSectionSize(); }

// The tallest size hint of the first row's cells, from the first column in
// sight on (all columns while the list is not shown).
int ListView::first_row_height() const {
    const QAbstractItemModel* rows = model();
    if (!rows || row_count() == 0 || !itemDelegate()) return 0;
    const QHeaderView* columns = header();
    int count = columns->count();
    const bool no_columns = count == 0;
    int start = -1;
    if (count && isVisible())
        start = columns->visualIndexAt(0);
    else
        count = rows->columnCount(rootIndex());
    int end = 0;
    if (isRightToLeft()) {
        start = start == -1 ? count - 1 : start;
    } else {
        start = start == -1 ? 0 : start;
        end = count - 1;
    }
    if (end < start) std::swap(start, end);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect.setWidth(-1);
    int height = -1;
    for (int column = start; column <= end; ++column) {
        const int logical = no_columns ? column : columns->logicalIndex(column);
        if (columns->isSectionHidden(logical)) continue;
        const QModelIndex cell = rows->index(0, logical, rootIndex());
        if (cell.isValid()) height = std::max(height, cell_height(option, cell));
    }
    return height;
}

// The rows of the list's own model hold texts alone, which its own delegate
// lays out as the style does: their heights are kept by the texts' shapes.
// Other models may give a cell an icon, a font or a size of its own.
int ListView::cell_height(const QStyleOptionViewItem& option, const QModelIndex& cell) const {
    const QAbstractItemDelegate* delegate = itemDelegateForIndex(cell);
    const auto measure = [&] { return delegate->sizeHint(option, cell).height(); };
    if (model() != &model_ || typeid(*delegate) != typeid(GridDelegate)) return measure();
    return text_cell_height(option, model_.data(cell, Qt::DisplayRole).toString(), measure);
}

void ListView::take_first_rows_height() {
    const int height = first_row_height();
    first_row_measured_ = height > 0;
    QHeaderView* places = verticalHeader();
    if (height <= 0 || places->defaultSectionSize() == height) return;
    {
        // Quietly, then the places made anew at the new height: otherwise
        // every row would be told of its new size one by one.
        const QSignalBlocker quiet(places);
        places->setDefaultSectionSize(height);
    }
    places->reset();
    updateGeometries();
    viewport()->update();
}

// Scrolled by whole rows, the top row stands at the top edge, the end of the
// list included (a table would end with the last row at the bottom edge and
// a part of a row at the top).
int ListView::aligned_offset() const {
    if (verticalScrollMode() != ScrollPerItem) return verticalHeader()->offset();
    return verticalScrollBar()->value() * row_height();
}

QRect ListView::whole_row(int row) const { return QRect(0, row_top(row), viewport()->width(), row_height()); }

int ListView::row_top(int row) const { return row * row_height() - verticalHeader()->offset(); }

// The row at a viewport height, -1 when there is none (above or below the
// rows included).
int ListView::row_at(int y) const {
    const int height = row_height();
    if (height <= 0) return -1;
    const int content = y + verticalHeader()->offset();
    const int row = content < 0 ? -((-content + height - 1) / height) : content / height;
    return row >= 0 && row < row_count() ? row : -1;
}

// Rows are of one height, so where a row is, and which row is at a point,
// is found by arithmetic, not by the table's row places: those count the
// place of every row again after any row added or removed (a million rows:
// 7 million instructions), and a paint, a click, the mouse moving over the
// list or a change of the selection asks for them. The table's own ways
// stay for what these lists do not have: hidden rows or columns, sections
// moved, a grid of the table's own.
bool ListView::rows_placed_alike() const {
    return verticalHeader()->hiddenSectionCount() == 0 && header()->hiddenSectionCount() == 0 &&
           !verticalHeader()->sectionsMoved() && !header()->sectionsMoved() && !showGrid();
}

QModelIndex ListView::indexAt(const QPoint& point) const {
    if (!rows_placed_alike()) return QTableView::indexAt(point);
    const_cast<ListView*>(this)->executeDelayedItemsLayout();
    const int row = row_at(point.y());
    const int column = columnAt(point.x());
    return row >= 0 && column >= 0 ? model()->index(row, column, rootIndex()) : QModelIndex();
}

QRect ListView::visualRect(const QModelIndex& index) const {
    if (!rows_placed_alike()) return QTableView::visualRect(index);
    if (index.row() < 0 || index.column() < 0 || index.model() != model() || index.parent() != rootIndex())
        return {};
    const_cast<ListView*>(this)->executeDelayedItemsLayout();
    const int column = index.column();
    return QRect(columnViewportPosition(column), row_top(index.row()), columnWidth(column), row_height());
}

// The selected ranges' rectangles that reach into the viewport.
QRegion ListView::visualRegionForSelection(const QItemSelection& selection) const {
    if (!rows_placed_alike()) return QTableView::visualRegionForSelection(selection);
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || !range.isValid()) continue;
        const int top = row_top(range.top());
        const int bottom = row_top(range.bottom()) + row_height();
        const int first = isLeftToRight() ? range.left() : range.right();
        const int last = isLeftToRight() ? range.right() : range.left();
        const int left = columnViewportPosition(first);
        const int right = columnViewportPosition(last) + columnWidth(last);
        const QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        if (viewport()->rect().intersects(rect)) region += rect;
    }
    return region;
}

// Rows the keys pass over: hidden or disabled ones.
bool ListView::row_skipped(int row) const {
    if (row < 0 || row >= row_count()) return false;
    return isRowHidden(row) || !(model()->flags(model()->index(row, 0, rootIndex())) & Qt::ItemIsEnabled);
}

int ListView::row_below(int row) const {
    int below = row;
    do ++below;
    while (row_skipped(below));
    return below < row_count() ? below : row;
}

int ListView::row_above(int row) const {
    int above = row;
    do --above;
    while (row_skipped(above));
    return above < 0 ? row : above;
}

int ListView::row_a_page_up(int row) const {
    int up = row_at(row_top(row) - viewport()->height());
    while (row_skipped(up)) --up;
    if (up == -1) up = 0;
    while (row_skipped(up)) ++up;
    return up >= row_count() ? 0 : up;
}

int ListView::row_a_page_down(int row) const {
    int down = row_at(row_top(row) + viewport()->height());
    while (row_skipped(down)) ++down;
    if (down == -1 || down >= row_count()) down = row_count() - 1;
    while (row_skipped(down)) --down;
    return down == -1 ? row_count() - 1 : down;
}

QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    executeDelayedItemsLayout();
    const QModelIndex current = currentIndex();
    const auto cell = [this](int row, int column) {
        return row >= 0 && row < row_count() ? model()->index(row, column, rootIndex()) : QModelIndex();
    };
    if (!current.isValid()) {
        // The first row, in the first column shown.
        int column = 0;
        while (column < header()->count() && header()->isSectionHidden(header()->logicalIndex(column))) ++column;
        return column < header()->count() ? cell(row_below(-1), header()->logicalIndex(column)) : QModelIndex();
    }
    const int row = current.row();
    if (isRightToLeft() && (action == MoveLeft || action == MoveRight)) action = action == MoveLeft ? MoveRight : MoveLeft;
    switch (action) {
    case MoveNext:
    case MoveDown:
        return cell(row_below(row), current.column());
    case MovePrevious:
    case MoveUp:
        return cell(row_above(row), current.column());
    case MoveLeft:
    case MoveRight: {
        // Whole rows are selected: Left and Right show more of them sideways.
        QScrollBar* sideways = horizontalScrollBar();
        const int before = sideways->value();
        sideways->setValue(before + (action == MoveLeft ? -sideways->singleStep() : sideways->singleStep()));
        moved_sideways_ = sideways->value() != before;
        updateGeometries();
        viewport()->update();
        break;
    }
    case MovePageUp:
        return cell(row_a_page_up(row), current.column());
    case MovePageDown:
        return cell(row_a_page_down(row), current.column());
    case MoveHome: {
        int first = 0;
        while (row_skipped(first)) ++first;
        return cell(first >= row_count() ? 0 : first, current.column());
    }
    case MoveEnd: {
        int last = row_count() - 1;
        while (row_skipped(last)) --last;
        return cell(last == -1 ? row_count() - 1 : last, current.column());
    }
    }
    return current;
}

void ListView::keyPressEvent(QKeyEvent* event) {
    moved_sideways_ = false;
    QTableView::keyPressEvent(event);
    if (moved_sideways_) event->accept();
}

// Typing goes to the next row whose cell in the current column starts with
// what was typed; the same key again and again steps through the rows
// starting with it.
void ListView::keyboardSearch(const QString& search) {
    QAbstractItemModel* rows = model();
    if (!rows || row_count() == 0 || rows->columnCount(rootIndex()) == 0) return;
    executeDelayedItemsLayout();
    QModelIndex start = currentIndex().isValid() ? currentIndex() : rows->index(0, 0, rootIndex());
    bool skip_row = false;
    const bool typing_went_on = typed_clock_.isValid();
    const qint64 since_last_key = typing_went_on ? typed_clock_.restart() : 0;
    if (!typing_went_on) typed_clock_.start();
    if (search.isEmpty() || !typing_went_on || since_last_key > QApplication::keyboardInputInterval()) {
        typed_ = search;
        skip_row = currentIndex().isValid();
    } else {
        typed_ += search;
    }
    bool same_key = false;
    if (typed_.size() > 1) {
        same_key = typed_.count(typed_.at(typed_.size() - 1)) == typed_.size();
        if (same_key) skip_row = true;
    }
    if (skip_row) {
        int below = start.row();
        do ++below;
        while (below < row_count() && isRowHidden(below));
        start = rows->index(below < row_count() ? below : 0, start.column(), rootIndex());
    }
    const QModelIndexList found = rows->match(start, Qt::DisplayRole, same_key ? QString(typed_.at(0)) : typed_);
    if (!found.isEmpty()) setCurrentIndex(rows->index(found.first().row(), start.column(), rootIndex()));
}

void ListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model()) return;
    // Rows added or removed just now are counted in the scroll range first.
    executeDelayedItemsLayout();
    if (verticalScrollMode() != ScrollPerItem) {
        QTableView::scrollTo(index, hint);
        return;
    }
    QScrollBar* down = verticalScrollBar();
    int row = index.row();
    const int top = down->value();
    const int height = row_height();
    const int rows_in_sight = height > 0 ? std::max(1, viewport()->height() / height) : row_count();
    if (hint == EnsureVisible && row >= top && row < top + rows_in_sight) {
        // in sight already
    } else if (hint == PositionAtTop || (hint == EnsureVisible && row < top)) {
        down->setValue(row);
    } else {
        // At the bottom, or in the middle with a preference for the upper row.
        int space = hint == PositionAtCenter ? viewport()->height() / 2 + height - 1 : viewport()->height();
        if (space > height) {
            while (row >= 0) {
                space -= height;
                if (space < 0) {
                    ++row;
                    break;
                }
                --row;
            }
        }
        down->setValue(row);
    }
    const int width = viewport()->width();
    const int offset = header()->offset();
    const int position = header()->sectionPosition(index.column());
    const int cell_width = header()->sectionSize(index.column());
    if (hint == PositionAtCenter)
        horizontalScrollBar()->setValue(position - (width - cell_width) / 2);
    else if (position - offset < 0 || cell_width > width)
        horizontalScrollBar()->setValue(position);
    else if (position - offset + cell_width > width)
        horizontalScrollBar()->setValue(position - width + cell_width);
}

}  // namespace morvane
