#include "reports/entry_reading.h"

#include "store/record_store.h"
#include "values/text_form.h"

namespace morvane {

std::vector<LedgerEntry> read_entries(const Text& path, const EntryFieldNames& fields) {
    std::vector<LedgerEntry> entries;
    if (!open_record_file(path)) return entries;
    go_to_first_record();
    const int32_t count = record_count();
    entries.reserve(static_cast<size_t>(count > 0 ? count : 0));
    read_records(count, {fields.time, fields.way, fields.amount, fields.memo},
                 [&entries](std::span<const TypedValue> values) {
                     entries.push_back({.moment = values[0].as_double(),
                                        .way = values[1].as_text(),
                                        .amount = static_cast<int32_t>(number_of(values[2])),
                                        .memo = values[3].as_text()});
                 });
    close_record_file();
    return entries;
}

}  // namespace morvane
