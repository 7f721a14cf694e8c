// Checks the bytes of a record file against every rule of the format and
// describes each rule broken, with what the store does about it. Works on
// the raw bytes, so a file the store refuses is still fully described.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "read_only_file.h"

namespace morvane::edb {

// What open_record_file does with a file that breaks a rule.
enum class Consequence {
    refused,    // it fails with `code`
    repaired,   // a writable open mends it; a read-only open fails with `code` (0: opens)
    tolerated,  // it opens the file and uses it as it is
};

struct Finding {
    std::string place;    // UTF-8: "header", "field 2 \"支出方式\"", "records 3, 9"
    std::string problem;  // UTF-8
    Consequence consequence = Consequence::tolerated;
    int32_t code = 0;
};

struct CheckReport {
    std::vector<Finding> findings;
    int64_t records_checked = 0;
    int64_t live_records = 0;
    int64_t deleted_records = 0;
    // Reading the file failed part-way (the findings cover what was read).
    std::string read_error;

    bool sound() const { return findings.empty() && read_error.empty(); }
};

// `path` is the record file's path, used to find its auxiliary file.
CheckReport check_record_file(const std::string& path, ReadOnlyFile& file);

}  // namespace morvane::edb
