#include "store/file_io.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace morvane::store {

namespace {
int set_ofd_lock(int fd, struct flock* request) { return fcntl(fd, F_OFD_SETLK, request); }

// A write beyond the process's file-size limit (ulimit -f) would end the
// program with SIGXFSZ in the middle of a change. Ignored, the write fails
// with EFBIG instead, which the store reports as a full disk (-14) and
// undoes like any other failed write.
void ignore_file_size_signal() {
    static const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
}

// The descriptors synced last and not written since, oldest overwritten
// first; a change holds at most three files, so a few places suffice and
// nothing is allocated.
std::array<int, 8> synced_descriptors = {-1, -1, -1, -1, -1, -1, -1, -1};
size_t next_synced_place = 0;
}  // namespace

bool unwritten_since_sync(int fd) {
    return fd >= 0 && std::find(synced_descriptors.begin(), synced_descriptors.end(), fd) != synced_descriptors.end();
}

void forget_descriptor(int fd) { std::replace(synced_descriptors.begin(), synced_descriptors.end(), fd, -1); }

void note_synced(int fd) {
    if (fd < 0 || unwritten_since_sync(fd)) return;
    synced_descriptors[next_synced_place] = fd;
    next_synced_place = (next_synced_place + 1) % synced_descriptors.size();
}

int truncate_at(int fd, off_t length) {
    forget_descriptor(fd);
    return ::ftruncate(fd, length);
}

FileIo& file_io() {
    static FileIo io{::pread, ::pwrite, set_ofd_lock, ::fstat, ::fdatasync, ::fsync, ::unlink, ::link};
    return io;
}

ssize_t read_at(int fd, void* buffer, size_t count, off_t offset) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = file_io().pread(fd, static_cast<char*>(buffer) + done, count - done, offset + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return static_cast<ssize_t>(done);
}

ssize_t write_at(int fd, const void* buffer, size_t count, off_t offset, size_t* written) {
    ignore_file_size_signal();
    forget_descriptor(fd);
    size_t done = 0;
    ssize_t result = static_cast<ssize_t>(count);
    while (done < count) {
        ssize_t put = file_io().pwrite(fd, static_cast<const char*>(buffer) + done, count - done, offset + done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            result = -1;
            break;
        }
        done += put;
    }
    if (written) *written = done;
    return result;
}

}  // namespace morvane::store
