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
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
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

bool write_whole(const fs::path& path, const std::string& bytes) {
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    if (!sync_path(temporary, O_RDONLY)) return false;
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

bool store_snapshot(const fs::path& folder, const Snapshot& snapshot) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    const auto names = data_file_names();
    bool stored = true;
    for (size_t i = 0; i < names.size(); ++i) {
        if (snapshot[i]) {
            stored = write_whole(folder / names[i], *snapshot[i]) && stored;
        } else {
            fs::remove(folder / names[i], error);
        }
    }
    return sync_path(folder, O_RDONLY | O_DIRECTORY) && stored;
}

void drop_old_days(const fs::path& root) {
    std::vector<fs::path> folders = day_folders(root);
    std::error_code ignored;
    for (size_t i = 0; i + kept_backup_days < folders.size(); ++i) fs::remove_all(folders[i], ignored);
}

}  // namespace

bool back_up_data_files(DateTime today) {
    const fs::path data_folder = fs::path(data_file_path("")).parent_path();
    const Snapshot now = snapshot_of(data_folder);
    if (std::none_of(now.begin(), now.end(), [](const auto& bytes) { return bytes.has_value(); })) return true;

    const fs::path root = data_folder / backup_folder;
    const std::vector<fs::path> folders = day_folders(root);
    if (!folders.empty() && snapshot_of(folders.back()) == now) return true;
    const bool stored = store_snapshot(root / day_folder_name(today), now);
    drop_old_days(root);
    return stored;
}

}  // namespace morvane
