#include "values/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "values/left_temporary_files.h"

namespace morvane {
namespace {

constexpr size_t kBlockSize = 512;
constexpr unsigned char kCtrlZ = 0x1A;

struct OpenFile {
    int descriptor = -1;
    off_t position = 0;
};

// The open file table. Handles count up and are not handed out again while
// the counter has not wrapped, so a stale handle names no file.
struct OpenFileTable {
    std::unordered_map<FileHandle, OpenFile> files;
    FileHandle last_handle = 0;

    FileHandle add(int descriptor) {
        do {
            last_handle = last_handle == INT32_MAX ? 1 : last_handle + 1;
        } while (files.count(last_handle) != 0);
        files[last_handle] = OpenFile{descriptor, 0};
        return last_handle;
    }

    OpenFile* find(FileHandle handle) {
        const auto it = files.find(handle);
        return it == files.end() ? nullptr : &it->second;
    }
};

OpenFileTable& table() {
    static OpenFileTable instance;
    return instance;
}

// Share modes on a system without them: readers hold a shared lock, the whole-file
// writer wants an exclusive one. Only a lock held elsewhere refuses; a file system
// without flock lets everything through.
bool lock_refused(int descriptor, int operation) {
    while (flock(descriptor, operation | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK;
    }
    return false;
}

bool write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

bool write_parts(std::string_view path_view, const std::string_view* first, const std::string_view* last) {
    if (path_view.empty()) return false;
    const std::string path(path_view);
    // Truncated only once the lock is held, so a refused write leaves the file as it was.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) return false;
    bool ok = !lock_refused(descriptor, LOCK_EX) && ftruncate(descriptor, 0) == 0;
    for (auto part = first; ok && part != last; ++part) {
        if (!part->empty()) ok = write_all(descriptor, *part);
    }
    if (close(descriptor) != 0) ok = false;  // the lock goes with the descriptor
    return ok;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool sync_folder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced;
}

// Gives the written file its name; 0 or the errno. Keeping an existing file
// must be one step, or a second copy of the program making the same file at
// the same moment could have its file (and what it already wrote into it)
// replaced. A file system that cannot rename without replacing (NFS) gets a
// look first: a narrow window instead of none.
int give_name(const std::string& temporary, const std::string& path, ExistingFile existing) {
    if (existing == ExistingFile::replace) return rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0) return EEXIST;
    return rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

// The old file, when there is one, is held while it is replaced, as
// write_whole_file holds it. Everything that needs memory comes before the
// first file is made, so that running out of it leaves nothing behind.
WholeFileOutcome put_parts(std::string_view path_view, const std::string_view* first, const std::string_view* last,
                           ExistingFile existing, FileReaders readers = FileReaders::everyone) {
    if (path_view.empty()) return {ENOENT};
    const std::string path = existing == ExistingFile::replace ? replacement_target(path_view)
                                                                : std::string(path_view);
    const std::string folder = folder_of(path);
    std::string temporary = replacement_stem(path) + "XXXXXX";
    const int old_file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (old_file >= 0 && (existing == ExistingFile::keep || lock_refused(old_file, LOCK_EX))) {
        close(old_file);
        return {existing == ExistingFile::keep ? EEXIST : EWOULDBLOCK};
    }
    WholeFileOutcome outcome;
    // From the temporary file's making to its new name: a start of another
    // copy then leaves it alone (left_temporary_files.h).
    const FolderHoldForReplacement hold(folder);
    if (hold.refused()) {
        if (old_file >= 0) close(old_file);
        return {EWOULDBLOCK};
    }
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0 || fchmod(descriptor, readers == FileReaders::everyone ? 0644 : 0600) != 0) outcome.error = errno;
    for (auto part = first; outcome.error == 0 && part != last; ++part) {
        if (!part->empty() && !write_all(descriptor, *part)) outcome = {errno, true};
    }
    if (outcome.error == 0 && fdatasync(descriptor) != 0) outcome = {errno, true};
    if (descriptor >= 0 && close(descriptor) != 0 && outcome.error == 0) outcome = {errno, true};
    if (outcome.error == 0) outcome.error = give_name(temporary, path, existing);
    if (outcome.error != 0 && descriptor >= 0) unlink(temporary.c_str());
    if (outcome.error == 0 && !sync_folder(folder)) outcome.error = errno;
    if (old_file >= 0) close(old_file);
    return outcome;
}

int open_existing(const std::string& path) {
    // O_NONBLOCK only so that a FIFO of that name cannot hang the open; it is
    // turned away below with every other file that is not a regular one.
    constexpr int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int descriptor = open(path.c_str(), O_RDWR | flags);
    if (descriptor < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
        descriptor = open(path.c_str(), O_RDONLY | flags);
    }
    if (descriptor < 0) return -1;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || lock_refused(descriptor, LOCK_SH)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

off_t file_length(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 ? status.st_size : 0;
}

bool ends_line_unconsumed(unsigned char byte) { return byte == 0 || byte == kCtrlZ; }

}  // namespace

std::string replacement_target(std::string_view path_view) {
    const std::string path(path_view);
    std::string target = path;
    for (int hop = 0; hop < 40; ++hop) {
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0) return target;
        const std::string leads_to(link, static_cast<size_t>(length));
        target = leads_to.front() == '/' ? leads_to : folder_of(target) + "/" + leads_to;
    }
    return path;
}

bool file_exists(std::string_view path) {
    if (path.empty()) return false;
    struct stat status {};
    // lstat: the entry counts even when it is a link that leads nowhere.
    return lstat(std::string(path).c_str(), &status) == 0;
}

bool write_whole_file(std::string_view path, std::initializer_list<std::string_view> parts) {
    return write_parts(path, parts.begin(), parts.end());
}

bool write_whole_file(std::string_view path, const std::vector<Bytes>& parts) {
    const std::vector<std::string_view> views(parts.begin(), parts.end());
    return write_parts(path, views.data(), views.data() + views.size());
}

bool replace_whole_file(std::string_view path, std::initializer_list<std::string_view> parts) {
    return replace_whole_file_telling(path, parts) == 0;
}

int replace_whole_file_telling(std::string_view path, std::initializer_list<std::string_view> parts) {
    return put_parts(path, parts.begin(), parts.end(), ExistingFile::replace).error;
}

WholeFileOutcome put_whole_file(std::string_view path, std::initializer_list<std::string_view> parts,
                                ExistingFile existing, FileReaders readers) {
    return put_parts(path, parts.begin(), parts.end(), existing, readers);
}

Bytes text_to_bytes(std::string_view text) { return Bytes(text.substr(0, text.find('\0'))); }

FileHandle open_file(std::string_view path) {
    if (path.empty()) return 0;
    const int descriptor = open_existing(std::string(path));
    return descriptor < 0 ? 0 : table().add(descriptor);
}

Text read_line(FileHandle handle) {
    OpenFile* file = table().find(handle);
    if (file == nullptr) return {};
    Text line;
    unsigned char block[kBlockSize];
    off_t block_start = file->position;
    bool inside_character = false;  // the byte after a lead byte belongs to its character
    for (;;) {
        const ssize_t count = pread(file->descriptor, block, sizeof block, block_start);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {  // the end of the file (or nothing more can be read)
            file->position = block_start;
            break;
        }
        ssize_t i = 0;
        for (; i < count; ++i) {
            const unsigned char byte = block[i];
            if (inside_character) {
                inside_character = false;
            } else if (byte == '\n') {
                file->position = block_start + i + 1;
                break;
            } else if (ends_line_unconsumed(byte)) {
                file->position = block_start + i;
                break;
            } else if (byte >= 0x80) {
                inside_character = true;
            }
            line += char(byte);
        }
        if (i < count) break;
        block_start += count;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool at_end_of_file(FileHandle handle, bool text_mode) {
    const OpenFile* file = table().find(handle);
    if (file == nullptr) return true;
    if (file->position >= file_length(file->descriptor)) return true;
    if (!text_mode) return false;
    unsigned char byte = 0;
    ssize_t count;
    do {
        count = pread(file->descriptor, &byte, 1, file->position);
    } while (count < 0 && errno == EINTR);
    return count != 1 || ends_line_unconsumed(byte);
}

void close_file(FileHandle handle) {
    auto& files = table().files;
    const auto it = files.find(handle);
    if (it == files.end()) return;
    close(it->second.descriptor);
    files.erase(it);
}

}  // namespace morvane
