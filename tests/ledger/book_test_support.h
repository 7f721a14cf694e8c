// The books of the crash and concurrency tests: a ledger folder whose
// entries are numbered (entry n has memo "n<n>", amount n % 50 + 1, a
// moment n seconds after a fixed start, and is income when n % 3 == 0; once
// edited, way "edited" and amount n % 50 + 101), the changes made through
// the ledger's own steps, and a reading of the files' bytes (the recycle
// bins' too) that says whether they are sound.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ledger/entry_identity.h"
#include "ledger/entry_kinds.h"

namespace morvane::testing {

struct Entry {
    int32_t id = 0;
    int32_t number = 0;
    int32_t amount = 0;
    bool income = false;
    bool edited = false;
};

struct Books {
    bool sound = true;
    std::string problem;          // what is wrong, when not sound
    std::vector<Entry> entries;   // the live entries of both files, in file order
    std::vector<Entry> binned;    // the entries of both recycle bins, in file order
    int32_t expense_records = 0;  // counted in zcgl.edb, marked ones included
    int32_t balance = 0;          // the one live record of ye.edb
    int64_t income_minus_expenses = 0;
};

// A file's bytes (empty for a missing one).
std::string bytes_of(const std::string& path);

// Runs `morvane-edb check` on a record file; true when it passes, with what
// it printed in output.
bool edb_check_passes(const std::string& path, std::string& output);

// Drops, in a child just forked, the store's files of the parent without
// touching their (shared) open descriptions.
void forget_parent_store();

// The key of expense n's row as a filled list gives it (its cells, its
// rank, the record's bytes), or nothing when it is not there.
std::optional<EntryRowKey> numbered_row_key(int32_t number);

// The changes, as the ledger makes them; true when reported done. Deletion
// is of an expense.
bool record_numbered_entry(int32_t number, const EntryKind* into = nullptr);
bool delete_numbered_entry(int32_t number);
bool purge_expenses();
// Edit, deletion into the bin and restore of expense n, through the ledger's
// changes after recording (entry_changes.h), each finding its entry by the
// cells a list row shows.
bool edit_numbered_entry(int32_t number);
bool delete_numbered_entry_to_bin(int32_t number);
bool restore_numbered_entry(int32_t number);
// The bin's own removals, as its window makes them: "彻底删除" of the rows
// of expenses `numbers` (true when every one was found and removed), "清空",
// and the trim that follows a deletion, at `now`.
bool erase_numbered_from_bin(const std::vector<int32_t>& numbers);
// The same in two parts, as the window has its rows before it acts: the keys
// of the bin rows of expenses `numbers` (those found), then the change.
std::vector<RowKey> numbered_bin_keys(const std::vector<int32_t>& numbers);
bool erase_bin_rows(const std::vector<RowKey>& keys);
bool restore_bin_row(const RowKey& key);
bool empty_expense_bin();
bool trim_expense_bin(double now);
// The balance raised by one as a whole-file change of ye.edb; the new value.
std::optional<int32_t> raise_balance_by_one();

// Fills the entry list the ledger's way into a list of its own; the number
// of rows.
int32_t fill_numbered_list(const EntryKind& kind);

// Whether a kill left something for the next writable open to put right:
// a journal beside a file (the bins included), or bytes past a file's
// counted records.
bool kill_left_repairs();

// Opens each file for writing (which puts right what a kill left), runs
// `morvane-edb check` on it, and reads the books from the bytes.
Books read_books_after_writable_open();

// A child process that runs body, which writes one int32 per change done
// to the pipe (report).
struct Child {
    pid_t pid = -1;
    int reports = -1;
};

template <class Body>
Child start_child(Body body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        forget_parent_store();
        body(pipe_fds[1]);
        _exit(0);
    }
    ::close(pipe_fds[1]);
    return {pid, pipe_fds[0]};
}

void report(int fd, int32_t value);

// Kills the child after the delay (or lets it end first) and gives what it
// reported done.
std::vector<int32_t> kill_after(Child child, std::chrono::microseconds delay);

// How long a child takes to report its first change: the span its kills
// are spread over.
template <class Body>
std::chrono::microseconds first_report_time(Body body) {
    const auto start = std::chrono::steady_clock::now();
    Child child = start_child(body);
    int32_t value = 0;
    pollfd wait_for{child.reports, POLLIN, 0};
    EXPECT_EQ(poll(&wait_for, 1, 10000), 1) << "the child reported nothing in 10 s";
    EXPECT_EQ(read(child.reports, &value, sizeof value), static_cast<ssize_t>(sizeof value));
    const auto took = std::chrono::steady_clock::now() - start;
    ::kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    ::close(child.reports);
    return std::chrono::duration_cast<std::chrono::microseconds>(took);
}

// The deletion moment of every entry these books put in a bin.
extern const double deleted_moment;

class BookTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fresh files: no entries, a balance of 0 as ye.edb's one record.
    void reset_books();
    // Expenses 1..count, with their balance; then expenses count + 1 ..
    // count + binned in the expense bin, deleted at deleted_moment.
    void reset_books_with_entries(int32_t count, int32_t binned = 0);
    void mark_every_other_expense();  // entries 1, 3, 5, ...
    // Marks the expense bin's record at `place` deleted and leaves it there,
    // as an erase of a program before the bin's journaled removals could
    // when it was killed.
    void mark_expense_bin_record(int32_t place);
    std::string expense_file_bytes() const;
    void put_expense_file_bytes(const std::string& bytes) const;

    std::string directory_;
};

}  // namespace morvane::testing
