// Rewrites a C++ source so that its ordinary narrow string and character
// literals hold GBK bytes, whatever compiler builds it: every character
// outside ASCII in such a literal becomes octal escapes of its GBK bytes.
// Comments, code and the literals of other encodings (u8, u, U, L) are left
// as written, and no line moves.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::gbk_literals {

struct Conversion {
    std::string text;      // the rewritten source, complete only when ok
    bool ok = true;
    size_t failed_line = 0;  // 1-based line of the first character GBK lacks
    std::string failure;   // what went wrong there
};

Conversion convert_literals(std::string_view source);

}  // namespace morvane::gbk_literals
