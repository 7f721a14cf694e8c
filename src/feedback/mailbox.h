// A mail address with its display name, and the reading of address texts
// such as "Tesbo <tesbo@example.com>, other@example.com;".
#pragma once

#include <string_view>
#include <vector>

#include "values/typed_value.h"

namespace morvane {

struct Mailbox {
    Text display_name;
    Text address;

    bool operator==(const Mailbox&) const = default;
};

// Cuts the text at every "," and ";" and appends one Mailbox per piece whose
// address is not empty. A piece with "<" is "name <address>"; one whose first
// ">" does not follow its first "<" makes the whole text malformed: then
// false is returned and `out` is left as it was.
bool parse_address_text(std::string_view text, std::vector<Mailbox>& out);

}  // namespace morvane
