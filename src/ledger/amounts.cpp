/*
 * Does the arithmetic in wider types and narrows to 32 bits only after one shared range check.
 */
#include "ledger/amounts.h"

#include <cmath>
#include <limits>

#include "values/text_form.h"

namespace morvane {
namespace {

std::optional<int32_t> in_range(double whole) {
    // Compared as doubles: both bounds are exact there, and NaN fails both.
    if (!(whole >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          whole <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        return std::nullopt;
    return static_cast<int32_t>(whole);
}

}  // namespace

std::optional<int32_t> whole_amount(std::string_view text) {
    // Truncating before the check lets 2147483647.9 pass as 2147483647.
    return in_range(std::trunc(parse_number(text)));
}

std::optional<int32_t> balance_after(int32_t old_balance, int32_t amount, int32_t sign) {
    // Widening first matters: -1 times -2147483648 is 2147483648, which overflows 32 bits.
    return balance_plus(old_balance, int64_t{sign} * int64_t{amount});
}

std::optional<int32_t> balance_plus(int32_t old_balance, int64_t delta) {
    return in_range(static_cast<double>(int64_t{old_balance} + delta));
}

}  // namespace morvane
