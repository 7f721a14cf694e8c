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

}  // namespace
}  // namespace morvane
