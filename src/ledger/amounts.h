// Whole-number amounts and balances: the signed 32-bit range of their fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvane {

// The number at the start of the text (as the entry forms read it), truncated
// toward zero. Nothing when it lies outside the signed 32-bit range, so that
// an amount is refused rather than wrapped around.
std::optional<int32_t> whole_amount(std::string_view text);

// old + sign * amount, or nothing when the result leaves the signed 32-bit range.
std::optional<int32_t> balance_after(int32_t old_balance, int32_t amount, int32_t sign);
// old + delta, or nothing outside the signed 32-bit range (an edit's delta,
// the difference of two amounts, may itself lie outside it).
std::optional<int32_t> balance_plus(int32_t old_balance, int64_t delta);

}  // namespace morvane
