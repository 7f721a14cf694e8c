// The report-style ListView over its ListRowsModel.
//
// It is a table view so that adding or removing a row costs that row: a
// table keeps its rows' places in a (hidden) vertical header of equal
// heights, where a tree view lays out an item per row, all of them again
// after every row added or removed at the top level (a million rows: tens of
// milliseconds per added row, and 40 bytes each).
//
// Users knew these lists as flat tree views of whole rows, and they still see
// and work them as such: rows painted whole (selection, the current row's
// focus frame across all columns), all rows as tall as the first row's cells
// ask, Left/Right scrolling sideways, Home/End/PageUp/PageDown and typing
// moving between rows, Tab leaving the list.
#pragma once

#include <QElapsedTimer>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QString>
#include <QTableView>
#include <vector>

#include "ui/list_rows_model.h"
#include "values/typed_value.h"

namespace morvane {

class ListView : public QTableView {
public:
    explicit ListView(QWidget* parent = nullptr);

    ListRowsModel& rows() { return model_; }
    // The column header on top.
    QHeaderView* header() const { return horizontalHeader(); }
    void set_columns(const std::vector<std::pair<Text, int>>& headers_and_widths);
    // The first selected row of the list's own model, -1 when none (mapped
    // back through a proxy that shows the rows sorted or filtered).
    int current_row() const;
    // The selection shows while the window is inactive too (by default it
    // shows only while the list's window is the active one).
    void keep_selection_shown();
    // After its rows were replaced: a shown list lays them out at once, so
    // that they are painted once. Left to itself, Qt lays them out for the
    // next paint and then once more from a timer after it, painting the
    // whole list a second time.
    void lay_out_replaced_rows();
    // Keeps the rows clear of a strip of this height laid over the list's
    // bottom edge (a bar opened over it): the rows end above it, so the last
    // row can still be scrolled into sight. 0: the whole list shows rows.
    void reserve_bottom(int pixels);

    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selection) override;
    void doItemsLayout() override;
    void reset() override;
    void keyboardSearch(const QString& search) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    QRect visualRect(const QModelIndex& index) const override;

protected:
    bool event(QEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    bool viewportEvent(QEvent* event) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                     const QList<int>& roles = QList<int>()) override;

private:
    bool drawn_in_fusion() const;

    // Rows: list_view_rows.cpp.
    int row_count() const;
    bool rows_placed_alike() const;
    int row_height() const;
    int first_row_height() const;
    int cell_height(const QStyleOptionViewItem& option, const QModelIndex& cell) const;
    void take_first_rows_height();
    QRect whole_row(int row) const;
    int row_at(int y) const;
    int row_top(int row) const;
    int aligned_offset() const;
    bool row_skipped(int row) const;
    int row_below(int row) const;
    int row_above(int row) const;
    int row_a_page_up(int row) const;
    int row_a_page_down(int row) const;

    // Painting: list_view_painting.cpp.
    struct ShownColumn {
        int logical;
        QStyleOptionViewItem::ViewItemPosition place;  // among the columns shown
    };
    std::vector<ShownColumn> columns_reached(const QRect& area, int* left, int* right) const;
    void draw_row(QPainter* painter, const QStyleOptionViewItem& row_option, int row,
                  const std::vector<ShownColumn>& columns, int left, int right) const;
    void draw_focus_frame(QPainter* painter, const QStyleOptionViewItem& row_option, int row) const;

    // Rows added or removed in sight: list_view_row_moves.cpp.
    struct RowsInPlace {
        bool followed = false;  // the pixels are moved with the rows
        int offset = 0;         // of the rows' top, as painted
        int height = 0;         // of a row
        int count = 0;          // rows before the change
    };
    bool follows_row_moves(const QModelIndex& parent) const;
    RowsInPlace rows_in_place() const;
    bool still_in_place(const RowsInPlace& before) const;
    void rows_about_to_arrive(const QModelIndex& parent);
    void rows_arrived(int first, int last);
    void rows_removed(int first, int last);
    bool last_row_drawn_alike(int row) const;
    void move_rows(int row, int end, int dy, const RowsInPlace& before);
    void lay_out_geometries(bool rows_counted_only);
    bool count_rows_for_scroll_bar();
    void paint_cut_row_whole(int uncovered_top);
    void lay_out_moved_rows();

    ListRowsModel model_;
    std::vector<QMetaObject::Connection> model_connections_;
    RowsInPlace moving_;
    // Whether the items layout Qt has pending was asked for only by rows
    // added or removed whose pixels are in their new places already: it
    // then counts the rows for the scroll bar and repaints nothing.
    bool rows_moved_only_ = false;
    int reserved_bottom_ = 0;
    // While the geometries are updated: the rows' offset their pixels show.
    bool laying_out_ = false;
    int shown_offset_ = 0;
    // Whether the rows have the height of the first row as it is now.
    bool first_row_measured_ = false;
    // The row under the mouse, painted as hovered.
    QPersistentModelIndex hovered_;
    // Type-ahead: what was typed so far, and when the last key came.
    QString typed_;
    QElapsedTimer typed_clock_;
    // Whether the last Left/Right moved the view sideways.
    bool moved_sideways_ = false;
};

}  // namespace morvane
