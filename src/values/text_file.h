// Text files read line by line and written whole, and the open file table.
// Nothing here converts code pages or line ends.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "values/typed_value.h"

namespace morvane {

// Names one open file of the open file table; 0 names none.
using FileHandle = int32_t;

// True when the path names an existing file or directory.
bool file_exists(std::string_view path);

// Creates or truncates the file and writes the byte strings one after another.
bool write_whole_file(std::string_view path, std::initializer_list<std::string_view> parts);

// The bytes of a text without its terminating zero.
Bytes text_to_bytes(std::string_view text);

// Opens an existing file for reading (and writing), position 0. 0 on failure.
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
