// find_record: a forward search from the cursor with a caller's condition.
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

// Releases what a search holds, whichever way it ends.
struct SearchLocks {
    RecordFile& file;
    int64_t record = -1;
    ~SearchLocks() {
        if (record >= 0) store::unlock_record(file, record);
        store::unlock_header(file);
    }
};

// Tests records from the cursor on under the header lock; each record is
// locked while it is read and tested. Gives the match in match.
int32_t search(RecordFile& file, const Condition& condition, int32_t& match) {
    match = -1;
    if (int32_t code = store::lock_header(file)) return code;
    SearchLocks locks{file};
    int32_t count = 0, next_id = 0;
    if (int32_t code = store::read_counters(file, count, next_id)) return code;
    int32_t first = file.cursor < 0 ? 0 : file.cursor;
    if (count < 1 || first >= count) return 0;

    std::string image(static_cast<size_t>(file.header.record_length), '\0');
    store::RecordImageScope scope(file, image);
    for (int32_t r = first; r < count; ++r) {
        file.cursor = r;
        if (int32_t code = store::lock_record(file, r)) return code;
        locks.record = r;
        if (store::read_at(file.fd, image.data(), image.size(), file.record_position(r)) !=
            static_cast<ssize_t>(image.size()))
            return -62;
        if (store::condition_holds(condition)) {
            match = r;
            return 0;
        }
        store::unlock_record(file, r);
        locks.record = -1;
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
