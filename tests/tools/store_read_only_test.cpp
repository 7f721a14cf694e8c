// What the inspector needs from the store: a read-only open of a sound file
// in the default share mode, reads through it, and writes refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "store/record_store.h"

namespace morvane {
namespace {

TEST(StoreReadOnly, OpensReadsAndRefusesWrites) {
    char pattern[] = "/tmp/morvane-ro-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/ye.edb";
    ASSERT_TRUE(create_record_file(path, {{"余额", 3, 20}}));
    ASSERT_TRUE(open_record_file(path));
    ASSERT_TRUE(add_blank_record());
    ASSERT_TRUE(write_field("余额", TypedValue::of_integer(42)));
    close_record_file();

    EXPECT_TRUE(open_record_file(path, {}, /*read_only=*/true)) << store_error_code();
    if (has_current_record_file()) {
        EXPECT_EQ(record_count(), 1);
        EXPECT_EQ(read_field("余额").as_integer(), 42);
        EXPECT_EQ(store_error_code(), 0);
        EXPECT_FALSE(write_field("余额", TypedValue::of_integer(1)));
        EXPECT_EQ(store_error_code(), -6);
        close_record_file();
    }
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace morvane
