// The field layouts of the three record files. Built once before the main
// window loads and released when the program ends.
#pragma once

#include <span>

#include "ledger/entry_kinds.h"
#include "store/record_format.h"

namespace morvane {

void build_layouts();
void release_layouts();

// Empty spans before build_layouts and after release_layouts.
std::span<const FieldInf> expense_layout();
std::span<const FieldInf> income_layout();
std::span<const FieldInf> balance_layout();
// A recycle bin of the kind: the entry's four fields, then 删除时间.
std::span<const FieldInf> bin_layout(const EntryKind& kind);

}  // namespace morvane
