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

#include <algorithm>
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
#include "ledger/recycle_bin.h"
#include "store/file_io.h"
#include "store/record_store.h"

namespace morvane::testing {
namespace {

// in_run: the kills of the test run, which must stay short on two cores.
int kills_per_operation(int in_run = 100) {
    const char* text = std::getenv("MORVANE_CRASH_KILLS");
    return text ? std::max(1, std::atoi(text)) : in_run;
}

// Where an expense stands.
enum class Place { listed, edited, binned };

// Each expense's place; a problem when one stands in two places or twice in one.
std::map<int32_t, Place> places_of(const Books& books, std::string& problem) {
    std::map<int32_t, Place> places;
    for (const Entry& entry : books.entries)
        if (!places.emplace(entry.number, entry.edited ? Place::edited : Place::listed).second)
            problem = "entry " + std::to_string(entry.number) + " listed twice";
    for (const Entry& entry : books.binned)
        if (!places.emplace(entry.number, Place::binned).second)
            problem = "entry " + std::to_string(entry.number) + " in the bin and " +
                      (places[entry.number] == Place::binned ? "the bin again" : "its list");
    return places;
}

// Groups of expenses, each removed from the bin as one change.
using Groups = std::vector<std::vector<int32_t>>;

class BookCrash : public BookTest {
protected:
    // What the soak script reports: every kill passed its checks (no entry
    // duplicated, partial or lost), and how many of them struck in the middle
    // of a change, leaving a journal or a record past the count.
    void TearDown() override {
        if (!HasFailure() && kills_made > 0)
            std::cout << "kills " << kills_made << ", mid-change " << mid_change << ", duplicated 0, partial 0, lost 0"
                      << std::endl;
        BookTest::TearDown();
    }

    int kills_made = 0;
    int mid_change = 0;

    // A child made and killed: what it reported done, the kill counted.
    template <class Body>
    std::vector<int32_t> run_and_kill(Body body, std::chrono::microseconds span) {
        ++kills_made;
        std::vector<int32_t> done = kill_after(start_child(body), random_delay(span));
        if (kill_left_repairs()) ++mid_change;
        return done;
    }

    // A change of single expenses, each moving one from one place to
    // another (listed -> edited, listed -> binned, binned -> listed), made
    // by a child over the middle half of the expenses in `from` and killed
    // at random moments. After each kill every expense must be in exactly
    // one place, those reported done in their new one, at most one more (the
    // change in flight) moved unreported, and the balance the sum of the lists.
    void kill_moves(int32_t listed, int32_t binned, Place from, Place to, bool (*change)(int32_t), int kills);

    // Removals from the bin, each of a group of expenses as one change: a
    // child removes the groups that `groups` picks from what the bin holds
    // (in file order), reporting each group's index once it is done, and is
    // killed at random moments; the books are made anew with `listed`
    // entries and `binned` in the bin whenever no group is left. After each
    // kill the bin must hold what it held less whole groups (in the same
    // order, nothing marked deleted): those reported and at most one more,
    // the entries and the balance untouched.
    void kill_bin_removals(int32_t listed, int32_t binned, Groups (*groups)(const std::vector<int32_t>& in_bin),
                           bool (*remove)(const std::vector<int32_t>& group), int kills);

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
        for (int32_t n : run_and_kill(body, span)) done.insert(n);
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
        for (int32_t n : run_and_kill(body_for(victims()), span)) deleted.insert(n);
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

void BookCrash::kill_moves(int32_t listed, int32_t binned, Place from, Place to, bool (*change)(int32_t),
                           int kills) {
    std::map<int32_t, Place> expected;
    auto reset = [&] {
        reset_books_with_entries(listed, binned);
        expected.clear();
        for (int32_t n = 1; n <= listed + binned; ++n) expected[n] = n <= listed ? Place::listed : Place::binned;
    };
    auto candidates = [&] {
        std::vector<int32_t> in_from;
        for (const auto& [n, place] : expected)
            if (place == from) in_from.push_back(n);
        return std::vector<int32_t>(in_from.begin() + std::ptrdiff_t(in_from.size() / 2), in_from.end());
    };
    auto body_for = [change](std::vector<int32_t> numbers) {
        return [change, numbers](int fd) {
            for (int32_t n : numbers)
                if (change(n)) report(fd, n);
        };
    };
    reset();
    const int32_t first_count = static_cast<int32_t>(candidates().size());
    const auto span = first_report_time(body_for(candidates())) * 3 / 2;
    reset();
    for (int kill = 0; kill < kills; ++kill) {
        if (candidates().size() * 2 < size_t(first_count)) reset();
        const std::vector<int32_t> reported = run_and_kill(body_for(candidates()), span);
        const Books books = read_books_after_writable_open();
        ASSERT_TRUE(books.sound) << books.problem << " after kill " << kill;
        std::string problem;
        const std::map<int32_t, Place> places = places_of(books, problem);
        ASSERT_EQ(problem, "") << "kill " << kill;
        int moved_unreported = 0;
        for (const auto& [n, place] : expected) {
            const auto now = places.find(n);
            ASSERT_NE(now, places.end()) << "entry " << n << " lost, kill " << kill;
            const bool was_reported = std::find(reported.begin(), reported.end(), n) != reported.end();
            if (was_reported) {
                ASSERT_TRUE(now->second == to) << "entry " << n << " reported done but not moved, kill " << kill;
            } else if (now->second != place) {
                ASSERT_TRUE(now->second == to) << "entry " << n << " moved elsewhere, kill " << kill;
                ++moved_unreported;
            }
        }
        ASSERT_LE(moved_unreported, 1) << "kill " << kill;
        ASSERT_EQ(places.size(), expected.size()) << "an entry appeared, kill " << kill;
        ASSERT_EQ(books.balance, books.income_minus_expenses) << "kill " << kill;
        expected = places;
    }
}

void BookCrash::kill_bin_removals(int32_t listed, int32_t binned, Groups (*groups)(const std::vector<int32_t>&),
                                  bool (*remove)(const std::vector<int32_t>&), int kills) {
    std::vector<int32_t> in_bin;
    auto reset = [&] {
        reset_books_with_entries(listed, binned);
        in_bin.clear();
        for (int32_t n = listed + 1; n <= listed + binned; ++n) in_bin.push_back(n);
    };
    auto body_for = [remove](Groups picked) {
        return [remove, picked](int fd) {
            for (size_t g = 0; g < picked.size(); ++g)
                if (remove(picked[g])) report(fd, int32_t(g));
        };
    };
    reset();
    const auto span = first_report_time(body_for(groups(in_bin))) * 3 / 2;
    reset();
    for (int kill = 0; kill < kills; ++kill) {
        if (groups(in_bin).empty()) reset();
        const Groups picked = groups(in_bin);
        const std::vector<int32_t> reported = run_and_kill(body_for(picked), span);
        const Books books = read_books_after_writable_open();
        ASSERT_TRUE(books.sound) << books.problem << " after kill " << kill;
        ASSERT_EQ(books.entries.size(), size_t(listed)) << "kill " << kill;
        ASSERT_EQ(books.balance, books.income_minus_expenses) << "kill " << kill;
        std::vector<int32_t> now;
        for (const Entry& entry : books.binned) now.push_back(entry.number);
        // The groups gone, each whole; what stays, in its order.
        std::set<int32_t> gone;
        int gone_unreported = 0;
        for (size_t g = 0; g < picked.size(); ++g) {
            size_t missing = 0;
            for (int32_t n : picked[g]) missing += std::find(now.begin(), now.end(), n) == now.end();
            const bool was_reported = std::find(reported.begin(), reported.end(), int32_t(g)) != reported.end();
            ASSERT_TRUE(missing == 0 || missing == picked[g].size())
                << missing << " of group " << g << "'s " << picked[g].size() << " gone, kill " << kill;
            ASSERT_TRUE(!was_reported || missing > 0) << "group " << g << " reported but still there, kill " << kill;
            if (missing > 0) {
                gone_unreported += !was_reported;
                gone.insert(picked[g].begin(), picked[g].end());
            }
        }
        ASSERT_LE(gone_unreported, 1) << "kill " << kill;
        std::vector<int32_t> expected;
        for (int32_t n : in_bin)
            if (!gone.count(n)) expected.push_back(n);
        ASSERT_EQ(now, expected) << "kill " << kill;
        in_bin = now;
    }
}

// The selected rows of the bin removed for good: three at a time from the
// bin's middle half, so that each removal moves the later deletions.
Groups triples_from_the_middle(const std::vector<int32_t>& in_bin) {
    Groups triples;
    for (size_t i = in_bin.size() / 2; i + 3 <= in_bin.size(); i += 3)
        triples.push_back({in_bin[i], in_bin[i + 2], in_bin[i + 1]});
    return triples;
}

// The whole bin at once, while it holds anything.
Groups the_whole_bin(const std::vector<int32_t>& in_bin) {
    return in_bin.empty() ? Groups{} : Groups{in_bin};
}

// The deletions beyond the last thousand, when every one is older than the
// kept days.
Groups beyond_the_kept_deletions(const std::vector<int32_t>& in_bin) {
    if (in_bin.size() <= size_t(bin_kept_deletions)) return {};
    return {std::vector<int32_t>(in_bin.begin(), in_bin.end() - bin_kept_deletions)};
}

TEST_F(BookCrash, AnEraseFromTheBinIsWholeOrAbsent) {
    kill_bin_removals(20, 300, triples_from_the_middle, erase_numbered_from_bin, kills_per_operation(40));
}

TEST_F(BookCrash, EmptyingTheBinIsWholeOrAbsent) {
    kill_bin_removals(20, 300, the_whole_bin, [](const std::vector<int32_t>&) { return empty_expense_bin(); },
                      kills_per_operation(40));
}

TEST_F(BookCrash, TheBinsTrimIsWholeOrAbsent) {
    kill_bin_removals(
        20, bin_kept_deletions + 200, beyond_the_kept_deletions,
        [](const std::vector<int32_t>&) { return trim_expense_bin(deleted_moment + bin_kept_days + 1); },
        kills_per_operation(40));
}

// Editing in place: way and amount rewritten, the balance moved by the difference.
TEST_F(BookCrash, AnEditIsWholeOrAbsent) {
    kill_moves(400, 0, Place::listed, Place::edited, edit_numbered_entry, kills_per_operation(40));
}

// A deletion that keeps the entry in the bin: in its list or in the bin, never both, never neither.
TEST_F(BookCrash, ADeletionIntoTheBinIsWholeOrAbsent) {
    kill_moves(400, 0, Place::listed, Place::binned, delete_numbered_entry_to_bin, kills_per_operation(40));
}

// A restore from the bin's middle (its purge moves the later deletions).
TEST_F(BookCrash, ARestoreIsWholeOrAbsent) {
    kill_moves(100, 400, Place::binned, Place::listed, restore_numbered_entry, kills_per_operation(40));
}

// An edit dies after the balance took the new amount and the record's own
// journal was written, at the rewrite of the record itself: before any of
// it is written, with its new way but not its new amount written (what a
// power cut in the middle of the write can leave), or with all of it
// written but not synced. The record is its own journal's witness: whole,
// the edit is kept with its balance; otherwise the record rolls back at the
// next open, and the balance with it.
TEST_F(BookTest, AnEditKilledAtItsRecordsWriteIsWholeOrAbsent) {
    struct Case {
        const char* what;
        size_t written;  // of the record's 166 bytes: id, moment, way (12..61), amount (62..65), memo
        bool kept;
    };
    const Case cases[] = {{"nothing written", 0, false}, {"the way written", 40, false}, {"all written", 166, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_books_with_entries(3);
        static size_t written;
        written = c.written;
        Child child = start_child([](int) {
            // Entry records are the only long writes; the balance's come before.
            store::file_io().pwrite = [](int fd, const void* bytes, size_t count, off_t at) -> ssize_t {
                if (count < 60) return ::pwrite(fd, bytes, count, at);
                if (written > 0 && ::pwrite(fd, bytes, written, at) != static_cast<ssize_t>(written)) _exit(4);
                _exit(0);
            };
            edit_numbered_entry(1);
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
        ASSERT_EQ(books.entries.size(), 3u);
        EXPECT_EQ(books.entries[0].edited, c.kept);
    }
}

// A restore dies after the balance and the bin changed, before its entry is
// appended: its journals wait on the id the entry would take, which the next
// recording gives instead. Were the bin's journal still waiting then, the
// bin's next open would see that id, keep the bin without the entry, and
// the entry would be in neither the list nor the bin.
TEST_F(BookTest, ARestoreKilledBeforeItsEntryStaysInTheBinThroughTheNextRecording) {
    reset_books_with_entries(4, 1);  // expense 5 in the bin
    Child child = start_child([](int) {
        store::file_io().pwrite = [](int fd, const void* bytes, size_t count, off_t at) -> ssize_t {
            char link[64], target[4096] = {};
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            if (::readlink(link, target, sizeof target - 1) > 0 && std::string(target).ends_with("/zcgl.edb")) _exit(0);
            return ::pwrite(fd, bytes, count, at);
        };
        restore_numbered_entry(5);
        _exit(3);
    });
    int status = 0;
    waitpid(child.pid, &status, 0);
    ::close(child.reports);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop at the entry's append";
    ASSERT_TRUE(record_numbered_entry(7));
    const Books books = read_books_after_writable_open();
    ASSERT_TRUE(books.sound) << books.problem;
    EXPECT_EQ(books.balance, books.income_minus_expenses);
    int32_t fives = 0;
    for (const std::vector<Entry>* place : {&books.entries, &books.binned})
        for (const Entry& entry : *place) fives += entry.number == 5;
    EXPECT_EQ(fives, 1) << "entry 5 is in the list or the bin " << fives << " times";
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
        const bool reported = !run_and_kill(body, span).empty();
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
        for (int32_t value : run_and_kill(body, span)) reported = value;
        const Books books = read_books_after_writable_open();
        ASSERT_TRUE(books.sound) << books.problem << " after kill " << kill;
        ASSERT_TRUE(books.balance == reported || books.balance == reported + 1)
            << books.balance << " after " << reported << ", kill " << kill;
        reported = books.balance;
    }
}

}  // namespace
}  // namespace morvane::testing
