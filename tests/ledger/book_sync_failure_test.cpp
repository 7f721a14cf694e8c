// A change of the books whose disk sync fails part-way (a full or failing
// disk) reports a failure and leaves the books as they were, or reports done
// and leaves them changed: never an entry without its balance change. Each
// sync of each change is made to fail in turn through the store's seam.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "store/file_io.h"

namespace morvane::testing {
namespace {

int syncs_left = -1;

int failing_fdatasync(int fd) {
    if (syncs_left-- == 0) {
        errno = EIO;
        return -1;
    }
    return ::fdatasync(fd);
}

TEST_F(BookTest, AChangeWhoseSyncFailsLeavesTheBooksWholeOrAsTheyWere) {
    struct Case {
        const char* change;
        bool (*make)(int32_t);
        int32_t number;
    };
    const Case cases[] = {
        {"recording", [](int32_t n) { return record_numbered_entry(n); }, 9},
        {"edit", edit_numbered_entry, 2},
        {"deletion", delete_numbered_entry, 3},
        {"deletion into the bin", delete_numbered_entry_to_bin, 1},
        {"restore", restore_numbered_entry, 5},
    };
    for (const Case& c : cases) {
        // Until a change makes fewer syncs than the one made to fail.
        for (int fail_at = 0; syncs_left < 0; ++fail_at) {
            SCOPED_TRACE(std::string(c.change) + ", sync " + std::to_string(fail_at) + " fails");
            reset_books_with_entries(4, 1);
            const Books before = read_books_after_writable_open();
            const store::FileIo saved = store::file_io();
            syncs_left = fail_at;
            store::file_io().fdatasync = failing_fdatasync;
            const bool made = c.make(c.number);
            store::file_io() = saved;
            const Books after = read_books_after_writable_open();
            ASSERT_TRUE(after.sound) << after.problem;
            EXPECT_EQ(after.balance, after.income_minus_expenses);
            if (!made) {
                EXPECT_EQ(after.balance, before.balance);
                EXPECT_EQ(after.entries.size(), before.entries.size());
                EXPECT_EQ(after.binned.size(), before.binned.size());
            }
        }
        syncs_left = -1;
    }
}

}  // namespace
}  // namespace morvane::testing
