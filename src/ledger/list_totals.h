// The totals line under a list while its find bar is open:
// "共 3 条  合计 120", and for the kinds that show one, "  日均 4.5".
#pragma once

#include <cstdint>
#include <optional>

#include "ledger/entry_kinds.h"

class QString;

namespace morvane {

// `rows` shown rows summing to `sum`; the daily average over `average_days`
// when the kind shows one and the period has such days.
QString totals_text(const EntryKind& kind, int rows, int64_t sum, std::optional<int32_t> average_days);

}  // namespace morvane
