#include "values/gbk.h"

#include <iconv.h>

#include <cerrno>

namespace morvane {
namespace {

// Converts with iconv; on a sequence it cannot take or make, writes the
// replacement and skips one input unit (a byte, or a whole UTF-8 character).
std::string convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    bool input_is_utf8) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return std::string(in);
    out.reserve(in.size() * 3 / 2 + 4);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buffer[1024];
    while (src_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buffer, size_t(dst - buffer));
        if (rc != size_t(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: an invalid or incomplete sequence, or a character
        // the target cannot hold.
        size_t skip = 1;
        if (input_is_utf8) {
            const auto lead = static_cast<unsigned char>(*src);
            if (lead >= 0xF0) skip = 4;
            else if (lead >= 0xE0) skip = 3;
            else if (lead >= 0xC0) skip = 2;
            // only skip continuation bytes that are really there
            size_t n = 1;
            while (n < skip && n < src_left && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) ++n;
            skip = n;
        }
        if (skip > src_left) skip = src_left;
        out.append(replacement);
        src += skip;
        src_left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    }
    iconv_close(cd);
    return out;
}

}  // namespace

size_t gbk_whole_prefix(std::string_view text, size_t limit) {
    size_t end = 0;
    while (end < text.size()) {
        const auto lead = static_cast<unsigned char>(text[end]);
        const size_t width = lead >= 0x81 && lead <= 0xFE && end + 1 < text.size() ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return end;
}

std::string gbk_to_utf8(std::string_view gbk) { return convert("UTF-8", "GBK", gbk, "\xEF\xBF\xBD", false); }

std::string utf8_to_gbk(std::string_view utf8) { return convert("GBK", "UTF-8", utf8, "?", true); }

}  // namespace morvane
