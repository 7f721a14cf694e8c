// The two entry lists (超级列表支出, 超级列表支入): rebuilding them from their
// record files, and copying or deleting the entry of the selected row.
#pragma once

#include "ledger/book_changes.h"
#include "ledger/entry_kinds.h"
#include "ui/widget_ref.h"
#include "values/typed_value.h"

namespace morvane {

// Rebuilds the kind's list from its record file. When the file is already
// open (recording) the fill works on it as the current file; either way the
// current file is closed at the end.
//
// Each list remembers the balance file's mark (book_changes.h) it was read
// at. A list changes by one row only after a change of the books that found
// that very mark: then nothing else changed either entry file since, and
// the list of the other kind, read at that mark too, is still the file's.
void fill_entry_list(const EntryKind& kind);
// The same list after recording (or a restore) made with these marks, with
// the new entry's file still open and its cursor on the new record: when no
// other change of the books came before or after it and the file holds
// exactly the listed rows and then that record, the row is appended instead
// of reading every record again; otherwise the list is rebuilt. The list
// comes out the same either way. Closes the current file. True when the row
// was appended.
bool fill_entry_list_after_recording(const EntryKind& kind, const BooksMarks& marks);
void fill_expense_list();
void fill_income_list();

// With the books still held by the edit made with these marks, the kind's
// entry file current and its cursor on the edited record: gives the list's
// row the record's new bytes, when no other change of the books came
// before, the list still holds exactly the file's records and the row
// stands for that record. False when the list needs a rebuild instead.
bool show_edited_row(const EntryKind& kind, int32_t row, const BooksMarks& marks);

// After this program removed the record of the list's row with these
// marks (the books no longer held): removes the row, or rebuilds the list
// when another change of the books came before or after.
void show_removed_row(const EntryKind& kind, int32_t row, const BooksMarks& marks);

// The kind whose list the page control shows; null on the other pages.
const EntryKind* kind_on_show();

// The list on show and its selected row (-1: none); a null kind on the
// other pages.
struct ListSelection {
    const EntryKind* kind = nullptr;
    Widget list;
    int32_t row = -1;
};
ListSelection selection_on_show();

// The four cells of a row of an entry list, joined by the separator; empty
// cells for a row that does not exist.
Text joined_row_cells(const Widget& list, int32_t row, const char* separator);

// On the expense or income page: the selected row's four cells joined by "—"
// go to the clipboard. Other pages: nothing.
void copy_selected_entry();

// On the expense or income page, after a confirmation: moves the entry
// behind the selected row (found by its four cells and their rank, see
// entry_identity.h) to the recycle bin, removes its row, and takes its amount
// out of the balance. When no record matches, nothing is deleted; when the
// bin cannot keep it, the user is asked once more. Other pages: nothing.
void delete_selected_entry();

}  // namespace morvane
