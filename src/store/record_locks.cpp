#include "store/record_locks.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "store/file_io.h"
#include "store/record_journal.h"
#include "store/record_store.h"
#include "store/store_errors.h"
#include "values/tick_count.h"

namespace morvane {

namespace {
int32_t process_lock_wait_time = 0;
int32_t process_lock_retry_pause = 0;
}

int32_t lock_wait_time() { return process_lock_wait_time; }
void set_lock_wait_time(int32_t milliseconds) { process_lock_wait_time = milliseconds; }
int32_t lock_retry_pause() { return process_lock_retry_pause; }
void set_lock_retry_pause(int32_t milliseconds) { process_lock_retry_pause = milliseconds; }

namespace store {

namespace {

// One non-blocking request for an open-file-description lock: such locks
// belong to the open file, not the process, conflict between processes and
// may cover bytes beyond the end of the file.
int32_t request_range(int fd, short type, int64_t start, int64_t length) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = start;
    request.l_len = length;
    request.l_pid = 0;
    if (file_io().lock(fd, &request) == 0) return 0;
    switch (errno) {
        case EAGAIN:
        case EACCES: return -13;
        case EOPNOTSUPP:
        case ENOSYS: return 0;  // a file system without locks: nothing to keep apart
        default: return type == F_UNLCK ? -29 : -28;
    }
}

// Exclusive locks need a descriptor open for writing; a read-only file takes
// shared locks, which still keep out every writer (and are all a reader needs).
int32_t lock_range(int fd, bool read_only, int64_t start, int64_t length) {
    short type = read_only ? F_RDLCK : F_WRLCK;
    return with_lock_retries([&] { return request_range(fd, type, start, length); });
}

void unlock_range(int fd, int64_t start, int64_t length) { request_range(fd, F_UNLCK, start, length); }

HeldLock* held_lock(RecordFile& file, int64_t position, int64_t length) {
    for (HeldLock& held : file.held_locks)
        if (held.position == position && held.length == length) return &held;
    return nullptr;
}

// Calls visit(from, to) for each part of [start, end) that no entry of the
// lock table covers (but the one ignored), in order. Allocates nothing, so
// that an unlock cannot fail for want of memory; the table is a handful of
// entries.
template <class Visit>
void for_each_uncovered_part(const RecordFile& file, int64_t start, int64_t end, const HeldLock* ignored,
                             Visit visit) {
    int64_t next = start;
    while (next < end) {
        // The entry that covers the earliest bytes from next on.
        int64_t cover_from = end, cover_to = end;
        for (const HeldLock& held : file.held_locks) {
            if (&held == ignored) continue;
            int64_t from = std::max(next, held.position), to = std::min(end, held.position + held.length);
            if (from < to && from < cover_from) cover_from = from, cover_to = to;
        }
        if (cover_from > next) visit(next, cover_from);
        next = cover_to;
    }
}

std::vector<LockRange> uncovered_parts(const RecordFile& file, int64_t start, int64_t end) {
    std::vector<LockRange> parts;
    for_each_uncovered_part(file, start, end, nullptr,
                            [&](int64_t from, int64_t to) { parts.push_back({from, to, false}); });
    return parts;
}

// The length of the span from the lock byte of record first to that of
// record first + count - 1.
int64_t records_span_length(const RecordFile& file, int64_t first, int64_t count) {
    return file.record_position(first + count - 1) - file.record_position(first) + 1;
}

void release_whole_file_ranges(RecordFile& file) {
    for (const LockRange& range : file.whole_file_ranges)
        if (range.taken) unlock_range(file.fd, range.start, range.end - range.start);
    file.whole_file_ranges.clear();
}

}  // namespace

uint32_t lock_tick_now() { return tick_count_ms(); }

bool lock_wait_allows_retry(uint32_t first_try_tick) {
    int32_t wait = process_lock_wait_time;
    if (wait == -1) return true;
    return wait > 0 && tick_count_ms() - first_try_tick <= static_cast<uint32_t>(wait);
}

void sleep_between_lock_tries() {
    sleep_ms(process_lock_retry_pause > 0 ? process_lock_retry_pause : 20 + tick_count_ms() % 20);
}

MinimumLockWait::MinimumLockWait(int32_t milliseconds) : previous_(process_lock_wait_time) {
    if (previous_ != -1 && previous_ <= milliseconds) process_lock_wait_time = milliseconds;
}

MinimumLockWait::~MinimumLockWait() { process_lock_wait_time = previous_; }

namespace {

// A journal beside the file, seen by someone who has just been granted a
// lock, was left by a process that died part-way through a change (a live
// one would still hold the whole file): what it guards is put right before
// anything is read or written. Read-only opens cannot write, and see the file
// as it is.
bool left_journal_seen(const RecordFile& file) { return !file.read_only && journal_exists(file.journal); }

}  // namespace

// The table and the file's locks stay in step when memory runs out: room
// for the entry is made before the lock is taken (or -45, with nothing
// taken), and an unlock needs no memory.
int32_t lock_span(RecordFile& file, int64_t position, int64_t length) {
    if (file.whole_file_depth > 0) return 0;
    if (HeldLock* held = held_lock(file, position, length)) {
        ++held->extra_holds;
        return 0;
    }
    if (int32_t code = unless_memory_fails([&] {
            file.held_locks.reserve(file.held_locks.size() + 1);
            if (int32_t code = lock_range(file.fd, file.read_only, position, length)) return code;
            file.held_locks.push_back({position, length, 0});
            return 0;
        }))
        return code;
    // Only the first lock held needs to look: while this file holds any lock,
    // nobody else can hold the whole file, so no change can start or be left.
    if (file.held_locks.size() == 1 && left_journal_seen(file)) {
        int32_t code = lock_whole_file(file);  // which puts the file right
        if (code == 0) unlock_whole_file(file);
        if (code != 0) {
            unlock_span(file, position, length);
            return code;
        }
    }
    return 0;
}

int32_t unlock_span(RecordFile& file, int64_t position, int64_t length) {
    if (file.whole_file_depth > 0) return 0;
    HeldLock* held = held_lock(file, position, length);
    if (!held) return -29;
    if (held->extra_holds > 0) {
        --held->extra_holds;
        return 0;
    }
    // A lock in the file belongs to the open file as a whole, so bytes that
    // another entry still holds must stay locked.
    for_each_uncovered_part(file, position, position + length, held,
                            [&](int64_t from, int64_t to) { unlock_range(file.fd, from, to - from); });
    file.held_locks.erase(file.held_locks.begin() + (held - file.held_locks.data()));
    return 0;
}

int32_t lock_at(RecordFile& file, int64_t position) { return lock_span(file, position, 1); }
int32_t unlock_at(RecordFile& file, int64_t position) { return unlock_span(file, position, 1); }

int32_t lock_header(RecordFile& file) { return lock_at(file, header_lock_position); }
int32_t unlock_header(RecordFile& file) { return unlock_at(file, header_lock_position); }

int32_t lock_record(RecordFile& file, int64_t record) {
    return record < 0 ? -28 : lock_at(file, file.record_position(record));
}

int32_t unlock_record(RecordFile& file, int64_t record) {
    return record < 0 ? -29 : unlock_at(file, file.record_position(record));
}

int32_t lock_records(RecordFile& file, int64_t first, int64_t count) {
    if (first < 0 || count < 1) return -28;
    return lock_span(file, file.record_position(first), records_span_length(file, first, count));
}

int32_t unlock_records(RecordFile& file, int64_t first, int64_t count) {
    if (first < 0 || count < 1) return -29;
    return unlock_span(file, file.record_position(first), records_span_length(file, first, count));
}

int32_t lock_whole_file(RecordFile& file) {
    if (file.whole_file_depth > 0) {
        ++file.whole_file_depth;
        return 0;
    }
    // The spans the table already holds stay held through the table, so the
    // ranges go around them and releasing the whole-file lock leaves them.
    // Worked out before the depth counts the lock: other locks are no-ops
    // while it does.
    if (int32_t code = unless_memory_fails([&] {
            file.whole_file_ranges = uncovered_parts(file, 0, whole_file_span);
            return 0;
        }))
        return code;
    file.whole_file_depth = 1;

    for (LockRange& range : file.whole_file_ranges) {
        if (int32_t code = lock_range(file.fd, file.read_only, range.start, range.end - range.start)) {
            unlock_whole_file(file);
            return code;
        }
        range.taken = true;
    }
    if (left_journal_seen(file)) {
        if (int32_t code = recover_from_journal(file.fd, file.journal)) {
            unlock_whole_file(file);
            return code;
        }
    }
    return 0;
}

void unlock_whole_file(RecordFile& file) {
    if (file.whole_file_depth <= 0 || --file.whole_file_depth > 0) return;
    release_whole_file_ranges(file);
}

int32_t take_open_lock(int fd, bool read_only) { return lock_range(fd, read_only, 0, whole_file_span); }
void release_open_lock(int fd) { unlock_range(fd, 0, whole_file_span); }

void release_all_locks(RecordFile& file) {
    release_whole_file_ranges(file);
    for (const HeldLock& held : file.held_locks) unlock_range(file.fd, held.position, held.length);
    file.held_locks.clear();
}

}  // namespace store
}  // namespace morvane
