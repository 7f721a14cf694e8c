// How a cell of the report-style lists is painted: the style's item, then
// grid lines between the cells.
#pragma once

#include <QStyledItemDelegate>

namespace morvane {

class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace morvane
