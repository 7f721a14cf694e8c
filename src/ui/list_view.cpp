#include "ui/list_view.h"

#include <QAbstractProxyModel>
#include <QEvent>
#include <QHoverEvent>
#include <cstring>
#include <utility>

#include "ui/grid_delegate.h"
#include "ui/list_header.h"
#include "ui/list_scroll_bar.h"
#include "ui/qt_text.h"

namespace morvane {

ListView::ListView(QWidget* parent) : QTableView(parent), model_(this) {
    // As the table view's own, clickable and highlighting until told otherwise below.
    auto* columns = new ListHeader(this);
    columns->setSectionsClickable(true);
    columns->setHighlightSections(true);
    setHorizontalHeader(columns);
    // Scroll bars of the lists' own; the item view's own links to its
    // bars go with the bars Qt made, so they are made again.
    setVerticalScrollBar(new ListScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new ListScrollBar(Qt::Horizontal));
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &ListView::verticalScrollbarAction);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &ListView::horizontalScrollbarAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ListView::verticalScrollbarValueChanged);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ListView::horizontalScrollbarValueChanged);
    // What a table view does otherwise and these lists never did: Tab moves
    // the focus on instead of between cells, texts stay on one line, no
    // grid of the view's own (the delegate draws the lines), no row header
    // or corner button, no header section lit for the current cell.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // The rows are exactly as tall as their cells ask, however small.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setModel(&model_);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new GridDelegate(this));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    header()->setSectionsClickable(false);
    header()->setHighlightSections(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The selection shows only while the list has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Active, QPalette::Text));
    setPalette(colours);
}

void ListView::setModel(QAbstractItemModel* model) {
    for (const QMetaObject::Connection& connection : model_connections_) disconnect(connection);
    model_connections_.clear();
    QTableView::setModel(model);
    if (model) {
        // After the view's own: a removal of the first row gives the rows
        // another first row to be as tall as, then the rows below move up.
        model_connections_.push_back(connect(model, &QAbstractItemModel::rowsRemoved, this,
                                             [this](const QModelIndex& parent, int first, int last) {
                                                 if (parent.isValid()) return;
                                                 if (first == 0) take_first_rows_height();
                                                 rows_removed(first, last);
                                             }));
        model_connections_.push_back(
            connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                    [this](const QModelIndex& parent, int, int) { rows_about_to_arrive(parent); }));
        // Rows moved or sorted anew, or other columns: every row is painted again.
        const auto all_rows_again = [this] { rows_moved_only_ = false; };
        for (const QMetaObject::Connection& connection :
             {connect(model, &QAbstractItemModel::layoutChanged, this, all_rows_again),
              connect(model, &QAbstractItemModel::rowsMoved, this, all_rows_again),
              connect(model, &QAbstractItemModel::columnsInserted, this, all_rows_again),
              connect(model, &QAbstractItemModel::columnsRemoved, this, all_rows_again),
              connect(model, &QAbstractItemModel::columnsMoved, this, all_rows_again)})
            model_connections_.push_back(connection);
    }
    moving_ = {};
    rows_moved_only_ = false;
    first_row_measured_ = false;
    scheduleDelayedItemsLayout();
}

void ListView::setSelectionModel(QItemSelectionModel* selection) {
    QTableView::setSelectionModel(selection);
    // The hidden row header follows the current row and the selection only
    // to repaint its own sections, which never show; finding them would
    // count the place of every row again after any row added or removed.
    if (selectionModel()) disconnect(selectionModel(), nullptr, verticalHeader(), nullptr);
}

bool ListView::event(QEvent* event) {
    // Another font or style, or the columns in sight once shown, may make the first row taller.
    // Either way every row is painted again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange || event->type() == QEvent::Show) {
        first_row_measured_ = false;
        rows_moved_only_ = false;
    }
    return QTableView::event(event);
}

void ListView::doItemsLayout() {
    // The headers count their sections anew first: a header that did so
    // only during this layout would ask for another one, and so for a second
    // paint of every row, after it.
    verticalHeader()->length();
    header()->length();
    if (!first_row_measured_) take_first_rows_height();
    if (std::exchange(rows_moved_only_, false)) return lay_out_moved_rows();
    QTableView::doItemsLayout();
}

void ListView::reset() {
    QTableView::reset();
    hovered_ = QPersistentModelIndex();
    first_row_measured_ = false;
    moving_ = {};
    rows_moved_only_ = false;
    // The new first row is measured when the rows are laid out: a list
    // filled while out of sight asks no cell for its text until it shows.
    scheduleDelayedItemsLayout();
}

void ListView::rowsInserted(const QModelIndex& parent, int first, int last) {
    QTableView::rowsInserted(parent, first, last);
    if (parent.isValid()) return;
    if (first == 0) take_first_rows_height();
    rows_arrived(first, last);
}

void ListView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right, const QList<int>& roles) {
    if (top_left.row() == 0 && !top_left.parent().isValid()) take_first_rows_height();
    QTableView::dataChanged(top_left, bottom_right, roles);
}

void ListView::reserve_bottom(int pixels) {
    reserved_bottom_ = pixels;
    updateGeometries();
}

void ListView::updateGeometries() { lay_out_geometries(false); }

void ListView::lay_out_geometries(bool rows_counted_only) {
    // The table view sets its margins here (the header on top); the reserve
    // is added below them each time. At the end of the rows it also moves
    // them, unpainted, to end at the bottom edge: they are put back level
    // with the top edge, their pixels scrolled from where they were painted
    // (by the outermost call, when the table view's work calls this again).
    const bool outermost = !laying_out_;
    if (outermost) shown_offset_ = verticalHeader()->offset();
    laying_out_ = true;
    if (!rows_counted_only || !count_rows_for_scroll_bar()) QTableView::updateGeometries();
    laying_out_ = !outermost;
    const int aligned = aligned_offset();
    if (outermost && verticalHeader()->offset() != aligned) verticalHeader()->setOffset(aligned);
    if (outermost && shown_offset_ != aligned) viewport()->scroll(0, shown_offset_ - aligned);
    const QMargins margins = viewportMargins();
    if (margins.bottom() != reserved_bottom_)
        setViewportMargins(margins.left(), margins.top(), margins.right(), reserved_bottom_);
}

void ListView::scrollContentsBy(int dx, int dy) {
    if (dy == 0 || verticalScrollMode() != ScrollPerItem) {
        QTableView::scrollContentsBy(dx, dy);
        shown_offset_ = verticalHeader()->offset();
        return;
    }
    QTableView::scrollContentsBy(dx, 0);
    const int before = laying_out_ ? shown_offset_ : verticalHeader()->offset();
    verticalHeader()->setOffset(aligned_offset());
    viewport()->scroll(0, before - aligned_offset());
    shown_offset_ = aligned_offset();
}

void ListView::initViewItemOption(QStyleOptionViewItem* option) const {
    // As any item view has them: the table view's own would select the
    // decoration area too, which the style decides for these lists.
    QAbstractItemView::initViewItemOption(option);
}

bool ListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        // A hovered row shows hovered whole, in styles that show it.
        const QModelIndex now = event->type() == QEvent::HoverLeave
                                    ? QModelIndex()
                                    : indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        if (now.row() != hovered_.row() || now.isValid() != hovered_.isValid()) {
            if (hovered_.isValid()) viewport()->update(whole_row(hovered_.row()));
            if (now.isValid()) viewport()->update(whole_row(now.row()));
        }
        hovered_ = now;
        break;
    }
    case QEvent::Leave:
        if (hovered_.isValid()) viewport()->update(whole_row(hovered_.row()));
        hovered_ = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void ListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The focus frame goes round the whole row.
    if (previous.isValid()) viewport()->update(whole_row(previous.row()));
    if (current.isValid()) viewport()->update(whole_row(current.row()));
}

void ListView::set_columns(const std::vector<std::pair<Text, int>>& headers_and_widths) {
    std::vector<Text> headers;
    for (const auto& column : headers_and_widths) headers.push_back(column.first);
    // The headers go first: the model reset creates the sections, and a width can be given only to
    // a section that exists.
    model_.set_headers(std::move(headers));
    for (size_t i = 0; i < headers_and_widths.size(); ++i) {
        header()->resizeSection(static_cast<int>(i), headers_and_widths[i].second);
    }
}

// Qt's own Fusion style itself, neither another style nor a style sheet
// over it: the lists know some of what it draws, and leave out what it
// would draw alike or not at all.
bool ListView::drawn_in_fusion() const {
    const QStyle* drawing = style();
    return drawing && std::strcmp(drawing->metaObject()->className(), "QFusionStyle") == 0 &&
           !testAttribute(Qt::WA_StyleSheet);
}

void ListView::keep_selection_shown() {
    QPalette colours = palette();
    // Undoes the constructor's colours, which make an inactive selection look like an unselected
    // row.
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
    // Proxies may be stacked, so each index is mapped down until its model is no proxy. The
    // smallest row of the model wins, which in a sorted view need not be the topmost one.
    for (QModelIndex index : selected) {
        while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model())) index = proxy->mapToSource(index);
        if (first < 0 || index.row() < first) first = index.row();
    }
    return first;
}

}  // namespace morvane
