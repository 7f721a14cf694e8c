#include "ui/list_view.h"

#include <QAbstractProxyModel>
#include <QHeaderView>

#include "ui/grid_delegate.h"
#include "ui/qt_text.h"

namespace morvane {

ListView::ListView(QWidget* parent) : QTreeView(parent), model_(this) {
    setModel(&model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new GridDelegate(this));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The selection shows only while the list has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Active, QPalette::Text));
    setPalette(colours);
}

void ListView::reserve_bottom(int pixels) {
    reserved_bottom_ = pixels;
    updateGeometries();
}

void ListView::updateGeometries() {
    // The tree view sets its margins here (the header on top); the reserve
    // is added below them each time.
    QTreeView::updateGeometries();
    const QMargins margins = viewportMargins();
    if (margins.bottom() != reserved_bottom_)
        setViewportMargins(margins.left(), margins.top(), margins.right(), reserved_bottom_);
}

void ListView::set_columns(const std::vector<std::pair<Text, int>>& headers_and_widths) {
    std::vector<Text> headers;
    for (const auto& column : headers_and_widths) headers.push_back(column.first);
    model_.set_headers(std::move(headers));
    for (size_t i = 0; i < headers_and_widths.size(); ++i) {
        header()->resizeSection(static_cast<int>(i), headers_and_widths[i].second);
    }
}

void ListView::keep_selection_shown() {
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
}

void ListView::lay_out_replaced_rows() {
    if (isVisible()) doItemsLayout();
}

int ListView::current_row() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    int first = -1;
    for (QModelIndex index : selected) {
        while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model())) index = proxy->mapToSource(index);
        if (first < 0 || index.row() < first) first = index.row();
    }
    return first;
}

}  // namespace morvane
