/*
 * Reads a record file into memory in one go and decodes its entries from the bytes, without the
 * store's cursor. The header and the field descriptors are checked first, and the four wanted
 * fields are located by name. Only then are records decoded, because the decoding helpers check no
 * bounds themselves. Any mismatch gives nothing instead of a partial list.
 */
#include "ledger/entry_file_snapshot.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ledger/data_files.h"
#include "store/record_format.h"

namespace morvane {
namespace {

struct FieldPlace {
    uint32_t type = 0;
    uint32_t offset = 0;
    uint32_t width = 0;
};

// Copies the bytes because a field may start at an unaligned offset. The caller must make sure
// that the whole value lies inside the buffer.
template <class T>
T little_endian_at(const std::string& bytes, size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);  // the platform is little-endian, as the format
    return value;
}

TypedValue decode(const std::string& bytes, size_t record_at, const FieldPlace& field) {
    const size_t at = record_at + field.offset;
    switch (field.type) {
        case field_type::DateTime: return TypedValue::of_date_time(little_endian_at<double>(bytes, at));
        case field_type::Integer: return TypedValue::of_integer(little_endian_at<int32_t>(bytes, at));
        default: {
            const char* text = bytes.data() + at;
            // A text that fills its field has no closing zero, so the field's width bounds the
            // search for one.
            return TypedValue::of_text(Text(text, strnlen(text, field.width)));
        }
    }
}

// The index follows the order of names[] in read_entry_snapshot and of EntryValues; all three must
// change together.
bool expected_type(size_t index, uint32_t type) {
    static constexpr uint32_t types[] = {field_type::DateTime, field_type::Text, field_type::Integer, field_type::Text};
    return type == types[index];
}

}  // namespace

std::optional<std::vector<EntryValues>> read_entry_snapshot(const EntryKind& kind) {
    std::ifstream in(data_file_path(kind.record_file), std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<FileHeader> header = decode_file_header(bytes);
    if (!header || check_file_header(*header) != 0 || bytes.size() < record_format::descriptors_offset) return std::nullopt;
    const int32_t field_count = little_endian_at<int32_t>(bytes, record_format::field_count_offset);
    if (field_count <= 0 || bytes.size() < static_cast<size_t>(record_format::data_start(field_count))) return std::nullopt;

    const char* names[] = {kind.time_field, kind.way_field, kind.amount_field, kind.memo_field};
    std::array<FieldPlace, 4> places{};
    std::array<bool, 4> found{};
    for (int32_t f = 0; f < field_count; ++f) {
        // Descriptors lie 72 bytes apart, so field 2 starts 144 bytes after the first one.
        const auto field = decode_field_descriptor(
            std::string_view(bytes).substr(record_format::descriptors_offset + size_t{72} * f));
        if (!field || check_field_descriptor(*field) != 0) return std::nullopt;
        for (size_t i = 0; i < 4; ++i) {
            // Fields with other names are passed over, so extra fields do no harm. If a name
            // occurs twice, the first field keeps the place.
            if (found[i] || !equal_ignoring_case(field->name(), names[i])) continue;
            if (!expected_type(i, field->type)) return std::nullopt;
            places[i] = {field->type, field->offset, stored_width(*field)};
            found[i] = true;
        }
    }
    // Each field must end within the record; otherwise decoding would read into the next record or
    // past the buffer.
    for (size_t i = 0; i < 4; ++i) {
        if (!found[i] || places[i].offset + places[i].width > static_cast<uint32_t>(header->record_length))
            return std::nullopt;
    }

    const size_t data_start = static_cast<size_t>(record_format::data_start(field_count));
    const size_t length = static_cast<size_t>(header->record_length);
    const size_t whole_records = (bytes.size() - data_start) / length;
    // The smaller count wins: 1000 data bytes with records of 300 hold 3 whole ones, so a header
    // that counts 5 still gives 3 and the partial tail is left out.
    const size_t count = std::min(static_cast<size_t>(header->record_count), whole_records);
    std::vector<EntryValues> entries;
    entries.reserve(count);
    for (size_t r = 0; r < count; ++r) {
        const size_t at = data_start + r * length;
        entries.push_back({decode(bytes, at, places[0]), decode(bytes, at, places[1]), decode(bytes, at, places[2]),
                           decode(bytes, at, places[3])});
    }
    return entries;
}

}  // namespace morvane
