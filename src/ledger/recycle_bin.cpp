#include "ledger/recycle_bin.h"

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

// Marks every record of the current file from `first` on for which `doomed`
// holds; purges when it marked any.
template <class Doomed>
bool remove_where(int32_t first, int32_t end, Doomed doomed) {
    bool marked = false;
    go_to_first_record();
    if (first > 0) skip_records(first);
    for (int32_t r = first; r < end; ++r) {
        if (doomed()) {
            if (!delete_record()) return false;
            marked = true;
        }
        skip_records(1);
    }
    return !marked || purge_deleted_records();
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

int32_t first_marked_record(int32_t limit) {
    int32_t first = limit;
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
    return first;
}

bool trim_bin(const EntryKind& /*kind*/, DateTime now) {
    const int32_t count = record_count();
    if (count <= bin_kept_deletions) return true;
    // File order is the order of deletion: the candidates are the oldest
    // ones, and they go as long as they are older than the kept days.
    const DateTime oldest_kept = now - bin_kept_days;
    bool young_seen = false;
    return remove_where(0, count - bin_kept_deletions, [&] {
        young_seen = young_seen || read_field(deleted_field).as_double() >= oldest_kept;
        return !young_seen;
    });
}

bool read_bin(const EntryKind& kind, std::vector<std::vector<TypedValue>>& records, int32_t& store_code) {
    records.clear();
    if (!open_bin(kind, false, store_code)) return store_code == -3;  // no bin yet: nothing deleted
    const std::vector<FieldRef> fields = bin_fields(kind);
    read_records(record_count(), fields,
                 [&records](std::span<const TypedValue> values) { records.emplace_back(values.begin(), values.end()); });
    store_code = store_error_code() == -26 ? 0 : store_error_code();
    close_record_file();
    return store_code == 0;
}

bool read_bin_outline(const EntryKind& kind, BinOutline& outline, int32_t& store_code) {
    outline = {};
    if (!open_bin(kind, false, store_code)) return store_code == -3;  // no bin yet: it holds nothing
    RecordFileInfo info;
    const int32_t count = record_count();
    const bool read = store_error_code() == 0 && record_file_info(info);
    if (read) outline = {count, info.header.next_record_id};
    else store_code = store_error_code();
    close_record_file();
    return read;
}

int32_t erase_from_bin(const EntryKind& kind, const std::vector<RowKey>& keys, int32_t& store_code) {
    if (!open_bin(kind, false, store_code)) return 0;
    const std::vector<FieldRef> fields = bin_fields(kind);
    // Marking leaves every record where it is, so each key still finds its
    // record by its rank; one purge removes them all at the end.
    int32_t found = 0;
    for (const RowKey& key : keys) {
        if (!find_record_showing(fields, key)) continue;
        if (current_record_id() < 0) continue;  // two keys for one record
        if (delete_record()) ++found;
    }
    if (found > 0 && !purge_deleted_records()) store_code = store_error_code();
    close_record_file();
    return found;
}

bool empty_bin(const EntryKind& kind, int32_t& store_code) {
    if (!open_bin(kind, false, store_code)) return store_code == -3;
    const bool emptied = remove_where(0, record_count(), [] { return true; });
    if (!emptied) store_code = store_error_code();
    close_record_file();
    return emptied;
}

}  // namespace morvane
