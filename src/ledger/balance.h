// The balance: the one record of ye.edb and the balance line of 标签余额.
#pragma once

#include <cstdint>
#include <optional>

#include "values/typed_value.h"

namespace morvane {

// The one field of ye.edb.
inline constexpr const char* balance_field = "余额";

// Reads the stored balance and writes the balance line. When ye.edb cannot be
// opened the line is left as "余额：" and the reason is shown in a box.
void show_balance();

// The stored balance (0 for a balance file without a record); nothing, with
// the store error code of the failure in `store_code`, when it cannot be read.
std::optional<int32_t> read_stored_balance(int32_t& store_code);

struct BalanceUpdate {
    enum class Outcome { done, store_failed, out_of_range };
    Outcome outcome = Outcome::done;
    int32_t store_code = 0;  // for store_failed
};

// Replaces the stored balance by old + sign * amount and writes the balance
// line. The old record stays until the new one has been written, so a failure
// part-way leaves the old balance readable. A result outside the signed
// 32-bit range changes nothing.
BalanceUpdate change_balance(int32_t amount, int32_t sign);

// The text of a box that tells why the balance was not changed.
Text balance_failure_text(const BalanceUpdate& update);

// Income minus expenses over every live stored entry, clamped to the signed
// 32-bit range: what a lost balance file is rebuilt from.
int32_t balance_from_entries();

}  // namespace morvane
