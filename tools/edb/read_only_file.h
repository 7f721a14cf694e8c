// A file opened for reading only, so that inspecting it can never change it:
// no write, no lock, no length change is possible through this handle.
#pragma once

#include <cstdint>
#include <string>

namespace morvane::edb {

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // Opens a regular file. On failure `error` says why, in English.
    bool open(const std::string& path, std::string& error);

    int64_t size() const { return size_; }

    // Up to `length` bytes from `offset`; fewer at the end of the file. An
    // I/O error leaves `error` set and yields what was read before it.
    std::string read(int64_t offset, int64_t length);
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    int64_t size_ = 0;
    std::string error_;
};

}  // namespace morvane::edb
