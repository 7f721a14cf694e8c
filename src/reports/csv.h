// CSV as RFC 4180 writes it: fields separated by commas, lines ended by
// CRLF, a field quoted when it holds a comma, a quote, CR or LF, with each
// quote inside doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

std::string csv_field(std::string_view value);

// A cell of free text (a way, a memo) as a spreadsheet program should show
// it: text starting with =, +, -, @, a tab or a CR would be taken for a
// formula (some programs drop the blank first), so it is led by an
// apostrophe, which they show as text. Numbers and moments are not passed
// through here: they are meant to be read as numbers.
std::string spreadsheet_text(std::string_view text);
std::string csv_line(const std::vector<std::string>& values);

}  // namespace morvane
