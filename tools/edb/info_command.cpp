// `morvane-edb info FILE`: the header, the fields and how many records are
// live and marked deleted.
#include <cinttypes>
#include <cstdio>

#include "commands.h"
#include "field_type_names.h"
#include "store/record_store.h"
#include "store_session.h"
#include "values/date_time.h"
#include "values/gbk.h"

namespace morvane::edb {

namespace {

// Paths and formatted dates are converted from GBK before printing, so the output is UTF-8.
void print_header(const RecordFileInfo& info) {
    const FileHeader& header = info.header;
    std::printf("file: %s\n", gbk_to_utf8(info.full_path).c_str());
    std::printf("version: 0x%08" PRIX32 "\n", header.version);
    std::printf("created: %s\n", gbk_to_utf8(format_date_time(header.created)).c_str());
    std::printf("record count: %" PRId32 "\n", header.record_count);
    std::printf("next record id: %" PRId32 "\n", header.next_record_id);
    std::printf("record length: %" PRId32 "\n", header.record_length);
    std::printf("data start: %" PRId64 "\n", info.data_start);
}

void print_fields(const RecordFileInfo& info) {
    std::printf("fields: %zu\n", info.fields.size());
    for (size_t i = 0; i < info.fields.size(); ++i) {
        const FieldDescriptor& field = info.fields[i];
        // Fields are numbered from 1. The capacity is printed as the descriptor has it, while the
        // width is worked out by stored_width.
        std::printf("field %zu: %s, type %" PRIu32 " %s, offset %" PRIu32 ", capacity %" PRIu32 ", width %" PRIu32
                    "\n",
                    i + 1, gbk_to_utf8(field.name()).c_str(), field.type, field_type_name(field.type), field.offset,
                    field.capacity, stored_width(field));
    }
}

struct RecordTally {
    int32_t live = 0;
    int32_t deleted = 0;
    int32_t without_id = 0;  // id 0: breaks the format, marks nothing
};

// Walks the records as the ledger's list fill does; the ids say which are
// marked deleted.
bool count_records(RecordTally& tally) {
    // These calls take no file argument: they act on the file that the session has opened and
    // share one current position, so the walk must start by going to the first record.
    go_to_first_record();
    int32_t count = record_count();
    // The count is used only once store_error_code has said 0, and the same goes for each id
    // below.
    if (store_error_code() != 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = current_record_id();
        if (store_error_code() != 0) return false;
        // The conditional picks one of the three counters and the increment applies to it: id 7
        // counts as live, -7 as deleted, 0 as without id.
        ++(id > 0 ? tally.live : id < 0 ? tally.deleted : tally.without_id);
        if (!skip_records(1)) return false;
    }
    return true;
}

}  // namespace

int run_info(const std::string& path) {
    StoreSession session;
    RecordFileInfo info;
    // A status other than 0 is passed on unchanged as the command's result.
    if (int status = session.open(path, info)) return status;
    // Header and fields are printed before the walk, so they are still shown when a record cannot
    // be read.
    print_header(info);
    print_fields(info);
    RecordTally tally;
    if (!count_records(tally)) return record_failure(path);
    std::printf("live records: %" PRId32 "\n", tally.live);
    std::printf("deleted records: %" PRId32 "\n", tally.deleted);
    if (tally.without_id)
        std::printf("records with id 0: %" PRId32 " (not a valid id; see morvane-edb check)\n", tally.without_id);
    return exit_status::ok;
}

}  // namespace morvane::edb
