/*
 * Translates between a field's stored bytes and a TypedValue. The field's type picks the kind of
 * the value and, with stored_width, how many bytes are taken. Text travels through the value's
 * block; numbers and other fixed-width values travel as little-endian bits through its payload.
 * Encoding takes a value of the field's own kind or converts one numeric kind to another, and
 * decoding replaces whatever the value held.
 */
#include "store/field_values.h"

#include <cmath>
#include <cstring>

#include "store/byte_order.h"
#include "values/gbk.h"

namespace morvane::store {

namespace {

// The value must be numeric. An integer beyond 2^53 in size may be rounded, as a double has no
// room for all its digits.
double real_of_number(const TypedValue& value) {
    if (value.kind == kind::Float) return value.as_float();
    if (value.kind == kind::Double) return value.as_double();
    return static_cast<double>(integer_of_number(value));
}

// Bits above `width` are zero even for a negative number: a two-byte -1 gives 0xFFFF.
uint64_t stored_bits(const char* bytes, int width) { return byte_order::get_le(bytes, width); }

// The field's kind of a numeric value, as the bits to store.
uint64_t converted_bits(const TypedValue& value, uint32_t target_kind) {
    if (target_kind == kind::Double) {
        double real = real_of_number(value);
        uint64_t bits;
        std::memcpy(&bits, &real, 8);
        return bits;
    }
    if (target_kind == kind::Float) {
        // Integers go to float directly: by way of a double, a 64-bit value
        // would be rounded twice and could miss the nearest single.
        float real = value.kind == kind::Float    ? value.as_float()
                     : value.kind == kind::Double ? static_cast<float>(value.as_double())
                                                  : static_cast<float>(integer_of_number(value));
        uint32_t bits;
        std::memcpy(&bits, &real, 4);
        return bits;
    }
    // Integers keep their low-order bytes.
    return static_cast<uint64_t>(integer_of_number(value));
}

}  // namespace

int64_t integer_of_number(const TypedValue& value) {
    switch (value.kind) {
        case kind::Byte: return value.as_byte();
        case kind::Short: return value.as_short();
        case kind::Integer: return value.as_integer();
        case kind::Long: return value.as_long();
        default: break;
    }
    double real = value.kind == kind::Float ? value.as_float() : value.as_double();
    // The first limit is 2^63, which is itself out of range, hence >=; the second is -2^63, which
    // still fits, hence <. The test must come before the cast, because casting a real outside the
    // range is undefined. Within it the cast drops the fraction: -2.7 gives -2.
    if (std::isnan(real) || real >= 9223372036854775808.0 || real < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(real);
}

// A type not listed here reads as Text as well.
uint32_t kind_of_field(uint32_t type) {
    switch (type) {
        case field_type::Byte: return kind::Byte;
        case field_type::Short: return kind::Short;
        case field_type::Integer: return kind::Integer;
        case field_type::Long: return kind::Long;
        case field_type::Float: return kind::Float;
        case field_type::Double: return kind::Double;
        case field_type::Bool: return kind::Bool;
        case field_type::DateTime: return kind::DateTime;
        case field_type::SubroutinePointer: return kind::SubroutinePointer;
        case field_type::Bytes: return kind::Bytes;
        default: return kind::Text;  // Text and Memo
    }
}

TypedValue empty_value_of(uint32_t type) {
    TypedValue value;
    value.kind = kind_of_field(type);
    return value;
}

int32_t decode_field(const FieldDescriptor& field, const char* bytes, TypedValue& value) {
    uint32_t width = stored_width(field);
    // In place rather than from a temporary: searches decode a field per record.
    value.kind = kind_of_field(field.type);
    // A caller may pass the same value for record after record, so the old content has to go
    // first. The Memo and Bytes case relies on this: it sets nothing more, so the value is empty
    // even when -59 is returned.
    value.payload = 0;
    value.block.clear();
    switch (field.type) {
        case field_type::Text:
            // A text that fills the field has no zero byte after it, so the search for one stops
            // at the width.
            value.block.assign(bytes, strnlen(bytes, width));
            return 0;
        case field_type::Memo:
        case field_type::Bytes:
            return stored_bits(bytes, 4) == 0 ? 0 : -59;
        case field_type::Bool:
            value.payload = bytes[0] != 0 ? 1 : 0;
            return 0;
        case field_type::DateTime: {
            double moment = byte_order::get_f64(std::string_view(bytes, 8), 0);
            if (moment > record_format::latest_moment) moment = record_format::latest_moment;
            // Written as a negated >= because every comparison with NaN is false: a plain `<`
            // would let NaN through.
            if (!(moment >= record_format::earliest_moment)) moment = record_format::earliest_moment;  // NaN too
            std::memcpy(&value.payload, &moment, 8);
            return 0;
        }
        default:
            value.payload = stored_bits(bytes, static_cast<int>(width));
            return 0;
    }
}

int32_t encode_field(const FieldDescriptor& field, const TypedValue& value, std::string& bytes) {
    uint32_t width = stored_width(field);
    uint32_t target = kind_of_field(field.type);
    bool fits = value.kind == target || (is_numeric_kind(value.kind) && is_numeric_kind(target));
    // Returns before `bytes` is touched, unlike the -59 below, which leaves it filled with zeros.
    if (!fits) return -72;
    // The zeros end a text shorter than the field, and they are the whole stored form of an empty
    // Memo or Bytes value.
    bytes.assign(width, '\0');
    switch (field.type) {
        case field_type::Text: {
            // A Text ends at its first zero byte; one longer than the field
            // is cut before the first character that does not fit whole.
            std::string text = value.block.substr(0, value.block.find('\0'));
            // With a width of 5 and three two-byte characters, 4 bytes are copied and the fifth
            // stays zero.
            std::memcpy(bytes.data(), text.data(), gbk_whole_prefix(text, width));
            return 0;
        }
        case field_type::Memo:
        case field_type::Bytes:
            return value.block.empty() ? 0 : -59;
        case field_type::Bool:
            bytes[0] = value.as_bool_word() != 0 ? 1 : 0;
            return 0;
        default: {
            // A number too large for the field keeps its low bytes: 300 (0x12C) in a field one
            // byte wide is stored as 44 (0x2C).
            uint64_t bits = is_numeric_kind(target) ? converted_bits(value, target) : value.payload;
            byte_order::put_le(bytes.data(), static_cast<int>(width), bits);
            return 0;
        }
    }
}

}  // namespace morvane::store
