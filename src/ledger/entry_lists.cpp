#include "ledger/entry_lists.h"

#include <map>
#include <optional>
#include <string>

#include "ledger/book_changes.h"
#include "ledger/data_files.h"
#include "ledger/entry_cells.h"
#include "ledger/prompts.h"
#include "ledger/stored_entries.h"
#include "store/record_store.h"
#include "ui/widget_ops.h"

namespace morvane {
namespace {

StoredRowsAlike entry_rows_alike(const EntryFields& fields) {
    return [fields](std::string_view a, std::string_view b) { return records_show_same_cells(fields, a, b); };
}

int32_t current_record_length() {
    RecordCounters counters;
    return record_file_counters(counters) ? counters.record_length : 0;
}

// Every row from the current file, kept as the records' bytes. 0, or the
// store's code when the records could not all be read: the list is then
// empty, as a part of the entries would pass for all of them.
int32_t rebuild_from_current_file(const EntryKind& kind, const Widget& list) {
    go_to_first_record();
    const int32_t count = record_count();
    if (const int32_t code = store_error_code()) {
        list_delete_all(list);
        return code;
    }
    const std::optional<EntryFields> fields = entry_fields(kind);
    if (count <= 0 || !fields) {
        // A file that lacks a field ends the program as a read of it would.
        if (count > 0) read_field(kind.time_field);
        list_delete_all(list);
        return 0;
    }
    const auto length = static_cast<size_t>(current_record_length());
    int32_t code = 0;
    list_show_stored_rows(list, length, entry_cell_text(*fields), entry_rows_alike(*fields),
                          [count, &code](const StoredRowsSink& add) {
                              read_record_bytes(count, [&add](std::string_view chunk, int32_t) { return add(chunk), true; });
                              code = store_error_code();
                          });
    if (code != 0) list_delete_all(list);
    return code;
}

void tell_list_unread(const EntryKind& kind, int32_t store_code) {
    tell(entry_reading_failure_text(kind, EntryReading{{}, store_code}));
}

// The bytes of record `record` of the current file; empty when it cannot be read.
std::string record_bytes_at(int32_t record) {
    std::string bytes;
    go_to_first_record();
    if (record > 0 && !skip_records(record)) return bytes;
    read_record_bytes(1, [&bytes](std::string_view chunk, int32_t) { return bytes.assign(chunk), true; });
    return bytes;
}

int32_t record_id_in(std::string_view record) {
    if (record.size() < 4) return 0;
    uint32_t id = 0;
    for (int i = 3; i >= 0; --i) id = (id << 8) | static_cast<unsigned char>(record[size_t(i)]);
    return static_cast<int32_t>(id);
}

// True when the current file holds exactly the listed rows and then the
// record at the cursor, the one just stored: its count is one more than the
// rows, its next id follows the new record's, and its last record before the
// new one is byte for byte the list's last row. Then that one row is added.
bool append_stored_entry(const Widget& list) {
    const int32_t listed = list_row_count(list);
    const int32_t stored = record_cursor();
    if (listed == 0 || stored != listed || !list_holds_only_stored_rows(list)) return false;
    RecordCounters counters;
    if (!record_file_counters(counters) || counters.record_count != listed + 1) return false;
    const std::string previous = record_bytes_at(listed - 1);
    if (previous.empty() || previous != list_stored_row(list, listed - 1)) return false;
    const std::string fresh = record_bytes_at(listed);
    if (fresh.empty() || record_id_in(fresh) + 1 != counters.next_record_id) return false;
    return list_append_stored_row(list, fresh) == listed;
}

// The balance file's mark each kind's list was last read at, by entry file.
BooksMark& listed_mark(const EntryKind& kind) {
    static std::map<std::string, BooksMark> marks;
    return marks[std::string(kind.record_file)];
}

// True when the kind's list was read at `mark` and nothing can be told
// from a missing balance file.
bool listed_at(const EntryKind& kind, const BooksMark& mark) { return mark.known() && listed_mark(kind) == mark; }

// The list of the other kind, read at the mark this change of the kind's
// file found, has seen every change of its own file since: it stays the
// file's at the mark the change left.
void carry_other_list(const EntryKind& kind, const BooksMarks& marks) {
    const EntryKind& other = &kind == &expense_kind() ? income_kind() : expense_kind();
    if (listed_at(other, marks.found)) listed_mark(other) = marks.left;
}

}  // namespace

void fill_entry_list(const EntryKind& kind) {
    const LedgerLockWait wait;  // another copy's change of the file is waited for, not read half-done
    const Widget list = main_widget(kind.list);
    // Read before the entries: a change slipping in between only makes the
    // next change rebuild the list needlessly.
    const BooksMark mark = current_books_mark();
    // When recording calls this the file is already open: the open then fails
    // and leaves it current, so the rebuild sees the entry just written.
    // A file that cannot be read is said to be so: an empty list alone would
    // tell the user that the entries are gone.
    if (!open_record_file_to_read(data_file_path(kind.record_file)) && store_error_code() != -38) {
        const int32_t code = store_error_code();
        list_delete_all(list);
        listed_mark(kind) = {};
        tell_list_unread(kind, code);
        return;
    }
    const int32_t code = rebuild_from_current_file(kind, list);
    close_record_file();
    // Only a list read whole stands for the file at the mark.
    listed_mark(kind) = code == 0 ? mark : BooksMark{};
    if (code != 0) tell_list_unread(kind, code);
}

bool fill_entry_list_after_recording(const EntryKind& kind, const BooksMarks& marks) {
    const LedgerLockWait wait;
    const Widget list = main_widget(kind.list);
    // The books are no longer held: another copy may have changed them
    // right after this change, which only the mark now shows when it edited
    // a record in place.
    const BooksMark now = current_books_mark();
    carry_other_list(kind, marks);
    const bool alone = listed_at(kind, marks.found) && now == marks.left;
    const bool appended = alone && has_current_record_file() && append_stored_entry(list);
    const int32_t code = appended ? 0 : rebuild_from_current_file(kind, list);
    close_record_file();
    listed_mark(kind) = code == 0 ? now : BooksMark{};
    if (code != 0) tell_list_unread(kind, code);
    return appended;
}

bool show_edited_row(const EntryKind& kind, int32_t row, const BooksMarks& marks) {
    carry_other_list(kind, marks);
    const Widget list = main_widget(kind.list);
    if (!listed_at(kind, marks.found)) return false;
    const std::string listed = list_stored_row(list, row);
    if (listed.size() < 4 || !list_holds_only_stored_rows(list) || record_count() != list_row_count(list)) return false;
    const int32_t record = record_cursor();
    const std::string fresh = record_bytes_at(record);
    if (record != row || record_id_in(fresh) != record_id_in(listed)) return false;
    if (!list_replace_stored_row(list, row, fresh)) return false;
    listed_mark(kind) = marks.left;
    return true;
}

void show_removed_row(const EntryKind& kind, int32_t row, const BooksMarks& marks) {
    const BooksMark now = current_books_mark();
    carry_other_list(kind, marks);
    const Widget list = main_widget(kind.list);
    if (!listed_at(kind, marks.found) || now != marks.left || row < 0 || row >= list_row_count(list)) {
        fill_entry_list(kind);
        return;
    }
    list_delete_row(list, row);
    listed_mark(kind) = now;
}

void fill_expense_list() { fill_entry_list(expense_kind()); }
void fill_income_list() { fill_entry_list(income_kind()); }

}  // namespace morvane
