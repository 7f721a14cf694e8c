// How a ListView lays its rows out. Qt paints every row in sight again after
// each layout; after rows were only added or removed, the rows above the
// first of them are where they were and look as they did, so only the rows
// from there on are painted again (a recording, a deletion or a restore adds
// or removes one row, often out of sight).
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "ui/list_view.h"
#include "ui/repaints_held.h"

namespace morvane {

// Changes of the model after which any row may stand elsewhere or look
// different: the next layout paints the whole list.
void ListView::watch_for_whole_changes(QAbstractItemModel* model) {
    for (const QMetaObject::Connection& watch : whole_change_watches_) disconnect(watch);
    whole_change_watches_.clear();
    whole_list_changed_ = true;
    if (!model) return;
    const auto whole = [this] { whole_list_changed_ = true; };
    whole_change_watches_ = {
        connect(model, &QAbstractItemModel::modelReset, this, whole),
        connect(model, &QAbstractItemModel::layoutChanged, this, whole),
        connect(model, &QAbstractItemModel::rowsMoved, this, whole),
        connect(model, &QAbstractItemModel::columnsInserted, this, whole),
        connect(model, &QAbstractItemModel::columnsRemoved, this, whole),
        connect(model, &QAbstractItemModel::columnsMoved, this, whole),
    };
}

void ListView::note_rows_moved(const QModelIndex& parent, int first) {
    if (parent != rootIndex()) {
        whole_list_changed_ = true;
        return;
    }
    rows_moved_from_ = rows_moved_from_ < 0 ? first : std::min(rows_moved_from_, first);
}

void ListView::rowsInserted(const QModelIndex& parent, int first, int last) {
    note_rows_moved(parent, first);
    QTableView::rowsInserted(parent, first, last);
    if (!parent.isValid() && first == 0) take_first_rows_height();
}

void ListView::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    note_rows_moved(parent, first);
    QTableView::rowsAboutToBeRemoved(parent, first, last);
}

void ListView::doItemsLayout() {
    // The headers count their sections anew first: a header that did so
    // only during this layout would ask for another one, and so for a second
    // paint of every row, after it.
    verticalHeader()->length();
    header()->length();
    if (!first_row_measured_) take_first_rows_height();
    const int first_moved = std::exchange(rows_moved_from_, -1);
    if (std::exchange(whole_list_changed_, false) || first_moved < 0) {
        QTableView::doItemsLayout();
        return;
    }
    lay_out_moved_rows(first_moved);
}

// Rows from first_moved on came or went. The row above them may have become
// the last row or stopped being it, which a style may show; a list that
// scrolled or changed size meanwhile shows every row elsewhere.
void ListView::lay_out_moved_rows(int first_moved) {
    const auto place = [this] {
        return std::pair(QPoint(header()->offset(), verticalHeader()->offset()), viewport()->size());
    };
    const auto before = place();
    {
        const RepaintsHeld held(viewport());
        QTableView::doItemsLayout();
    }
    if (place() != before)
        viewport()->update();
    else
        viewport()->update(rows_from(first_moved - 1));
}

// The viewport from a row's top down to its bottom edge.
QRegion ListView::rows_from(int row) const {
    const QRect area = viewport()->rect();
    const int top = std::max(area.top(), row_top(std::max(row, 0)));
    if (top > area.bottom()) return {};
    return QRect(area.left(), top, area.width(), area.bottom() - top + 1);
}

}  // namespace morvane
