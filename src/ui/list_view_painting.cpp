// How a ListView paints: row by row, as a flat tree view of whole rows
// does, each cell by the list's delegate, the current row framed whole.
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "ui/focus_frame_pictures.h"
#include "ui/list_view.h"

namespace morvane {

void ListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const int rows = row_count();
    const int first = row_at(0);
    if (rows == 0 || header()->count() == 0 || !itemDelegate() || first < 0) return;
    const int height = row_height();
    const QRegion& region = event->region();
    // Several rectangles are each painted full width, and a row they share once.
    const bool several = region.rectCount() > 1;
    std::vector<int> drawn;
    for (const QRect& part : region) {
        const QRect area = several ? QRect(0, part.y(), viewport()->width(), part.height()) : part;
        int left = 0, right = 0;
        const std::vector<ShownColumn> columns = columns_reached(area, &left, &right);
        int row = first;
        int y = row_top(first);
        for (; row < rows && y + height <= area.top(); ++row) y += height;
        for (; row < rows && y <= area.bottom(); ++row, y += height) {
            if (several && std::find(drawn.begin(), drawn.end(), row) != drawn.end()) continue;
            option.rect = QRect(0, y, viewport()->width(), height);
            // Every row but the last has one more below it.
            option.state = state | (row < rows - 1 ? QStyle::State_Sibling : QStyle::State_None);
            draw_row(&painter, option, row, columns, left, right);
            if (several) drawn.push_back(row);
        }
    }
}

// The shown columns an area reaches, with their places in the row (styles
// round a selection's ends); left and right are the visual columns at its
// edges.
std::vector<ListView::ShownColumn> ListView::columns_reached(const QRect& area, int* left, int* right) const {
    const QHeaderView* columns = header();
    const int count = columns->count();
    int start = columns->visualIndexAt(area.left());
    int end = columns->visualIndexAt(area.right());
    if (isRightToLeft()) {
        start = start == -1 ? count - 1 : start;
        end = end == -1 ? 0 : end;
    } else {
        start = start == -1 ? 0 : start;
        end = end == -1 ? count - 1 : end;
    }
    *left = std::min(start, end);
    *right = std::max(start, end);
    int before_left = -1, after_right = -1;
    for (int visual = *left - 1; visual >= 0 && before_left < 0; --visual)
        if (!columns->isSectionHidden(columns->logicalIndex(visual))) before_left = columns->logicalIndex(visual);
    std::vector<int> logical;
    for (int visual = *left; visual < count; ++visual) {
        const int column = columns->logicalIndex(visual);
        if (columns->isSectionHidden(column)) continue;
        if (visual > *right) {
            after_right = column;
            break;
        }
        logical.push_back(column);
    }
    const int first_column = columns->logicalIndex(0);
    std::vector<ShownColumn> shown;
    for (size_t i = 0; i < logical.size(); ++i) {
        const int column = logical[i];
        const int next = i + 1 < logical.size() ? logical[i + 1] : after_right;
        const int previous = i > 0 ? logical[i - 1] : before_left;
        QStyleOptionViewItem::ViewItemPosition place = QStyleOptionViewItem::Middle;
        if (count == 1 || (next == 0 && previous == -1) || (column == 0 && next == -1))
            place = QStyleOptionViewItem::OnlyOne;
        else if (column == first_column || (next != 0 && previous == -1))
            place = QStyleOptionViewItem::Beginning;
        else if (next == 0 || next == -1)
            place = QStyleOptionViewItem::End;
        shown.push_back({column, place});
    }
    return shown;
}

void ListView::draw_row(QPainter* painter, const QStyleOptionViewItem& row_option, int row,
                        const std::vector<ShownColumn>& columns, int left, int right) const {
    const QAbstractItemModel* rows = model();
    const QModelIndex current = currentIndex();
    const QStyle::State state = row_option.state;
    const int y = row_option.rect.y();
    const int height = row_option.rect.height();
    const bool focused = hasFocus();
    // The current cell may lie in a column out of sight: its row is framed all the same.
    bool framed = false;
    if (focused && current.isValid()) {
        for (int column = 0; column < left && !framed; ++column) framed = rows->index(row, column, rootIndex()) == current;
        for (int column = right; column < header()->count() && !framed; ++column)
            framed = rows->index(row, column, rootIndex()) == current;
    }
    QStyleOptionViewItem option = row_option;
    option.showDecorationSelected = true;  // the selection covers whole cells
    const bool hovered_row = hovered_.isValid() && hovered_.row() == row;
    const int first_column = header()->logicalIndex(0);
    // Under a cell of a row that is not of the alternate colour Fusion
    // draws nothing (the selection is left out of the state, for the
    // delegate to paint): a call of it costs more than the cell's picture.
    const bool plain_rows = drawn_in_fusion() && !(row_option.features & QStyleOptionViewItem::Alternate);
    for (const ShownColumn& column : columns) {
        const QModelIndex cell = rows->index(row, column.logical, rootIndex());
        if (!cell.isValid()) continue;
        option.state = state;
        option.viewItemPosition = column.place;
        if (selectionModel()->isSelected(cell)) option.state |= QStyle::State_Selected;
        if (focused && current == cell) framed = true;
        option.state.setFlag(QStyle::State_MouseOver, hovered_row || cell == hovered_);
        if (state & QStyle::State_Enabled) {
            QPalette::ColorGroup group = QPalette::Inactive;
            if (!(rows->flags(cell) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            } else if (option.state & QStyle::State_Active) {
                group = QPalette::Active;
            }
            option.palette.setCurrentColorGroup(group);
        }
        // The cell's background as the style has rows (alternate colours);
        // the selection is the delegate's to paint. The first column keeps
        // the style's own say on decorations, as a tree's first column does.
        const QStyle::State with_selection = option.state;
        const bool whole_cells = option.showDecorationSelected;
        if (column.logical == first_column)
            option.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &option, this);
        option.state &= ~QStyle::State_Selected;
        option.rect = QRect(columnViewportPosition(column.logical), y, header()->sectionSize(column.logical), height);
        if (!plain_rows) style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, painter, this);
        option.state = with_selection;
        option.showDecorationSelected = whole_cells;
        itemDelegateForIndex(cell)->paint(painter, option, cell);
    }
    if (framed) draw_focus_frame(painter, row_option, row);
}

void ListView::draw_focus_frame(QPainter* painter, const QStyleOptionViewItem& row_option, int row) const {
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(row_option);
    frame.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group = (row_option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    const bool selected = selectionModel()->isSelected(model()->index(row, 0, rootIndex()));
    frame.backgroundColor = row_option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
    const int x = row_option.showDecorationSelected ? 0 : header()->sectionPosition(0);
    const QRect across(x - header()->offset(), row_option.rect.y(), header()->length() - x, row_option.rect.height());
    frame.rect = style()->visualRect(layoutDirection(), viewport()->rect(), across);
    paint_focus_frame(painter, frame, style());
}

}  // namespace morvane
