// The search behind a deletion: from a row's key, the record that shows the
// row's four cells at the row's rank. The search over the records' bytes
// must find what the search one record at a time, cell texts compared,
// finds, for every row of the list, whatever the file holds by then.
#include <fcntl.h>
#include <unistd.h>

#include "ledger/data_files.h"
#include "ledger/entry_identity.h"
#include "ledger/entry_lists.h"
#include "ledger_fixture.h"
#include "store/record_store.h"
#include "ui/widget_ops.h"
#include "values/date_time.h"
#include "values/text_form.h"

namespace morvane::testing {
namespace {

const DateTime noon = make_date_time(2012, 4, 17, 12, 30, 5);
const DateTime one_second = 1.0 / 86400.0;
constexpr int64_t data_start = 404;
constexpr int64_t record_length = 166;

struct Found {
    bool found;
    int32_t cursor;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) { return out << f.found << "@" << f.cursor; }

// The search one record at a time, each record's cells made and compared.
Found record_by_record(const EntryKind& kind, const EntryRowKey& key) {
    const Condition shows_the_row([&kind, &key] { return TypedValue::of_bool(current_entry_cells(kind) == key.cells); });
    go_to_first_record();
    bool found = find_record(shows_the_row);
    for (int32_t i = 0; found && i < rank_of(key); ++i) found = skip_records(1) && find_record(shows_the_row);
    return {found, found ? record_cursor() : -1};
}

// Overwrites bytes of a record behind the store's back.
void poke(const Text& file, int32_t record, int64_t offset, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), data_start + record * record_length + offset),
              ssize_t(bytes.size()));
    ::close(fd);
}

// What happens to the file after the list was filled.
using Change = void (*)(const EntryKind& kind, const Text& file);

void purge_first_and_append(const EntryKind& kind, const Text&) {
    go_to_first_record();
    delete_record();
    purge_deleted_records();
    add_blank_record();
    write_field(kind.time_field, TypedValue::of_date_time(noon));
    write_field(kind.way_field, TypedValue::of_text("午饭"));
    write_field(kind.amount_field, TypedValue::of_integer(12));
    write_field(kind.memo_field, TypedValue::of_text("无"));
}
void rewrite_last_amount(const EntryKind& kind, const Text&) {
    go_to_first_record();
    skip_records(record_count() - 1);
    write_field(kind.amount_field, TypedValue::of_integer(999));
}
void mark_second(const EntryKind&, const Text&) {
    go_to_first_record();
    skip_records(1);
    delete_record();
}
// The same texts from other bytes: a fraction of a second, bytes after a
// text's end.
void same_texts_other_bytes(const EntryKind&, const Text& file) {
    const DateTime later = noon + 0.3 * one_second;
    poke(file, 0, 4, std::string_view(reinterpret_cast<const char*>(&later), 8));
    poke(file, 1, 12 + 5, "残留");
}

struct SearchCase {
    const char* name;
    std::vector<LedgerEntry> entries;
    Change change;
};

const std::vector<LedgerEntry> distinct = {{noon, "午饭", 12, "无"},
                                           {noon + one_second, "房租", 800, "三月"},
                                           {noon + 2 * one_second, "午饭", 13, "无"},
                                           {noon + 3 * one_second, "车费", 12, "无"}};
// Rows 0, 2 and 4 show the same four cells, as do rows 1 and 3.
const std::vector<LedgerEntry> with_equal_rows = {{noon, "午饭", 12, "无"},
                                                  {noon, "午饭", 12, ""},
                                                  {noon, "午饭", 12, "无"},
                                                  {noon, "午饭", 12, ""},
                                                  {noon + 0.2 * one_second, "午饭", 12, "无"},
                                                  {noon + one_second, "午饭", 12, "无"}};

class EntrySearchTest : public LedgerTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(EntrySearchTest, FindsWhatTheSearchOneRecordAtATimeFinds) {
    const EntryKind& kind = expense_kind();
    start_with_entries(kind, GetParam().entries);
    const Text file = path(kind.record_file);
    const Widget list = main_widget(kind.list);
    if (GetParam().change == same_texts_other_bytes) GetParam().change(kind, file);  // before the fill
    fill_entry_list(kind);
    if (GetParam().change && GetParam().change != same_texts_other_bytes) {
        ASSERT_TRUE(open_record_file(file));
        GetParam().change(kind, file);
        close_record_file();
    }
    int found = 0;
    for (int32_t row = 0; row < list_row_count(list); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const EntryRowKey key = entry_row_key(list, row);
        ASSERT_FALSE(key.stored_row.empty());
        ASSERT_TRUE(open_record_file(file));
        const Found expected = record_by_record(kind, key);
        close_record_file();
        ASSERT_TRUE(open_record_file(file));
        const bool hit = find_entry_of_row(kind, key);
        const Found actual{hit, hit ? record_cursor() : -1};
        close_record_file();
        EXPECT_EQ(actual, expected);
        found += hit;
    }
    EXPECT_GT(found, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntrySearchTest,
                         ::testing::Values(SearchCase{"distinct", distinct, nullptr},
                                           SearchCase{"equal_rows", with_equal_rows, nullptr},
                                           SearchCase{"same_texts_other_bytes", with_equal_rows, same_texts_other_bytes},
                                           SearchCase{"stale_list_first_purged", with_equal_rows, purge_first_and_append},
                                           SearchCase{"stale_list_last_rewritten", distinct, rewrite_last_amount},
                                           SearchCase{"marked_record_still_found", distinct, mark_second}),
                         [](const auto& info) { return std::string(info.param.name); });

// A row of texts (not made from a record) is searched cell by cell.
TEST_F(EntrySearchTest, ARowOfTextsIsFoundByItsCells) {
    const EntryKind& kind = expense_kind();
    start_configured();
    for (const LedgerEntry& entry : distinct) add_stored_entry(kind, entry);
    const Widget list = main_widget(kind.list);
    const int32_t row = list_insert_row(list);
    const std::vector<Text> cells = {format_date_time(noon + 2 * one_second), "午饭", "13", "无"};
    for (int32_t column = 0; column < 4; ++column) list_set_cell_text(list, row, column, cells[size_t(column)]);
    const EntryRowKey key = entry_row_key(list, row);
    EXPECT_TRUE(key.stored_row.empty());
    ASSERT_TRUE(open_record_file(path(kind.record_file)));
    EXPECT_TRUE(find_entry_of_row(kind, key));
    EXPECT_EQ(record_cursor(), 2);
    close_record_file();
}

}  // namespace
}  // namespace morvane::testing
