// read_record_bytes: the stored bytes of a run of records, chunk by chunk,
// for callers that keep the records as they are and decode a field only
// when it is needed (the entry lists); and the decoding of one field from
// such bytes, the same as read_field's.
#include <algorithm>

#include "store/field_reads.h"
#include "store/field_values.h"
#include "store/file_io.h"
#include "store/read_buffer.h"
#include "store/record_file.h"
#include "store/record_locks.h"
#include "store/record_store.h"
#include "store/store_errors.h"

namespace morvane {

namespace {

using store::RecordFile;

// As read_records: memory stays flat however long the file.
constexpr int64_t chunk_buffer_limit = 163840;

// A read of a field that the file holds only in part gives the empty
// value: so its bytes in a record cut short are made zero, as the bytes
// beyond the cut already are. `kept` bytes of the record are there.
void clear_cut_fields(const RecordFile& file, char* record, int64_t kept) {
    for (const FieldDescriptor& field : file.fields) {
        const int64_t end = int64_t{field.offset} + stored_width(field);
        if (end > kept && field.offset < kept) std::fill(record + field.offset, record + kept, '\0');
    }
}

// Records [first, first + n) under one lock over their lock bytes and one
// read. Bytes the file does not have (cut by another process) are made
// zero, which decode as the empty values read_field gives there; the rest
// is not zeroed first, the read overwrites it. A read that fails
// (a failing disk) is -62: its records handed on as zeros would pass for
// stored empty entries.
int32_t read_chunk(RecordFile& file, int32_t first, int32_t n, store::ReadBuffer& buffer) {
    const int64_t length = file.header.record_length;
    buffer.set_size(static_cast<size_t>(n * length));
    if (int32_t code = store::lock_records(file, first, n)) return code;
    const ssize_t got = store::read_at(file.fd, buffer.data(), buffer.size(), file.record_position(first));
    store::unlock_records(file, first, n);
    if (got < 0) return -62;
    std::fill(buffer.data() + got, buffer.data() + buffer.size(), '\0');
    if (got % length != 0) {
        clear_cut_fields(file, buffer.data() + got / length * length, got % length);
    }
    return 0;
}

int32_t read_run(RecordFile& file, int32_t count, const RecordBytesVisit& visit, int32_t& visited) {
    int32_t records = 0;
    if (int32_t code = store::counted_records(file, records)) return code;
    const int32_t per_chunk =
        static_cast<int32_t>(std::max<int64_t>(1, chunk_buffer_limit / file.header.record_length));
    int32_t position = std::max(file.cursor, 0);
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(records, int64_t{position} + count));
    store::ReadBuffer buffer;
    while (position < end) {
        const int32_t n = std::min(per_chunk, end - position);
        if (int32_t code = read_chunk(file, position, n, buffer)) return code;
        file.cursor = position;
        const bool go_on = visit(buffer.view(), n);
        position += n;
        visited += n;
        file.cursor = position;
        if (!go_on) break;
    }
    return 0;
}

}  // namespace

int32_t read_record_bytes(int32_t count, const RecordBytesVisit& visit) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-67), 0;
    if (count <= 0) return 0;
    int32_t visited = 0;
    int32_t code = 0;
    try {
        code = read_run(*file, count, visit, visited);
    } catch (const std::bad_alloc&) {
        code = -45;
    }
    store::set_error(code);
    return visited;
}

// These two leave the store error code alone, except that running out of
// memory gives -45 (and none / the empty value) instead of an exception.
std::optional<FieldDescriptor> current_field_descriptor(const FieldRef& field) {
    RecordFile* file = store::current_file();
    if (!file) return std::nullopt;
    std::optional<FieldDescriptor> descriptor;
    int32_t code = store::unless_memory_fails([&] {
        bool wrong_kind = false;
        if (const FieldDescriptor* found = store::find_field(*file, field.selector(), wrong_kind)) descriptor = *found;
        return 0;
    });
    if (code != 0) {
        store::set_error(code);
        return std::nullopt;
    }
    return descriptor;
}

TypedValue stored_field_value(const FieldDescriptor& field, std::string_view record) {
    TypedValue value = store::empty_value_of(field.type);
    if (uint64_t{field.offset} + stored_width(field) > record.size()) return value;
    int32_t code = store::unless_memory_fails([&] { return store::decode_field(field, record.data() + field.offset, value); });
    if (code != 0) value = store::empty_value_of(field.type);
    if (code == -45) store::set_error(code);
    return value;
}

}  // namespace morvane
