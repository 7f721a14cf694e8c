#include "ledger/data_backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ledger/book_changes.h"
#include "ledger/data_files.h"
#include "reports/file_replace.h"
#include "store/record_store.h"
#include "ui/windows.h"
#include "values/date_time.h"

namespace morvane {
namespace {
namespace fs = std::filesystem;

// The store's code for a file whose bytes are no record file it can open.
constexpr int32_t not_a_record_file = -22;
// Beside a day's copy of a file, the bytes of the file when it was damaged.
constexpr const char* damaged_suffix = ".damaged";

struct DataFile {
    std::string_view name;
    bool record_file;  // opened and held through the store while it is copied
};

// The balance comes first: it is held while every other file is copied.
constexpr std::array<DataFile, 9> data_files = {{
    {balance_file, true},
    {expense_file, true},
    {income_file, true},
    {expense_bin_file, true},
    {income_bin_file, true},
    {preset_files[0], false},
    {preset_files[1], false},
    {preset_files[2], false},
    {preset_files[3], false},
}};

std::string day_folder_name(DateTime day) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d", int(year_of(day)), int(month_of(day)), int(day_of(day)));
    return name;
}

bool is_day_folder_name(std::string_view name) {
    if (name.size() != 10 || name[4] != '-' || name[7] != '-') return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

// Where a day folder is made before it is put in its place, and where the
// day's earlier copy goes meanwhile on file systems that cannot swap two
// folders: names that no day folder has.
fs::path hidden_beside(const fs::path& day, const char* ending) {
    fs::path name = ".";
    name += day.filename();
    name += ending;
    return day.parent_path() / name;
}
fs::path staging_folder(const fs::path& day) { return hidden_beside(day, ".new"); }
fs::path replaced_folder(const fs::path& day) { return hidden_beside(day, ".old"); }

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

// What tells a file's change without reading it: a copy carries its
// original's size and modification time, so equal stamps need no compare.
struct FileStamp {
    bool present = false;
    int64_t size = 0;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stamp_of(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return {true, int64_t(status.st_size), int64_t(status.st_mtim.tv_sec), int64_t(status.st_mtim.tv_nsec)};
}

bool same_stamps(const fs::path& folder, const fs::path& other) {
    return std::all_of(data_files.begin(), data_files.end(),
                       [&](const DataFile& file) { return stamp_of(folder / file.name) == stamp_of(other / file.name); });
}

// The bytes from `in`'s offset on, onto `out`: by the kernel where the file
// systems allow it (no pass through this process), else in chunks. Gives 0
// or the errno of the step that failed.
int copy_rest(int in, int out) {
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (copied > 0) continue;
        if (copied == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
        break;
    }
    std::vector<char> chunk(size_t(1) << 20);
    for (;;) {
        const ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, chunk.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return put < 0 ? errno : EIO;
            done += put;
        }
    }
}

// A new file `target` with the bytes and the modification time of `source`:
// the time is what tells the next start that the copy is up to date.
int copy_with_time(const fs::path& source, const fs::path& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int error = out < 0 ? errno : copy_rest(in, out);
    struct stat status {};
    if (error == 0 && ::fstat(in, &status) != 0) error = errno;
    const timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    if (error == 0 && ::futimens(out, times) != 0) error = errno;
    if (out >= 0 && ::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    return error;
}

int sync_path(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// A record file opened through the store and held whole: the writable open
// puts right a change that a kill left half-done, and while the lock stands
// no other copy of the program changes the file.
class HeldRecordFile {
public:
    explicit HeldRecordFile(const fs::path& path) : path_(path.string()) {
        if (!open_record_file(path_)) {
            code_ = store_error_code();
            return;
        }
        opened_ = true;
        if (!begin_file_change()) code_ = store_error_code();
        held_ = code_ == 0;
    }
    ~HeldRecordFile() {
        if (!opened_) return;
        select_record_file(path_);
        if (held_) end_file_change(false);
        close_record_file(path_);
    }
    HeldRecordFile(const HeldRecordFile&) = delete;
    HeldRecordFile& operator=(const HeldRecordFile&) = delete;

    int32_t code() const { return code_; }

private:
    std::string path_;
    bool opened_ = false;
    bool held_ = false;
    int32_t code_ = 0;
};

Text file_failure(std::string_view name, const Text& reason) {
    return "未能备份数据文件 " + Text(name) + "：" + reason;
}

// Builds the day's folder in `staging`: each file copied, or linked to its
// copy in `last` when it has not changed since. The files copied are listed
// in `copied`, to be synced once every lock is let go.
class DayCopy {
public:
    DayCopy(fs::path data, fs::path staging, std::optional<fs::path> last)
        : data_(std::move(data)), staging_(std::move(staging)), last_(std::move(last)) {}

    // The failure for the user; empty when every file is in the folder.
    Text make() {
        std::unique_ptr<HeldRecordFile> balance;
        for (const DataFile& file : data_files) {
            const fs::path source = data_ / file.name;
            // A file lost since the last copy keeps that copy in the day's
            // folder: what a user restores from must outlive the loss.
            if (!stamp_of(source).present) {
                if (const int error = carry_last(file.name)) return file_failure(file.name, file_failure_reason(error));
                continue;
            }
            std::unique_ptr<HeldRecordFile> held;
            if (file.record_file) {
                held = std::make_unique<HeldRecordFile>(source);
                // A file the store does not take for a record file has no
                // journal to put it right and no change of another copy in
                // it: it is copied as it is, for whoever repairs it, but
                // beside the last good copy rather than in its place, so that
                // days of starts with the damage cannot wear every good copy away.
                if (held->code() == not_a_record_file) {
                    held.reset();
                    if (const int error = put_damaged(file.name))
                        return file_failure(file.name, file_failure_reason(error));
                    continue;
                } else if (held->code() != 0) {
                    return file_failure(file.name, store_error_message(held->code()));
                }
            }
            if (const int error = put(file.name)) return file_failure(file.name, file_failure_reason(error));
            // Every change of the books holds the balance from start to end:
            // held, no change is part-way in the other files.
            if (file.name == balance_file) balance = std::move(held);
        }
        return Text();
    }

    // Onto the disk, the folder's entries too.
    int sync() const {
        for (const fs::path& path : copied_)
            if (const int error = sync_path(path, O_RDONLY)) return error;
        return sync_path(staging_, O_RDONLY | O_DIRECTORY);
    }

private:
    int put(std::string_view name) {
        const fs::path source = data_ / name, target = staging_ / name;
        if (last_ && stamp_of(*last_ / name) == stamp_of(source) &&
            ::link((*last_ / name).c_str(), target.c_str()) == 0)
            return 0;
        copied_.push_back(target);
        return copy_with_time(source, target);
    }

    bool last_holds(std::string_view name) const { return last_ && stamp_of(*last_ / name).present; }

    int carry_last(std::string_view name) {
        if (!last_holds(name)) return 0;
        const fs::path copy = *last_ / name, target = staging_ / name;
        if (::link(copy.c_str(), target.c_str()) == 0) return 0;
        copied_.push_back(target);
        return copy_with_time(copy, target);
    }

    int put_damaged(std::string_view name) {
        if (!last_holds(name)) return put(name);
        const fs::path damaged = staging_ / (std::string(name) + damaged_suffix);
        copied_.push_back(damaged);
        if (const int error = copy_with_time(data_ / name, damaged)) return error;
        return carry_last(name);
    }

    fs::path data_;
    fs::path staging_;
    std::optional<fs::path> last_;
    std::vector<fs::path> copied_;
};

// Puts the made folder in the day's place, whole: swapped with the day's
// earlier copy in one step where the file system can, else with the earlier
// copy moved aside for a moment.
int put_in_place(const fs::path& staging, const fs::path& day) {
    std::error_code ignored;
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, day.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST || errno == ENOTEMPTY) {
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, day.c_str(), RENAME_EXCHANGE) == 0) {
            fs::remove_all(staging, ignored);  // the earlier copy, swapped out
            return 0;
        }
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
    const fs::path aside = replaced_folder(day);
    fs::remove_all(aside, ignored);
    const bool had_earlier = fs::exists(day, ignored);
    if (had_earlier && ::rename(day.c_str(), aside.c_str()) != 0) return errno;
    if (::rename(staging.c_str(), day.c_str()) != 0) {
        const int error = errno;
        if (had_earlier) ::rename(aside.c_str(), day.c_str());
        return error;
    }
    fs::remove_all(aside, ignored);
    return 0;
}

// Drops the oldest day folders beyond the kept number, and what a kill left
// of an earlier day's folder being made.
void drop_old_days(const fs::path& root, const fs::path& today) {
    std::error_code ignored;
    const std::vector<fs::path> folders = day_folders(root);
    for (size_t i = 0; i + kept_backup_days < folders.size(); ++i) fs::remove_all(folders[i], ignored);
    for (const auto& entry : fs::directory_iterator(root, ignored)) {
        const std::string name = entry.path().filename().string();
        const bool leftover = name.size() == 15 && name.front() == '.' && is_day_folder_name(name.substr(1, 10)) &&
                              (name.ends_with(".new") || name.ends_with(".old"));
        // Today's may be another copy's, starting at the same moment.
        if (leftover && name.substr(1, 10) != today.filename().string()) fs::remove_all(entry.path(), ignored);
    }
}

Text folder_failure(const fs::path& folder, int error) {
    const Text reason = error == EEXIST || error == ENOTDIR ? Text("已有同名的文件") : file_failure_reason(error);
    return "未能建立备份文件夹 " + folder.string() + "：" + reason;
}

Text made_or_failed(Text failure) {
    if (failure.empty()) return failure;
    return failure + "\r\n今天的备份没有做成，此前的备份保持不变。";
}

Text back_up(DateTime today) {
    const fs::path data = fs::path(data_file_path("")).parent_path();
    if (std::none_of(data_files.begin(), data_files.end(),
                     [&](const DataFile& file) { return stamp_of(data / file.name).present; }))
        return Text();
    const fs::path root = data / backup_folder;
    const std::vector<fs::path> folders = day_folders(root);
    std::optional<fs::path> last;
    if (!folders.empty()) last = folders.back();
    if (last && same_stamps(data, *last)) return Text();

    std::error_code error;
    const bool root_is_new = !fs::exists(root, error);
    fs::create_directories(root, error);
    if (error) return folder_failure(root, error.value());
    const fs::path day = root / day_folder_name(today);
    const fs::path staging = staging_folder(day);
    fs::remove_all(staging, error);
    if (!fs::create_directory(staging, error)) return folder_failure(staging, error ? error.value() : EEXIST);

    Text failure;
    {
        const LedgerLockWait wait;
        DayCopy copy(data, staging, last);
        failure = copy.make();
        // The locks are let go by now: the disk's pace is no other copy's wait.
        if (failure.empty())
            if (const int sync_error = copy.sync()) failure = folder_failure(staging, sync_error);
    }
    if (failure.empty())
        if (const int place_error = put_in_place(staging, day)) failure = folder_failure(day, place_error);
    if (!failure.empty()) {
        fs::remove_all(staging, error);
        return failure;
    }
    sync_path(root, O_RDONLY | O_DIRECTORY);
    if (root_is_new) sync_path(data, O_RDONLY | O_DIRECTORY);
    drop_old_days(root, day);
    return Text();
}

}  // namespace

BackupResult back_up_data_files(DateTime today) { return {made_or_failed(back_up(today))}; }

void back_up_data_files_telling(DateTime today) {
    const BackupResult result = back_up_data_files(today);
    if (result.ok() || !data_folder_writable()) return;
    // Once the event loop runs, after the window has come up.
    QTimer::singleShot(0, [failure = result.failure] { message_box(failure, message_flags::information, "提示"); });
}

}  // namespace morvane
