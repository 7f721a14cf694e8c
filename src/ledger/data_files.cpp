#include "ledger/data_files.h"

#include <stdlib.h>
#include <unistd.h>

#include "feedback/mail_settings.h"
#include "store/record_store.h"
#include <string>
#include <vector>

#include "values/data_directory.h"
#include "values/left_temporary_files.h"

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

void remove_left_temporary_data_files() {
    std::vector<std::string> stems{std::string(writability_probe_stem)};
    for (std::string_view name : written_data_files) stems.push_back(replacement_stem(name));
    stems.push_back(replacement_stem(mail_settings_file));
    remove_left_temporary_files(data_folder(), stems);
}

Text unwritable_folder_text() { return Text("数据文件夹不能写入：") + data_folder(); }

Text data_failure_text(int32_t store_code) {
    return data_folder_writable() ? store_error_message(store_code) : unwritable_folder_text();
}

}  // namespace morvane
