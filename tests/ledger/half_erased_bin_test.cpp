// Recycle bins that a program before the bin's journaled removals left
// half-erased: records marked deleted among the live ones. Every removal
// from the bin purges them along with its own records.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "book_test_support.h"

namespace morvane::testing {
namespace {

// The bin is read in chunks of several hundred records; a marked record in
// an earlier chunk than the removed ones must not move the removal off them.
TEST_F(BookTest, ARemovalFromAHalfErasedBinTakesItsOwnRecords) {
    constexpr int32_t listed = 5, binned = 2000;  // the bin holds expenses 6..2005
    const struct {
        const char* what;
        std::vector<int32_t> taken;
        bool restored;
        bool (*change)(const std::vector<int32_t>& numbers);
    } cases[] = {
        {"a restore", {1506}, true, [](const std::vector<int32_t>& n) { return restore_numbered_entry(n[0]); }},
        {"an erase", {1506, 1900}, false, [](const std::vector<int32_t>& n) { return erase_numbered_from_bin(n); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_books_with_entries(listed, binned);
        mark_expense_bin_record(0);  // expense 6
        ASSERT_TRUE(c.change(c.taken));
        const Books books = read_books_after_writable_open();
        ASSERT_TRUE(books.sound) << books.problem;
        std::set<int32_t> expected_bin;
        for (int32_t n = listed + 2; n <= listed + binned; ++n) expected_bin.insert(n);
        for (int32_t n : c.taken) expected_bin.erase(n);
        std::set<int32_t> in_bin;
        for (const Entry& e : books.binned) EXPECT_TRUE(in_bin.insert(e.number).second) << "twice: " << e.number;
        for (int32_t n : expected_bin) EXPECT_TRUE(in_bin.count(n)) << "expense " << n << " left the bin";
        for (int32_t n : in_bin) EXPECT_TRUE(expected_bin.count(n)) << "expense " << n << " is still in the bin";
        std::set<int32_t> listed_numbers;
        for (const Entry& e : books.entries) listed_numbers.insert(e.number);
        EXPECT_EQ(listed_numbers.count(c.taken[0]), c.restored ? 1u : 0u);
        EXPECT_EQ(books.entries.size(), size_t(listed) + (c.restored ? 1 : 0));
    }
}

}  // namespace
}  // namespace morvane::testing
