#include "values/data_directory.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "values/left_temporary_files.h"
#include "values/program_directory.h"

namespace morvane {
namespace {

// Set only when the data live apart from the program.
std::optional<Text>& user_data_directory() {
    static std::optional<Text> directory;
    return directory;
}

bool is_below(const Text& folder, const Text& root) {
    return folder == root || (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
                              folder[root.size()] == '/');
}

// Tried, not judged from the mode bits: those do not bind the superuser,
// and a read-only mount refuses files whatever they say.
bool folder_is_writable(const Text& folder) {
    Text probe = (folder.empty() ? Text() : folder) + "/" + Text(writability_probe_stem) + "XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

Text environment(const char* name) {
    const char* value = getenv(name);
    return value ? Text(value) : Text();
}

Text home_directory() {
    Text home = environment("HOME");
    if (!home.empty()) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return Text();
}

Text without_trailing_slashes(Text path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// mkdir -p; the folders made are the user's own.
bool make_folders(const Text& path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const Text part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == Text::npos) break;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool is_system_folder(const Text& folder) { return is_below(folder, "/usr") || is_below(folder, "/opt"); }

Text choose_data_directory(const Text& program_directory, bool program_directory_writable,
                           const Text& xdg_data_home, const Text& home) {
    // The empty text is the root folder (see program_directory.h).
    const Text program_folder = program_directory.empty() ? Text("/") : program_directory;
    if (!is_system_folder(program_folder) && program_directory_writable) return program_directory;
    if (!xdg_data_home.empty() && xdg_data_home.front() == '/')
        return without_trailing_slashes(xdg_data_home) + "/morvane";
    if (!home.empty() && home.front() == '/') return without_trailing_slashes(home) + "/.local/share/morvane";
    return program_directory;
}

bool init_data_directory() {
    const Text program = program_directory();
    const Text program_folder = program.empty() ? Text("/") : program;
    const bool portable = !is_system_folder(program_folder) && folder_is_writable(program);
    const Text chosen = choose_data_directory(program, portable, environment("XDG_DATA_HOME"), home_directory());
    if (chosen == program) {
        user_data_directory().reset();
        return true;
    }
    user_data_directory() = chosen;
    const bool made = make_folders(chosen);
    // Relative paths, should any be used, then land among the data and never
    // in the program's folder.
    if (made && chdir(chosen.c_str()) != 0) return false;
    return made;
}

Text data_directory() { return user_data_directory().value_or(program_directory()); }

}  // namespace morvane
