#include "reports/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace morvane {
namespace {

// A name in the same folder, so that the rename stays on one file system.
Text temporary_name(const Text& path, int attempt) {
    const size_t slash = path.rfind('/');
    const Text folder = slash == Text::npos ? Text() : path.substr(0, slash + 1);
    const Text name = slash == Text::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

int create_temporary(const Text& path, Text& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporary_name(path, attempt);
        // 0666 lets the user's umask decide, as for any file a program saves.
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(size_t(written));
    }
    return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

int replace_file_whole(const Text& path, std::string_view bytes) {
    if (path.empty()) return ENOENT;
    Text temporary;
    const int fd = create_temporary(path, temporary);
    if (fd < 0) return errno;
    int failure = write_all(fd, bytes);
    if (close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) unlink(temporary.c_str());
    return failure;
}

Text file_failure_reason(int error_number) {
    switch (error_number) {
        case 0: return "";
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return "磁盘空间不足";
        case EACCES:
        case EPERM: return "没有写入这个位置的权限";
        case ENOENT:
        case ENOTDIR: return "文件夹不存在";
        case EROFS: return "磁盘是只读的";
        case EISDIR: return "这个名字是一个文件夹";
        case ENAMETOOLONG: return "文件名太长";
        default: return "系统错误 " + std::to_string(error_number);
    }
}

}  // namespace morvane
