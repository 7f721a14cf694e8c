#include "values/left_temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace morvane {
namespace {

// mkstemp's six characters.
constexpr size_t random_part_length = 6;

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool has_temporary_name(std::string_view name, std::span<const std::string> stems) {
    return std::any_of(stems.begin(), stems.end(), [name](const std::string& stem) {
        if (name.size() != stem.size() + random_part_length || !name.starts_with(stem)) return false;
        const std::string_view random_part = name.substr(stem.size());
        return std::all_of(random_part.begin(), random_part.end(), is_letter_or_digit);
    });
}

// Removes the folder's entry `name` when it is a regular file that nobody
// holds: it is opened without following a link (and without waiting on a
// FIFO), must be the very file looked at, and is removed while locked.
bool remove_unheld_regular_file(int folder, const char* name) {
    struct stat seen {};
    if (fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return false;
    const int file = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return false;
    struct stat opened {};
    bool removed = false;
    if (fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == seen.st_dev &&
        opened.st_ino == seen.st_ino && flock(file, LOCK_EX | LOCK_NB) == 0)
        removed = unlinkat(folder, name, 0) == 0;
    close(file);  // the lock goes with it
    return removed;
}

}  // namespace

std::string replacement_stem(std::string_view name) { return std::string(name) + ".new-"; }

int remove_left_temporary_files(std::string_view folder_path, std::span<const std::string> stems) {
    const std::string path(folder_path.empty() ? "." : folder_path);
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    DIR* entries = fdopendir(folder);
    if (!entries) {
        close(folder);
        return 0;
    }
    // Named first and removed after, so that the removals cannot disturb the reading.
    std::vector<std::string> left;
    while (const dirent* entry = readdir(entries))
        if (has_temporary_name(entry->d_name, stems)) left.emplace_back(entry->d_name);
    int removed = 0;
    for (const std::string& name : left) removed += remove_unheld_regular_file(folder, name.c_str());
    closedir(entries);  // closes the folder too
    return removed;
}

}  // namespace morvane
