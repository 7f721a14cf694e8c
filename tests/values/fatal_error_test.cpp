/*
 * Checks the text of a fatal error and how the default handler ends the program.
 */
#include "values/fatal_error.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(FatalErrorText, NamesCodeAndMessageOnlyWhenGiven) {
    EXPECT_EQ(fatal_error_text(0, ""), "运行时出错!\r\n\r\n");
    EXPECT_EQ(fatal_error_text(-7, ""), "运行时出错!\r\n\r\n错误代码：-7\r\n\r\n");
    EXPECT_EQ(fatal_error_text(0, "坏"), "运行时出错!\r\n\r\n错误信息：坏\r\n");
}

TEST(FatalErrorDeathTest, DefaultHandlerPrintsAndExitsWithMinusOne) {
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EXIT(fatal_runtime_error(3, "x"), testing::ExitedWithCode(255), "x");  // stderr carries UTF-8
}

}  // namespace
}  // namespace morvane
