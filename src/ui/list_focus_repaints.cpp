#include "ui/list_focus_repaints.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QRegion>
#include <QScrollBar>
#include <memory>
#include <vector>

#include "ui/repaints_held.h"

namespace morvane {
namespace {

bool is_activation_change(QEvent::Type type) {
    return type == QEvent::WindowActivate || type == QEvent::WindowDeactivate;
}

bool is_focus_or_activation_change(QEvent::Type type) {
    return type == QEvent::FocusIn || type == QEvent::FocusOut || is_activation_change(type);
}

// An item view draws its cells in the inactive colours when it lacks the
// focus or its window is inactive: true when those differ from the active
// ones only in how the selection shows.
bool only_the_selection_changes_colour(const QPalette& colours) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto each = static_cast<QPalette::ColorRole>(role);
        if (each == QPalette::Highlight || each == QPalette::HighlightedText) continue;
        if (colours.brush(QPalette::Active, each) != colours.brush(QPalette::Inactive, each)) return false;
    }
    return true;
}

// What a focus change could move besides the look of rows.
struct ViewPlace {
    QPersistentModelIndex current;
    int across = 0, down = 0;
    bool same_scroll(const ViewPlace& other) const { return across == other.across && down == other.down; }
};

// A list deleted while it has the focus gets its focus-out from QWidget's
// destructor, when its item view part (and its viewport) are already gone:
// what is left of it then is a plain QWidget, and so is its class.
bool is_whole_item_view(QObject* watched) { return qobject_cast<QAbstractItemView*>(watched) != nullptr; }

class FocusRepaints : public QObject {
public:
    explicit FocusRepaints(QAbstractItemView* view) : QObject(view), view_(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != view_ || delivering_ || !is_focus_or_activation_change(event->type())) return false;
        if (!is_whole_item_view(watched)) return false;
        if (!only_the_selection_changes_colour(view_->palette())) return false;
        const ViewPlace before = place();
        deliver_unpainted(event);
        const ViewPlace after = place();
        if (!after.same_scroll(before)) {
            view_->viewport()->update();
        } else {
            view_->viewport()->update(rows_whose_look_changed(before.current, after.current));
        }
        return true;
    }

private:
    ViewPlace place() const {
        return {view_->currentIndex(), view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value()};
    }

    // The view handles the event as always (its own filters and handlers,
    // the children it passes an activation on to), only its repaints of
    // the view and its rows are held, and on an activation change those of
    // column headers that look the same either way.
    void deliver_unpainted(QEvent* event) {
        const RepaintsHeld frame(view_);
        const RepaintsHeld rows(view_->viewport());
        std::vector<std::unique_ptr<RepaintsHeld>> headers;
        if (is_activation_change(event->type()))
            for (QWidget* header : headers_alike_either_way()) headers.push_back(std::make_unique<RepaintsHeld>(header));
        delivering_ = true;
        QCoreApplication::sendEvent(view_, event);
        delivering_ = false;
    }

    // Qt repaints a header whole when its window's activation changes; one
    // whose colours are the same in both states and that lights no section
    // for the selection looks the same after it.
    std::vector<QWidget*> headers_alike_either_way() const {
        std::vector<QWidget*> viewports;
        for (QHeaderView* header : view_->findChildren<QHeaderView*>(Qt::FindDirectChildrenOnly))
            if (!header->highlightSections() && only_the_selection_changes_colour(header->palette()))
                viewports.push_back(header->viewport());
        return viewports;
    }

    QRect whole_row(const QModelIndex& index) const {
        if (!index.isValid()) return {};
        const QRect cell = view_->visualRect(index);
        return {0, cell.top(), view_->viewport()->width(), cell.height()};
    }

    // The current row before and after (its focus frame) and the selected
    // rows in sight (their colours).
    QRegion rows_whose_look_changed(const QModelIndex& current_before, const QModelIndex& current_after) const {
        QRegion rows;
        rows += whole_row(current_before);
        rows += whole_row(current_after);
        const QItemSelectionModel* selection = view_->selectionModel();
        const QRect area = view_->viewport()->rect();
        // Colours alike in both states: the selection looks the same too.
        const bool selection_changes = !view_->palette().isEqual(QPalette::Active, QPalette::Inactive);
        if (!selection_changes || !selection || !selection->hasSelection()) return rows.intersected(area);
        // The top row is found at the edge its cells begin from: columns
        // narrower than the list leave the other edge empty.
        const int cells_begin = view_->isRightToLeft() ? area.right() : area.left();
        for (QModelIndex index = view_->indexAt(QPoint(cells_begin, area.top())); index.isValid();
             index = index.siblingAtRow(index.row() + 1)) {
            const QRect row = whole_row(index);
            if (row.top() > area.bottom()) break;
            if (selection->rowIntersectsSelection(index.row(), index.parent())) rows += row;
        }
        return rows.intersected(area);
    }

    QAbstractItemView* view_;
    bool delivering_ = false;
};

}  // namespace

void repaint_only_rows_focus_changes(QAbstractItemView* view) { new FocusRepaints(view); }

}  // namespace morvane
