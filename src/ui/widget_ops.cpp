// ComboBox, ListView, EditBox and DrawPanel operations.
#include "ui/widget_ops.h"

#include <QAbstractProxyModel>
#include <QComboBox>
#include <algorithm>

#include "ui/draw_panel.h"
#include "ui/edit_boxes.h"
#include "ui/form_window.h"
#include "ui/list_view.h"
#include "ui/qt_text.h"

namespace morvane {
namespace {

// Looks the reference up afresh on each call and checks the widget's class with dynamic_cast, so a
// missing entry, a Timer (which has no widget) or a widget of another kind gives nullptr, not a
// wrongly typed pointer. Callers must test for it.
template <typename T>
T* widget_as(const Widget& widget) {
    FormEntry* entry = find_entry(widget);
    return entry ? dynamic_cast<T*>(entry->widget) : nullptr;
}

// Goes to the view's own row model and not to view->model(), which may be a proxy that sorts or
// filters. Row numbers passed to this model are therefore positions in the list itself, not on the
// screen.
ListRowsModel* rows_of(const Widget& list) {
    auto* view = widget_as<ListView>(list);
    return view ? &view->rows() : nullptr;
}

}  // namespace

int32_t combo_item_count(const Widget& box) {
    auto* combo = widget_as<QComboBox>(box);
    return combo ? combo->count() : 0;
}

Text combo_item_text(const Widget& box, int32_t index) {
    auto* combo = widget_as<QComboBox>(box);
    if (!combo || index < 0 || index >= combo->count()) return Text();
    return from_qt(combo->itemText(index));
}

int32_t combo_add_item(const Widget& box, const Text& text) {
    auto* combo = widget_as<QComboBox>(box);
    if (!combo) return -1;
    // Qt would select the first item put into an empty box; the selection stays as it was.
    const int selected = combo->currentIndex();
    combo->addItem(to_qt(text), 0);
    // In an empty box selected is -1; if adding the item moved the current index to 0, this puts
    // -1 back.
    if (combo->currentIndex() != selected) combo->setCurrentIndex(selected);
    return combo->count() - 1;
}

bool combo_delete_item(const Widget& box, int32_t index) {
    auto* combo = widget_as<QComboBox>(box);
    if (!combo || index < 0 || index >= combo->count()) return false;
    // Deleting the selected item leaves no item selected, rather than
    // moving the selection to a neighbour.
    const bool was_selected = combo->currentIndex() == index;
    // was_selected has to be read before this call, since removal shifts Qt's current index. With
    // item 2 selected, removing item 0 leaves index 1, still the same item, so only removal of the
    // selected item itself needs the reset below.
    combo->removeItem(index);
    if (was_selected) combo->setCurrentIndex(-1);
    return true;
}

int32_t list_row_count(const Widget& list) {
    ListRowsModel* rows = rows_of(list);
    return rows ? rows->row_count() : 0;
}

int32_t list_insert_row(const Widget& list) {
    ListRowsModel* rows = rows_of(list);
    return rows ? rows->insert_row() : -1;
}

void list_set_cell_text(const Widget& list, int32_t row, int32_t column, const Text& text) {
    if (ListRowsModel* rows = rows_of(list)) rows->set_cell(row, column, text);
}

Text list_cell_text(const Widget& list, int32_t row, int32_t column) {
    ListRowsModel* rows = rows_of(list);
    return rows ? rows->cell(row, column) : Text();
}

void list_delete_row(const Widget& list, int32_t row) {
    if (ListRowsModel* rows = rows_of(list)) rows->delete_row(row);
}

int32_t list_shown_row_count(const Widget& list) {
    auto* view = widget_as<ListView>(list);
    if (!view) return 0;
    if (view->model() == &view->rows()) return view->rows().row_count();
    return view->model()->rowCount();
}

int32_t list_row_of_shown(const Widget& list, int32_t shown) {
    auto* view = widget_as<ListView>(list);
    if (!view) return -1;
    if (view->model() == &view->rows()) return shown >= 0 && shown < view->rows().row_count() ? shown : -1;
    // Each pass of the loop below peels off one proxy until the index belongs to the row model. An
    // invalid index has no model, so the loop ends at once and the result is -1.
    QModelIndex index = view->model()->index(shown, 0);
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model())) index = proxy->mapToSource(index);
    return index.isValid() ? index.row() : -1;
}

void list_delete_all(const Widget& list) {
    auto* view = widget_as<ListView>(list);
    if (!view) return;
    view->rows().delete_all();
    view->lay_out_replaced_rows();
}

// Hands all of bytes over as a single chunk, with no alike function. The lambda holds only a view
// of the bytes, so they must stay alive while produce can run.
void list_show_stored_rows(const Widget& list, std::string_view bytes, size_t row_width, StoredCellText cell_text) {
    list_show_stored_rows(list, row_width, std::move(cell_text), {}, [bytes](const StoredRowsSink& add) { add(bytes); });
}

// When the reference names no ListView, produce is never run. Otherwise the rows are replaced
// first and the view is laid out afterwards, as in list_delete_all.
void list_show_stored_rows(const Widget& list, size_t row_width, StoredCellText cell_text, StoredRowsAlike alike,
                           const std::function<void(const StoredRowsSink&)>& produce) {
    auto* view = widget_as<ListView>(list);
    if (!view) return;
    view->rows().show_stored_rows(row_width, std::move(cell_text), std::move(alike), produce);
    view->lay_out_replaced_rows();
}

int32_t list_count_alike_rows_above(const Widget& list, int32_t row) {
    ListRowsModel* rows = rows_of(list);
    return rows ? rows->count_alike_above(row) : 0;
}

int32_t list_count_alike_rows(const Widget& list, int32_t row, int32_t first, int32_t end, int32_t columns) {
    ListRowsModel* rows = rows_of(list);
    return rows ? rows->count_alike(row, first, end, columns) : 0;
}

int32_t list_append_stored_row(const Widget& list, std::string_view bytes) {
    ListRowsModel* rows = rows_of(list);
    return rows ? rows->append_stored_row(bytes) : -1;
}

Text list_stored_row(const Widget& list, int32_t row) {
    ListRowsModel* rows = rows_of(list);
    return rows ? Text(rows->stored_row(row)) : Text();
}

// False also comes back when there is no such list, so it does not prove that a row of texts
// exists.
bool list_holds_only_stored_rows(const Widget& list) {
    ListRowsModel* rows = rows_of(list);
    return rows && rows->only_stored_rows();
}

bool list_replace_stored_row(const Widget& list, int32_t row, std::string_view bytes) {
    ListRowsModel* rows = rows_of(list);
    return rows && rows->replace_stored_row(row, bytes);
}

// Rows are the source model's (the file's order), whatever proxy the view shows them through.
std::vector<int32_t> list_selected_rows(const Widget& list) {
    std::vector<int32_t> rows;
    auto* view = widget_as<ListView>(list);
    if (!view) return rows;
    for (QModelIndex index : view->selectionModel()->selectedRows()) {
        while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model())) index = proxy->mapToSource(index);
        rows.push_back(index.row());
    }
    // The selection model promises no row order, and mapping through a sorting proxy can reorder
    // rows too: shown rows 0 and 1 may be rows 5 and 2 here, which leave as 2, 5.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void list_select_row(const Widget& list, int32_t row) {
    auto* view = widget_as<ListView>(list);
    if (!view) return;
    view->rows().publish();  // rows appended by this handler reach the view first
    if (row < 0 || row >= view->rows().row_count()) {
        // Clears the selection but leaves the view's current index where it was.
        view->clearSelection();
        return;
    }
    QModelIndex index = view->rows().index(row, 0);
    std::vector<const QAbstractProxyModel*> proxies;
    // Collects the proxies from the view inwards, while mapFromSource has to start next to the row
    // model, hence the reverse walk below. For a view on proxy A over proxy B over the rows, the
    // vector is A, B and the index passes through B, then A.
    for (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(view->model()); proxy;
         proxy = qobject_cast<const QAbstractProxyModel*>(proxy->sourceModel()))
        proxies.push_back(proxy);
    for (auto proxy = proxies.rbegin(); proxy != proxies.rend() && index.isValid(); ++proxy)
        index = (*proxy)->mapFromSource(index);
    // The earlier selection stays in this case, unlike for a row out of range, which clears it.
    if (!index.isValid()) return;  // filtered out of the view
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
}

void edit_append_text(const Widget& box, const Text& text) {
    FormEntry* entry = find_entry(box);
    // The kind is tested instead of a class because an EditBox is either a TextEditBox or a
    // LineEditBox, depending on its multi_line style. The row pointer is checked before its kind
    // is read.
    if (entry && entry->row && entry->row->kind == WidgetKind::EditBox) append_edit_box_text(entry->widget, to_qt(text));
}

void panel_write_lines(const Widget& panel, const Text& text) {
    if (auto* drawing = widget_as<DrawPanel>(panel)) drawing->write_lines(to_qt(text));
}

}  // namespace morvane
