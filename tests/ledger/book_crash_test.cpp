// Changes of the books killed at random moments: a child process makes the
// change over and over through the ledger's own steps, reporting each one
// done through a pipe, and is sent SIGKILL at a random instant. After each
// kill the files must open, pass `morvane-edb check` once a writable open
// has put them right, hold every entry reported done exactly once and
// nothing half-made, and keep a balance equal to income minus expenses.
//
// MORVANE_CRASH_KILLS sets the kills per operation (tools/crash_soak.sh runs
// thousands); the test run's default keeps the whole file to a few seconds.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "book_test_support.h"
#include "ledger/data_files.h"
#include "ledger/entry_changes.h"
#include "ledger/entry_identity.h"
#include "store/file_io.h"
#include "store/record_store.h"

namespace morvane::testing {
namespace {

int kills_per_operation() {
    const char* text = std::getenv("MORVANE_CRASH_KILLS");
    return text ? std::max(1, std::atoi(text)) : 100;
}

class BookCrash : public BookTest {
protected:
    // What the soak script reports: every kill passed its checks (no entry
    // duplicated, partial or lost), and how many of them struck in the middle
    // of a change, leaving a journal or a record past the count.
    void TearDown() override {
        if (!HasFailure())
            std::cout << "kills " << kills_per_operation() << ", mid-change " << mid_change
                      << ", duplicated 0, partial 0, lost 0" << std::endl;
        BookTest::TearDown();
    }

    int mid_change = 0;

    // Random instants over the first `span` of the child's life.
    std::chrono::microseconds random_delay(std::chrono::microseconds span) {
        std::uniform_int_distribution<int64_t> pick(0, span.count());
        return std::chrono::microseconds(pick(random_));
    }

    std::mt19937_64 random_{20261221};
};

// Without a kill, the steps do what they say.
TEST_F(BookCrash, TheStepsMakeTheirChanges) {
    ASSERT_TRUE(record_numbered_entry(1)) << store_error_code();
    ASSERT_TRUE(record_numbered_entry(3)) << store_error_code();
    Books books = read_books_after_writable_open();
    ASSERT_TRUE(books.sound) << books.problem;
    ASSERT_EQ(books.entries.size(), 2u);
    EXPECT_EQ(books.balance, 4 - 2);
    ASSERT_TRUE(delete_numbered_entry(1)) << store_error_code();
    books = read_books_after_writable_open();
    ASSERT_TRUE(books.sound) << books.problem;
    ASSERT_EQ(books.entries.size(), 1u);
    EXPECT_EQ(books.balance, 4);
    EXPECT_EQ(raise_balance_by_one(), 5);
}

// Recording expenses and income, the ledger's way.
TEST_F(BookCrash, ARecordingIsWholeOrAbsent) {
    int32_t next = 1;
    std::set<int32_t> done;
    auto body = [&next](int fd) {
        for (int32_t n = next;; ++n)
            if (record_numbered_entry(n)) report(fd, n);
    };
    const auto span = first_report_time(body) * 3 / 2;
    reset_books();
    for (int kill = 0; kill < kills_per_operation(); ++kill) {
        for (int32_t n : kill_after(start_child(body), random_delay(span))) done.insert(n);
        if (kill_left_repairs()) ++mid_change;
        const Books books = read_books_after_writable_open();
        ASSERT_TRUE(books.sound) << books.problem << " after kill " << kill;
        // Every entry reported is there once; the one in flight may be too.
        std::set<int32_t> present;
        for (const Entry& entry : books.entries) {
            ASSERT_TRUE(present.insert(entry.number).second) << "entry " << entry.number << " twice, kill " << kill;
        }
        for (int32_t n : done) ASSERT_TRUE(present.count(n)) << "entry " << n << " lost, kill " << kill;
        for (int32_t n : present) ASSERT_TRUE(done.count(n) || n >= next) << "entry " << n << " never recorded";
        ASSERT_LE(present.size(), done.size() + 1);
        ASSERT_EQ(books.balance, books.income_minus_expenses) << "kill " << kill;
        done = present;  // the one in flight, if it is there, counts from now on
        next = present.empty() ? 1 : *present.rbegin() + 1;
    }
}

// Deleting entries through the ledger's deletion step.
TEST_F(BookCrash, ADeletionIsWholeOrAbsent) {
    reset_books_with_entries(400);
    std::set<int32_t> remaining;
    for (int32_t n = 1; n <= 400; ++n) remaining.insert(n);
    std::set<int32_t> deleted;
    auto body_for = [](std::vector<int32_t> victims) {
        return [victims](int fd) {
            for (int32_t n : victims)
                if (delete_numbered_entry(n)) report(fd, n);
        };
    };
    // Victims from the middle of the file, so that each purge moves records.
    auto victims = [&remaining] {
        std::vector<int32_t> order(remaining.begin(), remaining.end());
        std::vector<int32_t> chosen;
        for (size_t i = order.size() / 2; i < order.size(); ++i) chosen.push_back(order[i]);
        return chosen;
    };
    const auto span = first_report_time(body_for(victims())) * 3 / 2;
    reset_books_with_entries(400);
    for (int kill = 0; kill < kills_per_operation(); ++kill) {
        if (remaining.size() < 100) {
            reset_books_with_entries(400);
            remaining.clear();
            deleted.clear();
            for (int32_t n = 1; n <= 400; ++n) remaining.insert(n);
        }
        for (int32_t n : kill_after(start_child(body_for(victims())), random_delay(span))) deleted.insert(n);
        if (kill_left_repairs()) ++mid_change;
        const Books books = read_books_after_writable_open();
        ASSERT_TRUE(books.sound) << books.problem << " after kill " << kill;
        std::set<int32_t> present;
        for (const Entry& entry : books.entries)
            ASSERT_TRUE(present.insert(entry.number).second) << "entry " << entry.number << " twice, kill " << kill;
        for (int32_t n : deleted) ASSERT_FALSE(present.count(n)) << "deleted entry " << n << " back, kill " << kill;
        size_t gone = 0;
        for (int32_t n : remaining)
            if (!present.count(n) && !deleted.count(n)) ++gone;
        ASSERT_LE(gone, 1u) << "kill " << kill;  // only the one in flight may be gone unreported
        for (int32_t n : present) ASSERT_TRUE(remaining.count(n)) << "entry " << n << " appeared";
        ASSERT_EQ(books.balance, books.income_minus_expenses) << "kill " << kill;
        remaining = present;
    }
}

// An edit dies after the balance took the new amount and the record's own
// journal was written, at the rewrite of the record itself: the record rolls
// back at the next open, and the balance must roll back with it.
TEST_F(BookTest, AnEditKilledAtItsRecordsWriteKeepsTheOldBalance) {
    reset_books_with_entries(3);
    Child child = start_child([](int) {
        const EntryKind& kind = expense_kind();
        EntryRowKey key;
        if (!open_record_file(data_file_path(kind.record_file))) _exit(2);
        go_to_first_record();
        key.cells = current_entry_cells(kind);
        EntryValues changed = current_entry_values(kind);
        close_record_file();
        changed.amount += 40;
        // Entry records are the only long writes; the balance's come before.
        store::file_io().pwrite = [](int fd, const void* bytes, size_t count, off_t at) -> ssize_t {
            if (count >= 60) _exit(0);
            return ::pwrite(fd, bytes, count, at);
        };
        rewrite_entry(kind, key, changed);
        _exit(3);
    });
    int status = 0;
    waitpid(child.pid, &status, 0);
    ::close(child.reports);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop at the record's write";
    ASSERT_TRUE(kill_left_repairs());
    const Books books = read_books_after_writable_open();
    ASSERT_TRUE(books.sound) << books.problem;
    EXPECT_EQ(books.balance, books.income_minus_expenses);
}

// A purge of a file with every other record marked deleted, on its own.
TEST_F(BookCrash, APurgeKeepsEveryLiveRecordOnce) {
    reset_books_with_entries(3000);
    mark_every_other_expense();
    const std::string marked = expense_file_bytes();
    auto body = [](int fd) {
        if (purge_expenses()) report(fd, 1);
    };
    const auto span = first_report_time(body);
    for (int kill = 0; kill < kills_per_operation(); ++kill) {
        put_expense_file_bytes(marked);
        const bool reported = !kill_after(start_child(body), random_delay(span)).empty();
        if (kill_left_repairs()) ++mid_change;
        const Books books = read_books_after_writable_open();
        ASSERT_TRUE(books.sound) << books.problem << " after kill " << kill;
        std::set<int32_t> present;
        for (const Entry& entry : books.entries)
            ASSERT_TRUE(present.insert(entry.number).second) << "entry " << entry.number << " twice, kill " << kill;
        ASSERT_EQ(present.size(), 1500u) << "kill " << kill;
        for (int32_t n = 2; n <= 3000; n += 2) ASSERT_TRUE(present.count(n)) << n;
        if (reported) {
            ASSERT_EQ(books.expense_records, 1500) << "kill " << kill;
        }
        ASSERT_TRUE(books.expense_records == 1500 || books.expense_records == 3000) << books.expense_records;
    }
}

// The balance update on its own: the balance file is replaced whole.
TEST_F(BookCrash, ABalanceUpdateLeavesOneBalance) {
    reset_books();
    int32_t reported = 0;
    auto body = [](int fd) {
        for (;;) {
            std::optional<int32_t> balance = raise_balance_by_one();
            if (balance) report(fd, *balance);
        }
    };
    const auto span = first_report_time(body) * 3 / 2;
    reset_books();
    for (int kill = 0; kill < kills_per_operation(); ++kill) {
        for (int32_t value : kill_after(start_child(body), random_delay(span))) reported = value;
        if (kill_left_repairs()) ++mid_change;
        const Books books = read_books_after_writable_open();
        ASSERT_TRUE(books.sound) << books.problem << " after kill " << kill;
        ASSERT_TRUE(books.balance == reported || books.balance == reported + 1)
            << books.balance << " after " << reported << ", kill " << kill;
        reported = books.balance;
    }
}

}  // namespace
}  // namespace morvane::testing
