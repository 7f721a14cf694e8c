/*
 * Joins values into CSV lines, quoting where needed; csv_line adds no apostrophes itself, so free
 * text must pass through spreadsheet_text beforehand.
 */
#include "reports/csv.h"

namespace morvane {

std::string csv_field(std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
    std::string quoted = "\"";
    for (char c : value) {
        // The value a"b thus ends up as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string spreadsheet_text(std::string_view text) {
    // The empty test must come first, since front() of an empty view is undefined.
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos)
        return std::string(text);
    std::string led = "'";
    led += text;
    return led;
}

std::string csv_line(const std::vector<std::string>& values) {
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) line += ',';
        line += csv_field(values[i]);
    }
    line += "\r\n";
    return line;
}

}  // namespace morvane
