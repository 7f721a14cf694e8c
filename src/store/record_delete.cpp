// delete_record: marking records deleted by negating their record ids.
#include <cerrno>

#include "store/byte_order.h"
#include "store/condition_eval.h"
#include "store/file_io.h"
#include "store/record_locks.h"
#include "store/store_errors.h"

namespace morvane {

namespace {

using store::RecordFile;

// Negates the id at a record position; an id already negative stays. The
// caller holds the record's lock or the whole-file lock.
int32_t mark_at(RecordFile& file, int64_t position, int32_t id) {
    // Id 7 becomes -7. An id of zero or below counts as success without a write, so deleting a
    // record twice is no error.
    if (id <= 0) return 0;
    std::string bytes(4, '\0');
    byte_order::put_i32(bytes, 0, -id);
    return store::write_at(file.fd, bytes.data(), 4, position) == 4 ? 0 : store::file_system_code(errno);
}

int32_t delete_current(RecordFile& file) {
    if (file.cursor < 0) return -60;
    if (file.read_only) return -6;
    if (int32_t code = store::lock_record(file, file.cursor)) return code;
    int64_t position = file.record_position(file.cursor);
    char id_bytes[4];
    ssize_t got = store::read_at(file.fd, id_bytes, 4, position);
    // The id is marked only when all four bytes arrived. Nothing at that position means no current
    // record (-60), and a partial or failed read is -62.
    int32_t code = got == 0 ? -60 : got != 4 ? -62
                                            : mark_at(file, position, byte_order::get_i32(std::string_view(id_bytes, 4), 0));
    store::unlock_record(file, file.cursor);
    return code;
}

// Releases the whole-file lock on every way out of delete_matching, including an exception. It
// must be created only after the lock was obtained.
struct WholeFileHold {
    RecordFile& file;
    ~WholeFileHold() { store::unlock_whole_file(file); }
};

// Tests each record under one whole-file lock. An error stops the pass, and records marked before
// it stay marked.
int32_t delete_matching(RecordFile& file, const Condition& condition) {
    if (file.read_only) return -6;
    if (int32_t code = store::lock_whole_file(file)) return code;
    WholeFileHold hold{file};
    int32_t count = 0, next_id = 0;
    if (int32_t code = store::read_counters(file, count, next_id)) return code;
    // Sized once and refilled in place, because image_view points into this buffer and a
    // reallocation would leave it dangling.
    std::string image(static_cast<size_t>(file.header.record_length), '\0');
    const std::string_view image_view(image);
    store::RecordImageScope scope(file, image_view);
    for (int32_t r = 0; r < count; ++r) {
        // The cursor follows the record under test and is not put back: after a full pass over 5
        // records it stands at 4.
        file.cursor = r;
        int64_t position = file.record_position(r);
        if (store::read_at(file.fd, image.data(), image.size(), position) != static_cast<ssize_t>(image.size()))
            return -62;
        if (!store::condition_holds(condition)) continue;
        // Records already deleted are tested as well; mark_at leaves their ids as they are.
        if (int32_t code = mark_at(file, position, byte_order::get_i32(image, 0))) return code;
    }
    return 0;
}

}  // namespace

bool delete_record() {
    store::set_error(0);
    RecordFile* file = store::current_file();
    return store::finish(file ? delete_current(*file) : -67);
}

bool delete_record(const Condition& condition) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-67);
    try {
        return store::finish(delete_matching(*file, condition));
    } catch (const std::bad_alloc&) {
        // By the time this runs, unwinding has already released the lock through WholeFileHold.
        return store::finish(-45);
    }
}

}  // namespace morvane
