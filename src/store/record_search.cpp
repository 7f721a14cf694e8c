// find_record: a forward search from the cursor with a caller's condition.
//
// The records are read in chunks, as read_records reads them: one lock over
// the chunk's lock bytes, one read, then each record of the chunk is tested
// from the buffer, with the whole chunk still locked, so every record is
// locked while it is read and tested, as the search one record at a time
// locks it, and a million records cost a thousand reads instead of a
// million locks, reads and unlocks. When a chunk's lock is refused, that
// chunk is searched one record at a time, so the search stops at the very
// record that is held elsewhere, after testing the ones before it.
#include <algorithm>

#include "store/condition_eval.h"
#include "store/file_io.h"
#include "store/record_locks.h"
#include "store/store_errors.h"
#include "values/fatal_error.h"

namespace morvane {

namespace store {

bool condition_holds(const Condition& condition) {
    TypedValue answer = condition.is_routine() ? condition.routine()() : condition.value();
    if (answer.kind != kind::Bool) fatal_runtime_error(0, "用作进行条件判断的子语句参数只能接受逻辑型数据");
    return answer.as_bool_word() != 0;
}

}  // namespace store

namespace {

using store::RecordFile;

// Memory stays flat however long the file: this much is read at a time.
constexpr int64_t chunk_buffer_limit = 163840;

// Releases what a search holds, whichever way it ends: the header lock and
// the locked records [first, first + count).
struct SearchLocks {
    RecordFile& file;
    int64_t first = -1;
    int64_t count = 0;
    ~SearchLocks() {
        release();
        store::unlock_header(file);
    }
    void hold(int64_t from, int64_t n) {
        first = from;
        count = n;
    }
    void release() {
        if (count == 1) store::unlock_record(file, first);
        if (count > 1) store::unlock_records(file, first, count);
        count = 0;
    }
};

struct Search {
    RecordFile& file;
    const Condition& condition;
    SearchLocks& locks;
    std::string buffer;
    std::string_view image;
    int32_t match = -1;
};

// Tests records [first, first + n) from the buffer, which holds `got` bytes
// of them; a record the file does not hold in full ends the search with -62.
// 1 on a match, 0 to go on, or the failure's code.
int32_t test_records(Search& search, int32_t first, int32_t n, ssize_t got) {
    const auto length = static_cast<size_t>(search.file.header.record_length);
    for (int32_t i = 0; i < n; ++i) {
        search.file.cursor = first + i;
        if (got < 0 || static_cast<size_t>(got) < (size_t(i) + 1) * length) return -62;
        search.image = std::string_view(search.buffer).substr(size_t(i) * length, length);
        if (store::condition_holds(search.condition)) {
            search.match = first + i;
            return 1;
        }
    }
    return 0;
}

// The record at a time: lock, read, test, unlock, for the records of a chunk
// whose lock was refused.
int32_t search_one_by_one(Search& search, int32_t first, int32_t n) {
    const auto length = static_cast<size_t>(search.file.header.record_length);
    search.buffer.resize(length);
    for (int32_t r = first; r < first + n; ++r) {
        search.file.cursor = r;
        if (int32_t code = store::lock_record(search.file, r)) return code;
        search.locks.hold(r, 1);
        const ssize_t got = store::read_at(search.file.fd, search.buffer.data(), length, search.file.record_position(r));
        if (int32_t outcome = test_records(search, r, 1, got)) return outcome;
        search.locks.release();
    }
    return 0;
}

int32_t search_chunk(Search& search, int32_t first, int32_t n) {
    RecordFile& file = search.file;
    if (n > 1 && store::lock_records(file, first, n) != 0) return search_one_by_one(search, first, n);
    if (n == 1) return search_one_by_one(search, first, 1);
    search.locks.hold(first, n);
    search.buffer.resize(size_t(n) * size_t(file.header.record_length));
    const ssize_t got = store::read_at(file.fd, search.buffer.data(), search.buffer.size(), file.record_position(first));
    if (int32_t outcome = test_records(search, first, n, got)) return outcome;
    search.locks.release();
    return 0;
}

// Tests records from the cursor on under the header lock. Gives the match
// in match.
int32_t search(RecordFile& file, const Condition& condition, int32_t& match) {
    match = -1;
    if (int32_t code = store::lock_header(file)) return code;
    SearchLocks locks{file};
    int32_t count = 0, next_id = 0;
    if (int32_t code = store::read_counters(file, count, next_id)) return code;
    int32_t first = file.cursor < 0 ? 0 : file.cursor;
    if (count < 1 || first >= count) return 0;

    Search state{file, condition, locks, {}, {}, -1};
    store::RecordImageScope scope(file, state.image);
    const int32_t per_chunk = static_cast<int32_t>(std::max<int64_t>(1, chunk_buffer_limit / file.header.record_length));
    for (int32_t r = first; r < count; r += per_chunk) {
        const int32_t outcome = search_chunk(state, r, std::min(per_chunk, count - r));
        if (outcome == 1) {
            match = state.match;
            return 0;
        }
        if (outcome != 0) return outcome;
    }
    return 0;
}

}  // namespace

bool find_record(const Condition& condition) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-67);
    int32_t match = -1;
    int32_t code = 0;
    try {
        code = search(*file, condition, match);
    } catch (const std::bad_alloc&) {
        code = -45;
    }
    if (code == 0 && match >= 0) file->cursor = match;
    store::set_error(code);
    return code == 0 && match >= 0;
}

}  // namespace morvane
