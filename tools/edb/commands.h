// The three commands of morvane-edb. Each writes its report to standard
// output and its errors to standard error, both in UTF-8, and gives the
// program's exit status.
#pragma once

#include <string>

namespace morvane::edb {

namespace exit_status {
inline constexpr int ok = 0;
inline constexpr int malformed = 1;   // the file breaks the format, or the store refuses it
inline constexpr int usage = 2;
inline constexpr int unreadable = 3;  // missing, not a regular file, no permission, I/O error
}  // namespace exit_status

// `path` has had the default extension rule applied, as the store would.
int run_info(const std::string& path);
struct DumpOptions {
    bool include_deleted = false;  // --deleted: also the records marked deleted
    bool iso_moments = false;      // --iso: moments as 2026-12-21 08:10:16
};
int run_dump(const std::string& path, const DumpOptions& options);
int run_check(const std::string& path);

}  // namespace morvane::edb
