// Setting the calling thread's store error code, and the codes that
// file-system failures map to. Internal to the store.
#pragma once

#include <cstdint>
#include <new>

namespace morvane::store {

void set_error(int32_t code);

// Sets the code and gives back whether it was 0, for the bool results.
inline bool finish(int32_t code) {
    set_error(code);
    return code == 0;
}

// The store error code of a file-system failure (an errno value).
int32_t file_system_code(int error_number);

// Runs an operation's body, which gives the operation's code. An allocation
// that fails anywhere in it gives -45 instead of an exception: memory can run
// out at any call, and that must not end the ledger with a half-done
// handler. The body keeps the file's state sound however it is left (locks
// give -45 instead of throwing, and every hold is released on the way out).
template <class Body>
int32_t unless_memory_fails(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return -45;
    }
}

}  // namespace morvane::store
