// One stored entry, income or expense, as the reports work on it.
#pragma once

#include <array>
#include <cstdint>

#include "values/typed_value.h"

namespace morvane {

struct LedgerEntry {
    DateTime moment = 0;
    Text way;
    int32_t amount = 0;
    Text memo;

    friend bool operator==(const LedgerEntry&, const LedgerEntry&) = default;
};

// The field names of one kind's record file, in the order of LedgerEntry.
struct EntryFieldNames {
    const char* time;
    const char* way;
    const char* amount;
    const char* memo;

    std::array<const char*, 4> in_order() const { return {time, way, amount, memo}; }
};

}  // namespace morvane
