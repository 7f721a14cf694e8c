// Counts the calls that go through the store's system-call seam (and the
// lock requests another holder refused), and keeps the last lock request.
#pragma once

#include "store/file_io.h"

namespace morvane::testing {

// Puts counting wrappers in the store's table of system calls, each of which passes its call on to
// the saved original. The state is static because the wrappers capture nothing. Every install
// needs its remove before the next one: a second install would save the wrappers themselves, and
// they would then call themselves without end. The counts outlast remove and can be read after it.
struct CallCounter {
    static inline int preads = 0, pwrites = 0, locks = 0, unlocks = 0, fstats = 0, refused_locks = 0;
    static inline struct flock last_lock {};
    static inline store::FileIo saved{};
    static void install() {
        preads = pwrites = locks = unlocks = fstats = refused_locks = 0;
        saved = store::file_io();
        store::file_io().pread = [](int fd, void* b, size_t n, off_t at) { return ++preads, saved.pread(fd, b, n, at); };
        store::file_io().pwrite = [](int fd, const void* b, size_t n, off_t at) {
            return ++pwrites, saved.pwrite(fd, b, n, at);
        };
        store::file_io().lock = [](int fd, struct flock* request) {
            if (request->l_type == F_UNLCK) {
                ++unlocks;
                return saved.lock(fd, request);
            }
            ++locks;
            // Copied before the call, so it holds the request as it was made, even if it is
            // refused.
            last_lock = *request;
            const int result = saved.lock(fd, request);
            if (result != 0) ++refused_locks;
            return result;
        };
        store::file_io().fstat = [](int fd, struct stat* status) { return ++fstats, saved.fstat(fd, status); };
    }
    static void remove() { store::file_io() = saved; }
};

}  // namespace morvane::testing
