#include "values/text_form.h"

#include <charconv>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "values/date_time.h"

namespace morvane {
namespace {

// "%.<digits>g" in the C locale (the widget toolkit may switch the process
// locale to one with a decimal comma), with the exponent widened to a sign
// and at least three digits: "1e+015", "1e-005".
Text general_form(double value, int significant_digits) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                      significant_digits);
    Text text(buffer, result.ptr);
    const auto e = text.find('e');
    if (e == Text::npos) return text;
    const size_t digits_start = e + 2;  // past the letter and the sign to_chars always writes
    const size_t digit_count = text.size() - digits_start;
    if (digit_count < 3) text.insert(digits_start, 3 - digit_count, '0');
    return text;
}

Text bytes_before_zero(const std::string& block) { return block.substr(0, block.find('\0')); }

// Full-width forms to their half-width bytes; other characters stay as they are.
Text fold_full_width(std::string_view text) {
    Text folded;
    folded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0) break;
        if (lead < 0x80) {
            folded += char(lead);
            continue;
        }
        if (i + 1 >= text.size() || text[i + 1] == '\0') break;  // a lead byte at the end is dropped
        const auto trail = static_cast<unsigned char>(text[++i]);
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) folded += char(trail - 0x80);
        else if (lead == 0xA1 && trail == 0xA1) folded += ' ';
        else if (lead == 0xA1 && trail == 0xAB) folded += '~';
        else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) folded += '*';
        else {
            folded += char(lead);
            folded += char(trail);
        }
    }
    return folded;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The longest number at the start, with d/D exponents spelled as e; empty when none.
std::string number_prefix(std::string_view s) {
    size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
    size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) number += s[i++], ++digits;
    if (i < s.size() && s[i] == '.') {
        number += s[i++];
        while (i < s.size() && is_digit(s[i])) number += s[i++], ++digits;
    }
    if (digits == 0) return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
        const size_t exponent_digits_start = j;
        while (j < s.size() && is_digit(s[j])) exponent += s[j++];
        if (j > exponent_digits_start) number += exponent;
    }
    return number;
}

locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

}  // namespace

Text format_value(const TypedValue& value) {
    switch (value.kind) {
        case kind::Integer: return std::to_string(value.as_integer());
        case kind::Short: return std::to_string(value.as_short());
        case kind::Byte: return std::to_string(unsigned(value.as_byte()));
        case kind::Long: return std::to_string(value.as_long());
        case kind::Double: return general_form(value.as_double(), 13);
        case kind::Float: return general_form(double(value.as_float()), 6);
        case kind::Bool: return value.as_bool_word() != 0 ? "真" : "假";
        case kind::DateTime: return format_date_time(value.as_double());
        // A Text ends at its zero byte, a Bytes string is cut at its first one.
        case kind::Text:
        case kind::Bytes: return bytes_before_zero(value.block);
        default: return {};
    }
}

double parse_number(std::string_view text) {
    const Text folded = fold_full_width(text);
    size_t start = 0;
    while (start < folded.size() && is_space(folded[start])) ++start;
    const std::string number = number_prefix(std::string_view(folded).substr(start));
    if (number.empty()) return 0.0;
    // strtod_l, not from_chars: it gives the overflow and underflow results (inf, 0)
    // that from_chars leaves undefined, and in the C locale it reads only what was checked above.
    const locale_t locale = c_locale();
    return locale ? strtod_l(number.c_str(), nullptr, locale) : std::strtod(number.c_str(), nullptr);
}

double number_of(const TypedValue& value) {
    switch (value.kind) {
        case kind::Byte: return value.as_byte();
        case kind::Short: return value.as_short();
        case kind::Integer: return value.as_integer();
        case kind::Long: return double(value.as_long());
        case kind::Float: return value.as_float();
        case kind::Double: return value.as_double();
        case kind::Bool: return int32_t(value.as_bool_word());
        case kind::SubroutinePointer: return value.as_bool_word();
        case kind::Text: return parse_number(bytes_before_zero(value.block));
        default: return 0.0;
    }
}

}  // namespace morvane
