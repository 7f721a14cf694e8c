// Reads a CSV file back the way a spreadsheet would: through Python's csv
// module (strict, with "utf-8-sig" dropping the byte-order mark), so the
// tests of our CSV writing are judged by a reader that is not our own.
#pragma once

#include <string>
#include <vector>

namespace morvane::testing {

// The rows of the file at `path`, each a list of UTF-8 fields. A reader
// failure (python3 missing, a malformed file) fails the calling test.
std::vector<std::vector<std::string>> csv_file_rows(const std::string& path);

}  // namespace morvane::testing
