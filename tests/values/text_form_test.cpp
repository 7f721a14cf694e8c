/*
 * Fixes how typed values turn into text and how text turns back into numbers. format_value is
 * checked for each kind's written form, parse_number for how much of a text it accepts, and
 * number_of for reading a typed value as a double, where texts give the same results as
 * parse_number. Unreadable input gives 0 or an empty text rather than an error.
 */
#include "values/text_form.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "values/date_time.h"

namespace morvane {
namespace {

struct FormCase {
    TypedValue value;
    Text expected;
};

// Doubles keep 13 significant digits and floats 6. A number needing more digits before the point
// switches to an exponent of at least three digits: 1234567890123 stays plain, 1e13 becomes
// 1e+013. Bytes stop at their first zero.
TEST(FormatValue, WritesEachKindExactly) {
    const FormCase cases[] = {
        {TypedValue::of_integer(0), "0"},
        {TypedValue::of_integer(INT_MIN), "-2147483648"},
        {TypedValue::of_integer(1500), "1500"},
        {TypedValue::of_integer(-20), "-20"},
        {TypedValue::of_short(-32768), "-32768"},
        {TypedValue::of_byte(255), "255"},
        {TypedValue::of_long(INT64_MIN), "-9223372036854775808"},
        {TypedValue::of_double(0.1), "0.1"},
        {TypedValue::of_double(0.0), "0"},
        {TypedValue::of_double(-2.5), "-2.5"},
        {TypedValue::of_double(123456.5), "123456.5"},
        {TypedValue::of_double(1.0 / 3.0), "0.3333333333333"},
        {TypedValue::of_double(2.0 / 3.0), "0.6666666666667"},
        {TypedValue::of_double(1234567890123.0), "1234567890123"},
        {TypedValue::of_double(1e13), "1e+013"},
        {TypedValue::of_double(1e15), "1e+015"},
        {TypedValue::of_double(-1.5e300), "-1.5e+300"},
        {TypedValue::of_double(0.0001), "0.0001"},
        {TypedValue::of_double(1e-5), "1e-005"},
        {TypedValue::of_double(1.25e-100), "1.25e-100"},
        {TypedValue::of_float(0.1f), "0.1"},
        {TypedValue::of_float(3.14159265f), "3.14159"},
        {TypedValue::of_float(100000.0f), "100000"},
        {TypedValue::of_float(1234567.0f), "1.23457e+006"},
        {TypedValue::of_float(1e-5f), "1e-005"},
        {TypedValue::of_bool(true), "真"},
        {TypedValue::of_bool(false), "假"},
        {TypedValue::of_bool_word(7), "真"},
        {TypedValue::of_date_time(make_date_time(2012, 4, 17, 9, 5, 3)), "2012年4月17日9时5分3秒"},
        {TypedValue::of_text("自定义"), "自定义"},
        {TypedValue::of_text(""), ""},
        {TypedValue::of_bytes(Bytes("ab\0cd", 5)), "ab"},
        {TypedValue::of_bytes("xyz"), "xyz"},
        {TypedValue::of_bytes(""), ""},
        {TypedValue::of_subroutine(0x401000), ""},
        {TypedValue{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_value(c.value), c.expected) << "kind " << std::hex << c.value.kind;
    }
}

struct ParseCase {
    std::string_view text;
    double expected;
};

// Leading white space and one sign are allowed, D works like E, and an exponent without digits is
// left out, so "1e+" gives 1. Full-width characters count as their ASCII forms: "＋２ｅ２" reads as
// +2e2, which is 200. Without a digit the result is 0.
TEST(ParseNumber, ReadsTheLongestNumberAtTheStart) {
    const ParseCase cases[] = {
        {"", 0},
        {"   42abc", 42},
        {"+.5", 0.5},
        {"-.5", -0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1d3", 1000},
        {"5D2", 500},
        {"1E-2", 0.01},
        {"1e", 1},
        {"1e+", 1},
        {"1e3.5", 1000},
        {"1.2.3", 1.2},
        {"12.50元", 12.5},
        {"1,000", 1},
        {" -7", -7},
        {"\t\r\n\v\f 3", 3},
        {"abc", 0},
        {"$5", 0},
        {".", 0},
        {"-", 0},
        {"--5", 0},
        {"+-5", 0},
        {"0x10", 0},
        {"inf", 0},
        {"nan", 0},
        {"元5", 0},
        {"０．５", 0.5},
        {"１２３", 123},
        {"－３", -3},
        {"＋２ｅ２", 200},
        {"　７", 7},          // full-width space
        {"7\xA3", 7},          // a lead byte at the end is dropped
        {"1e400", HUGE_VAL},  // beyond the double range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_number(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(ParseNumber, IgnoresTheProcessLocale) {
    // The widget toolkit may put the process into a locale with a decimal comma.
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(parse_number("12.5"), 12.5);
    EXPECT_EQ(format_value(TypedValue::of_double(12.5)), "12.5");
    // The locale belongs to the whole process and must go back for later tests. The checks above
    // use EXPECT, so a failure still reaches this line.
    setlocale(LC_NUMERIC, saved.c_str());
}

// 2^53 + 1 has no exact double and rounds to 9007199254740992. A Bool word keeps its 7 here
// although its text is just "真", and the bytes "12" give 0 because bytes are not parsed as text
// is.
TEST(NumberOf, GivesEachKindAsANumber) {
    const std::pair<TypedValue, double> cases[] = {
        {TypedValue::of_byte(200), 200},
        {TypedValue::of_short(-5), -5},
        {TypedValue::of_integer(INT_MIN), INT_MIN},
        {TypedValue::of_long((int64_t(1) << 53) + 1), 9007199254740992.0},
        {TypedValue::of_float(0.5f), 0.5},
        {TypedValue::of_double(-1e300), -1e300},
        {TypedValue::of_bool(true), 1},
        {TypedValue::of_bool_word(7), 7},
        {TypedValue::of_subroutine(0xFFFFFFFFu), 4294967295.0},
        {TypedValue::of_text("12.5元"), 12.5},
        {TypedValue::of_text(""), 0},
        {TypedValue::of_date_time(5.5), 0},
        {TypedValue::of_bytes("12"), 0},
        {TypedValue{}, 0},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(number_of(value), expected) << "kind " << std::hex << value.kind;
    }
}

}  // namespace
}  // namespace morvane
