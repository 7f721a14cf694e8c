#include "store/record_format.h"

#include <algorithm>
#include <cstring>

#include "store/byte_order.h"

namespace morvane {

namespace {

bool is_lead_byte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Calls visit(position, width) for each character: a double-byte GBK
// character is stepped over whole, so its trail byte is never taken for "/",
// "." or a letter.
template <class Visit>
void for_each_character(std::string_view text, Visit visit) {
    size_t i = 0;
    while (i < text.size()) {
        // A lead byte in last place has no trail byte, so it gets width 1. Visitors may therefore
        // read position + 1 whenever width is 2, and is_valid_field_name can recognise the cut-off
        // character.
        size_t width = is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        visit(i, width);
        i += width;
    }
}

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_full_width_digit(unsigned char lead, unsigned char trail) {
    return lead == 0xA3 && trail >= 0xB0 && trail <= 0xB9;
}
bool is_full_width_letter(unsigned char lead, unsigned char trail) {
    return lead == 0xA3 && ((trail >= 0xC1 && trail <= 0xDA) || (trail >= 0xE1 && trail <= 0xFA));
}
// Chinese characters and the kana of GBK: the double-byte characters a name
// may hold besides full-width letters and digits.
bool is_name_ideograph(unsigned char lead, unsigned char trail) {
    // Lead bytes 0xA1 to 0xA9 hold mostly symbols, so they fall through to the narrower tests
    // below.
    if ((lead >= 0x81 && lead <= 0xA0) || lead >= 0xAA) return true;
    if (lead == 0xA4) return trail >= 0xA1 && trail <= 0xF3;
    if (lead == 0xA5) return trail >= 0xA1 && trail <= 0xF6;
    return lead == 0xA9 && trail == 0x60;
}

// The position of the "." that starts the extension, or npos.
size_t extension_dot(std::string_view path) {
    size_t dot = std::string_view::npos;
    for_each_character(path, [&](size_t at, size_t width) {
        if (width != 1) return;
        // A slash discards a dot found in a folder name: "a.b/c" has no extension, while "a/b.c"
        // gives 3.
        if (path[at] == '/') dot = std::string_view::npos;
        if (path[at] == '.') dot = at;
    });
    return dot;
}

// A fixed-width area of a structure: the first width bytes of source, the
// rest left zero.
void put_area(std::string& bytes, size_t at, size_t width, std::string_view source) {
    // The buffer must already be sized and zeroed. A longer source is cut at width, so it cannot
    // spill into the next value.
    std::memcpy(bytes.data() + at, source.data(), std::min(width, source.size()));
}

}  // namespace

Text FieldDescriptor::name() const {
    size_t end = name_area.find('\0');
    // With no zero in the area, end is npos and the whole area is returned.
    return name_area.substr(0, end);
}

uint32_t stored_width(uint32_t type, uint32_t capacity) {
    switch (type) {
        case field_type::Byte:
        case field_type::Bool: return 1;
        case field_type::Short: return 2;
        case field_type::Integer:
        case field_type::Float:
        case field_type::SubroutinePointer:
        case field_type::Bytes:
        // The record holds only 4 bytes for these two types, however large their content in the
        // auxiliary file is.
        case field_type::Memo: return 4;
        case field_type::Long:
        case field_type::Double:
        case field_type::DateTime: return 8;
        case field_type::Text: return capacity;
        default: return 0;
    }
}

uint32_t stored_width(const FieldDescriptor& field) { return stored_width(field.type, field.capacity); }

std::string encode_file_header(const FileHeader& header) {
    std::string bytes(record_format::header_size, '\0');
    byte_order::put_u32(bytes, 0, header.magic);
    byte_order::put_u32(bytes, 4, header.version);
    byte_order::put_f64(bytes, 8, header.created);
    byte_order::put_i32(bytes, 16, header.record_count);
    byte_order::put_i32(bytes, 20, header.next_record_id);
    byte_order::put_i32(bytes, 24, header.record_length);
    // 28 + 84 = 112, so this area fills the header exactly to its end.
    put_area(bytes, 28, 84, header.reserved);
    return bytes;
}

std::string encode_field_descriptor(const FieldDescriptor& field) {
    std::string bytes(record_format::descriptor_size, '\0');
    put_area(bytes, 0, 20, field.name_area);
    byte_order::put_u32(bytes, 20, field.type);
    byte_order::put_u32(bytes, 24, field.offset);
    byte_order::put_u32(bytes, 28, field.capacity);
    // 32 + 40 = 72, the full descriptor.
    put_area(bytes, 32, 40, field.reserved);
    return bytes;
}

std::string encode_auxiliary_header(DateTime created) {
    std::string bytes(record_format::auxiliary_header_size, '\0');
    byte_order::put_u32(bytes, 0, record_format::auxiliary_magic);
    byte_order::put_u32(bytes, 4, record_format::version);
    byte_order::put_f64(bytes, 8, created);
    byte_order::put_i32(bytes, 16, 1);  // blocks in the file: block 0 only
    return bytes;
}

std::optional<FileHeader> decode_file_header(std::string_view bytes) {
    // This one test keeps the fixed offsets below in bounds. Bytes past the header are ignored, so
    // a longer buffer may be passed.
    if (bytes.size() < record_format::header_size) return std::nullopt;
    FileHeader header;
    header.magic = byte_order::get_u32(bytes, 0);
    header.version = byte_order::get_u32(bytes, 4);
    header.created = byte_order::get_f64(bytes, 8);
    header.record_count = byte_order::get_i32(bytes, 16);
    header.next_record_id = byte_order::get_i32(bytes, 20);
    header.record_length = byte_order::get_i32(bytes, 24);
    // Kept as read, so encoding the decoded header again gives the same 84 bytes.
    header.reserved = std::string(bytes.substr(28, 84));
    return header;
}

std::optional<FieldDescriptor> decode_field_descriptor(std::string_view bytes) {
    if (bytes.size() < record_format::descriptor_size) return std::nullopt;
    // Made whole at once: the members' zero-filled defaults would each be
    // allocated only to be replaced (every open decodes every field).
    return FieldDescriptor{std::string(bytes.substr(0, 20)), byte_order::get_u32(bytes, 20),
                           byte_order::get_u32(bytes, 24), byte_order::get_u32(bytes, 28),
                           std::string(bytes.substr(32, 40))};
}

int32_t check_file_header(const FileHeader& header) {
    // Tested before the general magic comparison, which would otherwise report a protected file as
    // -22.
    if (header.magic == record_format::protected_magic) return -78;
    if (header.magic != record_format::magic) return -22;
    if (header.record_length <= 0 || header.record_count < 0 || header.next_record_id <= 0) return -22;
    // Comes last, so a header with impossible counts gives -22 even if its version is also too
    // high. Lower versions pass.
    if (header.version > record_format::version) return -23;
    return 0;
}

int32_t check_field_descriptor(const FieldDescriptor& field) {
    // A 16-byte name has its zero at index 16 and passes; a zero first found at 17 fails. When
    // there is none, find gives npos, which is far above the limit and fails too.
    bool name_ended = field.name_area.find('\0') <= record_format::max_field_name_bytes;
    bool type_known = field.type >= 1 && field.type <= 12;
    // Offsets from 0x80000000 up turn negative in the cast and are refused.
    bool offset_sound = static_cast<int32_t>(field.offset) >= 0;
    bool capacity_sound = field.type != field_type::Text || static_cast<int32_t>(field.capacity) > 0;
    return name_ended && type_known && offset_sound && capacity_sound ? 0 : -22;
}

int32_t check_record_layout(const FileHeader& header, std::span<const FieldDescriptor> fields) {
    // Sums are 64-bit, so large offsets and many fields cannot wrap round and appear to fit.
    int64_t widths = record_format::record_id_size;
    for (const FieldDescriptor& field : fields) {
        // One refused descriptor ends the whole check with 0, leaving later fields unjudged. A 0
        // from here therefore means a sound layout only if check_field_descriptor passed for every
        // field.
        if (check_field_descriptor(field) != 0) return 0;
        if (field.type == field_type::Text && field.capacity > static_cast<uint32_t>(record_format::max_text_capacity))
            return -22;
        int64_t width = stored_width(field);
        if (int64_t{field.offset} + width > header.record_length) return -22;
        widths += width;
    }
    // An Integer and a Text of capacity 20 need 4 + 4 + 20 = 28; a header claiming 27 or 29 is
    // refused.
    return widths == header.record_length ? 0 : -22;
}

bool is_valid_field_name(std::string_view name) {
    if (name.empty()) return false;
    bool valid = true;
    bool first = true;
    // The walk cannot stop early, so valid only ever goes from true to false.
    for_each_character(name, [&](size_t at, size_t width) {
        auto c = static_cast<unsigned char>(name[at]);
        if (width == 1) {
            if (is_lead_byte(c)) valid = false;  // a lead byte cut off at the end
            else if (first && (is_ascii_digit(c) || c == '.')) valid = false;
            else if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') valid = false;
        } else {
            auto trail = static_cast<unsigned char>(name[at + 1]);
            // A full-width digit is barred only in first place, like its ASCII counterpart.
            if (first && is_full_width_digit(c, trail)) valid = false;
            else if (!is_full_width_digit(c, trail) && !is_full_width_letter(c, trail) &&
                     !is_name_ideograph(c, trail))
                valid = false;
        }
        first = false;
    });
    return valid;
}

Text fold_case(std::string_view text) {
    Text folded(text);
    for_each_character(text, [&](size_t at, size_t width) {
        auto c = static_cast<unsigned char>(text[at]);
        // The width test protects trail bytes that look like letters: in 0x81 0x61 the second byte
        // is not an "a" and stays.
        if (width == 1 && c >= 'a' && c <= 'z') folded[at] = static_cast<char>(c - 0x20);
        if (width == 2 && c == 0xA3) {
            auto trail = static_cast<unsigned char>(text[at + 1]);
            // Full-width small letters lie 0x20 above the capitals, as in ASCII: 0xA3 0xE1 becomes
            // 0xA3 0xC1.
            if (trail >= 0xE1 && trail <= 0xFA) folded[at + 1] = static_cast<char>(trail - 0x20);
        }
    });
    return folded;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // Folding never changes the length, so texts of different sizes cannot match and are not
    // folded.
    return a.size() == b.size() && fold_case(a) == fold_case(b);
}

Text with_default_extension(std::string_view path, std::string_view extension) {
    Text result(path);
    size_t dot = extension_dot(path);
    if (dot == std::string_view::npos) result += '.';
    // The extension is passed without its dot. With "x", "a/b" becomes "a/b.x", "a." becomes
    // "a.x", and "a.y" is left alone.
    if (dot == std::string_view::npos || dot + 1 == path.size()) result += extension;
    return result;
}

Text with_extension(std::string_view path, std::string_view extension) {
    size_t dot = extension_dot(path);
    // Only the last extension goes: with "x", "a.b.c" becomes "a.b.x", and "d.1/b" becomes
    // "d.1/b.x".
    Text result(dot == std::string_view::npos ? path : path.substr(0, dot));
    result += '.';
    result += extension;
    return result;
}

}  // namespace morvane
