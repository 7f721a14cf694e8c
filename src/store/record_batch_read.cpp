// read_records: the fields of a run of records from the cursor on, read in
// chunks under one lock and one read each, with the results of a
// read_fields + skip_records(1) per record.
//
// How the per-record sequence moves, and so what the batch reproduces: from
// a cursor before the first record the read fails with -60 and the skip goes
// to 0; from a record it goes to the next one, the last one to the end
// (record count); from there on, or at any cursor in a file without
// records, every skip fails with -26 and the cursor stays, so each further
// read is a read of that same place. The batch therefore reads the records
// in chunks up to the count, then the place where the cursor stays once,
// and hands its values on as often as the sequence would read them.
#include <algorithm>

#include "store/field_reads.h"
#include "store/field_values.h"
#include "store/file_io.h"
#include "store/record_file.h"
#include "store/record_locks.h"
#include "store/record_store.h"
#include "store/store_errors.h"

namespace morvane {

namespace {

using store::RecordFile;
using Visit = std::function<void(std::span<const TypedValue>)>;

// Memory stays flat however long the file: this much is read at a time.
constexpr int64_t chunk_buffer_limit = 163840;

struct Batch {
    RecordFile& file;
    std::vector<const FieldDescriptor*> fields;
    store::FieldSpan span;
    const Visit& visit;
    std::string buffer;
    std::vector<TypedValue> values;
    int32_t& visited;  // outlives the batch, so that a read cut short still says how far it got
};

// The visitor sees the record's number as the cursor and its read's code
// as the store error code, as it would between read_fields and skip_records.
void hand_on(Batch& batch, int32_t record, int32_t code) {
    batch.file.cursor = record;
    store::set_error(code);
    ++batch.visited;
    batch.visit(batch.values);
}

void empty_values(Batch& batch) {
    batch.values.resize(batch.fields.size());
    for (size_t i = 0; i < batch.fields.size(); ++i) batch.values[i] = store::empty_value_of(batch.fields[i]->type);
}

// The fields' bytes of records [first, first + n), all at or beyond 0, into
// the buffer under one lock over their lock bytes and with one read; got is
// the number of bytes the file had there. 0 or the lock's code.
int32_t read_run(Batch& batch, int32_t first, int32_t n, ssize_t& got) {
    const int64_t span = static_cast<int64_t>(batch.span.last - batch.span.first);
    batch.buffer.resize(static_cast<size_t>((n - 1) * batch.file.header.record_length + span));
    if (int32_t code = store::lock_records(batch.file, first, n)) return code;
    got = store::read_at(batch.file.fd, batch.buffer.data(), batch.buffer.size(),
                         batch.file.record_position(first) + static_cast<int64_t>(batch.span.first));
    store::unlock_records(batch.file, first, n);
    return 0;
}

// Reads records [first, first + n) as one run and visits each. The visitor
// runs with no lock held. 0, or the lock's code before anything is visited.
int32_t read_chunk(Batch& batch, int32_t first, int32_t n) {
    if (batch.fields.empty()) {  // read_fields of no fields reads nothing
        for (int32_t i = 0; i < n; ++i) hand_on(batch, first + i, 0);
        return 0;
    }
    const int64_t length = batch.file.header.record_length;
    const int64_t span = static_cast<int64_t>(batch.span.last - batch.span.first);
    ssize_t got = 0;
    if (int32_t code = read_run(batch, first, n, got)) return code;
    for (int32_t i = 0; i < n; ++i) {
        int64_t offset = i * length;
        // What a read of this record's span alone would have got.
        ssize_t here = got < 0 ? -1 : static_cast<ssize_t>(std::clamp<int64_t>(got - offset, 0, span));
        int32_t code = store::values_from_span(batch.fields, batch.span.first, batch.buffer.data() + offset, here,
                                               batch.values);
        hand_on(batch, first + i, code);
    }
    return 0;
}

int32_t read_batch(Batch& batch, int32_t count) {
    RecordFile& file = batch.file;
    int32_t records = 0;
    if (int32_t code = store::counted_records(file, records)) return code;
    const int32_t per_chunk =
        static_cast<int32_t>(std::max<int64_t>(1, chunk_buffer_limit / file.header.record_length));
    int32_t position = file.cursor;
    int32_t remaining = count;

    for (; remaining > 0 && position < 0 && records > 0; --remaining, ++position) {
        empty_values(batch);
        hand_on(batch, position, -60);
    }
    while (remaining > 0 && position >= 0 && position < records) {
        int32_t n = std::min({per_chunk, records - position, remaining});
        if (int32_t code = read_chunk(batch, position, n)) {
            file.cursor = position;
            return code;
        }
        position += n;
        remaining -= n;
    }
    file.cursor = position;
    if (remaining == 0) return 0;

    // The cursor stays here from now on: one read stands for all the rest.
    int32_t code = -60;
    empty_values(batch);
    if (position >= 0) {
        if (batch.fields.empty()) {
            code = 0;
        } else {
            ssize_t got = 0;
            if (int32_t lock_code = read_run(batch, position, 1, got)) return lock_code;
            code = store::values_from_span(batch.fields, batch.span.first, batch.buffer.data(), got, batch.values);
        }
    }
    for (; remaining > 0; --remaining) hand_on(batch, position, code);
    return -26;
}

// Inside a find_record condition the fields come from the record image;
// there the batch is the sequence itself.
int32_t read_one_by_one(int32_t count, std::span<const FieldRef> fields, const Visit& visit, int32_t& visited) {
    while (visited < count) {
        std::vector<TypedValue> values = read_fields(fields);
        if (store_error_code() == -45) return -45;
        ++visited;
        visit(values);
        skip_records(1);
    }
    return store_error_code();
}

int32_t read_records_into(RecordFile* file, int32_t count, std::span<const FieldRef> fields, const Visit& visit,
                          int32_t& visited) {
    std::vector<const FieldDescriptor*> descriptors;
    for (const FieldRef& field : fields) descriptors.push_back(&store::field_to_read(file, field));
    if (file->record_image) return read_one_by_one(count, fields, visit, visited);

    Batch batch{*file, std::move(descriptors), {}, visit, {}, {}, visited};
    batch.span = store::span_of(batch.fields);
    batch.buffer.reserve(
        static_cast<size_t>(std::min<int64_t>(chunk_buffer_limit, int64_t{count} * file->header.record_length)));
    return read_batch(batch, count);
}

}  // namespace

int32_t read_records(int32_t count, std::span<const FieldRef> fields, const Visit& visit) {
    store::set_error(0);
    if (count <= 0) return 0;
    RecordFile* file = store::current_file();
    int32_t visited = 0;
    // The visitor's own allocations count too: a list fill that runs out of
    // memory part-way ends with the rows it has and -45.
    int32_t code =
        store::unless_memory_fails([&] { return read_records_into(file, count, fields, visit, visited); });
    store::set_error(code);
    return visited;
}

int32_t read_records(int32_t count, std::initializer_list<FieldRef> fields, const Visit& visit) {
    return read_records(count, std::span<const FieldRef>(fields.begin(), fields.size()), visit);
}

}  // namespace morvane
