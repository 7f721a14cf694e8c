/*
 * Looks a one-based type number up in a fixed table whose order is the numbering: index 0 holds
 * type 1, index 11 type 12.
 */
#include "field_type_names.h"

namespace morvane::edb {

const char* field_type_name(uint32_t type) {
    static const char* const names[] = {"Byte",     "Short",    "Integer",           "Long",
                                        "Float",    "Double",   "Bool",              "DateTime",
                                        "SubroutinePointer", "Text", "Bytes", "Memo"};
    return type >= 1 && type <= 12 ? names[type - 1] : "unknown";
}

}  // namespace morvane::edb
