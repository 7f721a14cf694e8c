// Cursor movement, counting and appending blank records.
#include <sys/stat.h>

#include <cerrno>

#include "store/byte_order.h"
#include "store/file_io.h"
#include "store/record_file.h"
#include "store/record_locks.h"
#include "store/record_store.h"
#include "store/store_errors.h"

namespace morvane {

namespace store {

// Retried for at least 2000 ms: another process may be appending or purging
// for a moment.
int32_t counted_records(RecordFile& file, int32_t& count) {
    // Zeroed first, so a caller whose header lock fails sees 0 and not a stale number.
    count = 0;
    MinimumLockWait wait(2000);
    if (int32_t code = lock_header(file)) return code;
    int32_t next_id = 0;
    int32_t code = read_counters(file, count, next_id);
    unlock_header(file);
    // A negative stored count is treated as an empty file, so callers can compare cursors with it
    // directly.
    if (count < 0) count = 0;
    return code;
}

}  // namespace store

namespace {

using store::counted_records;
using store::RecordFile;

// The cursor ranges from -1 (before the first record) to the count (past the last). A move that
// overshoots stops at that end and succeeds; only a further move the same way fails. With 10
// records and the cursor at 8, n = 5 gives 13, cut to 10, and the next n = 1 returns -26. From 2,
// n = -5 gives -3, cut to -1, and then n = -1 returns -25.
int32_t skip(RecordFile& file, int32_t n) {
    if (n == 0) return 0;
    int32_t count = 0;
    if (int32_t code = counted_records(file, count)) return code;
    if (n > 0 && (count == 0 || file.cursor >= count)) return -26;
    if (n < 0 && (count == 0 || file.cursor < 0)) return -25;
    // The sum is taken in 64 bits because cursor + n can overflow 32 before it is clamped.
    int64_t moved = int64_t{file.cursor} + n;
    file.cursor = static_cast<int32_t>(moved > count ? count : moved < -1 ? -1 : moved);
    return 0;
}

int32_t write_code(int error_number) {
    int32_t code = store::file_system_code(error_number);
    return code == -1 ? -63 : code;
}

// Under the header lock and the new record's lock: the record first, then
// both counters in one write, so a reader never counts a record that is not
// there yet.
int32_t append_blank(RecordFile& file, int32_t count, int32_t next_id) {
    struct stat status {};
    if (store::file_io().fstat(file.fd, &status) != 0) return store::file_system_code(errno);
    int64_t position = file.record_position(count);
    // A file shorter than its counted records is refused, since writing at this position would
    // leave a gap. A longer one is accepted, and the bytes past the count are overwritten.
    if (status.st_size < position) return -10;
    std::string record(static_cast<size_t>(file.header.record_length), '\0');
    // The id fills the first four bytes of the record; every other byte stays zero.
    byte_order::put_i32(record, 0, next_id);
    if (store::write_at(file.fd, record.data(), record.size(), position) < 0) return write_code(errno);
    std::string counters(8, '\0');
    // Both counters wrap as 32-bit two's complement: a next id of 0x7FFFFFFF
    // is handed out and followed by 0x80000000.
    byte_order::put_u32(counters, 0, static_cast<uint32_t>(count) + 1);
    // The addition is done unsigned because signed overflow is undefined in C++.
    byte_order::put_u32(counters, 4, static_cast<uint32_t>(next_id) + 1);
    if (store::write_at(file.fd, counters.data(), 8, record_format::counters_offset) < 0) return write_code(errno);
    // Records are numbered from 0, so the old count is the new record's index: with 5 records (0
    // to 4) the new one is 5.
    file.cursor = count;
    return 0;
}

// The header lock is held from reading the counters until they are written back, so two appenders
// cannot take the same position and id. The locks are taken header first, then record, and
// released in reverse.
int32_t add_blank(RecordFile& file) {
    if (file.read_only) return -6;
    if (int32_t code = store::lock_header(file)) return code;
    int32_t count = 0, next_id = 0;
    int32_t code = store::read_counters(file, count, next_id);
    if (code == 0) {
        if (count < 0) count = 0;
        if (next_id < 1) next_id = 1;
        code = store::lock_record(file, count);
        if (code == 0) {
            // Caught here and not further out, so that both locks are still released when memory
            // runs out.
            try {
                code = append_blank(file, count, next_id);
            } catch (const std::bad_alloc&) {
                code = -45;
            }
            store::unlock_record(file, count);
        }
    }
    store::unlock_header(file);
    return code;
}

}  // namespace

// Gives 0 when no file is current, the same as for the first record, and leaves the stored error
// alone.
int32_t record_cursor() {
    RecordFile* file = store::current_file();
    return file ? file->cursor : 0;
}

void go_to_first_record() {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::set_error(-67);
    // The count is not consulted: in an empty file the cursor is then already at the end, and
    // skipping forward gives -26.
    file->cursor = 0;
}

bool skip_records(int32_t n) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    return store::finish(file ? skip(*file, n) : -67);
}

// A result of 0 means either no records or a failure; the stored error tells them apart.
int32_t record_count() {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-67), 0;
    int32_t count = 0;
    int32_t code = counted_records(*file, count);
    store::set_error(code);
    return code == 0 ? count : 0;
}

bool add_blank_record() {
    store::set_error(0);
    RecordFile* file = store::current_file();
    return store::finish(file ? add_blank(*file) : -67);
}

bool record_file_info(RecordFileInfo& info) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-67);
    // The copy may allocate, so it is made before the header lock is taken: running out of memory
    // then leaves no lock held.
    if (int32_t code = store::unless_memory_fails([&] {
            info = static_cast<const RecordFileInfo&>(*file);
            return 0;
        }))
        return store::finish(code);
    if (int32_t code = store::lock_header(*file)) return store::finish(code);
    // Replaces the copied counters, which date from the open, with those now in the file.
    int32_t code = store::read_counters(*file, info.header.record_count, info.header.next_record_id);
    store::unlock_header(*file);
    return store::finish(code);
}

bool record_file_counters(RecordCounters& counters) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-67);
    counters.created = file->header.created;
    counters.record_length = file->header.record_length;
    if (int32_t code = store::lock_header(*file)) return store::finish(code);
    int32_t code = store::read_counters(*file, counters.record_count, counters.next_record_id);
    store::unlock_header(*file);
    return store::finish(code);
}

int32_t current_record_id() {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-67), 0;
    if (file->cursor < 0) return store::finish(-60), 0;
    if (int32_t code = store::lock_record(*file, file->cursor)) return store::finish(code), 0;
    char bytes[4];
    ssize_t got = store::read_at(file->fd, bytes, 4, file->record_position(file->cursor));
    store::unlock_record(*file, file->cursor);
    // Zero bytes means the cursor is at or past the end of the file; a failed read or one of 1 to
    // 3 bytes gives -62 instead.
    if (got == 0) return store::finish(-60), 0;
    if (got != 4) return store::finish(-62), 0;
    return byte_order::get_i32(std::string_view(bytes, 4), 0);
}

}  // namespace morvane
