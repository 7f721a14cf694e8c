// The changes that are whole or absent across a kill: appending a whole
// record, rewriting one in place, and a journaled change of a whole small
// file. remove_record is with the purge it shares (record_purge.cpp).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/byte_order.h"
#include "store/field_values.h"
#include "store/file_io.h"
#include "store/record_file.h"
#include "store/record_journal.h"
#include "store/record_locks.h"
#include "store/record_store.h"
#include "store/store_errors.h"
#include "values/fatal_error.h"

namespace morvane {

namespace {

using store::RecordFile;

// Stores the values into a record image at their fields' offsets. Every value
// is checked before anything is written: an unknown field gives -61, a value
// that does not fit its field's kind -72.
int32_t put_values(const RecordFile& file, std::span<const FieldValue> values, std::string& record) {
    for (const FieldValue& item : values) {
        bool wrong_kind = false;
        const FieldDescriptor* field = store::find_field(file, item.field.selector(), wrong_kind);
        if (wrong_kind) fatal_runtime_error(11, "所提供参数的数据类型不符合要求");
        if (!field) return -61;
        std::string bytes;
        if (int32_t code = store::encode_field(*field, item.value, bytes)) return code;
        if (field->offset + bytes.size() > record.size()) return -47;  // a layout the open let through
        std::memcpy(record.data() + field->offset, bytes.data(), bytes.size());
    }
    return 0;
}

int32_t write_code(int error_number) {
    int32_t code = store::file_system_code(error_number);
    return code == -1 ? -63 : code;
}

// Under the header lock and the new record's lock: the whole record past the
// counted ones, synced, then both counters in one write. Until the counters
// land the record is bytes beyond the count, which nobody reads and the next
// writable open cuts off.
int32_t append_whole(RecordFile& file, std::string& record, int32_t count, int32_t next_id) {
    struct stat status {};
    if (store::file_io().fstat(file.fd, &status) != 0) return store::file_system_code(errno);
    const int64_t position = file.record_position(count);
    if (status.st_size < position) return -10;
    byte_order::put_i32(record, 0, next_id);
    const bool sync = !file.change_saved;
    if (store::write_at(file.fd, record.data(), record.size(), position) < 0) return write_code(errno);
    if (sync)
        if (int32_t code = store::sync_file(file.fd)) return code;
    std::string counters(8, '\0');
    byte_order::put_u32(counters, 0, static_cast<uint32_t>(count) + 1);
    byte_order::put_u32(counters, 4, static_cast<uint32_t>(next_id) + 1);
    if (store::write_at(file.fd, counters.data(), 8, record_format::counters_offset) < 0) return write_code(errno);
    if (sync)
        if (int32_t code = store::sync_file(file.fd)) return code;
    file.cursor = count;
    return 0;
}

int32_t append(RecordFile& file, std::span<const FieldValue> values, int32_t expected_id) {
    if (file.read_only) return -6;
    std::string record(static_cast<size_t>(file.header.record_length), '\0');
    if (int32_t code = put_values(file, values, record)) return code;
    if (int32_t code = store::lock_header(file)) return code;
    int32_t count = 0, next_id = 0;
    int32_t code = store::read_counters(file, count, next_id);
    if (code == 0) {
        if (count < 0) count = 0;
        if (next_id < 1) next_id = 1;
        if (expected_id != 0 && next_id != expected_id) code = -63;
    }
    if (code == 0 && (code = store::lock_record(file, count)) == 0) {
        code = append_whole(file, record, count, next_id);
        store::unlock_record(file, count);
    }
    store::unlock_header(file);
    return code;
}

// The cursor's record as it is now, with the values stored into it.
int32_t record_with_values(const RecordFile& file, std::span<const FieldValue> values, std::string& record) {
    if (file.cursor < 0) return -60;
    record.assign(static_cast<size_t>(file.header.record_length), '\0');
    ssize_t got = store::read_at(file.fd, record.data(), record.size(), file.record_position(file.cursor));
    if (got < 0) return store::file_system_code(errno);
    if (got != static_cast<ssize_t>(record.size())) return -60;
    return put_values(file, values, record);
}

struct WholeFileHold {
    RecordFile& file;
    ~WholeFileHold() { store::unlock_whole_file(file); }
};

// The record is saved in the journal, then written whole; a failed write is
// undone from the journal.
int32_t rewrite(RecordFile& file, std::span<const FieldValue> values) {
    if (file.cursor < 0) return -60;
    if (file.read_only) return -6;
    if (int32_t code = store::lock_whole_file(file)) return code;
    WholeFileHold hold{file};
    const int64_t position = file.record_position(file.cursor);
    std::string record;
    if (int32_t code = record_with_values(file, values, record)) return code;
    if (file.change_saved) {
        return store::write_at(file.fd, record.data(), record.size(), position) < 0 ? write_code(errno) : 0;
    }
    struct stat status {};
    if (store::file_io().fstat(file.fd, &status) != 0) return store::file_system_code(errno);
    const store::SavedSpan span{position, static_cast<int64_t>(record.size())};
    if (int32_t code = store::write_file_journal(file.fd, file.journal, status.st_size, {&span, 1})) return code;
    if (store::write_at(file.fd, record.data(), record.size(), position) < 0) {
        int32_t code = write_code(errno);
        store::roll_back_journal(file.fd, file.journal);
        return code;
    }
    return store::finish_journal(file.fd, file.journal);
}

// first_record < 0: every byte of the file.
int32_t save_for_change(RecordFile& file, int32_t first_record, std::span<const ChangeWitness> witnesses) {
    if (file.whole_file_depth < 1) return -28;
    if (file.change_saved) return 0;
    struct stat status {};
    if (store::file_io().fstat(file.fd, &status) != 0) return store::file_system_code(errno);
    const int64_t from = first_record < 0 ? 0 : std::min<int64_t>(file.record_position(first_record), status.st_size);
    std::vector<store::SavedSpan> spans;
    if (first_record >= 0) spans.push_back({record_format::counters_offset, 8});
    if (from < status.st_size) spans.push_back({from, status.st_size - from});
    if (int32_t code = store::write_file_journal(file.fd, file.journal, status.st_size, spans, witnesses)) return code;
    file.change_saved = true;
    return 0;
}

int32_t end_change(RecordFile& file, bool keep) {
    int32_t code = 0;
    if (file.change_saved) {
        code = keep ? store::finish_journal(file.fd, file.journal) : 0;
        // A change that cannot be made lasting is undone rather than left to chance.
        if (!keep || code != 0) {
            int32_t undone = store::roll_back_journal(file.fd, file.journal);
            if (code == 0) code = undone;
        }
        file.change_saved = false;
    }
    store::unlock_whole_file(file);
    return code;
}

template <class Operation>
bool on_current_file(Operation operation) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-67);
    try {
        return store::finish(operation(*file));
    } catch (const std::bad_alloc&) {
        return store::finish(-45);
    }
}

}  // namespace

bool append_record(std::span<const FieldValue> values, int32_t expected_id) {
    return on_current_file([&](RecordFile& file) { return append(file, values, expected_id); });
}

bool append_record(std::initializer_list<FieldValue> values, int32_t expected_id) {
    return append_record(std::span<const FieldValue>(values.begin(), values.size()), expected_id);
}

bool rewrite_record(std::span<const FieldValue> values) {
    return on_current_file([&](RecordFile& file) { return rewrite(file, values); });
}

bool rewrite_record(std::initializer_list<FieldValue> values) {
    return rewrite_record(std::span<const FieldValue>(values.begin(), values.size()));
}

bool rewritten_record(std::span<const FieldValue> values, Bytes& record) {
    return on_current_file([&](RecordFile& file) { return record_with_values(file, values, record); });
}

bool begin_file_change() {
    return on_current_file([](RecordFile& file) { return file.read_only ? -6 : store::lock_whole_file(file); });
}

bool save_file_for_change(std::span<const ChangeWitness> witnesses) {
    return on_current_file([&](RecordFile& file) { return save_for_change(file, -1, witnesses); });
}

bool save_records_for_change(int32_t first_record, std::span<const ChangeWitness> witnesses) {
    return on_current_file([&](RecordFile& file) {
        return first_record < 0 ? -60 : save_for_change(file, first_record, witnesses);
    });
}

bool sync_file_change() {
    return on_current_file([](RecordFile& file) { return store::sync_file(file.fd); });
}

bool end_file_change(bool keep) {
    return on_current_file([&](RecordFile& file) { return end_change(file, keep); });
}

}  // namespace morvane
