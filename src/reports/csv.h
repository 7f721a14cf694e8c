// CSV as RFC 4180 writes it: fields separated by commas, lines ended by
// CRLF, a field quoted when it holds a comma, a quote, CR or LF, with each
// quote inside doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

std::string csv_field(std::string_view value);
std::string csv_line(const std::vector<std::string>& values);

}  // namespace morvane
