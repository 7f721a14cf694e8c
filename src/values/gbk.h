// The one place where GBK text is converted to and from UTF-8: where text
// meets the terminal or the widget toolkit. Everything else keeps GBK bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// GBK bytes to UTF-8. A byte sequence that is not valid GBK becomes U+FFFD
// (the replacement character) so that a broken byte shows instead of vanishing.
std::string gbk_to_utf8(std::string_view gbk);

// The same text as UTF-16 code units, written into `out`, which has room
// for gbk.size() of them (no GBK byte makes more than one); gives how many
// it wrote. Nothing when the system has no GBK converter, which
// gbk_to_utf8 then stands in for.
std::optional<size_t> gbk_to_utf16(std::string_view gbk, char16_t* out);

// The length of the longest start of `text` that is at most `limit` bytes
// long and does not split a two-byte GBK character (a lead byte 0x81..0xFE
// and the byte after it). `text` starts on a character boundary.
size_t gbk_whole_prefix(std::string_view text, size_t limit);

// UTF-8 to GBK bytes. A character that GBK cannot hold, and an invalid UTF-8
// sequence, becomes "?" so that the loss stays visible.
std::string utf8_to_gbk(std::string_view utf8);

}  // namespace morvane
