// Temporary files that a process killed part-way leaves in a folder: the new
// bytes of a whole-file replacement that never got their name
// ("<file>.new-" and six letters or digits, text_file.h), or the probe of a
// folder's writability. Each kill leaves one with a name of its own, so they
// would pile up; the next start removes them.
//
// A replacement that is still being written must keep its file: while a
// replacement has a temporary file in the folder (from its making to its new
// name) it holds the folder itself with a shared flock, and the removal
// works only while it holds the folder exclusively. A lock on the folder,
// not on the temporary file, because a file's lock goes with it when it is
// renamed: the removal would then hold the data file itself for a moment.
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

// Held by a replacement while its temporary file is in the folder; waits
// while a removal holds the folder, up to other_copy_wait_ms
// (other_copy_wait.h), and is refused when the removal holds it still:
// one that holds it longer than a moment has been stopped or hangs, and may
// go on doing so for any time. The replacement must then make nothing
// there. A folder that cannot be opened or locked is not held (nor
// refused), and the removal then does nothing there.
class FolderHoldForReplacement {
public:
    explicit FolderHoldForReplacement(const std::string& folder);
    ~FolderHoldForReplacement();
    FolderHoldForReplacement(const FolderHoldForReplacement&) = delete;
    FolderHoldForReplacement& operator=(const FolderHoldForReplacement&) = delete;

    bool refused() const { return refused_; }

private:
    int descriptor_ = -1;
    bool refused_ = false;
};

// Removes from `folder` the files whose names are one of the stems and
// exactly six letters or digits: only regular files (a link is neither
// followed nor removed, whatever it leads to), only in the folder itself
// (nothing below it). Anything else of any name stays. While a replacement
// in the folder is going on (or the folder cannot be locked) nothing is
// removed: the next start tries again. Gives how many it removed.
int remove_left_temporary_files(std::string_view folder, std::span<const std::string> stems);

}  // namespace morvane
