// Which record stands behind a row of an entry list. The list mirrors its
// file only as of its last rebuild, and another copy of the program may have
// changed the file since, so a row is matched by everything it shows: the
// four cell texts, and its rank among the rows that show the same four.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ledger/entry_kinds.h"
#include "store/record_store.h"
#include "ui/widget_ref.h"
#include "values/typed_value.h"

namespace morvane {

struct EntryRowKey {
    std::array<Text, 4> cells;  // moment, way, amount, memo as the list shows them
    int32_t rank = 0;           // how many rows above it show the same four cells
    Text stored_row;            // the record's bytes the row was made from, if it was
    int32_t position = -1;      // the row's place: its record's in the file at the list's last rebuild
    // When set, counts the rank in place of `rank`. Counting visits every
    // row above (a million in a big ledger), and a search needs the rank
    // only when the record at the row's place no longer holds its bytes.
    std::function<int32_t()> count_rank = {};
};

// The rank of the key's row: counted at the first call, the same ever after.
int32_t rank_of(const EntryRowKey& key);

// The key of a row of the list; empty cells for a row that does not exist.
// Its rank is counted over the list's rows when first needed: the key must
// be used before its list changes (its user's windows are then blocked by a
// box or dialog, or the list is changed only once the record was found).
EntryRowKey entry_row_key(const Widget& list, int32_t row);

// The four cell texts of the current record, as a list rebuild shows them.
std::array<Text, 4> current_entry_cells(const EntryKind& kind);

// Moves the cursor of the current file (the kind's entry file) to the record
// that shows the key's cells with the key's rank among the records that show
// them: first the record at the row's place, when it still holds the very
// bytes the row was made from (its id included, which no other record has). False when there is none (the row's entry was changed or removed
// meanwhile); the cursor may then be anywhere.
bool find_entry_of_row(const EntryKind& kind, const EntryRowKey& key);

// The same for any list (the recycle bin's): a row by all its cells and its
// rank among the rows that show the same cells, over the fields in the
// columns' order.
struct RowKey {
    std::vector<Text> cells;
    int32_t rank = 0;  // how many rows before it in file order show the same cells
    // Where its record stood in file order when the list was filled, looked
    // at first (-1: nowhere known); a record there that shows other cells
    // sends the search through the file.
    int32_t position = -1;
    // When set, counts the rank in place of `rank`, as for an entry row.
    std::function<int32_t()> count_rank = {};
};

// The rank of the key's row: counted at the first call, the same ever after.
int32_t rank_of(const RowKey& key);

// The rows of a list in file order or the other way round (the recycle bin, newest first).
enum class RowOrder { file_order, newest_first };

// Its rank is counted when first needed, as an entry row key's is.
RowKey row_key(const Widget& list, int32_t row, int32_t columns, RowOrder order = RowOrder::file_order);

// The cell texts of the current record's fields, as a list rebuild shows them.
std::vector<Text> current_record_cells(std::span<const FieldRef> fields);

// Moves the cursor of the current file to the record whose fields show the
// key's cells with the key's rank (at the key's position when the record
// there shows them); false when there is none.
bool find_record_showing(std::span<const FieldRef> fields, const RowKey& key);

// The four fields of an entry of the kind, in the columns' order.
std::vector<FieldRef> entry_field_refs(const EntryKind& kind);

}  // namespace morvane
