#include "reports/entry_reading.h"

#include "store/record_store.h"
#include "values/text_form.h"

namespace morvane {

EntryReading read_entries(const Text& path, const EntryFieldNames& fields) {
    EntryReading reading;
    if (!open_record_file_to_read(path)) {
        reading.store_code = store_error_code();
        return reading;
    }
    go_to_first_record();
    const int32_t count = record_count();
    if (store_error_code() != 0) {
        reading.store_code = store_error_code();
        close_record_file();
        return reading;
    }
    std::vector<LedgerEntry>& entries = reading.entries;
    entries.reserve(static_cast<size_t>(count > 0 ? count : 0));
    // A record that could not be read comes with its code and empty values:
    // an entry of nothing on the first day of the calendar, were it kept.
    int32_t record_code = 0;
    read_records(count, {fields.time, fields.way, fields.amount, fields.memo},
                 [&entries, &record_code](std::span<const TypedValue> values) {
                     if (record_code == 0) record_code = store_error_code();
                     entries.push_back({.moment = values[0].as_double(),
                                        .way = values[1].as_text(),
                                        .amount = static_cast<int32_t>(number_of(values[2])),
                                        .memo = values[3].as_text()});
                 });
    // -26 only says that the cursor reached the end, which a whole read does.
    const int32_t code = store_error_code();
    if (code != 0 && code != -26) reading.store_code = code;
    else if (record_code != 0) reading.store_code = record_code;
    close_record_file();
    if (!reading.read()) reading.entries.clear();
    return reading;
}

}  // namespace morvane
