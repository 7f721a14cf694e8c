#include "ledger/recycle_bin.h"

#include <algorithm>
#include <functional>

#include "ledger/book_changes.h"
#include "ledger/data_files.h"
#include "ledger/layouts.h"
#include "store/byte_order.h"
#include "values/text_form.h"

namespace morvane {
namespace {

// A bin of the kind holds exactly the bin layout's fields: anything else is
// some other file under the bin's name, which a deletion must not write to.
bool current_file_is_bin_of(const EntryKind& kind) {
    RecordFileInfo info;
    if (!record_file_info(info)) return false;
    const std::span<const FieldInf> layout = bin_layout(kind);
    if (info.fields.size() != layout.size()) return false;
    for (size_t i = 0; i < layout.size(); ++i) {
        if (!equal_ignoring_case(info.fields[i].name(), layout[i].name)) return false;
        if (info.fields[i].type != static_cast<uint32_t>(layout[i].type)) return false;
        if (layout[i].type == field_type::Text &&
            info.fields[i].capacity != static_cast<uint32_t>(layout[i].max_text_length))
            return false;
    }
    return true;
}

bool file_exists(const Text& path) {
    if (open_record_file(path, {}, true)) {
        close_record_file();
        return true;
    }
    return store_error_code() != -3;
}

void go_to_record(int32_t record) {
    go_to_first_record();
    if (record > 0) skip_records(record);
}

// The places of the records to remove, found with the bin held (sorted,
// each once); 0, or the store's code when they cannot be read.
using FindDoomed = std::function<int32_t(std::vector<int32_t>& doomed)>;

// Within a change of the bin: saves what the purge moves, marks the doomed
// records (at least one) and purges them. 0 or the store's code.
int32_t remove_records(const std::vector<int32_t>& doomed) {
    // The purge also drops any record still marked from a bin that an older
    // program left half-erased, so the saved part starts there.
    int32_t first_saved = 0;
    if (int32_t code = first_marked_record(doomed.front(), first_saved)) return code;
    bool made = save_records_for_change(first_saved);
    for (size_t i = 0; made && i < doomed.size(); ++i) {
        go_to_record(doomed[i]);
        made = delete_record();
    }
    made = made && purge_deleted_records();
    return made ? 0 : store_error_code();
}

// Removes from the current file (the bin) the records that find_doomed
// names, as one change: the bin is held whole from the search to the end, so
// no other copy changes it in between; what the removal moves is saved in
// the bin's journal before a record is marked; and the change counts when
// the journal goes. A kill at any moment leaves the bin as it was or without
// every one of them, never some marked and some not. Gives the store's code.
int32_t remove_as_one_change(const FindDoomed& find_doomed) {
    if (!begin_file_change()) return store_error_code();
    std::vector<int32_t> doomed;
    int32_t code = find_doomed(doomed);
    if (code == 0 && !doomed.empty()) code = remove_records(doomed);
    const bool ended = end_file_change(code == 0);
    return code != 0 ? code : ended ? 0 : store_error_code();
}

void keep_each_once(std::vector<int32_t>& places) {
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
}

}  // namespace

std::vector<FieldRef> bin_fields(const EntryKind& kind) {
    return {deleted_field, kind.time_field, kind.way_field, kind.amount_field, kind.memo_field};
}

bool open_bin(const EntryKind& kind, bool create, int32_t& store_code) {
    const Text path = data_file_path(kind.bin_file);
    if (create && !file_exists(path) && !create_record_file(path, bin_layout(kind))) {
        store_code = store_error_code();
        return false;
    }
    if (!open_record_file(path, bin_file_alias)) {
        store_code = store_error_code();
        return false;
    }
    if (!current_file_is_bin_of(kind)) {
        close_record_file();
        store_code = -22;
        return false;
    }
    return true;
}

int32_t first_marked_record(int32_t limit, int32_t& first) {
    const int32_t cursor = record_cursor();
    first = limit;
    go_to_first_record();
    read_record_bytes(limit, [&](std::string_view bytes, int32_t records) {
        const size_t length = bytes.size() / size_t(records);
        const int32_t chunk_start = record_cursor();
        for (int32_t r = 0; r < records; ++r) {
            if (byte_order::get_i32(bytes, size_t(r) * length) < 0) {
                first = chunk_start + r;
                return false;
            }
        }
        return true;
    });
    const int32_t code = store_error_code();
    go_to_record(cursor);
    return code != 0 ? code : store_error_code();
}

bool trim_bin(DateTime now) {
    const DateTime oldest_kept = now - bin_kept_days;
    // File order is the order of deletion: the candidates are the oldest
    // ones beyond the kept deletions, and they go as long as they are older
    // than the kept days.
    const int32_t code = remove_as_one_change([oldest_kept](std::vector<int32_t>& doomed) {
        const int32_t candidates = record_count() - bin_kept_deletions;
        if (candidates <= 0) return store_error_code();
        bool young_seen = false;
        // A moment that could not be read comes as the empty one, older than
        // any: its deletion would pass for one made long ago.
        int32_t unread = 0;
        go_to_first_record();
        read_records(candidates, {deleted_field}, [&](std::span<const TypedValue> values) {
            if (unread == 0) unread = store_error_code();
            young_seen = young_seen || values[0].as_double() >= oldest_kept;
            if (!young_seen) doomed.push_back(record_cursor());
        });
        if (unread != 0) return unread;
        return store_error_code() == -26 ? 0 : store_error_code();
    });
    return code == 0;
}

bool read_bin(const EntryKind& kind, std::vector<std::vector<TypedValue>>& records, int32_t& store_code) {
    const LedgerLockWait wait;  // another copy's change of the bin is waited for, not read half-done
    records.clear();
    if (!open_bin(kind, false, store_code)) return store_code == -3;  // no bin yet: nothing deleted
    const std::vector<FieldRef> fields = bin_fields(kind);
    // A record that could not be read comes with its code and empty values,
    // which would be listed as a deletion of nothing.
    int32_t unread = 0;
    read_records(record_count(), fields, [&records, &unread](std::span<const TypedValue> values) {
        if (unread == 0) unread = store_error_code();
        records.emplace_back(values.begin(), values.end());
    });
    store_code = unread != 0 ? unread : store_error_code() == -26 ? 0 : store_error_code();
    close_record_file();
    if (store_code != 0) records.clear();
    return store_code == 0;
}

bool read_bin_outline(const EntryKind& kind, BinOutline& outline, int32_t& store_code) {
    const LedgerLockWait wait;
    outline = {};
    if (!open_bin(kind, false, store_code)) return store_code == -3;  // no bin yet: it holds nothing
    const bool read = current_bin_outline(outline);
    if (!read) store_code = store_error_code();
    close_record_file();
    return read;
}

bool current_bin_outline(BinOutline& outline) {
    // Both counters in one read of the header: no copy of the file's whole description.
    RecordCounters counters;
    if (!record_file_counters(counters)) return false;
    outline = {std::max(counters.record_count, 0), counters.next_record_id};
    return true;
}

int32_t erase_from_bin(const EntryKind& kind, const std::vector<RowKey>& keys, int32_t& store_code) {
    const LedgerLockWait wait;
    if (!open_bin(kind, false, store_code)) return 0;
    const std::vector<FieldRef> fields = bin_fields(kind);
    int32_t found = 0;
    store_code = remove_as_one_change([&](std::vector<int32_t>& doomed) {
        for (const RowKey& key : keys) {
            if (find_record_showing(fields, key)) doomed.push_back(record_cursor());
            else if (store_error_code() != 0) return store_error_code();
        }
        keep_each_once(doomed);  // two keys for one record remove it once
        found = int32_t(doomed.size());
        return 0;
    });
    close_record_file();
    return store_code == 0 ? found : 0;
}

bool empty_bin(const EntryKind& kind, int32_t& store_code) {
    const LedgerLockWait wait;
    if (!open_bin(kind, false, store_code)) return store_code == -3;
    store_code = remove_as_one_change([](std::vector<int32_t>& doomed) {
        const int32_t count = record_count();
        for (int32_t record = 0; record < count; ++record) doomed.push_back(record);
        return store_error_code();
    });
    close_record_file();
    return store_code == 0;
}

}  // namespace morvane
