// Temporary files that a process killed part-way leaves in a folder: the new
// bytes of a whole-file replacement that never got their name
// ("<file>.new-" and six letters or digits, text_file.h), or the probe of a
// folder's writability. Each kill leaves one with a name of its own, so they
// would pile up; the next start removes them.
//
// A replacement that is still being written must not lose its file: a
// writer holds a shared flock on its temporary file from the moment it has
// it until the file has its final name, and the removal takes an exclusive
// one first and leaves every file it cannot lock. (A writer that gets its
// lock only after the file was removed sees it has no name left and makes
// another.)
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace morvane {

// What a probe of a folder's writability is called before its six letters or digits.
inline constexpr std::string_view writability_probe_stem = ".morvane-write-test-";

// "<name>.new-": what the temporary file of a replacement of `name` is
// called before its six letters or digits.
std::string replacement_stem(std::string_view name);

// Removes from `folder` the files whose names are one of the stems and
// exactly six letters or digits: only regular files (a link is neither
// followed nor removed, whatever it leads to), only in the folder itself
// (nothing below it), and only those no writer holds. Anything else of any
// name stays. Gives how many it removed.
int remove_left_temporary_files(std::string_view folder, std::span<const std::string> stems);

}  // namespace morvane
