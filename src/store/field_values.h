// Between the stored bytes of a field and the TypedValue of its kind:
// decoding for reads, conversion and encoding for writes. Internal.
#pragma once

#include <cstdint>
#include <string>

#include "store/record_format.h"
#include "values/typed_value.h"

namespace morvane::store {

// The kind of value a field of this type reads as (Memo reads as Text).
uint32_t kind_of_field(uint32_t type);

// The empty value of a field's kind: 0, false, DateTime 0, absent text.
TypedValue empty_value_of(uint32_t type);

// The value of a field from its stored bytes (width = stored_width). Memo
// and Bytes fields give their content only when it is empty (block 0);
// content kept in the auxiliary file is not supported: -59.
int32_t decode_field(const FieldDescriptor& field, const char* bytes, TypedValue& value);

// The stored bytes of a value for a field: the value converted to the
// field's kind when both are numeric, -72 when the kinds do not fit, -59 for
// Memo / Bytes content.
int32_t encode_field(const FieldDescriptor& field, const TypedValue& value, std::string& bytes);

// A numeric value truncated toward zero to a 64-bit integer (floats beyond
// the range or NaN give 0x8000000000000000).
int64_t integer_of_number(const TypedValue& value);

}  // namespace morvane::store
