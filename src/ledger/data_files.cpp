#include "ledger/data_files.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "feedback/mail_settings.h"
#include "store/record_store.h"
#include "values/data_directory.h"
#include "values/left_temporary_files.h"
#include "values/text_file.h"

namespace morvane {

Text data_file_path(std::string_view name) {
    Text path = data_directory();
    path += '/';
    path += name;
    return path;
}

Text data_folder() {
    Text folder = data_file_path("");
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Tried, not judged from the mode bits: those do not bind the superuser, and
// a read-only mount or a system folder refuses files whatever they say.
bool data_folder_writable() {
    Text probe = data_file_path(Text(writability_probe_stem) + "XXXXXX");
    const int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

namespace {

// A file of the data folder that is a link is replaced beside the file it
// leads to, and a replacement killed there leaves its temporary file in
// that file's folder, named after that file: removed there under the same
// rules (only that name, only while no replacement holds that folder).
void remove_left_beside_link_target(std::string_view name) {
    const Text path = data_file_path(name);
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return;
    const std::filesystem::path target = replacement_target(path);
    if (target == std::filesystem::path(path)) return;  // links that go round: never replaced through
    const std::string stems[] = {replacement_stem(target.filename().string())};
    remove_left_temporary_files(target.parent_path().string(), stems);
}

}  // namespace

void remove_left_temporary_data_files() {
    std::vector<std::string_view> replaced(written_data_files.begin(), written_data_files.end());
    replaced.push_back(mail_settings_file);
    std::vector<std::string> stems{std::string(writability_probe_stem)};
    for (std::string_view name : replaced) stems.push_back(replacement_stem(name));
    remove_left_temporary_files(data_folder(), stems);
    for (std::string_view name : replaced) remove_left_beside_link_target(name);
}

Text unwritable_folder_text() { return Text("数据文件夹不能写入：") + data_folder(); }

Text data_failure_text(int32_t store_code) {
    return data_folder_writable() ? store_error_message(store_code) : unwritable_folder_text();
}

}  // namespace morvane
