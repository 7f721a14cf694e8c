// All entries of a record file read with one read of the file. Sound only
// while this process holds the file alone (share mode 4 of the store): no
// other store user can then be writing to it.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "ledger/entry_kinds.h"
#include "values/typed_value.h"

namespace morvane {

using EntryValues = std::array<TypedValue, 4>;  // moment, way, amount, memo

// Every record of the kind's file, in file order (records marked deleted
// included, as record_count counts them). Nothing when the file cannot be read
// or its layout is not the entry layout; the caller then reads through the store.
std::optional<std::vector<EntryValues>> read_entry_snapshot(const EntryKind& kind);

}  // namespace morvane
