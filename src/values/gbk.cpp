#include "values/gbk.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace morvane {
namespace {

// One iconv descriptor per direction and thread, opened at its first use:
// opening one costs more than converting a list cell's text, and the lists
// convert every cell they paint.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (opened()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool opened() const { return cd_ != iconv_t(-1); }
    // In its initial shift state, whatever the last conversion left.
    iconv_t fresh() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

// Converts with iconv; on a sequence it cannot take or make, writes the
// replacement and skips one input unit (a byte, or a whole UTF-8 character).
std::string convert(Converter& converter, std::string_view in, std::string_view replacement, bool input_is_utf8) {
    std::string out;
    if (!converter.opened()) return std::string(in);
    iconv_t cd = converter.fresh();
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
    return out;
}

// GBK to UTF-16LE straight into `out` (room for in.size() units), as
// convert does it: a byte that starts no character becomes U+FFFD.
std::optional<size_t> convert_to_utf16(Converter& converter, std::string_view in, char16_t* out) {
    if (!converter.opened()) return std::nullopt;
    iconv_t cd = converter.fresh();
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = reinterpret_cast<char*>(out);
    size_t dst_left = in.size() * sizeof(char16_t);
    while (src_left > 0) {
        if (iconv(cd, &src, &src_left, &dst, &dst_left) != size_t(-1)) break;
        // EILSEQ or EINVAL (E2BIG cannot be: one unit a byte at most): the
        // byte starts no character.
        if (errno == E2BIG || dst_left < sizeof(char16_t)) return std::nullopt;
        const char16_t replacement = u'\uFFFD';
        std::memcpy(dst, &replacement, sizeof replacement);
        dst += sizeof replacement;
        dst_left -= sizeof replacement;
        ++src;
        --src_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return size_t(dst - reinterpret_cast<char*>(out)) / sizeof(char16_t);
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

std::string gbk_to_utf8(std::string_view gbk) {
    thread_local Converter from_gbk("UTF-8", "GBK");
    return convert(from_gbk, gbk, "\xEF\xBF\xBD", false);
}

std::optional<size_t> gbk_to_utf16(std::string_view gbk, char16_t* out) {
    // The host's own order: the units are the program's, not a file's.
    thread_local Converter from_gbk(std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE", "GBK");
    return convert_to_utf16(from_gbk, gbk, out);
}

std::string utf8_to_gbk(std::string_view utf8) {
    thread_local Converter to_gbk("GBK", "UTF-8");
    return convert(to_gbk, utf8, "?", true);
}

}  // namespace morvane
