// The cells of an entry list row, made from its record's stored bytes: the
// four fields of a kind, the text of each cell, and whether two records
// show the same four cells without making their texts.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ledger/entry_kinds.h"
#include "store/record_store.h"
#include "ui/list_rows_model.h"

namespace morvane {

// Moment, way, amount, memo: the fields of the list's columns in order.
using EntryFields = std::array<FieldDescriptor, 4>;

// The kind's fields in the current file; none when there is no current file
// or the file lacks one of them.
std::optional<EntryFields> entry_fields(const EntryKind& kind);

// A cell's text: format_value of what read_field gives for the field of the
// record, so a stored row shows what a row of texts filled from read_field
// would show.
StoredCellText entry_cell_text(const EntryFields& fields);

// Whether two records (their whole stored bytes) show the same texts in all
// four cells: exactly what comparing the texts would say.
bool records_show_same_cells(const EntryFields& fields, std::string_view a, std::string_view b);

}  // namespace morvane
