// The exact text forms of values, and the reading of a number from text.
// Two texts made from equal values are byte-for-byte equal.
#pragma once

#include <string_view>

#include "values/typed_value.h"

namespace morvane {

// The text form of a value ("%d" for Integer, "%.13g" with a three-digit
// exponent for Double, the DateTime text form, ...). Empty when the kind has none.
Text format_value(const TypedValue& value);

// The number at the start of a GBK text after full-width folding; 0 when none.
double parse_number(std::string_view text);

// The value as a number; a Text goes through parse_number.
double number_of(const TypedValue& value);

}  // namespace morvane
