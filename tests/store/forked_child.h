// Forked children for the lock tests (not the programs that ChildProcess in
// tests/feedback starts): each has its own store and talks to the parent
// through a pair of pipes.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "store/record_file.h"

namespace morvane::testing {

// Whether a byte is locked by another open file description, asked through
// a description of our own.
inline bool locked_elsewhere(const std::string& file, int64_t position) {
    int fd = ::open(file.c_str(), O_RDONLY);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = position;
    probe.l_len = 1;
    fcntl(fd, F_OFD_GETLK, &probe);
    ::close(fd);
    return probe.l_type != F_UNLCK;
}

// A child process with its own store: the parent's open files are dropped
// without touching their (shared) descriptions, then body runs; the child
// reports a byte and ends.
inline pid_t start_child(int& from_child, int& to_child, std::function<char(int read_fd, int write_fd)> body) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        for (auto& file : store::record_store().files) {
            file->fd = -1;  // the parent's description stays as it is
            file->auxiliary_fd = -1;
        }
        store::record_store().files.clear();
        store::record_store().current = -1;
        ::close(up[0]);
        ::close(down[1]);
        char result = body(down[0], up[1]);
        if (write(up[1], &result, 1) != 1) _exit(3);
        _exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    from_child = up[0];
    to_child = down[1];
    return pid;
}

inline char wait_byte(int fd) {
    char byte = 0;
    return read(fd, &byte, 1) == 1 ? byte : '?';
}

inline int finish_child(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace morvane::testing
