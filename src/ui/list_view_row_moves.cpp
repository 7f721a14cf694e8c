// Rows added to or removed from a shown list repaint only what changed.
//
// Qt's item views answer any row added or removed with an items layout that
// repaints every row in sight. Here the rows below a removed row move up by
// its height (their pixels are scrolled, together with whatever part of
// them waits for a repaint), and only the rows that come into sight at the
// bottom are painted; the rows below an added row move down, and the added
// row is painted when it is in sight. A scroll bar that has to give back its
// end then moves the rows as any scrolling does, the rows above coming down.
// The rows whose state changes with them (the current row, the selection)
// are repainted by Qt's own handling of the change, as before.
//
// Rows look the same wherever they stand, but for the last row (drawn with
// no sibling below it), which is repainted when another row becomes the
// last, unless the style is known to draw it as any other. Whenever something else may have changed the rows' places (another
// height or offset, a proxy sorting or filtering the rows, alternating row
// colours) the whole list is repainted as Qt does.
#include <QAbstractProxyModel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <typeinfo>
#include <utility>

#include "ui/grid_delegate.h"
#include "ui/list_view.h"

namespace morvane {

// A proxy may show the rows sorted or filtered anew with any change of its
// source: its lists are painted whole.
bool ListView::follows_row_moves(const QModelIndex& parent) const {
    return !parent.isValid() && !rootIndex().isValid() && isVisible() && model() &&
           !qobject_cast<const QAbstractProxyModel*>(model()) && !alternatingRowColors() && row_height() > 0;
}

ListView::RowsInPlace ListView::rows_in_place() const {
    return {true, verticalHeader()->offset(), row_height(), row_count()};
}

bool ListView::still_in_place(const RowsInPlace& before) const {
    return before.followed && verticalHeader()->offset() == before.offset && row_height() == before.height;
}

// A layout some other change asked for is done first: the one the rows
// bring can then be told apart.
void ListView::rows_about_to_arrive(const QModelIndex& parent) {
    moving_ = {};
    if (!follows_row_moves(parent)) return;
    executeDelayedItemsLayout();
    moving_ = rows_in_place();
}

void ListView::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    const bool followed = follows_row_moves(parent);
    if (followed) executeDelayedItemsLayout();
    // Qt moves the current row off the leaving rows here (and may scroll to
    // it): the places are taken after that.
    QTableView::rowsAboutToBeRemoved(parent, first, last);
    moving_ = followed ? rows_in_place() : RowsInPlace{};
}

// Scrolls the rows from `row` to `end` (as they were placed before the
// change) by dy, with their pending repaints; Qt paints what comes into
// sight. The empty space below the rows is left as it is.
void ListView::move_rows(int row, int end, int dy, const RowsInPlace& before) {
    const int top = std::max(0, row * before.height - before.offset);
    const int bottom = std::min(viewport()->height(), end * before.height - before.offset);
    if (bottom <= top) return;
    viewport()->scroll(0, dy, QRect(0, top, viewport()->width(), bottom - top));
    if (dy < 0) paint_cut_row_whole(bottom + dy);
}

// Rows moved up from under the bottom edge, which cut the last of them,
// leave the rest of that row to paint: it is painted whole. Its cells are
// laid out in full however little of them is painted, and only a cell
// painted whole is kept as a picture to be put back the next time.
void ListView::paint_cut_row_whole(int uncovered_top) {
    const int cut = row_at(uncovered_top);
    if (cut >= 0 && row_top(cut) < uncovered_top) viewport()->update(whole_row(cut));
}

// Qt's Fusion style draws an item row's cells and focus frame alike with or
// without a row below it (only a tree's branch lines look at that), and so
// do the list's own cells: there the row that stops or starts being the last
// keeps its pixels. Another style, a style sheet or another delegate may
// draw the last row otherwise.
bool ListView::last_row_drawn_alike(int row) const {
    if (!drawn_in_fusion()) return false;
    for (int column = 0; column < header()->count(); ++column) {
        // A delegate set for the row draws its cells before one set for the column.
        const QAbstractItemDelegate* cells = itemDelegateForIndex(model()->index(row, column, rootIndex()));
        if (!cells || typeid(*cells) != typeid(GridDelegate)) return false;
    }
    return true;
}

void ListView::rows_arrived(int first, int last) {
    const RowsInPlace before = std::exchange(moving_, {});
    if (!still_in_place(before)) return;
    const int count = last - first + 1;
    if (first < before.count) {
        move_rows(first, before.count + count, count * before.height, before);
    } else {
        viewport()->update(QRect(0, row_top(first), viewport()->width(), count * before.height));
        if (first > 0 && !last_row_drawn_alike(first - 1))
            viewport()->update(whole_row(first - 1));  // no longer the last row
    }
    rows_moved_only_ = true;
    lay_out_geometries(true);
}

void ListView::rows_removed(int first, int last) {
    const RowsInPlace before = std::exchange(moving_, {});
    if (!still_in_place(before)) return;
    move_rows(first, before.count, -(last - first + 1) * before.height, before);
    if (first == row_count() && first > 0 && !last_row_drawn_alike(first - 1))
        viewport()->update(whole_row(first - 1));  // the last row now
    rows_moved_only_ = true;
    lay_out_geometries(true);
}

// Rows added or removed change nothing of the list's geometry but the range
// of its vertical scroll bar, as long as that bar neither comes nor goes:
// the range is counted here as the table view counts it for rows of one
// height, scrolled by whole rows. The table view's own update would also
// set the rows' offset from the scroll bar, for which its row places count
// the place of every row again after any row added or removed (7
// instructions a row: 7 million for a million rows), when this list sets
// that offset from the scroll bar itself. False, nothing done, for lists of
// rows hidden or scrolled by pixels, and when the scroll bar would come or
// go (the other one may then too, which the table view's update decides).
bool ListView::count_rows_for_scroll_bar() {
    const QHeaderView* places = verticalHeader();
    if (verticalScrollMode() != ScrollPerItem || places->hiddenSectionCount() > 0) return false;
    const int rows = places->count();
    const int height = row_height();
    QSize shown = viewport()->size();
    // The viewport is at most as large as the list itself, and the largest
    // it can be is asked of the scroll area (the bars' size hints) only when
    // the rows might fit in that: a long list never does.
    if (header()->length() <= QWidget::width() && places->length() <= QWidget::height()) {
        const QSize most = maximumViewportSize();
        if (most.width() >= header()->length() && most.height() >= places->length()) shown = most;
    }
    const int in_sight = std::max(1, height > 0 ? std::min(rows, shown.height() / height) : rows);
    QScrollBar* down = verticalScrollBar();
    const int end = std::max(0, rows - in_sight);
    if ((end > 0) != (down->maximum() > 0)) return false;
    {
        // The bar neither comes nor goes: the scroll area's layout of its
        // bars, which any new range asks for (a queued layout of both bars,
        // their size hints asked again), would leave them where they are. So
        // the range is set unannounced, unless the value has to move into it
        // (the rows follow the value then).
        const QSignalBlocker unannounced(down->value() <= end ? down : nullptr);
        down->setRange(0, end);
    }
    down->setPageStep(in_sight);
    down->setSingleStep(1);
    return true;
}

// The layout Qt asked for when the rows changed, without its repaint of the
// whole list: what changed is repainted already.
void ListView::lay_out_moved_rows() {
    lay_out_geometries(true);
    // As the table view's layout does: it stops the row places' updates
    // while rows are removed.
    verticalHeader()->setUpdatesEnabled(true);
}

}  // namespace morvane
