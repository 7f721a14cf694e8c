#include "values/left_temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "values/other_copy_wait.h"
#include "values/tick_count.h"

namespace morvane {
namespace {

// mkstemp's six characters.
constexpr size_t random_part_length = 6;

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool has_temporary_name(std::string_view name, std::span<const std::string> stems) {
    return std::any_of(stems.begin(), stems.end(), [name](const std::string& stem) {
        // With the stem "a.new-" (6 bytes), "a.new-Xy12Z9" (12 bytes) matches and "a.new-Xy12Z"
        // does not. The length test comes first, so substr stays in range.
        if (name.size() != stem.size() + random_part_length || !name.starts_with(stem)) return false;
        const std::string_view random_part = name.substr(stem.size());
        return std::all_of(random_part.begin(), random_part.end(), is_letter_or_digit);
    });
}

int open_folder(std::string_view path) {
    const std::string folder(path.empty() ? "." : path);
    // O_CLOEXEC matters for the lock: a program started meanwhile would otherwise inherit the
    // descriptor and keep the folder locked.
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removing a name never follows a link: only a regular file's own name goes.
bool remove_regular_file(int folder, const char* name) {
    struct stat status {};
    return fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
           unlinkat(folder, name, 0) == 0;
}

// The names first, removed after, so that the removals cannot disturb the reading.
int remove_matching(int folder, std::span<const std::string> stems) {
    // closedir closes the descriptor it was given, so the listing gets a duplicate. Both share one
    // flock, which lasts until the caller closes its own.
    const int listing = dup(folder);
    if (listing < 0) return 0;
    DIR* entries = fdopendir(listing);
    if (!entries) {
        close(listing);
        return 0;
    }
    std::vector<std::string> left;
    while (const dirent* entry = readdir(entries))
        if (has_temporary_name(entry->d_name, stems)) left.emplace_back(entry->d_name);
    closedir(entries);
    int removed = 0;
    for (const std::string& name : left) removed += remove_regular_file(folder, name.c_str());
    return removed;
}

}  // namespace

std::string replacement_stem(std::string_view name) { return std::string(name) + ".new-"; }

// Tried without blocking, again and again: a blocking flock would wait for
// as long as the removal holds the folder.
FolderHoldForReplacement::FolderHoldForReplacement(const std::string& folder) : descriptor_(open_folder(folder)) {
    if (descriptor_ < 0) return;
    const uint32_t first_try = tick_count_ms();
    while (flock(descriptor_, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK && tick_count_ms() - first_try < uint32_t(other_copy_wait_ms)) {
            sleep_ms(other_copy_retry_pause_ms);
            continue;
        }
        // Else a file system without flock: a removal cannot lock the folder either.
        refused_ = errno == EWOULDBLOCK;
        close(descriptor_);
        descriptor_ = -1;
        return;
    }
}

FolderHoldForReplacement::~FolderHoldForReplacement() {
    if (descriptor_ >= 0) close(descriptor_);
}

int remove_left_temporary_files(std::string_view folder_path, std::span<const std::string> stems) {
    const int folder = open_folder(folder_path);
    if (folder < 0) return 0;
    int removed = 0;
    // LOCK_NB gives up at once while a writer holds the folder, and the result is then 0.
    if (flock(folder, LOCK_EX | LOCK_NB) == 0) removed = remove_matching(folder, stems);
    close(folder);  // the lock goes with it
    return removed;
}

}  // namespace morvane
