/*
 * Packs each scalar into the 64-bit payload beside its kind code and reads it back by copying
 * bytes, so a float or double keeps its exact bit pattern and no view converts a number. Texts and
 * byte strings leave the payload at zero and are moved into the block instead. The views do not
 * look at the kind, so the caller must pick the one that fits how the value was made.
 */
#include "values/typed_value.h"

#include <cstring>
#include <utility>

namespace morvane {
namespace {

template <typename T>
TypedValue make(uint32_t code, T v) {
    static_assert(sizeof(T) <= sizeof(uint64_t));
    TypedValue value;
    value.kind = code;
    // The payload starts at zero, so the bytes above a narrow value stay zero: of_short(-1) stores
    // 0xFFFF, which as_integer would read as 65535, not -1.
    std::memcpy(&value.payload, &v, sizeof v);  // low-order bytes on little-endian
    return value;
}

template <typename T>
T view(uint64_t payload) {
    T v;
    std::memcpy(&v, &payload, sizeof v);
    return v;
}

}  // namespace

TypedValue TypedValue::of_byte(uint8_t v) { return make(kind::Byte, v); }
TypedValue TypedValue::of_short(int16_t v) { return make(kind::Short, v); }
TypedValue TypedValue::of_integer(int32_t v) { return make(kind::Integer, v); }
TypedValue TypedValue::of_long(int64_t v) { return make(kind::Long, v); }
TypedValue TypedValue::of_float(float v) { return make(kind::Float, v); }
TypedValue TypedValue::of_double(double v) { return make(kind::Double, v); }
// The explicit uint32_t fills the four bytes that as_bool_word reads; a bare bool would not have
// that fixed width.
TypedValue TypedValue::of_bool(bool v) { return make<uint32_t>(kind::Bool, v ? 1u : 0u); }
TypedValue TypedValue::of_bool_word(uint32_t word) { return make(kind::Bool, word); }
TypedValue TypedValue::of_date_time(DateTime v) { return make(kind::DateTime, v); }
TypedValue TypedValue::of_subroutine(uint32_t address) { return make(kind::SubroutinePointer, address); }

TypedValue TypedValue::of_text(Text v) {
    TypedValue value;
    value.kind = kind::Text;
    value.block = std::move(v);
    return value;
}

TypedValue TypedValue::of_bytes(Bytes v) {
    TypedValue value;
    value.kind = kind::Bytes;
    value.block = std::move(v);
    return value;
}

uint8_t TypedValue::as_byte() const { return view<uint8_t>(payload); }
int16_t TypedValue::as_short() const { return view<int16_t>(payload); }
int32_t TypedValue::as_integer() const { return view<int32_t>(payload); }
int64_t TypedValue::as_long() const { return view<int64_t>(payload); }
float TypedValue::as_float() const { return view<float>(payload); }
double TypedValue::as_double() const { return view<double>(payload); }
uint32_t TypedValue::as_bool_word() const { return view<uint32_t>(payload); }

}  // namespace morvane
