// The names of the field types, for the reports.
#pragma once

#include <cstdint>

namespace morvane::edb {

// "DateTime", "Text", ...; "unknown" outside 1..12.
const char* field_type_name(uint32_t type);

}  // namespace morvane::edb
