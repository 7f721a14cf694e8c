/*
 * Attaches a helper object to an item view; it watches the viewport for tooltip and resize events
 * and the header for changed sections. A tooltip event compares the width the delegate wants with
 * the part of the cell in sight, while a resize or header change works out the scroll bar policy
 * again. The helper keeps nothing but its two pointers, so each event is judged by the widths of
 * that moment.
 */
#include "ui/list_columns.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace morvane {
namespace {

// The width the view's delegate wants for the cell's text.
int wanted_width(const QAbstractItemView* view, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.rect = view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasDisplay;
    return view->itemDelegateForIndex(index)->sizeHint(option, index).width();
}

class ColumnKeeper : public QObject {
public:
    ColumnKeeper(QAbstractItemView* view, QHeaderView* header) : QObject(view), view_(view), header_(header) {
        view->viewport()->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, [this] { fit_scroll_bar(); });
        connect(header, &QHeaderView::sectionCountChanged, this, [this] { fit_scroll_bar(); });
        fit_scroll_bar();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip) return show_cut_text(static_cast<QHelpEvent*>(event));
        if (event->type() == QEvent::Resize) fit_scroll_bar();
        return QObject::eventFilter(watched, event);
    }

private:
    bool show_cut_text(QHelpEvent* help) {
        const QModelIndex index = view_->indexAt(help->pos());
        const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
        // Cut by its column or by the view's edge, where no scroll bar may reach it.
        const QRect shown = view_->visualRect(index).intersected(view_->viewport()->rect());
        // A text that wants 120 pixels in a column 200 wide still gets its tooltip when 80 of them
        // are in sight.
        if (!text.isEmpty() && wanted_width(view_, index) > shown.width()) {
            QToolTip::showText(help->globalPos(), text, view_->viewport(), shown);
        } else {
            QToolTip::hideText();
        }
        // Ends the event here, so the view does not go on to ask the model for a tooltip of its
        // own.
        return true;
    }

    void fit_scroll_bar() {
        int narrowest = 0;
        for (int section = 0; section < header_->count(); ++section) {
            if (header_->isSectionHidden(section)) continue;
            const int size = header_->sectionSize(section);
            narrowest = narrowest == 0 ? size : std::min(narrowest, size);
        }
        const int overflow = header_->length() - view_->viewport()->width();
        // With a narrowest column of 60, an overflow of 2 keeps the bar off and one of 65 allows
        // it. With every section hidden the length is 0, so there is no overflow.
        const Qt::ScrollBarPolicy policy =
            overflow > 0 && overflow >= narrowest ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        if (view_->horizontalScrollBarPolicy() != policy) view_->setHorizontalScrollBarPolicy(policy);
    }

    QAbstractItemView* view_;
    QHeaderView* header_;
};

}  // namespace

// The view is the keeper's parent and deletes it. A second call for the same view would add a
// second keeper.
void keep_columns_readable(QAbstractItemView* view, QHeaderView* header) { new ColumnKeeper(view, header); }

}  // namespace morvane
