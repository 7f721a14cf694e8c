// Which record stands behind a row of an entry list. The list mirrors its
// file only as of its last rebuild, and another copy of the program may have
// changed the file since, so a row is matched by everything it shows: the
// four cell texts, and its rank among the rows that show the same four.
#pragma once

#include <array>
#include <cstdint>

#include "ledger/entry_kinds.h"
#include "ui/widget_ref.h"
#include "values/typed_value.h"

namespace morvane {

struct EntryRowKey {
    std::array<Text, 4> cells;  // moment, way, amount, memo as the list shows them
    int32_t rank = 0;           // how many rows above it show the same four cells
    Text stored_row;            // the record's bytes the row was made from, if it was
};

// The key of a row of the list; empty cells for a row that does not exist.
EntryRowKey entry_row_key(const Widget& list, int32_t row);

// The four cell texts of the current record, as a list rebuild shows them.
std::array<Text, 4> current_entry_cells(const EntryKind& kind);

// Moves the cursor of the current file (the kind's entry file) to the record
// that shows the key's cells with the key's rank among the records that show
// them. False when there is none (the row's entry was changed or removed
// meanwhile); the cursor may then be anywhere.
bool find_entry_of_row(const EntryKind& kind, const EntryRowKey& key);

}  // namespace morvane
