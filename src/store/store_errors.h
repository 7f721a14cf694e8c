// Setting the calling thread's store error code, and the codes that
// file-system failures map to. Internal to the store.
#pragma once

#include <cstdint>

namespace morvane::store {

void set_error(int32_t code);

// Sets the code and gives back whether it was 0, for the bool results.
inline bool finish(int32_t code) {
    set_error(code);
    return code == 0;
}

// The store error code of a file-system failure (an errno value).
int32_t file_system_code(int error_number);

}  // namespace morvane::store
