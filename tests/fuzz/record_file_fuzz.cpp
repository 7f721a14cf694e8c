// Fuzz target: one input is the bytes of a record file, and after the
// marker "=JOURNAL" (if it holds one) those of a rollback journal beside it,
// whose checksum the target appends so that its fields are read and put
// back rather than dropped as torn. A copy of the record file lies beside
// it as w.edb, for the journal's witnesses to name. The input goes through
// everything that reads a record file: the three morvane-edb commands, a
// read-only open and a writable one (with its repair), every read, a search,
// both kinds of delete, a purge, an append and writes. Besides what the
// sanitizers catch, the target aborts when the store breaks a promise it
// makes for any file: a field written back as read reads the same, a purge
// leaves only live records and keeps all of them, an append counts one more
// record with the next id, and every file is closed again.
//
// Built as LLVMFuzzerTestOneInput, so that libFuzzer, AFL++ and the replay
// driver (replay_main.cpp) all run the same code.
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "edb/commands.h"
#include "store/field_values.h"
#include "store/record_file.h"
#include "store/record_store.h"
#include "values/fatal_error.h"
#include "values/text_form.h"

namespace morvane {
namespace {

// Work on the first records only: the promises are per record, and a long
// file must not make one input slow.
constexpr int32_t records_walked = 64;

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "record_file_fuzz: broken promise: %s\n", promise);
    std::abort();
}

void require(bool holds, const char* promise) {
    if (!holds) broken(promise);
}

const std::string& work_folder();

void remove_work_folder() {
    for (const char* name : {"/f.edb", "/f.EDT", "/f.edb-journal", "/w.edb", "/w.edb-journal"})
        unlink((work_folder() + name).c_str());
    rmdir(work_folder().c_str());
}

// A folder of the process's own for the file under test (in memory where
// the system has /dev/shm), removed at exit.
std::string make_work_folder() {
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/morvane-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) broken("a work folder can be made");
    std::atexit(remove_work_folder);
    return pattern;
}

const std::string& work_folder() {
    // Never destroyed, so that the exit handler can still name it.
    static const std::string* folder = new std::string(make_work_folder());
    return *folder;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) broken("the input can be written to a file");
    if (size > 0 && std::fwrite(data, 1, size, out) != size) broken("the input can be written to a file");
    std::fclose(out);
}

constexpr std::string_view journal_marker = "=JOURNAL";

// The journal's part of the input with the crc32 of its bytes after them,
// as a whole journal ends.
std::string journal_with_checksum(std::string_view body) {
    const uLong sum = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    std::string journal(body);
    for (int i = 0; i < 4; ++i) journal += static_cast<char>((sum >> (8 * i)) & 0xFF);
    return journal;
}

// A sound auxiliary file beside the input, so that Memo and Bytes fields
// get past the open and into the reads.
void write_auxiliary_file(const std::string& path) {
    uint8_t block[512] = {'W', 'E', 'D', 'T', 0x00, 0x00, 0x01, 0x00};
    block[16] = 1;  // one block
    write_file(path, block, sizeof block);
}

std::vector<FieldRef> all_fields(const RecordFileInfo& info) {
    std::vector<FieldRef> fields;
    for (size_t i = 0; i < info.fields.size(); ++i) fields.emplace_back(static_cast<int32_t>(i + 1));
    return fields;
}

// The records a purge keeps: those not marked deleted (an id of 0 breaks
// the format but marks nothing).
int32_t unmarked_records(int32_t count) {
    int32_t unmarked = 0;
    go_to_first_record();
    for (int32_t r = 0; r < count; ++r, skip_records(1)) {
        const int32_t id = current_record_id();
        unmarked += id >= 0 && store_error_code() == 0;
    }
    return unmarked;
}

void read_everything(const RecordFileInfo& info) {
    const std::vector<FieldRef> fields = all_fields(info);
    go_to_first_record();
    const int32_t count = record_count();
    // Past the end too: the batch read hands on the empty values there.
    read_records(std::min(count, records_walked) + 2, fields, [](std::span<const TypedValue> values) {
        for (const TypedValue& value : values) format_value(value);
    });
    // The stored bytes, decoded field by field, are what read_field gives.
    std::vector<FieldDescriptor> descriptors;
    for (const FieldRef& field : fields) descriptors.push_back(current_field_descriptor(field).value());
    std::vector<std::vector<TypedValue>> decoded;
    go_to_first_record();
    read_record_bytes(records_walked, [&](std::string_view bytes, int32_t records) {
        const size_t length = bytes.size() / static_cast<size_t>(records);
        for (int32_t r = 0; r < records; ++r) {
            std::vector<TypedValue>& values = decoded.emplace_back();
            for (const FieldDescriptor& descriptor : descriptors)
                values.push_back(stored_field_value(descriptor, bytes.substr(r * length, length)));
        }
        return true;
    });
    go_to_first_record();
    for (size_t r = 0; r < decoded.size(); ++r, skip_records(1)) {
        const std::vector<TypedValue> values = read_fields(fields);
        if (store_error_code() != 0) continue;
        for (size_t i = 0; i < values.size(); ++i)
            require(values[i].kind == decoded[r][i].kind && values[i].payload == decoded[r][i].payload &&
                        values[i].block == decoded[r][i].block,
                    "stored bytes decode as read_field reads them");
    }

    go_to_first_record();
    for (int32_t r = 0; r < std::min(count, records_walked); ++r, skip_records(1)) {
        current_record_id();
        read_fields(fields);
        for (const FieldRef& field : fields) format_value(read_field(field));
    }
    skip_records(-2);
    skip_records(-1000);
    skip_records(1000);
}

// A search whose condition reads the record under test every way there is,
// matching the middle record.
void search(const RecordFileInfo& info, int32_t count) {
    const std::vector<FieldRef> fields = all_fields(info);
    const int32_t middle = count / 2;
    go_to_first_record();
    const bool found = find_record(Condition([&] {
        const bool is_middle = record_cursor() == middle;
        read_fields(fields);
        for (const FieldRef& field : fields) format_value(read_field(field));
        read_records(1, fields, [](std::span<const TypedValue>) {});  // moves the cursor: a sequence of its own
        return TypedValue::of_bool(is_middle);
    }));
    if (store_error_code() == 0 && count > 0) require(found, "a search from the first record reaches every record");
    if (found) require(record_cursor() == middle, "a search stops at its match");
}

// Each field written back as it was read reads the same (Text excepted: a
// text cut in the middle of a character is written without that half).
void write_back(const RecordFileInfo& info) {
    for (size_t i = 0; i < info.fields.size(); ++i) {
        const FieldRef field(static_cast<int32_t>(i + 1));
        const TypedValue before = read_field(field);
        if (store_error_code() != 0) continue;
        if (!write_field(field, before)) continue;
        const TypedValue after = read_field(field);
        if (store_error_code() != 0 || info.fields[i].type == field_type::Text) continue;
        require(after.kind == before.kind && after.payload == before.payload && after.block == before.block,
                "a field written back as read reads the same");
    }
    write_field(1, TypedValue::of_text("fuzz"));  // a kind that fits only a Text field
    write_field(1, TypedValue::of_double(-12.5));
}

void change_everything(const RecordFileInfo& info) {
    int32_t count = record_count();
    search(info, count);
    if (record_cursor() < count) delete_record();
    delete_record(Condition([] { return TypedValue::of_bool(record_cursor() % 3 == 1); }));

    const int32_t unmarked = unmarked_records(std::min(count, records_walked));
    if (count <= records_walked && purge_deleted_records()) {
        count = record_count();
        require(count == unmarked, "a purge keeps every record not marked deleted");
        require(unmarked_records(count) == count, "a purge leaves no record marked deleted");
    }

    RecordFileInfo before;
    if (record_file_info(before) && add_blank_record()) {
        require(record_count() == std::max(before.header.record_count, 0) + 1, "an append counts one more record");
        require(current_record_id() == std::max(before.header.next_record_id, 1), "an append takes the next id");
        write_back(info);
    }
    go_to_first_record();
    write_back(info);
}

void run_store(const std::string& path) {
    RecordFileInfo info;
    if (open_record_file(path, "", /*read_only=*/true)) {
        if (record_file_info(info)) read_everything(info);
        close_record_file();
    }
    if (open_record_file(path)) {
        require(!open_record_file(path) && store_error_code() == -38, "a second open of an open file fails");
        if (record_file_info(info)) {
            read_everything(info);
            change_everything(info);
        }
        close_record_file(path);
    }
    require(store::record_store().files.empty(), "every file opened is closed again");
}

void run_tools(const std::string& path) {
    edb::run_check(path);
    edb::run_info(path);
    edb::run_dump(path, {.include_deleted = true, .iso_moments = false});
    edb::run_dump(path, {.include_deleted = false, .iso_moments = true});
}

}  // namespace
}  // namespace morvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvane;
    static const bool prepared = [] {
        set_fatal_error_handler([](int32_t, const Text& message) {
            std::fprintf(stderr, "record_file_fuzz: fatal runtime error: %s\n", message.c_str());
            std::abort();
        });
        return true;
    }();
    (void)prepared;
    const std::string path = work_folder() + "/f.edb";
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t marker = input.find(journal_marker);
    const std::string_view record_file = input.substr(0, marker);
    const auto* record_bytes = reinterpret_cast<const uint8_t*>(record_file.data());
    write_file(path, record_bytes, record_file.size());
    write_file(work_folder() + "/w.edb", record_bytes, record_file.size());
    unlink((path + "-journal").c_str());
    if (marker != std::string_view::npos) {
        const std::string journal = journal_with_checksum(input.substr(marker + journal_marker.size()));
        write_file(path + "-journal", reinterpret_cast<const uint8_t*>(journal.data()), journal.size());
    }
    write_auxiliary_file(work_folder() + "/f.EDT");
    run_tools(path);
    run_store(path);
    run_tools(path);  // the file as the writable open and the changes left it
    return 0;
}
