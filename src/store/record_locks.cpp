#include "store/record_locks.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "store/file_io.h"
#include "store/record_store.h"
#include "values/tick_count.h"

namespace morvane {

namespace {
int32_t process_lock_wait_time = 0;
}

int32_t lock_wait_time() { return process_lock_wait_time; }
void set_lock_wait_time(int32_t milliseconds) { process_lock_wait_time = milliseconds; }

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

HeldLock* held_lock(RecordFile& file, int64_t position) {
    for (HeldLock& held : file.held_locks)
        if (held.position == position) return &held;
    return nullptr;
}

}  // namespace

uint32_t lock_tick_now() { return tick_count_ms(); }

bool lock_wait_allows_retry(uint32_t first_try_tick) {
    int32_t wait = process_lock_wait_time;
    if (wait == -1) return true;
    return wait > 0 && tick_count_ms() - first_try_tick <= static_cast<uint32_t>(wait);
}

void sleep_between_lock_tries() { sleep_ms(20 + tick_count_ms() % 20); }

MinimumLockWait::MinimumLockWait(int32_t milliseconds) : previous_(process_lock_wait_time) {
    if (previous_ != -1 && previous_ <= milliseconds) process_lock_wait_time = milliseconds;
}

MinimumLockWait::~MinimumLockWait() { process_lock_wait_time = previous_; }

int32_t lock_at(RecordFile& file, int64_t position) {
    if (file.whole_file_depth > 0) return 0;
    if (HeldLock* held = held_lock(file, position)) {
        ++held->extra_holds;
        return 0;
    }
    if (int32_t code = lock_range(file.fd, file.read_only, position, 1)) return code;
    file.held_locks.push_back({position, 0});
    return 0;
}

int32_t unlock_at(RecordFile& file, int64_t position) {
    if (file.whole_file_depth > 0) return 0;
    HeldLock* held = held_lock(file, position);
    if (!held) return -29;
    if (held->extra_holds > 0) {
        --held->extra_holds;
        return 0;
    }
    unlock_range(file.fd, position, 1);
    file.held_locks.erase(file.held_locks.begin() + (held - file.held_locks.data()));
    return 0;
}

int32_t lock_header(RecordFile& file) { return lock_at(file, header_lock_position); }
int32_t unlock_header(RecordFile& file) { return unlock_at(file, header_lock_position); }

int32_t lock_record(RecordFile& file, int64_t record) {
    return record < 0 ? -28 : lock_at(file, file.record_position(record));
}

int32_t unlock_record(RecordFile& file, int64_t record) {
    return record < 0 ? -29 : unlock_at(file, file.record_position(record));
}

int32_t lock_whole_file(RecordFile& file) {
    if (++file.whole_file_depth > 1) return 0;
    // The bytes the table already holds stay held through the table, so the
    // ranges go around them and releasing the whole-file lock leaves them.
    std::vector<int64_t> held;
    for (const HeldLock& lock : file.held_locks)
        if (lock.position >= 0 && lock.position < whole_file_span) held.push_back(lock.position);
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    file.whole_file_ranges.clear();
    int64_t start = 0;
    for (int64_t position : held) {
        if (position > start) file.whole_file_ranges.push_back({start, position, false});
        start = position + 1;
    }
    if (start < whole_file_span) file.whole_file_ranges.push_back({start, whole_file_span, false});

    for (LockRange& range : file.whole_file_ranges) {
        if (int32_t code = lock_range(file.fd, file.read_only, range.start, range.end - range.start)) {
            unlock_whole_file(file);
            return code;
        }
        range.taken = true;
    }
    return 0;
}

void unlock_whole_file(RecordFile& file) {
    if (file.whole_file_depth <= 0 || --file.whole_file_depth > 0) return;
    for (const LockRange& range : file.whole_file_ranges)
        if (range.taken) unlock_range(file.fd, range.start, range.end - range.start);
    file.whole_file_ranges.clear();
}

int32_t take_open_lock(int fd, bool read_only) { return lock_range(fd, read_only, 0, whole_file_span); }
void release_open_lock(int fd) { unlock_range(fd, 0, whole_file_span); }

void release_all_locks(RecordFile& file) {
    for (const LockRange& range : file.whole_file_ranges)
        if (range.taken) unlock_range(file.fd, range.start, range.end - range.start);
    file.whole_file_ranges.clear();
    for (const HeldLock& held : file.held_locks) unlock_range(file.fd, held.position, 1);
    file.held_locks.clear();
}

}  // namespace store
}  // namespace morvane
