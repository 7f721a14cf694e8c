#include "ui/list_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/qt_text.h"

namespace morvane {
namespace {

const Text empty_text;

// Grid lines between the cells, as a report list draws them.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

}  // namespace

void ListRowsModel::set_headers(std::vector<Text> headers) {
    beginResetModel();
    headers_ = std::move(headers);
    endResetModel();
}

int ListRowsModel::insert_row() {
    rows_.emplace_back(headers_.size());
    schedule_publish();
    return row_count() - 1;
}

void ListRowsModel::set_cell(int row, int column, const Text& text) {
    if (row < 0 || row >= row_count() || column < 0 || column >= static_cast<int>(headers_.size())) return;
    rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    if (row < published_rows_) {
        dirty_first_ = dirty_first_ < 0 ? row : std::min(dirty_first_, row);
        dirty_last_ = std::max(dirty_last_, row);
        schedule_publish();
    }
}

const Text& ListRowsModel::cell(int row, int column) const {
    if (row < 0 || row >= row_count() || column < 0 || column >= static_cast<int>(headers_.size())) return empty_text;
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void ListRowsModel::delete_row(int row) {
    if (row < 0 || row >= row_count()) return;
    publish();
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    --published_rows_;
    endRemoveRows();
}

void ListRowsModel::delete_all() {
    beginResetModel();
    rows_.clear();
    published_rows_ = 0;
    dirty_first_ = dirty_last_ = -1;
    endResetModel();
}

void ListRowsModel::schedule_publish() {
    if (publish_scheduled_) return;
    publish_scheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { publish(); }, Qt::QueuedConnection);
}

void ListRowsModel::publish() {
    publish_scheduled_ = false;
    if (dirty_first_ >= 0 && dirty_first_ < published_rows_) {
        emit dataChanged(index(dirty_first_, 0),
                         index(std::min(dirty_last_, published_rows_ - 1), columnCount() - 1));
    }
    dirty_first_ = dirty_last_ = -1;
    if (published_rows_ < row_count()) {
        beginInsertRows(QModelIndex(), published_rows_, row_count() - 1);
        published_rows_ = row_count();
        endInsertRows();
    }
}

int ListRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : published_rows_; }

int ListRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ListRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= published_rows_) return {};
    return to_qt(cell(index.row(), index.column()));
}

QVariant ListRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(headers_.size())) return {};
    if (role == Qt::DisplayRole) return to_qt(headers_[static_cast<size_t>(section)]);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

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

void ListView::set_columns(const std::vector<std::pair<Text, int>>& headers_and_widths) {
    std::vector<Text> headers;
    for (const auto& column : headers_and_widths) headers.push_back(column.first);
    model_.set_headers(std::move(headers));
    for (size_t i = 0; i < headers_and_widths.size(); ++i) {
        header()->resizeSection(static_cast<int>(i), headers_and_widths[i].second);
    }
}

int ListView::current_row() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : selected) {
        if (first < 0 || index.row() < first) first = index.row();
    }
    return first;
}

}  // namespace morvane
