/*
 * Opens a regular file, notes its size at that moment and serves positioned reads within that size
 * until the destructor closes the descriptor, including one kept after a failed type test.
 */
#include "read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane::edb {

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool ReadOnlyFile::open(const std::string& path, std::string& error) {
    // O_NONBLOCK so that a FIFO given by mistake is refused below instead of
    // hanging the open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // A directory can be opened for reading, so it gets this far and is named apart from other
    // unsuitable kinds.
    if (S_ISDIR(status.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "not a regular file";
        return false;
    }
    size_ = status.st_size;
    return true;
}

std::string ReadOnlyFile::read(int64_t offset, int64_t length) {
    std::string bytes;
    if (offset < 0 || length <= 0 || offset >= size_) return bytes;
    // Written as a subtraction because offset + length could overflow.
    if (length > size_ - offset) length = size_ - offset;
    bytes.resize(static_cast<size_t>(length));
    size_t done = 0;
    // pread may deliver less than asked, so the loop goes on from where it stopped; 0 means the
    // file now ends earlier than size_ says.
    while (done < bytes.size()) {
        ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error_ = std::strerror(errno);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    // Drops the unfilled tail, so the caller can tell a short read by the size.
    bytes.resize(done);
    return bytes;
}

}  // namespace morvane::edb
