#include "values/program_directory.h"

#include <unistd.h>

#include <climits>
#include <string>

namespace morvane {
namespace {

Text& stored_directory() {
    static Text directory;
    return directory;
}

void make_current(const Text& directory) {
    // The empty text stands for the root, whose paths are "/name".
    if (chdir(directory.empty() ? "/" : directory.c_str()) != 0) {
        // The directory is gone or closed to us; paths are still formed from it.
    }
}

}  // namespace

std::optional<Text> program_file_folder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || size_t(length) >= sizeof path) return std::nullopt;
    const std::string program(path, size_t(length));
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return program.substr(0, slash);
}

bool init_program_directory() {
    const std::optional<Text> folder = program_file_folder();
    if (!folder) return false;
    stored_directory() = *folder;
    make_current(stored_directory());
    return true;
}

void set_program_directory(const Text& directory) {
    Text cut = directory;
    while (!cut.empty() && cut.back() == '/') cut.pop_back();
    stored_directory() = cut;
    make_current(cut);
}

Text program_directory() { return stored_directory(); }

}  // namespace morvane
