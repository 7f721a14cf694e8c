#include "values/gbk.h"

#include <gtest/gtest.h>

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
