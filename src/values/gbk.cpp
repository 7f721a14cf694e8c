#include "values/gbk.h"

#include <iconv.h>

#include <cerrno>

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

std::string utf8_to_gbk(std::string_view utf8) {
    thread_local Converter to_gbk("GBK", "UTF-8");
    return convert(to_gbk, utf8, "?", true);
}

}  // namespace morvane
