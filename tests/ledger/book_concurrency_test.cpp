// Several copies of the ledger changing the same books at once, each at the
// ledger's own settings (its bounded lock waits): every change succeeds or
// fails whole and says so, and the books add up afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <vector>

#include "book_test_support.h"
#include "held_file.h"
#include "ledger/data_files.h"
#include "ledger/entry_changes.h"
#include "ledger/entry_kinds.h"
#include "store/record_store.h"

namespace morvane::testing {
namespace {

// What one child reports: each number it changed, negated for a change
// reported failed.
struct Copy {
    pid_t pid = -1;
    int reports = -1;
};

Copy start_copy(const std::function<void(int)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        forget_parent_store();
        // A kill or a crash is not what this test is about: the page cache
        // that every copy shares is enough, and the disk would only slow it.
        set_sync_writes(false);
        body(fds[1]);
        _exit(0);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

std::vector<int32_t> finish_copy(Copy copy) {
    std::vector<int32_t> values;
    int32_t value = 0;
    while (read(copy.reports, &value, sizeof value) == sizeof value) values.push_back(value);
    ::close(copy.reports);
    int status = 0;
    waitpid(copy.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return values;
}

using BookConcurrency = BookTest;

TEST_F(BookConcurrency, FourCopiesRecordingAtOnceLoseNothingAndAddUp) {
    constexpr int copies = 4, per_copy = 2500;
    std::vector<Copy> running;
    for (int c = 0; c < copies; ++c)
        running.push_back(start_copy([c](int fd) {
            for (int i = 0; i < per_copy; ++i) {
                const int32_t number = 1 + c + copies * i;
                report(fd, record_numbered_entry(number, &expense_kind()) ? number : -number);
            }
        }));
    std::set<int32_t> succeeded;
    int failed = 0;
    for (Copy& copy : running)
        for (int32_t value : finish_copy(copy)) value > 0 ? void(succeeded.insert(value)) : void(++failed);
    EXPECT_EQ(succeeded.size() + failed, size_t{copies * per_copy});
    const Books books = read_books_after_writable_open();
    ASSERT_TRUE(books.sound) << books.problem;
    EXPECT_EQ(books.expense_records, static_cast<int32_t>(succeeded.size()));
    std::set<int32_t> ids, numbers;
    for (const Entry& entry : books.entries) {
        EXPECT_TRUE(ids.insert(entry.id).second) << "id " << entry.id << " twice";
        numbers.insert(entry.number);
    }
    EXPECT_EQ(numbers, succeeded);
    EXPECT_EQ(books.balance, books.income_minus_expenses);
    RecordProperty("failed", failed);
    EXPECT_EQ(failed, 0) << "recordings that could not get their locks in time";
}

TEST_F(BookConcurrency, RecordersADeleterAndAListFillerAtOnce) {
    reset_books_with_entries(600);
    constexpr int per_recorder = 400;
    std::vector<Copy> running;
    for (int c = 0; c < 2; ++c)
        running.push_back(start_copy([c](int fd) {
            for (int i = 0; i < per_recorder; ++i) {
                const int32_t number = 1001 + c + 2 * i;
                report(fd, record_numbered_entry(number, &expense_kind()) ? number : -number);
            }
        }));
    running.push_back(start_copy([](int fd) {
        for (int32_t number = 300; number > 0; --number) report(fd, delete_numbered_entry(number) ? number : -number);
    }));
    running.push_back(start_copy([](int fd) {
        for (int i = 0; i < 100; ++i) report(fd, fill_numbered_list(expense_kind()));
    }));
    std::set<int32_t> recorded, deleted;
    int failed = 0;
    for (int c = 0; c < 2; ++c)
        for (int32_t value : finish_copy(running[c])) value > 0 ? void(recorded.insert(value)) : void(++failed);
    for (int32_t value : finish_copy(running[2])) value > 0 ? void(deleted.insert(value)) : void(++failed);
    for (int32_t rows : finish_copy(running[3])) EXPECT_GE(rows, 0) << "a list with a blank or partial row";

    const Books books = read_books_after_writable_open();
    ASSERT_TRUE(books.sound) << books.problem;
    std::set<int32_t> expected = recorded;
    for (int32_t n = 1; n <= 600; ++n)
        if (!deleted.count(n)) expected.insert(n);
    std::set<int32_t> present;
    for (const Entry& entry : books.entries) EXPECT_TRUE(present.insert(entry.number).second) << entry.number;
    EXPECT_EQ(present, expected);
    EXPECT_EQ(books.balance, books.income_minus_expenses);
    EXPECT_EQ(failed, 0) << "changes that could not get their locks in time";
}

// Three copies show the same bin and take the same rows out of it at once:
// two restore them (in opposite orders), one erases them. Each row leaves
// the bin once: restored exactly when a restore said so, gone for good
// exactly when the erase said so, never both.
TEST_F(BookConcurrency, CopiesTakingTheSameRowsFromTheBinTakeEachOnce) {
    constexpr int32_t listed = 10, binned = 90;
    reset_books_with_entries(listed, binned);
    std::vector<int32_t> numbers;
    for (int32_t n = listed + 1; n <= listed + binned; ++n) numbers.push_back(n);
    const std::vector<RowKey> keys = numbered_bin_keys(numbers);
    ASSERT_EQ(keys.size(), numbers.size());
    auto taking = [&keys, &numbers](bool (*take)(const RowKey&), bool backwards, size_t from) {
        return start_copy([&keys, &numbers, take, backwards, from](int fd) {
            for (size_t step = 0; step < keys.size(); ++step) {
                const size_t i = (backwards ? keys.size() - 1 - step : step + from) % keys.size();
                report(fd, take(keys[i]) ? numbers[i] : -numbers[i]);
            }
        });
    };
    auto erase_row = [](const RowKey& key) { return erase_bin_rows({key}); };
    std::vector<Copy> running = {taking(restore_bin_row, false, 0), taking(restore_bin_row, true, 0),
                                 taking(erase_row, false, keys.size() / 2)};
    std::set<int32_t> restored, erased;
    for (size_t c = 0; c < running.size(); ++c)
        for (int32_t value : finish_copy(running[c])) {
            if (value < 0) continue;  // not found: another copy had taken it
            std::set<int32_t>& taken = c < 2 ? restored : erased;
            EXPECT_TRUE(taken.insert(value).second) << value << " taken twice";
        }

    const Books books = read_books_after_writable_open();
    ASSERT_TRUE(books.sound) << books.problem;
    std::set<int32_t> listed_now, in_bin;
    for (const Entry& entry : books.entries) {
        if (entry.number > listed) {
            EXPECT_TRUE(listed_now.insert(entry.number).second) << entry.number << " twice";
        }
    }
    for (const Entry& entry : books.binned) in_bin.insert(entry.number);
    EXPECT_EQ(listed_now, restored);
    for (int32_t n : erased) EXPECT_FALSE(restored.count(n) || in_bin.count(n)) << n << " erased but still kept";
    for (int32_t n : in_bin) EXPECT_FALSE(restored.count(n) || erased.count(n)) << n << " taken but still in the bin";
    EXPECT_EQ(restored.size() + erased.size() + in_bin.size(), numbers.size());
    EXPECT_EQ(books.balance, books.income_minus_expenses);
}

// Another copy holds the expense bin whole for a moment (its own change of
// the bin): each change of the bin waits for it as the ledger's changes of
// the entry files do, instead of failing at once.
struct BinWaitCase {
    const char* what;
    // Run before the bin is held: what the window knows beforehand (its
    // rows), and the change to make with it.
    std::function<bool()> (*prepare)();
    size_t binned_after;  // of 10 deletions in the bin, 8 entries listed
};

class BinWait : public BookTest, public ::testing::WithParamInterface<BinWaitCase> {};

TEST_P(BinWait, AChangeOfTheBinWaitsForAnotherCopyHoldingIt) {
    const BinWaitCase& c = GetParam();
    reset_books_with_entries(8, 10);
    const std::function<bool()> change = c.prepare();
    bool done = false;
    {
        HeldFile held(data_file_path(expense_kind().bin_file), HeldFile::Span::whole_file, 300);
        ASSERT_TRUE(held.held());
        done = change();
    }
    EXPECT_TRUE(done) << c.what;
    const Books books = read_books_after_writable_open();
    ASSERT_TRUE(books.sound) << books.problem;
    EXPECT_EQ(books.binned.size(), c.binned_after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BinWait,
    ::testing::Values(
        BinWaitCase{"erase",
                    [] {
                        const std::vector<RowKey> keys = numbered_bin_keys({12, 15});
                        return std::function<bool()>([keys] { return keys.size() == 2 && erase_bin_rows(keys); });
                    },
                    8},
        BinWaitCase{"empty", [] { return std::function<bool()>(empty_expense_bin); }, 0},
        BinWaitCase{"delete into the bin",
                    [] { return std::function<bool()>([] { return delete_numbered_entry_to_bin(3); }); }, 11},
        BinWaitCase{"restore",
                    [] {
                        const std::vector<RowKey> keys = numbered_bin_keys({14});
                        return std::function<bool()>([keys] { return keys.size() == 1 && restore_bin_row(keys[0]); });
                    },
                    9}));

// A copy that holds the bin beyond the wait: the erase fails and leaves the bin as it was.
TEST_F(BookTest, AnEraseFromABinHeldBeyondTheWaitChangesNothing) {
    reset_books_with_entries(8, 10);
    const Text bin = data_file_path(expense_kind().bin_file);
    const std::string before = bytes_of(bin);
    const std::vector<RowKey> keys = numbered_bin_keys({12});
    ASSERT_EQ(keys.size(), 1u);
    {
        HeldFile held(bin, HeldFile::Span::whole_file);
        ASSERT_TRUE(held.held());
        EXPECT_FALSE(erase_bin_rows(keys));
    }
    EXPECT_EQ(bytes_of(bin), before);
}

// Opening an entry to edit it while another copy changes the entry file (a
// purge, a rewrite) waits for that change instead of saying the entry is gone.
TEST_F(BookTest, OpeningAnEntryToEditWaitsForAnotherCopysChange) {
    reset_books_with_entries(8);
    const std::optional<EntryRowKey> key = numbered_row_key(5);
    ASSERT_TRUE(key);
    ChangeResult found;
    {
        HeldFile held(data_file_path(expense_file), HeldFile::Span::whole_file, 300);
        ASSERT_TRUE(held.held());
        found = read_entry_of_row(expense_kind(), *key);
    }
    EXPECT_EQ(found.outcome, ChangeOutcome::done);
    EXPECT_EQ(found.entry.memo, "n5");
}

}  // namespace
}  // namespace morvane::testing
