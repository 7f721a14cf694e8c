// Evaluating a Condition for the record under test, and the record image
// that read_field reads meanwhile. Internal to the store.
#pragma once

#include <string_view>

#include "store/record_file.h"
#include "store/record_store.h"

namespace morvane::store {

// A Bool gives its value; a routine is called and must yield a Bool. Any
// other value raises the fatal runtime error.
bool condition_holds(const Condition& condition);

// Makes read_field of the file read the given bytes while it lives, and
// puts the cursor back when it ends, however the test ends.
class RecordImageScope {
public:
    RecordImageScope(RecordFile& file, const std::string_view& image) : file_(file), cursor_(file.cursor) {
        file_.record_image = &image;
    }
    ~RecordImageScope() {
        file_.record_image = nullptr;
        file_.cursor = cursor_;
    }
    RecordImageScope(const RecordImageScope&) = delete;
    RecordImageScope& operator=(const RecordImageScope&) = delete;

private:
    RecordFile& file_;
    int32_t cursor_;
};

}  // namespace morvane::store
