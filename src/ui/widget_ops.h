// Operations of particular widget kinds. Indexes count from 0; out-of-range
// indexes are not errors: they give the empty text, false, -1 or no change.
// On a widget of a window that is not loaded they do nothing and give
// 0, -1, false or the empty text.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/list_rows_model.h"
#include <vector>

#include "ui/widget_ref.h"
#include "values/typed_value.h"

namespace morvane {

// ComboBox (drop-down list, unsorted).
int32_t combo_item_count(const Widget& box);
// Empty text when index < 0 or index >= count.
Text combo_item_text(const Widget& box, int32_t index);
// Appends at the end; gives the new index, -1 on failure. The selection stays.
int32_t combo_add_item(const Widget& box, const Text& text);
// False and no change for an index that names no item (-1 included).
bool combo_delete_item(const Widget& box, int32_t index);

// ListView (report list with four or so columns).
int32_t list_row_count(const Widget& list);
// A row with empty cells at the end; gives its index (the former count).
int32_t list_insert_row(const Widget& list);
void list_set_cell_text(const Widget& list, int32_t row, int32_t column, const Text& text);
// Empty text when the row or the column does not exist.
Text list_cell_text(const Widget& list, int32_t row, int32_t column);
// No change for a row that does not exist.
void list_delete_row(const Widget& list, int32_t row);
void list_delete_all(const Widget& list);
// The rows as the list shows them, after a search, period or sort of the
// view: their count, and the row of the list behind the shown row `shown`
// (-1 when there is none). Without one these are list_row_count and `shown`.
int32_t list_shown_row_count(const Widget& list);
int32_t list_row_of_shown(const Widget& list, int32_t shown);
// Stored rows (see list_rows_model.h): every row replaced by the rows of
// `bytes`, row_width bytes each, whose cell texts cell_text makes only when
// they are shown or read; list_cell_text of such a row is cell_text's text.
void list_show_stored_rows(const Widget& list, std::string_view bytes, size_t row_width, StoredCellText cell_text);
// The same with the rows handed over by produce, chunk by chunk, straight
// into the list's own memory; alike (may be empty) tells whether two rows
// show the same cells without making their texts.
void list_show_stored_rows(const Widget& list, size_t row_width, StoredCellText cell_text, StoredRowsAlike alike,
                           const std::function<void(const StoredRowsSink&)>& produce);
// One more stored row at the end, made as those of list_show_stored_rows;
// its index, or -1 when its width is not theirs.
int32_t list_append_stored_row(const Widget& list, std::string_view bytes);
// A copy of a stored row's bytes; empty for a row of texts or no row.
Text list_stored_row(const Widget& list, int32_t row);
// How many rows above `row` show the same text as it in every column; 0 for
// a row that does not exist.
int32_t list_count_alike_rows_above(const Widget& list, int32_t row);
// How many rows in [first, end) show the same text as `row` in its first
// `columns` columns; 0 for a row that does not exist.
int32_t list_count_alike_rows(const Widget& list, int32_t row, int32_t first, int32_t end, int32_t columns);
// True when every row of the list is a stored row (an empty list too).
bool list_holds_only_stored_rows(const Widget& list);
// A stored row given its record's new bytes (an edit); false, nothing
// changed, for a row of texts or bytes of another width.
bool list_replace_stored_row(const Widget& list, int32_t row, std::string_view bytes);
// Every selected row, in row order; empty when none.
std::vector<int32_t> list_selected_rows(const Widget& list);
// Selects the row alone and makes it current; -1 clears the selection.
void list_select_row(const Widget& list, int32_t row);

// EditBox: caret to the end, scrolled into view, text inserted there, as one
// step that cannot be undone; read-only boxes too.
void edit_append_text(const Widget& box, const Text& text);

// DrawPanel: writes the text as lines below the previous ones, scrolling the
// panel up when it is full. The panel keeps what is on it and draws it again
// when it repaints.
void panel_write_lines(const Widget& panel, const Text& text);

}  // namespace morvane
