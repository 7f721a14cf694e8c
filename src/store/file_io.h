// The system calls that the engine makes on record files go through these
// function pointers, so that tests can make a chosen read or write fail (a
// purge that breaks off part-way) and count the calls an operation costs.
// Internal to the store.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace morvane::store {

struct FileIo {
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
    int (*lock)(int fd, struct flock* request);  // fcntl F_OFD_SETLK
    int (*fstat)(int fd, struct stat* status);
    int (*fdatasync)(int fd);
    int (*fsync)(int fd);                // a folder, so that names created or removed in it last
    int (*unlink)(const char* path);     // a journal
    int (*link)(const char* existing, const char* name);  // another name of a shared journal
};

// The process's reads and writes; the system calls unless a test replaced them.
FileIo& file_io();

// Reads exactly count bytes unless the file ends first (or fails): retries
// short and interrupted reads. Gives the bytes read, or -1 with errno set.
ssize_t read_at(int fd, void* buffer, size_t count, off_t offset);
// Writes all count bytes; gives count, or -1 with errno set. A short write
// that cannot go on reports ENOSPC.
ssize_t write_at(int fd, const void* buffer, size_t count, off_t offset, size_t* written = nullptr);
// ftruncate, noted as a write.
int truncate_at(int fd, off_t length);

// Whether the file has been synced (note_synced) and this process has
// written nothing to it through write_at or truncate_at since: the end of a
// change already synced then need not sync it again. Remembers the last few
// descriptors synced, so a descriptor it has forgotten simply counts as
// written; forget_descriptor when one is closed.
bool unwritten_since_sync(int fd);
void note_synced(int fd);
void forget_descriptor(int fd);

}  // namespace morvane::store
