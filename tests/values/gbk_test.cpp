#include "values/gbk.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morvane {
namespace {

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(Gbk, ConvertsBothWays) {
    EXPECT_EQ(gbk_to_utf8("自定义 ab"), utf8(u8"自定义 ab"));
    EXPECT_EQ(utf8_to_gbk(utf8(u8"余额：-20")), "余额：-20");
    EXPECT_EQ(gbk_to_utf8(""), "");
}

TEST(Gbk, LossIsVisible) {
    const std::string replacement = utf8(u8"\uFFFD");
    EXPECT_EQ(gbk_to_utf8("a\xFF" "b"), "a" + replacement + "b");  // no GBK lead byte
    EXPECT_EQ(gbk_to_utf8("a\x81"), "a" + replacement);           // lead byte cut off at the end
    EXPECT_EQ(utf8_to_gbk(utf8(u8"a😀b")), "a?b");                 // GBK has no emoji
    EXPECT_EQ(utf8_to_gbk("a\xC3" "b"), "a?b");                    // broken UTF-8
}

// The converters are kept between calls: a call after a failed one, and
// calls on several threads at once, convert as a first call would.
TEST(Gbk, EachConversionStartsAfresh) {
    const std::string replacement = utf8(u8"\uFFFD");
    EXPECT_EQ(gbk_to_utf8("\x81"), replacement);
    EXPECT_EQ(gbk_to_utf8("\xD7\xD4"), utf8(u8"自"));
    EXPECT_EQ(utf8_to_gbk("\xE8"), "?");
    EXPECT_EQ(utf8_to_gbk(utf8(u8"自")), "\xD7\xD4");

    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                if (gbk_to_utf8("余额 " + std::to_string(i)) != utf8(u8"余额 ") + std::to_string(i)) ++wrong[t];
                if (utf8_to_gbk(utf8(u8"支出") + std::to_string(t)) != "支出" + std::to_string(t)) ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// UTF-16 units as UTF-8, the way a toolkit reads them.
std::string as_utf8(const std::u16string& units) {
    std::string text;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += char(0xE0 | (c >> 12));
            text += char(0x80 | ((c >> 6) & 0x3F));
            text += char(0x80 | (c & 0x3F));
        } else {
            text += char(0xF0 | (c >> 18));
            text += char(0x80 | ((c >> 12) & 0x3F));
            text += char(0x80 | ((c >> 6) & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

std::u16string utf16_of(std::string_view gbk) {
    std::u16string units(gbk.size(), u'\0');
    const std::optional<size_t> written = gbk_to_utf16(gbk, units.data());
    units.resize(written.value_or(0));
    return units;
}

// Straight to UTF-16 the text is what it is in UTF-8: every byte alone and
// every pair of bytes, characters, holes and broken sequences alike.
TEST(Gbk, ToUtf16IsTheSameTextAsToUtf8) {
    std::vector<std::string> texts = {"", "午饭 12", std::string("a\0b", 3), "a\x81", "\x81" "a", "\xAA\xA1x", "\x80\xFF"};
    for (int first = 0; first < 256; ++first) {
        texts.push_back(std::string(1, char(first)));
        for (int second = 0; second < 256; ++second) texts.push_back({char(first), char(second)});
    }
    int differ = 0;
    for (const std::string& text : texts) {
        if (as_utf8(utf16_of(text)) != gbk_to_utf8(text) && ++differ <= 5)
            ADD_FAILURE() << "differs for the bytes of length " << text.size() << " starting " << int(static_cast<unsigned char>(text[0]));
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(utf16_of("\xD7\xD4"), u"自");
}

TEST(Gbk, WholePrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        size_t limit;
        size_t prefix;
    };
    const Case cases[] = {
        {"午饭", 3, 2},      // the cut falls inside 饭
        {"午饭", 4, 4},      // everything fits
        {"a午", 2, 1},       // the lead byte alone would not do
        {"ab", 1, 1},        // single bytes cut anywhere
        {"a\xFF" "b", 2, 2}, // 0xFF leads no character
        {"a\x81", 2, 2},    // a lead byte at the very end stands alone
        {"", 5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(gbk_whole_prefix(c.text, c.limit), c.prefix) << c.limit;
}

}  // namespace
}  // namespace morvane
