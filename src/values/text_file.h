// Text files read line by line and written whole, and the open file table.
// Nothing here converts code pages or line ends.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "values/typed_value.h"

namespace morvane {

// Names one open file of the open file table; 0 names none.
using FileHandle = int32_t;

// True when the path names an existing file or directory.
bool file_exists(std::string_view path);

// Creates or truncates the file and writes the byte strings one after another.
// The file is held exclusively meanwhile: while a handle of open_file (this
// process or another) holds it, nothing is written and the result is false.
// An empty path gives false.
bool write_whole_file(std::string_view path, std::initializer_list<std::string_view> parts);
bool write_whole_file(std::string_view path, const std::vector<Bytes>& parts);

// The same bytes as write_whole_file, but whole or not at all across a kill
// or a crash: written to a new file in the same folder, synced, and renamed
// over the old one (the folder synced after). Readers see the old file or
// the new one, never a part. False, with the old file untouched, on any
// failure, while a handle of open_file holds the old file, and while a
// removal of left temporary files holds the folder beyond other_copy_wait_ms
// (left_temporary_files.h; the errno is then EWOULDBLOCK). The new file
// is "<path>.new-" and six letters or digits until it has its name; a kill
// before that leaves it for remove_left_temporary_files
// (left_temporary_files.h), which leaves alone those being written. A link
// is followed: the file it leads to is replaced (the new file made beside
// it), and the link stays.
bool replace_whole_file(std::string_view path, std::initializer_list<std::string_view> parts);
// The same, telling why: 0, or the errno of the step that failed.
int replace_whole_file_telling(std::string_view path, std::initializer_list<std::string_view> parts);

// Where a replacement of `path` lands: the file its link leads to (through
// any chain of links), so that a data file kept elsewhere through a link (in
// a synchronised folder, say) gets the new bytes and keeps its link, as a
// write through the link would. The path itself when it is no link, or when
// the links go round.
std::string replacement_target(std::string_view path);

// What a whole file put in place meets when a file of its name is there.
enum class ExistingFile { replace, keep };

// What put_whole_file tells: 0 or the errno of the step that failed, and
// whether that step was the writing of the bytes (a full disk, a failing
// device) rather than the making or naming of the file.
struct WholeFileOutcome {
    int error = 0;
    bool while_writing = false;
};

// Who may read a file put whole: everyone (0644, the data files), or only
// its owner (0600, for a file that holds a password).
enum class FileReaders { everyone, owner_only };

// replace_whole_file with a choice: ExistingFile::keep makes the file only
// where none is: a file (or anything else) already there stays as it is and
// the error is EEXIST, even when another process made it a moment ago.
WholeFileOutcome put_whole_file(std::string_view path, std::initializer_list<std::string_view> parts,
                                ExistingFile existing, FileReaders readers = FileReaders::everyone);

// The bytes of a text without its terminating zero.
Bytes text_to_bytes(std::string_view text);

// Opens an existing regular file for reading and writing, position 0; never
// creates one. A file that may be read but not written is opened for reading
// only: no operation writes through a handle, so a write-protected preset file
// still loads. 0 for a missing file, a directory, an empty path or a refusal.
FileHandle open_file(std::string_view path);

// The next line: ends at LF (consumed), at a zero or Ctrl-Z byte (not
// consumed) or at the end; one final CR is removed. Empty for an unknown handle.
Text read_line(FileHandle handle);

// True at or past the end, for an unknown handle, and in text mode on a zero
// or Ctrl-Z byte.
bool at_end_of_file(FileHandle handle, bool text_mode = false);

// Closes the file; an unknown handle is ignored.
void close_file(FileHandle handle);

}  // namespace morvane
