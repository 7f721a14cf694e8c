#include "literal_converter.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <optional>

namespace morvane::gbk_literals {
namespace {

bool is_identifier_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The GBK bytes of one character given as UTF-8, or nothing when GBK has no
// such character. glibc's converter is the same one the program uses at run
// time (values/gbk.cpp), so literals and converted texts always agree.
std::optional<std::string> to_gbk(std::string_view utf8_character) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1)) return std::nullopt;
    std::array<char, 8> buffer{};
    char* in = const_cast<char*>(utf8_character.data());
    size_t in_left = utf8_character.size();
    char* out = buffer.data();
    size_t out_left = buffer.size();
    const size_t rc = iconv(cd, &in, &in_left, &out, &out_left);
    iconv_close(cd);
    if (rc == size_t(-1) || in_left != 0) return std::nullopt;
    return std::string(buffer.data(), size_t(out - buffer.data()));
}

std::string utf8_of(uint32_t code_point) {
    std::string s;
    if (code_point < 0x80) {
        s += char(code_point);
    } else if (code_point < 0x800) {
        s += char(0xC0 | (code_point >> 6));
        s += char(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        s += char(0xE0 | (code_point >> 12));
        s += char(0x80 | ((code_point >> 6) & 0x3F));
        s += char(0x80 | (code_point & 0x3F));
    } else {
        s += char(0xF0 | (code_point >> 18));
        s += char(0x80 | ((code_point >> 12) & 0x3F));
        s += char(0x80 | ((code_point >> 6) & 0x3F));
        s += char(0x80 | (code_point & 0x3F));
    }
    return s;
}

// Octal rather than hex escapes: an octal escape ends after three digits, and
// every byte from 0x80 up takes all three, so a digit written after it in the
// source can never be swallowed into it (a hex escape would need the literal
// split in two there).
std::string octal_escapes(std::string_view bytes) {
    std::string s;
    for (const char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        s += '\\';
        s += char('0' + (v >> 6));
        s += char('0' + ((v >> 3) & 7));
        s += char('0' + (v & 7));
    }
    return s;
}

// `middle` between two texts, appended piece by piece: GCC 12's -O3 takes
// "text" + std::string(...) for an overlapping copy and warns (-Wrestrict).
std::string enclosed(std::string_view before, std::string_view middle, std::string_view after) {
    std::string s(before);
    s += middle;
    s += after;
    return s;
}

class Rewriter {
public:
    explicit Rewriter(std::string_view source) : src_(source) {}

    Conversion run() {
        while (!at_end() && result_.ok) step();
        return std::move(result_);
    }

private:
    std::string_view src_;
    size_t pos_ = 0;
    size_t line_ = 1;
    Conversion result_;
    // Parentheses still open of a macro that pastes a prefix onto its argument.
    int prefixed_macro_depth_ = 0;
    // The last literal of a run of adjacent ones had an encoding prefix.
    bool after_prefixed_literal_ = false;

    bool at_end() const { return pos_ >= src_.size(); }
    char peek(size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }

    // Copies one byte through unchanged.
    void copy() {
        if (src_[pos_] == '\n') ++line_;
        result_.text += src_[pos_++];
    }

    void fail(std::string message) {
        result_.ok = false;
        result_.failed_line = line_;
        result_.failure = std::move(message);
    }

    void step() {
        const char c = peek();
        if (c == '/' && peek(1) == '/') return line_comment();
        if (c == '/' && peek(1) == '*') return block_comment();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return copy();
        if (c == '"') return string_literal();
        const bool number = (c >= '0' && c <= '9') || (c == '.' && peek(1) >= '0' && peek(1) <= '9');
        if (!number && is_identifier_char(static_cast<unsigned char>(c))) return identifier();
        after_prefixed_literal_ = false;
        if (number) return pp_number();
        if (c == '\'') return narrow_literal('\'');
        if (prefixed_macro_depth_ > 0 && c == '(') ++prefixed_macro_depth_;
        if (prefixed_macro_depth_ > 0 && c == ')') --prefixed_macro_depth_;
        copy();
    }

    // An unprefixed string literal takes the encoding of a prefixed one that it
    // is joined with ("a" u"b" is one UTF-16 literal), so it stays as written
    // then, as it does inside a macro that puts a prefix before it.
    void string_literal() {
        if (prefixed_macro_depth_ > 0 || after_prefixed_literal_ || prefixed_literal_follows()) {
            literal_as_written('"');
        } else {
            narrow_literal('"');
        }
    }

    // Whether a prefixed literal comes after the run of unprefixed string
    // literals that starts at pos_.
    bool prefixed_literal_follows() const {
        size_t p = pos_;
        while (p < src_.size()) {
            if (src_[p] == '"') {
                p = end_of_plain_literal(p);
            } else if (src_[p] == ' ' || src_[p] == '\t' || src_[p] == '\n' || src_[p] == '\r') {
                ++p;
            } else if (src_.substr(p, 2) == "//") {
                p = src_.find('\n', p);
            } else if (src_.substr(p, 2) == "/*") {
                p = src_.find("*/", p);
                if (p != std::string_view::npos) p += 2;
            } else {
                for (const std::string_view prefix : {"u8R\"", "uR\"", "UR\"", "LR\"", "u8\"", "u\"", "U\"", "L\""})
                    if (src_.substr(p, prefix.size()) == prefix) return true;
                return false;
            }
        }
        return false;
    }

    size_t end_of_plain_literal(size_t p) const {
        for (++p; p < src_.size() && src_[p] != '"' && src_[p] != '\n'; ++p)
            if (src_[p] == '\\') ++p;
        return p + 1;
    }

    void line_comment() {
        // A backslash at the end of the line carries the comment on.
        while (!at_end() && !(peek() == '\n' && src_[pos_ - 1] != '\\')) copy();
    }

    void block_comment() {
        copy();
        copy();
        while (!at_end() && !(peek() == '*' && peek(1) == '/')) copy();
        if (!at_end()) {
            copy();
            copy();
        }
    }

    // A number may hold digit separators (1'000), which must not open a
    // character literal.
    void pp_number() {
        while (!at_end()) {
            const char c = peek();
            if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && (peek(1) == '+' || peek(1) == '-')) {
                copy();
                copy();
            } else if (c == '\'' && is_identifier_char(static_cast<unsigned char>(peek(1)))) {
                copy();
            } else if (is_identifier_char(static_cast<unsigned char>(c)) || c == '.') {
                copy();
            } else {
                break;
            }
        }
    }

    void identifier() {
        const size_t start = pos_;
        while (!at_end() && is_identifier_char(static_cast<unsigned char>(peek()))) ++pos_;
        const std::string_view name = src_.substr(start, pos_ - start);
        result_.text += name;
        const bool joined = after_prefixed_literal_ || prefixed_macro_depth_ > 0;
        after_prefixed_literal_ = false;
        if (name == "QStringLiteral" || name == "QT_UNICODE_LITERAL") return prefixed_macro();
        const char next = peek();
        if (next != '"' && next != '\'') return;
        if (next == '"' && name == "R") {
            after_prefixed_literal_ = joined;
            return raw_literal(!joined);
        }
        if (next == '"' && (name == "u8R" || name == "uR" || name == "UR" || name == "LR")) {
            after_prefixed_literal_ = true;
            return raw_literal(false);
        }
        if (name == "u8" || name == "u" || name == "U" || name == "L") return literal_as_written(next);
        // Any other name is a macro or a suffix before a plain literal.
    }

    // Qt's macros that make a UTF-16 literal of their argument by putting u
    // before it.
    void prefixed_macro() {
        while (!at_end() && (peek() == ' ' || peek() == '\t')) copy();
        if (peek() != '(') return;
        ++prefixed_macro_depth_;
        copy();
    }

    // A literal of another encoding: the compiler's own UTF-8 or UTF-16/32
    // encoding is what its writer wants.
    void literal_as_written(char quote) {
        after_prefixed_literal_ = quote == '"';
        copy();
        while (!at_end() && peek() != '\n') {
            if (peek() == '\\') {
                copy();
                if (!at_end()) copy();
                continue;
            }
            if (peek() == quote) return copy();
            copy();
        }
    }

    void narrow_literal(char quote) {
        copy();
        while (!at_end() && peek() != '\n' && result_.ok) {
            const char c = peek();
            if (c == quote) return copy();
            if (c == '\\') {
                escape();
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                const size_t length = utf8_length();
                if (length == 0) return fail("a byte that is not UTF-8 in a narrow literal");
                append_gbk(src_.substr(pos_, length));
                pos_ += length;
            } else {
                copy();
            }
        }
    }

    // A universal character name stands for its character, which is stored in
    // GBK like a written one; every other escape stays as written.
    void escape() {
        const char kind = peek(1);
        const size_t digits = kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
        if (digits == 0) {
            copy();
            if (!at_end() && peek() != '\n') copy();
            return;
        }
        uint32_t code_point = 0;
        for (size_t i = 0; i < digits; ++i) {
            const char d = peek(2 + i);
            if (!is_hex_digit(d)) return fail("an incomplete universal character name");
            code_point = code_point * 16 + uint32_t(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
        }
        if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
            return fail("a universal character name that names no character");
        pos_ += 2 + digits;
        if (code_point < 0x80) {
            result_.text += octal_escapes(std::string(1, char(code_point)));
            return;
        }
        append_gbk(utf8_of(code_point));
    }

    void append_gbk(std::string_view utf8_character) {
        const std::optional<std::string> gbk = to_gbk(utf8_character);
        if (!gbk) return fail(enclosed("\"", utf8_character, "\" has no GBK form; a narrow literal holds GBK only"));
        result_.text += octal_escapes(*gbk);
    }

    // The length of the UTF-8 sequence at pos_, 0 when it is not one.
    size_t utf8_length() const {
        const auto lead = static_cast<unsigned char>(peek());
        const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        if (length == 0 || pos_ + length > src_.size()) return 0;
        for (size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(peek(i)) & 0xC0) != 0x80) return 0;
        return length;
    }

    // A raw literal cannot hold escapes: a narrow one is cut around each run
    // of characters outside ASCII, which goes into an ordinary literal of
    // escapes between the pieces (spaced, or the next piece's R would read as
    // a literal suffix). Adjacent literals join into one, and every
    // line end stays inside a raw piece, so the lines do not move.
    void raw_literal(bool narrow) {
        const size_t open = src_.find('(', pos_ + 1);
        if (open == std::string_view::npos) return copy();
        const std::string_view delimiter = src_.substr(pos_ + 1, open - pos_ - 1);
        const std::string closing = enclosed(")", delimiter, "\"");
        const size_t close = src_.find(closing, open + 1);
        if (close == std::string_view::npos) return copy();
        const std::string opening = enclosed("\"", delimiter, "(");
        const size_t body_end = close;
        pos_ = open + 1;
        result_.text += opening;
        while (pos_ < body_end && result_.ok) {
            if (!narrow || static_cast<unsigned char>(peek()) < 0x80) {
                copy();
                continue;
            }
            result_.text += closing + " \"";
            while (pos_ < body_end && static_cast<unsigned char>(peek()) >= 0x80 && result_.ok) {
                const size_t length = utf8_length();
                if (length == 0) return fail("a byte that is not UTF-8 in a narrow literal");
                append_gbk(src_.substr(pos_, length));
                pos_ += length;
            }
            result_.text += "\" R" + opening;
        }
        result_.text += closing;
        pos_ = close + closing.size();
    }
};

}  // namespace

Conversion convert_literals(std::string_view source) { return Rewriter(source).run(); }

}  // namespace morvane::gbk_literals
