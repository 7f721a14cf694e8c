// The value that flows between the record store, the text forms and the ledger:
// a payload together with its 32-bit kind code.
#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// A Text is a run of GBK bytes. An absent text and an empty one are the same.
using Text = std::string;
// Bytes is a counted byte string; it may hold zero bytes.
using Bytes = std::string;
// A moment as an OLE Automation day count in local time (see date_time.h).
using DateTime = double;

// The kind codes. Numeric kinds are exactly those whose low byte is 0x01.
namespace kind {
inline constexpr uint32_t Byte = 0x80000101u;
inline constexpr uint32_t Short = 0x80000201u;
inline constexpr uint32_t Integer = 0x80000301u;
inline constexpr uint32_t Long = 0x80000401u;
inline constexpr uint32_t Float = 0x80000501u;
inline constexpr uint32_t Double = 0x80000601u;
inline constexpr uint32_t Bool = 0x80000002u;
inline constexpr uint32_t DateTime = 0x80000003u;
inline constexpr uint32_t Text = 0x80000004u;
inline constexpr uint32_t Bytes = 0x80000005u;
inline constexpr uint32_t SubroutinePointer = 0x80000006u;
}  // namespace kind

constexpr bool is_numeric_kind(uint32_t code) { return (code & 0xFFu) == 0x01u; }

struct TypedValue {
    uint32_t kind = 0;
    // The 8-byte payload; a narrower kind sits in the low-order bytes.
    uint64_t payload = 0;
    // The block of a Text or Bytes value; empty stands for absent.
    std::string block;

    static TypedValue of_byte(uint8_t v);
    static TypedValue of_short(int16_t v);
    static TypedValue of_integer(int32_t v);
    static TypedValue of_long(int64_t v);
    static TypedValue of_float(float v);
    static TypedValue of_double(double v);
    static TypedValue of_bool(bool v);
    static TypedValue of_bool_word(uint32_t word);
    static TypedValue of_date_time(DateTime v);
    static TypedValue of_text(Text v);
    static TypedValue of_bytes(Bytes v);
    static TypedValue of_subroutine(uint32_t address);

    // Payload views. Each reads the low-order bytes as the named type,
    // whatever the kind; callers check `kind` first.
    uint8_t as_byte() const;
    int16_t as_short() const;
    int32_t as_integer() const;
    int64_t as_long() const;
    float as_float() const;
    double as_double() const;      // also the day count of a DateTime
    uint32_t as_bool_word() const;  // also the address of a SubroutinePointer
    const std::string& as_text() const { return block; }
};

}  // namespace morvane
