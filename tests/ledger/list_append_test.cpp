// Recording and editing without a full rescan: after an entry is stored the
// list of its kind either gets the one new row, after an edit the one
// changed row, or it is rebuilt; it must come out as a full rebuild would
// make it, whatever another process did to the file before or right after.
#include <algorithm>

#include "../store/forked_child.h"
#include "ledger/data_files.h"
#include "ledger/entry_changes.h"
#include "ledger/entry_identity.h"
#include "ledger/entry_lists.h"
#include "ledger_fixture.h"
#include "store/record_store.h"
#include "ui/widget_ops.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {

const DateTime noon = make_date_time(2012, 4, 17, 12, 30, 5);
const DateTime one_second = 1.0 / 86400.0;

// What another process may do to the entry file.
using FileChange = void (*)(const EntryKind& kind);

void append_one(const EntryKind& kind) {
    add_blank_record();
    write_entry_fields(kind, {noon + 50 * one_second, "别处", 7, "另一进程"});
}
void mark_last(const EntryKind&) {
    go_to_first_record();
    skip_records(record_count() - 1);
    delete_record();
}
void purge_second_and_append(const EntryKind& kind) {
    go_to_first_record();
    skip_records(1);
    delete_record();
    purge_deleted_records();
    append_one(kind);
}
void rewrite_last_memo(const EntryKind& kind) {
    go_to_first_record();
    skip_records(record_count() - 1);
    write_field(kind.memo_field, TypedValue::of_text("改过"));
}
void purge_last_and_append(const EntryKind& kind) {
    mark_last(kind);
    purge_deleted_records();
    append_one(kind);
}
// Another copy of the program gives a row's record a new memo through the
// ledger's own change (the amount, and so the balance, kept): the file's
// counters stay, and so does its last record unless it is that row's.
void edit_memo_as_another_copy(const EntryKind& kind, int32_t row) {
    close_record_file();
    const EntryRowKey key = entry_row_key(main_widget(kind.list), row);
    LedgerEntry entry = read_entry_of_row(kind, key).entry;
    entry.memo = "另一份改过";
    if (rewrite_entry(kind, key, entry).outcome != ChangeOutcome::done) _exit(5);
}
void edit_first_as_another_copy(const EntryKind& kind) { edit_memo_as_another_copy(kind, 0); }
void edit_last_as_another_copy(const EntryKind& kind) { edit_memo_as_another_copy(kind, 3); }
// Another copy deletes the first row's entry and records one, through the
// ledger's changes: the count stays, the ids tell.
void delete_first_and_record_as_another_copy(const EntryKind& kind) {
    close_record_file();
    const EntryRowKey key = entry_row_key(main_widget(kind.list), 0);
    if (remove_entry(kind, key, false, noon).outcome != ChangeOutcome::done) _exit(6);
    const std::vector<FieldValue> values{{kind.time_field, TypedValue::of_date_time(noon + 60 * one_second)},
                                         {kind.way_field, TypedValue::of_text("别处")},
                                         {kind.amount_field, TypedValue::of_integer(7)},
                                         {kind.memo_field, TypedValue::of_text("另一份")}};
    if (change_books(kind, adding_entry(kind, values, 7)).outcome != BookChange::Outcome::done) _exit(7);
}

// Runs the change in a child process with its own store, as another copy
// of the program would, and waits for it.
void in_other_process(const Text& file, const EntryKind& kind, FileChange change) {
    int from_child = -1, to_child = -1;
    const pid_t child = start_child(from_child, to_child, [&](int, int) {
        if (!open_record_file(file)) return 'o';
        change(kind);
        close_record_file();
        return 'k';
    });
    ASSERT_GT(child, 0);
    EXPECT_EQ(wait_byte(from_child), 'k');
    EXPECT_EQ(finish_child(child), 0);
    close(from_child);
    close(to_child);
}

struct AppendCase {
    const char* name;
    int stored_before;       // entries in the file at start
    bool list_shown;         // the list was rebuilt before the entry
    bool delete_first_row;   // this program deleted the list's first row before
    FileChange before;       // another process, after the list was shown
    FileChange after;        // another process, right after the entry was stored
    bool appends;            // the row is appended rather than all rebuilt
};

class AppendTest : public LedgerTest, public ::testing::WithParamInterface<AppendCase> {
protected:
    const EntryKind& kind() const { return expense_kind(); }
};

TEST_P(AppendTest, GivesTheRowsOfAFullRebuild) {
    const AppendCase& c = GetParam();
    std::vector<LedgerEntry> stored;
    for (int i = 0; i < c.stored_before; ++i)
        stored.push_back({noon + i * one_second, "午饭" + std::to_string(i), 10 + i, "无"});
    start_with_entries(kind(), stored);
    const Text file = path(kind().record_file);
    const Widget list = main_widget(kind().list);
    if (c.list_shown) fill_entry_list(kind());
    if (c.delete_first_row) {
        ASSERT_TRUE(open_record_file(file));
        delete_record();
        purge_deleted_records();
        close_record_file();
        list_delete_row(list, 0);
    }
    if (c.before) in_other_process(file, kind(), c.before);

    // Recorded as the form records: one change of the books, then the file
    // opened again with its cursor on the last record.
    const std::vector<FieldValue> values{{kind().time_field, TypedValue::of_date_time(noon + 100 * one_second)},
                                         {kind().way_field, TypedValue::of_text("新的")},
                                         {kind().amount_field, TypedValue::of_integer(99)},
                                         {kind().memo_field, TypedValue::of_text("刚记")}};
    const BookChange change = change_books(kind(), adding_entry(kind(), values, 99));
    ASSERT_EQ(change.outcome, BookChange::Outcome::done);
    ASSERT_TRUE(open_record_file(file));
    go_to_first_record();
    skip_records(record_count() - 1);
    if (c.after) in_other_process(file, kind(), c.after);
    EXPECT_EQ(fill_entry_list_after_recording(kind(), change.marks), c.appends);
    EXPECT_FALSE(has_current_record_file());
    const auto rows_after_recording = list_rows(kind().list);

    fill_entry_list(kind());
    EXPECT_EQ(rows_after_recording, list_rows(kind().list));
    EXPECT_EQ(rows_after_recording.size(), stored_entries(kind()).size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendTest,
    ::testing::Values(AppendCase{"shown", 3, true, false, nullptr, nullptr, true},
                      AppendCase{"shown_one", 1, true, false, nullptr, nullptr, true},
                      AppendCase{"never_shown", 3, false, false, nullptr, nullptr, false},
                      AppendCase{"first_entry", 0, true, false, nullptr, nullptr, false},
                      AppendCase{"own_delete_kept_in_step", 3, true, true, nullptr, nullptr, true},
                      AppendCase{"other_appended", 3, true, false, append_one, nullptr, false},
                      AppendCase{"other_marked_last", 3, true, false, mark_last, nullptr, false},
                      AppendCase{"other_purged_and_appended", 3, true, false, purge_second_and_append, nullptr,
                                 false},
                      AppendCase{"other_rewrote_last", 3, true, false, rewrite_last_memo, nullptr, false},
                      AppendCase{"other_replaced_last", 3, true, false, purge_last_and_append, nullptr, false},
                      AppendCase{"other_appended_after_ours", 3, true, false, nullptr, append_one, false},
                      AppendCase{"other_marked_ours", 3, true, false, nullptr, mark_last, false},
                      AppendCase{"other_copy_edited_first", 3, true, false, edit_first_as_another_copy, nullptr,
                                 false},
                      AppendCase{"other_copy_edited_first_after_ours", 3, true, false, nullptr,
                                 edit_first_as_another_copy, false},
                      AppendCase{"other_copy_deleted_first_and_recorded", 3, true, false,
                                 delete_first_and_record_as_another_copy, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct EditedRowCase {
    const char* name;
    int row;                 // the row edited, of three
    bool rows_of_texts;      // the list holds rows of texts, not records' bytes
    bool delete_first_row;   // this program deleted the list's first row before
    FileChange before;       // another process, after the list was shown
    ChangeOutcome outcome;   // of the edit's write
    bool replaces;           // the row is replaced rather than all rebuilt
};

class EditedRowTest : public LedgerTest, public ::testing::WithParamInterface<EditedRowCase> {
protected:
    const EntryKind& kind() const { return expense_kind(); }
};

void rewrite_first_memo(const EntryKind& kind) {
    go_to_first_record();
    write_field(kind.memo_field, TypedValue::of_text("改过"));
}

// An edit writes the record in place and gives its row the new bytes, as
// confirm_entry_edit does (a rebuild when the row cannot be replaced).
TEST_P(EditedRowTest, GivesTheRowsOfAFullRebuild) {
    const EditedRowCase& c = GetParam();
    std::vector<LedgerEntry> stored;
    for (int i = 0; i < 4; ++i) stored.push_back({noon + i * one_second, "午饭" + std::to_string(i), 10 + i, "无"});
    start_with_entries(kind(), stored);
    const Text file = path(kind().record_file);
    const Widget list = main_widget(kind().list);
    fill_entry_list(kind());
    if (c.rows_of_texts) list_set_cell_text(list, 3, 3, "无");  // the same text, now a row of texts
    if (c.delete_first_row) {
        ASSERT_TRUE(open_record_file(file));
        delete_record();
        purge_deleted_records();
        close_record_file();
        list_delete_row(list, 0);
    }
    if (c.before) in_other_process(file, kind(), c.before);

    const EntryRowKey key = entry_row_key(list, c.row);
    const LedgerEntry changed{noon + 77 * one_second, "改成", 500, "新备注"};
    bool replaced = false;
    const ChangeResult result = rewrite_entry(kind(), key, changed, [&](const BooksMarks& marks) { replaced = show_edited_row(kind(), c.row, marks); });
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(replaced, c.replaces);
    if (!replaced) fill_entry_list(kind());
    const auto rows_after_edit = list_rows(kind().list);

    fill_entry_list(kind());
    EXPECT_EQ(rows_after_edit, list_rows(kind().list));
    const auto edited = std::count_if(rows_after_edit.begin(), rows_after_edit.end(),
                                      [](const std::vector<Text>& row) { return row[1] == "改成"; });
    EXPECT_EQ(edited, c.outcome == ChangeOutcome::done ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditedRowTest,
    ::testing::Values(
        EditedRowCase{"first", 0, false, false, nullptr, ChangeOutcome::done, true},
        EditedRowCase{"middle", 1, false, false, nullptr, ChangeOutcome::done, true},
        EditedRowCase{"last", 3, false, false, nullptr, ChangeOutcome::done, true},
        EditedRowCase{"own_delete_kept_in_step", 1, false, true, nullptr, ChangeOutcome::done, true},
        EditedRowCase{"rows_of_texts", 1, true, false, nullptr, ChangeOutcome::done, false},
        EditedRowCase{"other_appended", 1, false, false, append_one, ChangeOutcome::done, false},
        // A record marked deleted is still listed, by a rebuild too.
        EditedRowCase{"other_marked_last", 1, false, false, mark_last, ChangeOutcome::done, true},
        EditedRowCase{"other_purged_second_row_edited", 1, false, false, purge_second_and_append,
                      ChangeOutcome::not_found, false},
        EditedRowCase{"other_purged_before_the_edited", 2, false, false, purge_second_and_append,
                      ChangeOutcome::done, false},
        EditedRowCase{"other_rewrote_the_edited", 0, false, false, rewrite_first_memo, ChangeOutcome::not_found,
                      false},
        EditedRowCase{"other_copy_edited_another", 1, false, false, edit_first_as_another_copy, ChangeOutcome::done,
                      false},
        EditedRowCase{"other_copy_edited_the_last", 1, false, false, edit_last_as_another_copy,
                      ChangeOutcome::done, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RemovedRowCase {
    const char* name;
    FileChange before;  // another copy, after the list was shown
};

class RemovedRowTest : public LedgerTest, public ::testing::WithParamInterface<RemovedRowCase> {
protected:
    const EntryKind& kind() const { return expense_kind(); }
};

// A deletion takes the row out as delete_selected_entry does; the rows are
// those of a rebuild whatever another copy changed before.
TEST_P(RemovedRowTest, GivesTheRowsOfAFullRebuild) {
    std::vector<LedgerEntry> stored;
    for (int i = 0; i < 4; ++i) stored.push_back({noon + i * one_second, "午饭" + std::to_string(i), 10 + i, "无"});
    start_with_entries(kind(), stored);
    fill_entry_list(kind());
    if (GetParam().before) in_other_process(path(kind().record_file), kind(), GetParam().before);

    const ChangeResult result = remove_entry(kind(), entry_row_key(main_widget(kind().list), 2), false, noon);
    ASSERT_EQ(result.outcome, ChangeOutcome::done);
    show_removed_row(kind(), 2, result.marks);
    const auto rows_after_removal = list_rows(kind().list);

    fill_entry_list(kind());
    EXPECT_EQ(rows_after_removal, list_rows(kind().list));
    EXPECT_EQ(rows_after_removal.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovedRowTest,
                         ::testing::Values(RemovedRowCase{"alone", nullptr},
                                           RemovedRowCase{"other_copy_edited_first", edit_first_as_another_copy},
                                           RemovedRowCase{"other_copy_edited_the_last", edit_last_as_another_copy}),
                         [](const auto& info) { return std::string(info.param.name); });

// A change of one kind's file leaves the other kind's list as it was read:
// expenses and incomes recorded in turn keep appending to both lists.
TEST_F(AppendTest, AChangeOfOneKindKeepsTheOtherListsShortcut) {
    start_with_entries(kind(), {{noon, "午饭", 10, "无"}});
    for (const EntryKind* each : {&expense_kind(), &income_kind()}) fill_entry_list(*each);
    const struct {
        const EntryKind* kind;
        bool appends;
    } turns[] = {{&expense_kind(), true}, {&income_kind(), false}, {&expense_kind(), true}, {&income_kind(), true}};
    for (const auto& [each, appends] : turns) {
        SCOPED_TRACE(each->name);
        const std::vector<FieldValue> values{{each->time_field, TypedValue::of_date_time(noon)},
                                             {each->way_field, TypedValue::of_text("新的")},
                                             {each->amount_field, TypedValue::of_integer(5)},
                                             {each->memo_field, TypedValue::of_text("无")}};
        const BookChange change = change_books(*each, adding_entry(*each, values, 5));
        ASSERT_EQ(change.outcome, BookChange::Outcome::done);
        ASSERT_TRUE(open_record_file(path(each->record_file)));
        go_to_first_record();
        skip_records(record_count() - 1);
        // The income list starts empty: its first row is a rebuild.
        EXPECT_EQ(fill_entry_list_after_recording(*each, change.marks), appends);
    }
    for (const EntryKind* each : {&expense_kind(), &income_kind()}) {
        const auto rows = list_rows(each->list);
        fill_entry_list(*each);
        EXPECT_EQ(rows, list_rows(each->list));
    }
}

// Recording through the form appends to a shown list and the rows are those
// of a rebuild, one recording after another.
TEST_F(AppendTest, RecordingThroughTheFormKeepsTheShownListInStep) {
    start_configured();
    fill_entry_list(kind());
    for (int i = 0; i < 3; ++i) record(kind(), "午饭", std::to_string(10 + i), "");
    const auto rows = list_rows(kind().list);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][2], "12");
    fill_entry_list(kind());
    EXPECT_EQ(rows, list_rows(kind().list));
}

}  // namespace
}  // namespace morvane::testing
