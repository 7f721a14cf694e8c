// The byte-range locks that keep a record file consistent between processes:
// the header lock, one lock per record and the whole-file lock, re-entrant
// within the process through the file's lock table. Each returns 0 or a
// negative store error code. Internal to the store.
#pragma once

#include <cstdint>

#include "store/record_file.h"

namespace morvane::store {

inline constexpr int64_t header_lock_position = record_format::counters_offset;
inline constexpr int64_t whole_file_span = 0x7FFFFFFF;

int32_t lock_at(RecordFile& file, int64_t position);
int32_t unlock_at(RecordFile& file, int64_t position);

// A span of bytes as one entry of the lock table and one file-system lock.
// Releasing a span leaves locked in the file whatever other entries cover.
int32_t lock_span(RecordFile& file, int64_t position, int64_t length);
int32_t unlock_span(RecordFile& file, int64_t position, int64_t length);

int32_t lock_header(RecordFile& file);
int32_t unlock_header(RecordFile& file);
int32_t lock_record(RecordFile& file, int64_t record);
int32_t unlock_record(RecordFile& file, int64_t record);

// The record locks of count records from first on, as one span from the
// first one's lock byte to the last one's: it conflicts with another
// process's lock on any of them, as locking each would. -28 (-29 for the
// release) when first is negative or count is below 1.
int32_t lock_records(RecordFile& file, int64_t first, int64_t count);
int32_t unlock_records(RecordFile& file, int64_t first, int64_t count);

int32_t lock_whole_file(RecordFile& file);
void unlock_whole_file(RecordFile& file);

// The lock that open_record_file holds over its checks and repair, outside
// the lock table.
int32_t take_open_lock(int fd, bool read_only);
void release_open_lock(int fd);

// Gives up every span that the lock table and the whole-file lock hold.
void release_all_locks(RecordFile& file);

// Raises the process's lock wait time to at least the given milliseconds
// while it lives (record_count's 2000 ms).
class MinimumLockWait {
public:
    explicit MinimumLockWait(int32_t milliseconds);
    ~MinimumLockWait();
    MinimumLockWait(const MinimumLockWait&) = delete;
    MinimumLockWait& operator=(const MinimumLockWait&) = delete;

private:
    int32_t previous_;
};

// Runs attempt() until it stops failing with a refusal worth retrying or
// the lock wait time is used up, sleeping 20..39 ms between tries. attempt
// returns 0, -12 or -13 (refused, worth retrying) or another code.
bool lock_wait_allows_retry(uint32_t first_try_tick);
uint32_t lock_tick_now();
void sleep_between_lock_tries();

template <class Attempt>
int32_t with_lock_retries(Attempt attempt) {
    const uint32_t first_try = lock_tick_now();
    for (;;) {
        int32_t code = attempt();
        if ((code != -12 && code != -13) || !lock_wait_allows_retry(first_try)) return code;
        sleep_between_lock_tries();
    }
}

}  // namespace morvane::store
