#include "values/gbk.h"

#include <gtest/gtest.h>

#include <string>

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
