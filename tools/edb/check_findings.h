// Building blocks shared by the parts of the format check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format_check.h"
#include "store/record_format.h"

namespace morvane::edb {

// `field 2 "支出方式"` (UTF-8), counting fields from 1 as the store does.
std::string field_place(size_t index, const FieldDescriptor& field);

// "41 42 43 44"
std::string hex_bytes(std::string_view bytes);

void add_finding(CheckReport& report, std::string place, std::string problem,
                 Consequence consequence = Consequence::tolerated, int32_t code = 0);

// The per-record rules: record ids, and the stored forms of Bool, Text,
// DateTime, Memo and Bytes fields. Reads the records that the file both
// counts and holds in full.
void check_records(ReadOnlyFile& file, const FileHeader& header, const std::vector<FieldDescriptor>& fields,
                   int64_t data_start, int64_t records, int32_t auxiliary_blocks, CheckReport& report);

}  // namespace morvane::edb
