// The rules that each record must keep. A file can hold a million records,
// so a rule broken by many records becomes one finding that names the first
// few, and the records are read in chunks.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "check_findings.h"
#include "store/byte_order.h"

namespace morvane::edb {

namespace {

// The target size of one read, 1 MiB; a single record longer than this is still read whole.
constexpr int64_t chunk_bytes = 1 << 20;
constexpr size_t records_named = 5;

// One rule, for one field or for the record id, with the records breaking it.
struct Tally {
    std::string place_suffix;  // "" or ": field 2 \"...\""
    std::string problem;
    int64_t count = 0;
    std::vector<int64_t> first_records;
};

// Groups broken rules by the pair of place suffix and problem text. A problem text must therefore
// not contain values that differ from record to record, such as the id, or each record would open
// a group of its own.
class RecordRules {
public:
    void broken(const std::string& suffix, const std::string& problem, int64_t record) {
        Tally* tally = nullptr;
        for (Tally& t : tallies_)
            if (t.place_suffix == suffix && t.problem == problem) tally = &t;
        // The pointer is good only until the next insertion, which may move the tallies, so it is
        // looked up afresh on each call.
        if (!tally) tally = &tallies_.emplace_back(Tally{suffix, problem, 0, {}});
        ++tally->count;
        // Later records are only counted, which keeps memory small however many break the rule.
        if (tally->first_records.size() < records_named) tally->first_records.push_back(record);
    }

    void report_to(CheckReport& report) const {
        for (const Tally& tally : tallies_) {
            std::string place = tally.count == 1 ? "record " : "records ";
            for (size_t i = 0; i < tally.first_records.size(); ++i)
                place += (i ? ", " : "") + std::to_string(tally.first_records[i]);
            // Seven records breaking one rule read as "records 2, 3, 5, 8, 9 and 2 more".
            if (tally.count > int64_t(tally.first_records.size()))
                place += " and " + std::to_string(tally.count - int64_t(tally.first_records.size())) + " more";
            add_finding(report, place + tally.place_suffix, tally.problem);
        }
    }

private:
    std::vector<Tally> tallies_;
};

int32_t get_i32(const char* at) { return byte_order::get_i32(std::string_view(at, 4), 0); }

class RecordChecker {
public:
    // Keeps references to the header and the fields, so both must outlive the checker. The
    // suffixes are built once here instead of for every record.
    RecordChecker(const FileHeader& header, const std::vector<FieldDescriptor>& fields, int32_t auxiliary_blocks)
        : header_(header), fields_(fields), auxiliary_blocks_(auxiliary_blocks) {
        for (size_t i = 0; i < fields.size(); ++i) place_suffixes_.push_back(": " + field_place(i, fields[i]));
    }

    // Expects record_length readable bytes at record, and the records in file order, because the
    // id rule compares neighbours.
    void check(const char* record, int64_t number, CheckReport& report) {
        check_id(get_i32(record), number, report);
        for (size_t i = 0; i < fields_.size(); ++i) {
            const FieldDescriptor& field = fields_[i];
            int64_t width = stored_width(field);
            // Fields that do not fit the record are reported with the layout.
            if (width == 0 || int64_t{field.offset} + width > header_.record_length) continue;
            check_field(i, field, std::string_view(record + field.offset, static_cast<size_t>(width)), number);
        }
    }

    // Called once after the last record, since the groups and their counts are not complete
    // before.
    void finish(CheckReport& report) const { rules_.report_to(report); }

private:
    void check_id(int32_t id, int64_t number, CheckReport& report) {
        if (id > 0) ++report.live_records;
        if (id < 0) ++report.deleted_records;
        // Returns before previous_id_ is touched, so the next record is compared with the last one
        // that had an id.
        if (id == 0) {
            rules_.broken("", "record id 0: neither a live record (positive id) nor a deleted one (negative)",
                          number);
            return;
        }
        // Widened before the sign is changed, because the negative of -2147483648 does not fit an
        // int32_t.
        int64_t magnitude = id < 0 ? -int64_t{id} : int64_t{id};
        if (magnitude >= header_.next_record_id)
            rules_.broken("",
                          "record id not below the header's next record id " + std::to_string(header_.next_record_id),
                          number);
        // A deleted record keeps its place in the order: 5, -6, 7 passes, while in 5, -6, 6 the
        // third record breaks the rule.
        if (magnitude <= previous_id_)
            rules_.broken("", "record id not above the one before it (ids are handed out in order, never twice)",
                          number);
        // Updated even after a broken rule, so for 5, 9, 6, 7 only the 6 is reported; the 7 is
        // compared with 6, not with 9.
        previous_id_ = magnitude;
    }

    void check_field(size_t index, const FieldDescriptor& field, std::string_view bytes, int64_t number) {
        const std::string& suffix = place_suffixes_[index];
        switch (field.type) {
            case field_type::Bool:
                if (bytes[0] != 0 && bytes[0] != 1) rules_.broken(suffix, "a Bool byte other than 0 and 1", number);
                break;
            case field_type::DateTime: {
                double moment = byte_order::get_f64(bytes, 0);
                // Written as "not within" because a NaN fails both comparisons and is thus
                // reported; testing for "below or above" would let it pass.
                if (!(moment >= record_format::earliest_moment && moment <= record_format::latest_moment))
                    rules_.broken(suffix, "a DateTime outside 1 Jan 100 .. 31 Dec 9999 (reads are clamped)", number);
                break;
            }
            case field_type::Text: {
                size_t end = bytes.find('\0');
                // A text may fill its whole width without a zero byte. Once a zero appears, the
                // rest must be zero too.
                if (end != std::string_view::npos && bytes.find_first_not_of('\0', end) != std::string_view::npos)
                    rules_.broken(suffix, "non-zero bytes after the end of the text", number);
                break;
            }
            case field_type::Bytes:
            case field_type::Memo: {
                int32_t block = get_i32(bytes.data());
                // Block 0 is accepted in every case, and a negative block count switches the rule
                // off. With 10 blocks, 9 passes and 10 breaks the rule.
                if (block != 0 && auxiliary_blocks_ >= 0 && (block < 0 || block >= auxiliary_blocks_))
                    rules_.broken(suffix,
                                  "a block number outside the auxiliary file's " +
                                      std::to_string(auxiliary_blocks_) + " blocks",
                                  number);
                break;
            }
            // The remaining types have no rule on their bytes here.
            default: break;
        }
    }

    const FileHeader& header_;
    const std::vector<FieldDescriptor>& fields_;
    int32_t auxiliary_blocks_;
    std::vector<std::string> place_suffixes_;
    int64_t previous_id_ = 0;
    RecordRules rules_;
};

}  // namespace

void check_records(ReadOnlyFile& file, const FileHeader& header, const std::vector<FieldDescriptor>& fields,
                   int64_t data_start, int64_t records, int32_t auxiliary_blocks, CheckReport& report) {
    const int64_t length = header.record_length;
    // Records without room for their id have nothing to check (the header
    // finding says so); reading one would run past it.
    if (length < record_format::record_id_size) return;
    // Records of 16 bytes are read 65536 at a time. For a record longer than the chunk the
    // division would give 0 and the loop below would never advance, hence the 1.
    const int64_t per_chunk = length >= chunk_bytes ? 1 : chunk_bytes / length;
    // One checker serves all chunks, so the order of ids is also checked from the last record of a
    // chunk to the first of the next.
    RecordChecker checker(header, fields, auxiliary_blocks);
    for (int64_t first = 0; first < records; first += per_chunk) {
        int64_t count = records - first < per_chunk ? records - first : per_chunk;
        std::string chunk = file.read(data_start + first * length, count * length);
        // Counts only records that arrived whole; the bytes of a partial one are left unchecked.
        int64_t got = int64_t(chunk.size()) / length;
        for (int64_t i = 0; i < got; ++i) checker.check(chunk.data() + i * length, first + i, report);
        report.records_checked += got;
        if (got < count) {
            if (file.error().empty()) report.read_error = "the file shrank while it was read";
            break;
        }
    }
    // Runs after an early end of the loop too, so the findings on the records read so far are
    // kept.
    checker.finish(report);
}

}  // namespace morvane::edb
