/*
 * Reads a record file from its header to its last record and turns broken rules into findings,
 * going on after a bad value wherever the rest can still be judged. check_record_file drives it:
 * header, descriptors one by one, layout across descriptors, auxiliary file, file length, then the
 * records through check_records. Later steps divide by, multiply by or index with numbers that
 * earlier steps read, so the order and the guards between them matter. The helpers keep no state
 * of their own; what they learn travels in the report and in their return values.
 */
#include "format_check.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "check_findings.h"
#include "store/byte_order.h"
#include "store/record_format.h"
#include "values/gbk.h"

namespace morvane::edb {

namespace {

namespace rf = record_format;

// Cuts text off at 255 bytes instead of overrunning the buffer. The arguments go straight to
// snprintf, so each must match its conversion exactly (PRId64 for int64_t, %zu for size_t) and a
// std::string must be passed as c_str().
std::string printf_text(const char* format, auto... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// An empty view counts as all zero, since there is no other byte to find.
bool all_zero(std::string_view bytes) { return bytes.find_first_not_of('\0') == std::string_view::npos; }

// Gives at most one finding. The protected magic has its own code, -78, so that it can be told
// apart from a file that is no record file at all, -22.
void check_magic(const FileHeader& header, std::string_view raw, CheckReport& report) {
    if (header.magic == rf::magic) return;
    if (header.magic == rf::protected_magic) {
        add_finding(report, "header",
                    "magic \"WCDB\": a password-protected record file, which the store does not open",
                    Consequence::refused, -78);
        // Without this return a protected file would also be reported as not being a record file.
        return;
    }
    add_finding(report, "header",
                "magic is " + hex_bytes(raw.substr(0, 4)) + ", not \"WEDB\" (57 45 44 42): not a record file",
                Consequence::refused, -22);
}

void check_header_numbers(const FileHeader& header, std::string_view raw, CheckReport& report) {
    // Only a higher version breaks the rule; the same or a lower one passes.
    if (header.version > rf::version)
        add_finding(report, "header",
                    printf_text("format version 0x%08X is above 0x%08X", header.version, rf::version),
                    Consequence::refused, -23);
    if (header.record_count < 0)
        add_finding(report, "header", printf_text("record count %" PRId32 " is negative", header.record_count),
                    Consequence::refused, -22);
    if (header.next_record_id <= 0)
        add_finding(report, "header",
                    printf_text("next record id %" PRId32 " is not positive", header.next_record_id),
                    Consequence::refused, -22);
    // The two length tests are chained so that one bad length gives one finding: 0 is "not
    // positive", 3 is "shorter than the 4-byte record id", and 4 passes both.
    if (header.record_length <= 0)
        add_finding(report, "header",
                    printf_text("record length %" PRId32 " is not positive", header.record_length),
                    Consequence::refused, -22);
    else if (header.record_length < rf::record_id_size)
        add_finding(report, "header",
                    printf_text("record length %" PRId32 " is shorter than the 4-byte record id",
                                header.record_length),
                    Consequence::refused, -22);
    // Only protected files use the reserved bytes.
    std::string_view reserved = raw.substr(28, 84);
    // The view starts at byte 28 and its 84 bytes end with the header at 112. Adding 28 turns a
    // position in the view into a file offset, so a non-zero byte at position 5 is reported at
    // offset 33.
    if (header.magic != rf::protected_magic && !all_zero(reserved))
        add_finding(report, "header",
                    printf_text("reserved bytes 28..111 are not zero (the first non-zero one is at offset %zu)",
                                28 + reserved.find_first_not_of('\0')));
}

// The descriptor rules that stand alone; the layout rules (offsets, record
// length, names) need all descriptors and follow in check_layout.
void check_descriptor(size_t index, const FieldDescriptor& field, CheckReport& report) {
    std::string place = field_place(index, field);
    std::string_view name_area = field.name_area;
    size_t name_end = name_area.find('\0');
    // The zero byte may come straight after the longest name but no later: at index 16 it ends a
    // 16-byte name and passes, at index 17 it is too late. The tests of the name's content need a
    // known end, so they run only in the else branch.
    if (name_end == std::string_view::npos || name_end > rf::max_field_name_bytes) {
        add_finding(report, place, "the name has no zero byte within its first 17 bytes (a name is 1 to 16 bytes)",
                    Consequence::refused, -22);
    } else {
        if (name_end == 0) add_finding(report, place, "the name is empty");
        // The part tested begins with the terminating zero itself, which cannot affect the result.
        if (!all_zero(name_area.substr(name_end)))
            add_finding(report, place, "the name area has non-zero bytes after the end of the name");
        // An empty name has been reported just above, so it is kept from the character rule to
        // avoid a second finding for the same cause.
        if (name_end > 0 && !is_valid_field_name(name_area.substr(0, name_end)))
            add_finding(report, place,
                        "the name (bytes " + hex_bytes(name_area.substr(0, name_end)) +
                            ") breaks the field-name character rule");
    }
    // The type is judged first because it decides what the capacity may be: 1 to 1024 for a Text,
    // 0 for the other known types. With an unknown type the capacity is not judged at all.
    if (field.type < field_type::Byte || field.type > field_type::Memo) {
        add_finding(report, place, printf_text("field type %" PRIu32 " is not 1 to 12", field.type),
                    Consequence::refused, -22);
    } else if (field.type == field_type::Text) {
        // Read as signed, a capacity of 0xFFFFFFFF is -1 and falls here rather than under "above
        // 1024", though the message prints it unsigned as 4294967295.
        if (static_cast<int32_t>(field.capacity) <= 0)
            add_finding(report, place, printf_text("Text capacity %" PRIu32 " is not positive", field.capacity),
                        Consequence::refused, -22);
        else if (field.capacity > rf::max_text_capacity)
            add_finding(report, place, printf_text("Text capacity %" PRIu32 " is above 1024", field.capacity),
                        Consequence::refused, -22);
    } else if (field.capacity != 0) {
        add_finding(report, place,
                    printf_text("capacity %" PRIu32 " is not 0 for a field that is not a Text", field.capacity));
    }
    // Offsets from 0x80000000 up have the sign bit set and are refused here.
    if (static_cast<int32_t>(field.offset) < 0)
        add_finding(report, place, printf_text("offset %" PRIu32 " is negative as a signed number", field.offset),
                    Consequence::refused, -22);
    if (!all_zero(field.reserved)) add_finding(report, place, "reserved bytes 32..71 are not zero");
}

// Fields lie in descriptor order from offset 4 with no gaps, the record
// length is 4 + their widths, and names differ without regard to case. A
// field whose width is unknown (a bad type or capacity, already reported)
// is not held against the fields after it.
void check_layout(const FileHeader& header, const std::vector<FieldDescriptor>& fields, CheckReport& report) {
    // Where the next field should begin; empty while that is unknown.
    std::optional<int64_t> expected_offset = rf::record_id_size;
    // The record length that the fields add up to, counting the id in front of them; empty for
    // good once one width is unknown.
    std::optional<int64_t> widths_sum = rf::record_id_size;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDescriptor& field = fields[i];
        const std::string place = field_place(i, field);
        // A Text whose capacity is zero or negative gets width 0, which stands for "unknown" in
        // the rest of the loop. For other types the capacity plays no part in this choice.
        int64_t width = static_cast<int32_t>(field.capacity) > 0 || field.type != field_type::Text
                            ? int64_t{stored_width(field)}
                            : 0;
        // The index i of this field is also the one-based number of the field before it, which is
        // why the message can print it unchanged.
        if (expected_offset && field.offset != *expected_offset)
            add_finding(report, place,
                        i == 0 ? printf_text("offset %" PRIu32 ", but the first field lies at 4", field.offset)
                               : printf_text("offset %" PRIu32 ", but field %zu ends at %" PRId64, field.offset, i,
                                             *expected_offset));
        // The sum is made in 64 bits because a 32-bit one could wrap: offset 0xFFFFFFFE plus width
        // 4 would become 2 and seem to fit. A record length that is not positive already has its
        // own finding and is not used as a limit.
        if (width > 0 && header.record_length > 0 && int64_t{field.offset} + width > header.record_length)
            add_finding(report, place,
                        printf_text("ends at %" PRId64 ", beyond the record length %" PRId32,
                                    int64_t{field.offset} + width, header.record_length),
                        Consequence::refused, -22);
        // Expectation follows the field's actual offset, so one shift gives one finding. With
        // widths of 4 and offsets 4, 10, 14, the second field is reported (8 was expected) and the
        // third passes, as 10 + 4 is 14.
        expected_offset = width > 0 ? std::optional<int64_t>(int64_t{field.offset} + width) : std::nullopt;
        // Unlike the expected offset, the sum cannot recover after an unknown width: a later field
        // tells where it ends, but not how wide the unknown one was.
        widths_sum = width > 0 && widths_sum ? std::optional<int64_t>(*widths_sum + width) : std::nullopt;
        // Each field is compared with those before it and stops at the first match, so of three
        // equal names the second and the third both point to the first. Empty names are not
        // duplicates of each other.
        for (size_t j = 0; j < i; ++j) {
            if (!fields[j].name().empty() && equal_ignoring_case(fields[j].name(), field.name())) {
                add_finding(report, place,
                            printf_text("the same name as field %zu without regard to case "
                                        "(a read by name finds field %zu)",
                                        j + 1, j + 1));
                break;
            }
        }
    }
    // Fields of widths 4 and 8 need a record length of 4 + 4 + 8 = 16. The test is skipped when a
    // width is unknown, since the sum would then blame the header for a bad descriptor.
    if (widths_sum && header.record_length > 0 && header.record_length != *widths_sum)
        add_finding(report, "header",
                    printf_text("record length %" PRId32 ", but 4 + the widths of the fields make %" PRId64,
                                header.record_length, *widths_sum),
                    Consequence::refused, -22);
}

// The auxiliary file beside a file with Memo or Bytes fields. Gives its
// block count, or -1 when it cannot be used.
int32_t check_auxiliary_file(const std::string& path, const FileHeader& header, CheckReport& report) {
    // The name comes from the record file's own path with the extension replaced, so the two files
    // must lie side by side.
    std::string auxiliary_path = with_extension(path, "EDT");
    std::string place = "auxiliary file " + gbk_to_utf8(auxiliary_path);
    ReadOnlyFile auxiliary;
    std::string error;
    if (!auxiliary.open(auxiliary_path, error)) {
        add_finding(report, place, "cannot be read (" + error + "), but a field of type 11 or 12 needs it",
                    Consequence::refused, -35);
        return -1;
    }
    // Asks for a whole block but needs only the header at its start, so a file shorter than one
    // block can still be judged.
    std::string head = auxiliary.read(0, rf::auxiliary_block_size);
    if (head.size() < rf::auxiliary_header_size) {
        add_finding(report, place, printf_text("holds %zu bytes, fewer than its 32-byte header", head.size()),
                    Consequence::refused, -35);
        return -1;
    }
    // The size test above guarantees that the offsets 0, 4 and 16 read through this helper lie
    // within the bytes.
    auto u32 = [&](size_t at) { return byte_order::get_u32(head, at); };
    int32_t result = static_cast<int32_t>(u32(16));
    // A wrong magic does not return at once, so that a version mismatch in the same file is
    // reported too. Either one makes the result -1.
    if (u32(0) != rf::auxiliary_magic) {
        add_finding(report, place, "magic is " + hex_bytes(std::string_view(head).substr(0, 4)) + ", not \"WEDT\"",
                    Consequence::refused, -37);
        result = -1;
    }
    if (u32(4) != header.version) {
        add_finding(report, place,
                    printf_text("format version 0x%08X differs from the record file's 0x%08X", u32(4), header.version),
                    Consequence::refused, -36);
        result = -1;
    }
    // The product is made in 64 bits: 4194304 blocks of 512 bytes are 2147483648 bytes, one more
    // than an int32_t holds. A mismatch leaves the result alone, so block numbers in the records
    // are still measured against the header's count.
    if (result >= 0 && int64_t{result} * rf::auxiliary_block_size != auxiliary.size()) {
        add_finding(report, place,
                    printf_text("its header counts %" PRId32 " blocks of 512 bytes, but the file has %" PRId64
                                " bytes",
                                result, auxiliary.size()));
    }
    return result;
}

// The length of the file against its record count: a writable open lowers
// the count to the whole records present, or cuts off what lies beyond the
// counted records. Gives the number of records present and counted.
int64_t check_length(const ReadOnlyFile& file, const FileHeader& header, int64_t data_start, CheckReport& report) {
    // Needs a positive record length, which it divides by, and a record count that is not
    // negative; the caller tests both. Example: data start 188, length 16, count 5 and a file of
    // 244 bytes give 56 / 16 = 3 whole records, 8 bytes of another, and 268 - 244 = 24 bytes
    // missing.
    int64_t length = header.record_length;
    int64_t whole = (file.size() - data_start) / length;
    int64_t counted_end = data_start + header.record_count * length;
    if (whole < header.record_count) {
        // The text about the partial record is a temporary that lives until the whole add_finding
        // call is done, so the outer printf_text can still read its c_str().
        int64_t partial = (file.size() - data_start) % length;
        add_finding(report, "file length",
                    printf_text("%" PRId64 " bytes hold %" PRId64 " whole records%s, but the header counts %" PRId32
                                " (%" PRId64 " bytes missing)",
                                file.size(), whole,
                                partial ? printf_text(" and %" PRId64 " bytes of another", partial).c_str() : "",
                                header.record_count, counted_end - file.size()),
                    Consequence::repaired, -48);
        // Only the whole records are handed on, so the record check does not ask for records that
        // are not there.
        return whole;
    }
    // With a length of 16, 40 surplus bytes are described as 2 whole records and 8 bytes. Code 0
    // says that a read-only open accepts them.
    if (file.size() > counted_end) {
        int64_t beyond = file.size() - counted_end;
        add_finding(report, "file length",
                    printf_text("%" PRId64 " bytes beyond the %" PRId32 " counted records (%" PRId64
                                " whole records and %" PRId64 " bytes)",
                                beyond, header.record_count, beyond / length, beyond % length),
                    Consequence::repaired, 0);
    }
    return header.record_count;
}

// Hands the undecoded bytes back through raw because the header checks quote them and look at the
// reserved area. An empty result means that the finding has been made and that there is no header
// to go on with.
std::optional<FileHeader> read_header(ReadOnlyFile& file, std::string& raw, CheckReport& report) {
    raw = file.read(0, rf::header_size);
    std::optional<FileHeader> header = decode_file_header(raw);
    if (!header)
        add_finding(report, "header",
                    printf_text("the file has %" PRId64 " bytes, fewer than the 112 of a header", file.size()),
                    Consequence::refused, -22);
    return header;
}

// May return fewer descriptors than field_count says, and leaves field_count untouched when its
// bytes are missing. The caller has to compare the two before it relies on the list.
std::vector<FieldDescriptor> read_descriptors(ReadOnlyFile& file, int32_t& field_count, CheckReport& report) {
    std::vector<FieldDescriptor> fields;
    std::string count_bytes = file.read(rf::field_count_offset, 4);
    if (count_bytes.size() < 4) {
        add_finding(report, "field count", "missing: the file ends before byte 116", Consequence::refused, -22);
        return fields;
    }
    field_count = byte_order::get_i32(count_bytes, 0);
    if (field_count <= 0) {
        add_finding(report, "field count", printf_text("%" PRId32 " is not positive", field_count),
                    Consequence::refused, -22);
        return fields;
    }
    int64_t present = (file.size() - rf::descriptors_offset) / rf::descriptor_size;
    if (present < field_count)
        add_finding(report, "field descriptors",
                    printf_text("the file holds %" PRId64 " of the %" PRId32 " descriptors", present, field_count),
                    Consequence::refused, -22);
    // Limits the read to what the file holds, so that an absurd count in a damaged file does not
    // decide how much is read. The descriptors that are present still get checked.
    int64_t readable = present < field_count ? present : field_count;
    std::string bytes = file.read(rf::descriptors_offset, readable * rf::descriptor_size);
    // A read can yield fewer bytes than asked for after an I/O error, so the second condition
    // admits only descriptors that arrived whole; the unchecked dereference of the decoded value
    // relies on it.
    for (int64_t i = 0; i + 1 <= readable && (i + 1) * rf::descriptor_size <= int64_t(bytes.size()); ++i)
        fields.push_back(*decode_field_descriptor(std::string_view(bytes).substr(i * rf::descriptor_size)));
    return fields;
}

}  // namespace

CheckReport check_record_file(const std::string& path, ReadOnlyFile& file) {
    CheckReport report;
    std::string raw;
    std::optional<FileHeader> header = read_header(file, raw, report);
    if (!header) return report;
    // A wrong magic or header number does not end the check; the remaining rules are still tried
    // on the file.
    check_magic(*header, raw, report);
    check_header_numbers(*header, raw, report);

    int32_t field_count = 0;
    std::vector<FieldDescriptor> fields = read_descriptors(file, field_count, report);
    for (size_t i = 0; i < fields.size(); ++i) check_descriptor(i, fields[i], report);
    // With descriptors missing, say 3 of 5, the widths would not add up to the record length and
    // later rules would report false faults, so the check ends after the single-descriptor rules.
    if (fields.empty() || int64_t(fields.size()) < field_count) {
        report.read_error = file.error();
        return report;
    }
    check_layout(*header, fields, report);

    // Stays 0 without a Bytes or Memo field, where no record check looks at it. A value of -1
    // turns the block-number rule off.
    int32_t auxiliary_blocks = 0;
    for (const FieldDescriptor& field : fields)
        if (field.type == field_type::Bytes || field.type == field_type::Memo) {
            auxiliary_blocks = check_auxiliary_file(path, *header, report);
            // All such fields share one auxiliary file, so the first of them settles it and the
            // findings are not repeated.
            break;
        }

    // Keeps check_length from dividing by zero and from working with a negative count; both faults
    // are in the report by now.
    if (header->record_length > 0 && header->record_count >= 0) {
        int64_t data_start = rf::data_start(field_count);
        int64_t records = check_length(file, *header, data_start, report);
        check_records(file, *header, fields, data_start, records, auxiliary_blocks, report);
    }
    report.read_error = file.error();
    return report;
}

}  // namespace morvane::edb
