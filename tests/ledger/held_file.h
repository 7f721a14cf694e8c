// Another copy of the program holding a record file for a while, as its
// changes do: the store's locks are open-file-description locks, so a
// description of the test's own conflicts with the store's in this process
// exactly as another process's would.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace morvane::testing {

class HeldFile {
public:
    enum class Span {
        whole_file,  // a rewrite, a removal, a purge
        records,     // every record's lock byte, the header counters free: a recording, a deletion
    };

    // Held from now; let go after `release_after_ms`, or only when the test
    // lets go of it (-1).
    HeldFile(const std::string& path, Span span, int release_after_ms = -1)
        : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        // Offset 16 holds the header counters' lock byte; the records' lie beyond it.
        const off_t start = span == Span::whole_file ? 0 : 17;
        held_ = fd_ >= 0 && lock(F_WRLCK, start);
        if (held_ && release_after_ms >= 0)
            releaser_ = std::thread([this, release_after_ms, start] {
                std::this_thread::sleep_for(std::chrono::milliseconds(release_after_ms));
                lock(F_UNLCK, start);
            });
    }
    ~HeldFile() {
        if (releaser_.joinable()) releaser_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return held_; }

private:
    bool lock(short type, off_t start) {
        struct flock request {};
        request.l_type = type;
        request.l_whence = SEEK_SET;
        request.l_start = start;
        request.l_len = 0x7FFFFFFF - start;
        return fcntl(fd_, F_OFD_SETLK, &request) == 0;
    }

    int fd_ = -1;
    bool held_ = false;
    std::thread releaser_;
};

}  // namespace morvane::testing
