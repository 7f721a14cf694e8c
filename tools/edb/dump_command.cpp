// `morvane-edb dump FILE [--deleted] [--iso]`: every record as a CSV line,
// texts in UTF-8 and values in the text forms the ledger shows; with --iso
// moments read 2026-12-21 08:10:16, as spreadsheets and scripts expect.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "reports/csv.h"
#include "store/record_store.h"
#include "store_session.h"
#include "values/date_time.h"
#include "values/gbk.h"
#include "values/text_form.h"

namespace morvane::edb {

namespace {

void write_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::vector<std::string> header_row(const RecordFileInfo& info, bool include_deleted) {
    std::vector<std::string> row;
    for (const FieldDescriptor& field : info.fields) row.push_back(gbk_to_utf8(field.name()));
    if (include_deleted) row.push_back("deleted");
    return row;
}

// The current record's values; false (with the store's code) when a field
// cannot be read.
bool record_row(const std::vector<FieldRef>& fields, const DumpOptions& options, bool& deleted,
                std::vector<std::string>& row) {
    // An id of 0 breaks the format (check reports it) but marks nothing.
    int32_t id = current_record_id();
    if (store_error_code() != 0) return false;
    deleted = id < 0;
    std::vector<TypedValue> values = read_fields(fields);
    if (store_error_code() != 0) return false;
    row.clear();
    for (const TypedValue& value : values) {
        if (options.iso_moments && value.kind == kind::DateTime) row.push_back(format_iso_date_time(value.as_double()));
        else row.push_back(gbk_to_utf8(format_value(value)));
    }
    return true;
}

}  // namespace

int run_dump(const std::string& path, const DumpOptions& options) {
    StoreSession session;
    RecordFileInfo info;
    if (int status = session.open(path, info)) return status;
    std::vector<FieldRef> fields;
    for (size_t i = 0; i < info.fields.size(); ++i) fields.emplace_back(static_cast<int32_t>(i + 1));

    write_out(csv_line(header_row(info, options.include_deleted)));
    go_to_first_record();
    int32_t count = record_count();
    std::vector<std::string> row;
    for (int32_t i = 0; i < count && store_error_code() == 0; ++i) {
        bool deleted = false;
        if (!record_row(fields, options, deleted, row)) break;
        if (options.include_deleted) row.push_back(deleted ? "yes" : "no");
        if (options.include_deleted || !deleted) write_out(csv_line(row));
        skip_records(1);
    }
    if (store_error_code() != 0) return record_failure(path);
    return exit_status::ok;
}

}  // namespace morvane::edb
