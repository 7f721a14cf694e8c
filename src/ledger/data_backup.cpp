#include "ledger/data_backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "ledger/data_files.h"
#include "values/date_time.h"
#include "values/text_file.h"

namespace morvane {
namespace {
namespace fs = std::filesystem;

std::array<std::string_view, 7> data_file_names() {
    return {expense_file, income_file, balance_file, preset_files[0], preset_files[1], preset_files[2], preset_files[3]};
}

std::string day_folder_name(DateTime day) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d", int(year_of(day)), int(month_of(day)), int(day_of(day)));
    return name;
}

bool is_day_folder_name(const std::string& name) {
    if (name.size() != 10 || name[4] != '-' || name[7] != '-') return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

// The day folders, oldest first (their names sort as their days do).
std::vector<fs::path> day_folders(const fs::path& root) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error))
        if (entry.is_directory(error) && is_day_folder_name(entry.path().filename().string()))
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::optional<std::string> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    std::string bytes(error ? 0 : static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    // A file that grew since its size was taken: the rest too.
    std::ostringstream rest;
    rest << in.rdbuf();
    return bytes + rest.str();
}

// What tells a file's change without reading it: a copy carries its
// original's size and modification time, so equal stamps need no compare.
struct FileStamp {
    bool present = false;
    uintmax_t size = 0;
    fs::file_time_type modified{};
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

using Stamps = std::array<FileStamp, 7>;

Stamps stamps_of(const fs::path& folder) {
    Stamps stamps;
    const auto names = data_file_names();
    for (size_t i = 0; i < names.size(); ++i) {
        std::error_code size_error, time_error;
        const fs::path path = folder / names[i];
        const uintmax_t size = fs::file_size(path, size_error);
        const fs::file_time_type modified = fs::last_write_time(path, time_error);
        if (!size_error && !time_error) stamps[i] = {true, size, modified};
    }
    return stamps;
}

// Gives each copy its original's time, once the copy is whole.
void stamp_copies(const fs::path& folder, const Stamps& stamps) {
    const auto names = data_file_names();
    std::error_code ignored;
    for (size_t i = 0; i < names.size(); ++i)
        if (stamps[i].present) fs::last_write_time(folder / names[i], stamps[i].modified, ignored);
}

// Each data file's bytes, nothing for a file that is not there.
using Snapshot = std::array<std::optional<std::string>, 7>;

Snapshot snapshot_of(const fs::path& folder) {
    Snapshot snapshot;
    const auto names = data_file_names();
    for (size_t i = 0; i < names.size(); ++i) snapshot[i] = file_bytes(folder / names[i]);
    return snapshot;
}

bool sync_path(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool store_snapshot(const fs::path& folder, const Snapshot& snapshot) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    const auto names = data_file_names();
    bool stored = true;
    for (size_t i = 0; i < names.size(); ++i) {
        if (snapshot[i]) {
            stored = replace_whole_file((folder / names[i]).string(), {*snapshot[i]}) && stored;
        } else {
            fs::remove(folder / names[i], error);
        }
    }
    // Each copy synced its folder; the day folder itself lasts once its parent is synced.
    return sync_path(folder.parent_path(), O_RDONLY | O_DIRECTORY) && stored;
}

void drop_old_days(const fs::path& root) {
    std::vector<fs::path> folders = day_folders(root);
    std::error_code ignored;
    for (size_t i = 0; i + kept_backup_days < folders.size(); ++i) fs::remove_all(folders[i], ignored);
}

}  // namespace

bool back_up_data_files(DateTime today) {
    const fs::path data_folder = fs::path(data_file_path("")).parent_path();
    // Taken before the bytes: a change while they are read gives the copy an
    // older time than its original, so the next start copies again.
    const Stamps stamps = stamps_of(data_folder);
    if (std::none_of(stamps.begin(), stamps.end(), [](const FileStamp& stamp) { return stamp.present; })) return true;

    const fs::path root = data_folder / backup_folder;
    const std::vector<fs::path> folders = day_folders(root);
    if (!folders.empty() && stamps_of(folders.back()) == stamps) return true;
    const Snapshot now = snapshot_of(data_folder);
    if (!folders.empty() && snapshot_of(folders.back()) == now) return true;
    const fs::path today_folder = root / day_folder_name(today);
    const bool stored = store_snapshot(today_folder, now);
    if (stored) stamp_copies(today_folder, stamps);
    drop_old_days(root);
    return stored;
}

}  // namespace morvane
