#include "ledger/entry_identity.h"

#include <memory>
#include <optional>

#include "ledger/entry_cells.h"
#include "store/record_store.h"
#include "ui/widget_ops.h"
#include "values/text_form.h"

namespace morvane {

namespace {

// The count made at the first call and kept, so that every search of a key
// (and every copy of it) sees one rank.
std::function<int32_t()> counted_once(std::function<int32_t()> count) {
    return [count = std::move(count), counted = std::make_shared<std::optional<int32_t>>()] {
        if (!*counted) *counted = count();
        return **counted;
    };
}

}  // namespace

EntryRowKey entry_row_key(const Widget& list, int32_t row) {
    EntryRowKey key;
    for (int32_t column = 0; column < 4; ++column) key.cells[size_t(column)] = list_cell_text(list, row, column);
    key.stored_row = list_stored_row(list, row);
    key.position = row;
    key.count_rank = counted_once([list, row] { return list_count_alike_rows_above(list, row); });
    return key;
}

int32_t rank_of(const EntryRowKey& key) { return key.count_rank ? key.count_rank() : key.rank; }

std::array<Text, 4> current_entry_cells(const EntryKind& kind) {
    const std::vector<TypedValue> values = read_fields(entry_field_refs(kind));
    std::array<Text, 4> cells;
    for (size_t column = 0; column < 4; ++column) cells[column] = format_value(values[column]);
    return cells;
}

namespace {

// The search one record at a time: the rank-th record from the first that
// shows the four cells, each record's cells made and compared.
bool search_record_by_record(const EntryKind& kind, const EntryRowKey& key, int32_t rank) {
    const Condition shows_the_row([&kind, &key] {
        // The moment alone rules out almost every record: compare it first.
        if (format_value(read_field(kind.time_field)) != key.cells[0]) return TypedValue::of_bool(false);
        return TypedValue::of_bool(current_entry_cells(kind) == key.cells);
    });
    go_to_first_record();
    if (!find_record(shows_the_row)) return false;
    for (int32_t i = 0; i < rank; ++i)
        if (!skip_records(1) || !find_record(shows_the_row)) return false;
    return true;
}

// The same search over the records' bytes, read in chunks, for a row made
// from its record's bytes: a record shows the row's cells exactly when
// records_show_same_cells says so of it and the row's record, so no text is
// made. Gives the record's position, none when no record shows them, or
// nothing at all (searched false) when it cannot tell.
struct ByteSearch {
    bool searched = false;
    std::optional<int32_t> position;
};

ByteSearch search_record_bytes(const EntryKind& kind, const EntryRowKey& key, int32_t rank) {
    const std::optional<EntryFields> fields = entry_fields(kind);
    if (!fields || key.stored_row.empty()) return {};
    go_to_first_record();
    const int32_t count = record_count();
    if (store_error_code() != 0) return {};
    RecordCounters counters;
    if (!record_file_counters(counters) || size_t(counters.record_length) != key.stored_row.size()) return {};
    const size_t length = key.stored_row.size();
    int32_t alike_seen = 0;
    int32_t first_of_chunk = 0;
    std::optional<int32_t> position;
    read_record_bytes(count, [&](std::string_view chunk, int32_t records) {
        for (int32_t i = 0; i < records; ++i) {
            if (!records_show_same_cells(*fields, chunk.substr(size_t(i) * length, length), key.stored_row)) continue;
            if (alike_seen++ == rank) {
                position = first_of_chunk + i;
                return false;
            }
        }
        first_of_chunk += records;
        return true;
    });
    if (store_error_code() != 0) return {};
    return {true, position};
}

// Whether the record at the position shows the key's cells; moves the cursor there.
bool record_shows(const EntryKind& kind, const EntryRowKey& key, int32_t position) {
    go_to_first_record();
    if (position > 0 && !skip_records(position)) return false;
    return current_entry_cells(kind) == key.cells;
}

// The cursor on the record at the row's place when it holds the row's bytes.
bool record_at_its_place(const EntryRowKey& key) {
    if (key.stored_row.empty() || key.position < 0 || key.position >= record_count()) return false;
    auto go_there = [&key] {
        go_to_first_record();
        return key.position == 0 || skip_records(key.position);
    };
    bool same = false;
    if (!go_there()) return false;
    read_record_bytes(1, [&](std::string_view bytes, int32_t) { return same = bytes == key.stored_row, false; });
    return same && go_there();
}

}  // namespace

bool find_entry_of_row(const EntryKind& kind, const EntryRowKey& key) {
    if (record_at_its_place(key)) return true;
    const int32_t rank = rank_of(key);
    const ByteSearch bytes = search_record_bytes(kind, key, rank);
    if (bytes.searched && !bytes.position) return false;
    if (bytes.position && record_shows(kind, key, *bytes.position)) return true;
    // The file changed under the search, or the row has no bytes: cell by cell.
    return search_record_by_record(kind, key, rank);
}

namespace {

std::vector<Text> cells_of_row(const Widget& list, int32_t row, int32_t columns) {
    std::vector<Text> cells;
    for (int32_t column = 0; column < columns; ++column) cells.push_back(list_cell_text(list, row, column));
    return cells;
}

}  // namespace

RowKey row_key(const Widget& list, int32_t row, int32_t columns, RowOrder order) {
    const int32_t rows = list_row_count(list);
    const bool file_order = order == RowOrder::file_order;
    // The rows before it in file order: above it, or below it when the newest comes first.
    const int32_t first = file_order ? 0 : row + 1;
    const int32_t end = file_order ? row : rows;
    return {cells_of_row(list, row, columns), 0, file_order ? row : rows - 1 - row,
            counted_once([list, row, first, end, columns] { return list_count_alike_rows(list, row, first, end, columns); })};
}

int32_t rank_of(const RowKey& key) { return key.count_rank ? key.count_rank() : key.rank; }

std::vector<Text> current_record_cells(std::span<const FieldRef> fields) {
    std::vector<Text> cells;
    for (const TypedValue& value : read_fields(fields)) cells.push_back(format_value(value));
    return cells;
}

bool find_record_showing(std::span<const FieldRef> fields, const RowKey& key) {
    if (fields.empty() || key.cells.size() != fields.size()) return false;
    if (key.position >= 0 && key.position < record_count()) {
        go_to_first_record();
        if (key.position == 0 || skip_records(key.position))
            if (current_record_cells(fields) == key.cells) return true;
    }
    const Condition shows_the_row([fields, &key] {
        if (format_value(read_field(fields[0])) != key.cells[0]) return TypedValue::of_bool(false);
        return TypedValue::of_bool(current_record_cells(fields) == key.cells);
    });
    const int32_t rank = rank_of(key);
    go_to_first_record();
    if (!find_record(shows_the_row)) return false;
    for (int32_t i = 0; i < rank; ++i)
        if (!skip_records(1) || !find_record(shows_the_row)) return false;
    return true;
}

std::vector<FieldRef> entry_field_refs(const EntryKind& kind) {
    const std::array<const char*, 4> names = kind.fields().in_order();
    return {names.begin(), names.end()};
}

}  // namespace morvane
