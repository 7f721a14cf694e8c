// Changes of the books that meet a read the disk fails once (a bad sector
// read again, a network file system's hiccup): what could not be read is
// never taken for what the file holds.
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "ledger/balance.h"
#include "ledger/data_files.h"
#include "ledger/entry_changes.h"
#include "ledger/entry_kinds.h"
#include "ledger/recycle_bin.h"
#include "store/file_io.h"
#include "store/record_store.h"

namespace morvane::testing {
namespace {

// While it lives, the first read of `count` bytes (at `offset`, when one is
// given) fails, by default any read of more than a few records; every other
// read goes to the file.
class OneFailingRead {
public:
    explicit OneFailingRead(size_t count = 0, off_t offset = -1) : saved_(store::file_io()) {
        failed = false;
        failing_count = count;
        failing_offset = offset;
        store::file_io().pread = [](int fd, void* bytes, size_t count, off_t at) -> ssize_t {
            const bool fails = (failing_count == 0 ? count > 4096 : count == failing_count) &&
                               (failing_offset < 0 || at == failing_offset);
            if (!failed && fails) return failed = true, errno = EIO, -1;
            return ::pread(fd, bytes, count, at);
        };
    }
    ~OneFailingRead() { store::file_io() = saved_; }
    OneFailingRead(const OneFailingRead&) = delete;
    OneFailingRead& operator=(const OneFailingRead&) = delete;

    static inline bool failed = false;
    static inline size_t failing_count = 0;
    static inline off_t failing_offset = -1;

private:
    store::FileIo saved_;
};

// The trim reads when each deletion beyond the kept ones was made; a
// deletion whose moment it could not read is no deletion made long ago.
TEST_F(BookTest, ATrimThatCannotReadTheDeletionMomentsRemovesNothing) {
    reset_books_with_entries(20, bin_kept_deletions + 200);  // all deleted at deleted_moment
    const std::string bin = data_file_path(expense_kind().bin_file);
    const std::string before = bytes_of(bin);
    {
        const OneFailingRead failing;
        EXPECT_FALSE(trim_expense_bin(deleted_moment + 1));
        EXPECT_TRUE(OneFailingRead::failed);
    }
    EXPECT_TRUE(bytes_of(bin) == before) << "the bin changed";
    EXPECT_TRUE(trim_expense_bin(deleted_moment + 1)) << "read as it is, nothing there is old enough";
    EXPECT_TRUE(bytes_of(bin) == before) << "the bin changed";
}

// An edit, a deletion into the bin and a restore each read the entry they
// change before they change it (for the balance, and for the bin or the list
// to keep it). A read that fails there makes the change fail and leaves
// every file as it was: no balance moved by an amount never read, no empty
// entry kept in the bin in place of the one deleted, or put back in the list.
TEST_F(BookTest, AChangeThatCannotReadItsEntryChangesNothing) {
    const EntryKind& kind = expense_kind();
    // Each gives the change of expense n, its row's key found beforehand as
    // the window has it (with the row's place, so that the change finds the
    // record there and reads it once more, for its fields).
    using Change = std::function<bool()>;
    static const auto listed_key = [](int32_t n) {
        EntryRowKey key = *numbered_row_key(n);
        key.position = n - 1;
        return key;
    };
    const struct {
        const char* what;
        int32_t number;  // 1..20 listed, 21..40 in the bin
        Change (*prepare)(int32_t number);
    } cases[] = {
        {"an edit", 5,
         [](int32_t n) -> Change {
             const EntryRowKey key = listed_key(n);
             return [key, n] {
                 const LedgerEntry changed{45000.0 + n / 86400.0, "edited", 7, Text("n").append(std::to_string(n))};
                 return rewrite_entry(expense_kind(), key, changed).outcome == ChangeOutcome::done;
             };
         }},
        {"a deletion into the bin", 5,
         [](int32_t n) -> Change {
             const EntryRowKey key = listed_key(n);
             return [key] { return remove_entry(expense_kind(), key, true, deleted_moment).outcome == ChangeOutcome::done; };
         }},
        {"a restore", 25,
         [](int32_t n) -> Change {
             const RowKey key = numbered_bin_keys({n}).at(0);
             return [key] { return restore_bin_row(key); };
         }},
    };
    const std::vector<std::string> files = {data_file_path(kind.record_file), data_file_path(kind.bin_file),
                                            data_file_path(balance_file)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_books_with_entries(20, 20);
        const Change change = c.prepare(c.number);
        std::vector<std::string> before;
        for (const std::string& file : files) before.push_back(bytes_of(file));
        {
            const OneFailingRead failing(162);  // an entry's four fields: the record less its id
            EXPECT_FALSE(change());
            EXPECT_TRUE(OneFailingRead::failed);
        }
        for (size_t f = 0; f < files.size(); ++f) EXPECT_TRUE(bytes_of(files[f]) == before[f]) << files[f];
        EXPECT_TRUE(change()) << "with nothing failing";
    }
}

// A removal from the bin drops with its records any that an older program
// left marked deleted there, so it saves the bin from the first of those
// on. A read that fails while it looks for them stops the removal: saved
// only from its own records on, the records moved in between would be lost
// to a kill.
TEST_F(BookTest, ABinRemovalThatCannotLookForMarkedRecordsChangesNothing) {
    const struct {
        const char* what;
        bool (*change)();
    } cases[] = {
        {"a restore", [] { return restore_numbered_entry(30); }},
        {"an erase", [] { return erase_numbered_from_bin({30, 35}); }},
    };
    const EntryKind& kind = expense_kind();
    const std::vector<std::string> files = {data_file_path(kind.record_file), data_file_path(kind.bin_file),
                                            data_file_path(balance_file)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_books_with_entries(20, 20);  // the bin holds expenses 21..40
        mark_expense_bin_record(2);
        ASSERT_TRUE(open_record_file(files[1]));
        RecordFileInfo bin;
        ASSERT_TRUE(record_file_info(bin));
        close_record_file();
        std::vector<std::string> before;
        for (const std::string& file : files) before.push_back(bytes_of(file));
        {
            // The look over the bin's records before expense 30's (its ninth).
            const OneFailingRead failing(9 * size_t(bin.header.record_length), bin.data_start);
            EXPECT_FALSE(c.change());
            EXPECT_TRUE(OneFailingRead::failed);
        }
        for (size_t f = 0; f < files.size(); ++f) EXPECT_TRUE(bytes_of(files[f]) == before[f]) << files[f];
        EXPECT_TRUE(c.change()) << "with nothing failing";
        const Books books = read_books_after_writable_open();
        EXPECT_TRUE(books.sound) << books.problem;
    }
}

// A balance file that lost its record gets the balance of the entries at
// the next start; an amount that cannot be read makes it none (the next
// start tries again), not a balance that counts the entry as 0.
TEST_F(BookTest, ABalanceFromEntriesWithAnAmountUnreadIsNone) {
    reset_books_with_entries(20);
    const std::optional<int32_t> whole = balance_from_entries();
    ASSERT_TRUE(whole.has_value());
    {
        const OneFailingRead failing(4, 404 + 62);  // the first expense's amount (its bytes 62..65)
        EXPECT_EQ(balance_from_entries(), std::nullopt);
        EXPECT_TRUE(OneFailingRead::failed);
    }
    EXPECT_EQ(balance_from_entries(), whole);
}

}  // namespace
}  // namespace morvane::testing
