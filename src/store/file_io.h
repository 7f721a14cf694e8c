// The reads and writes of record files go through these two function
// pointers, so that tests can make a chosen read or write fail (a purge that
// breaks off part-way, a disk that fills up). Internal to the store.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace morvane::store {

struct FileIo {
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
};

// The process's reads and writes; the system calls unless a test replaced them.
FileIo& file_io();

// Reads exactly count bytes unless the file ends first (or fails): retries
// short and interrupted reads. Gives the bytes read, or -1 with errno set.
ssize_t read_at(int fd, void* buffer, size_t count, off_t offset);
// Writes all count bytes; gives count, or -1 with errno set. A short write
// that cannot go on reports ENOSPC.
ssize_t write_at(int fd, const void* buffer, size_t count, off_t offset, size_t* written = nullptr);

}  // namespace morvane::store
