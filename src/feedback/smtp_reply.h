// Reading the replies of an SMTP server: when a reply is complete, its code,
// and its lines split into keyword and parameters.
#pragma once

#include <string_view>
#include <vector>

#include "values/typed_value.h"

namespace morvane {

// One line of a reply without its code: for the EHLO reply, an extension
// ("AUTH" with "LOGIN PLAIN"); for others, the server's text.
struct SmtpExtension {
    Text keyword;
    Text parameters;
};

// True when the last line received has a space as its fourth character; the
// last line is the one ended by the last carriage return, or before any has
// come, the text after the last line feed. `code` gets the leading digits of
// that line, -1 when it has none.
bool reply_is_complete(std::string_view received, int& code);

// Every line ended by a carriage return and longer than four characters,
// without its first four characters, trimmed, and cut at its first space.
std::vector<SmtpExtension> split_reply_lines(std::string_view received);

// The keyword, and the parameters after one space when there are any.
Text reply_line_text(const SmtpExtension& line);

}  // namespace morvane
