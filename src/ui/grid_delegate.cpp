#include "ui/grid_delegate.h"

#include <QApplication>
#include <QPainter>

#include "ui/cell_pictures.h"
#include "ui/grid_lines.h"
#include "ui/plain_cells.h"

namespace morvane {
namespace {

// What QStyledItemDelegate::paint draws for the cell, then grid lines
// between the cells, as a report list draws them.
void draw_cell(QPainter* painter, const QStyleOptionViewItem& cell) {
    QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    if (!draw_plain_cell(painter, cell, style))
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    draw_grid_lines(painter, cell.rect, cell.palette.color(QPalette::Midlight));
}

}  // namespace

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    paint_cell(painter, cell, draw_cell);
}

}  // namespace morvane
