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

// The stored balance of the current file (ye.edb): 0 when it holds no record;
// nothing, with the store's code in `store_code`, when it cannot be read.
std::optional<int32_t> current_balance(int32_t& store_code);

// Makes the new balance the current file's (ye.edb) only record: written as a
// record at the end, the records before it then removed, so that the file's
// bytes come out as the balance update has always left them.
bool replace_balance(int32_t value);

// Shows a balance on the balance line ("余额：" and the number).
void write_balance_line(int32_t balance);

// Income minus expenses over every live stored entry, clamped to the signed
// 32-bit range: what a lost balance is rebuilt from. Nothing when no entry
// record is stored, or when an entry file cannot be read whole (a balance
// made from part of the books would be a wrong one).
std::optional<int32_t> balance_from_entries();

}  // namespace morvane
