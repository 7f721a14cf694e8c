// Two copies of the ledger changing the same books at the same moment
// without a balance file (a user deleted it, or copied the folder without
// it), which every change holds first when there is one. Each round races
// two changes chosen by list rows (their cells, rank, place and bytes, as a
// list gives them), and the files must end byte for byte as the two
// changes made one after the other leave them, in one order or the other,
// with the same outcomes: a change must not find its record in one state of
// the file and write by its place in another. A seam in the children sleeps
// after every lock let go, widening the gaps in which the other copy can
// step in, and one copy's start is shifted against the other's round by round.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "book_test_support.h"
#include "ledger/data_files.h"
#include "ledger/entry_changes.h"
#include "ledger/entry_identity.h"
#include "ledger/layouts.h"
#include "ledger/recycle_bin.h"
#include "store/file_io.h"
#include "store/record_store.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

const DateTime noon = make_date_time(2012, 4, 17, 12, 30, 5);
const DateTime one_second = 1.0 / 86400.0;
const DateTime deletion_moment = make_date_time(2012, 5, 1, 8);

// Rows 0-2 show the same four cells, the others each their own.
const std::vector<LedgerEntry> listed = {{noon, "午饭", 12, "无"},
                                         {noon, "午饭", 12, "无"},
                                         {noon, "午饭", 12, "无"},
                                         {noon + one_second, "房租", 800, "三月"},
                                         {noon + 2 * one_second, "午饭", 13, "无"},
                                         {noon + 3 * one_second, "车费", 12, "无"}};
// Bin rows 0 and 1 show the same five cells.
const std::vector<LedgerEntry> binned = {{noon + 5 * one_second, "书", 30, "无"},
                                         {noon + 5 * one_second, "书", 30, "无"},
                                         {noon + 6 * one_second, "电费", 95, "四月"}};
// What a recording stores.
const std::vector<LedgerEntry> recorded = {{noon + 9 * one_second, "早饭", 6, "无"},
                                           {noon + 9 * one_second, "药", 40, "无"}};
LedgerEntry edited_values(const LedgerEntry& entry) { return {entry.moment, "改过", 99, entry.memo}; }

enum class Act { record, remove, remove_to_bin, edit, restore, erase };

// One copy's change: what, and of which row (of the entry list, of the bin
// in its file order, or of `recorded`).
struct Change {
    Act act;
    int32_t row;
};

std::ostream& operator<<(std::ostream& out, const Change& c) {
    static const char* const names[] = {"record", "remove", "remove_to_bin", "edit", "restore", "erase"};
    return out << names[int(c.act)] << "(" << c.row << ")";
}

std::vector<FieldValue> values_of(const EntryKind& kind, const LedgerEntry& entry) {
    return {{kind.time_field, TypedValue::of_date_time(entry.moment)},
            {kind.way_field, TypedValue::of_text(entry.way)},
            {kind.amount_field, TypedValue::of_integer(entry.amount)},
            {kind.memo_field, TypedValue::of_text(entry.memo)}};
}

// The rows' keys as the lists give them when they were filled from the
// files as they are now.
struct Keys {
    std::vector<EntryRowKey> entries;
    std::vector<RowKey> bin;
};

Keys keys_of_the_lists() {
    const EntryKind& kind = expense_kind();
    Keys keys;
    EXPECT_TRUE(open_record_file(data_file_path(kind.record_file)));
    const int32_t count = record_count();
    for (int32_t row = 0; row < count; ++row) {
        go_to_first_record();
        if (row > 0) skip_records(row);
        EntryRowKey key;
        key.cells = current_entry_cells(kind);
        read_record_bytes(1, [&key](std::string_view bytes, int32_t) { return key.stored_row = Text(bytes), false; });
        key.position = row;
        for (const EntryRowKey& above : keys.entries) key.rank += above.cells == key.cells;
        keys.entries.push_back(key);
    }
    close_record_file();
    int32_t code = 0;
    EXPECT_TRUE(open_bin(kind, false, code));
    const std::vector<FieldRef> fields = bin_fields(kind);
    for (int32_t row = 0; row < record_count(); ++row) {
        go_to_first_record();
        if (row > 0) skip_records(row);
        RowKey key{current_record_cells(fields), 0, row};
        for (const RowKey& before : keys.bin) key.rank += before.cells == key.cells;
        keys.bin.push_back(key);
    }
    close_record_file();
    return keys;
}

// Makes the change as the ledger's window would; its outcome as a number
// (the ChangeOutcome, or the count an erase removed, plus 100 for a store
// failure).
int32_t make(const Change& change, const Keys& keys) {
    const EntryKind& kind = expense_kind();
    auto outcome = [](const ChangeResult& result) { return int32_t(result.outcome); };
    const size_t row = size_t(change.row);
    switch (change.act) {
    case Act::record: {
        const LedgerEntry& entry = recorded[row];
        return int32_t(change_books(kind, adding_entry(kind, values_of(kind, entry), entry.amount)).outcome);
    }
    case Act::remove: return outcome(remove_entry(kind, keys.entries[row], false, deletion_moment));
    case Act::remove_to_bin: return outcome(remove_entry(kind, keys.entries[row], true, deletion_moment));
    case Act::edit: return outcome(rewrite_entry(kind, keys.entries[row], edited_values(listed[row])));
    case Act::restore: return outcome(restore_entry(kind, keys.bin[row]));
    case Act::erase: {
        int32_t code = 0;
        const int32_t erased = erase_from_bin(kind, {keys.bin[row]}, code);
        return erased + (code != 0 ? 100 : 0);
    }
    }
    return -1;
}

// What the books hold after a round: the files' bytes and the outcomes.
struct Ending {
    std::string entries;
    std::string bin;
    std::array<int32_t, 2> outcomes{};
    bool operator==(const Ending&) const = default;
};

// The record ids of a record file's bytes, in file order, for a message;
// "e" marks an edited entry.
std::string ids_in(const std::string& bytes, size_t data_start, size_t record_length) {
    const std::string edited_way = edited_values(listed[0]).way;
    std::ostringstream out;
    for (size_t at = data_start; at + record_length <= bytes.size(); at += record_length) {
        int32_t id = 0;
        std::memcpy(&id, bytes.data() + at, 4);
        out << id << (bytes.compare(at + 12, edited_way.size(), edited_way) == 0 ? "e " : " ");
    }
    return out.str();
}

std::string describe(const Ending& e, size_t bin_data_start, size_t bin_record_length) {
    std::ostringstream out;
    out << "outcomes " << e.outcomes[0] << "," << e.outcomes[1] << "; entry ids " << ids_in(e.entries, 404, 166)
        << "; bin ids " << ids_in(e.bin, bin_data_start, bin_record_length);
    return out.str();
}

// Lets go of every lock, then waits a moment before the store goes on: the
// gaps in which another copy's change can come between a search and a write.
store::FileIo plain_io{};
int lock_with_gaps(int fd, struct flock* request) {
    const int result = plain_io.lock(fd, request);
    if (request->l_type == F_UNLCK) std::this_thread::sleep_for(std::chrono::microseconds(300));
    return result;
}

struct Copy {
    pid_t pid = -1;
    int reports = -1;
};

// A copy that makes its change `delay` after the write end of `start` is closed.
Copy start_copy(const Change& change, const Keys& keys, const int start[2], std::chrono::microseconds delay) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::close(start[1]);
        forget_parent_store();
        set_sync_writes(false);  // a kill is not what this is about; the page cache is shared
        plain_io = store::file_io();
        store::file_io().lock = lock_with_gaps;
        char ignored;
        if (read(start[0], &ignored, 1) != 0) _exit(3);
        std::this_thread::sleep_for(delay);
        report(fds[1], make(change, keys));
        _exit(0);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

int32_t outcome_of(Copy copy) {
    int32_t value = -1;
    if (read(copy.reports, &value, sizeof value) != sizeof value) value = -1;
    ::close(copy.reports);
    int status = 0;
    waitpid(copy.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return value;
}

struct RaceCase {
    const char* name;
    Change first;
    Change second;
};

std::ostream& operator<<(std::ostream& out, const RaceCase& c) { return out << c.name; }

class TwoCopiesWithoutBalance : public BookTest, public ::testing::WithParamInterface<RaceCase> {
protected:
    void SetUp() override {
        BookTest::SetUp();
        const EntryKind& kind = expense_kind();
        fs::remove(data_file_path(balance_file));
        set_sync_writes(false);
        ASSERT_TRUE(open_record_file(data_file_path(kind.record_file)));
        for (const LedgerEntry& entry : listed) ASSERT_TRUE(append_record(values_of(kind, entry)));
        close_record_file();
        ASSERT_TRUE(create_record_file(data_file_path(kind.bin_file), bin_layout(kind)));
        ASSERT_TRUE(open_record_file(data_file_path(kind.bin_file)));
        for (const LedgerEntry& entry : binned) {
            std::vector<FieldValue> values = values_of(kind, entry);
            values.push_back({deleted_field, TypedValue::of_date_time(deletion_moment - one_second)});
            ASSERT_TRUE(append_record(values));
        }
        RecordFileInfo info;
        ASSERT_TRUE(record_file_info(info));
        bin_data_start_ = size_t(info.data_start);
        bin_record_length_ = size_t(info.header.record_length);
        close_record_file();
        set_sync_writes(true);
        for (const auto& item : fs::directory_iterator(directory_))
            files_at_start_.emplace_back(item.path().string(), bytes_of(item.path().string()));
        keys_ = keys_of_the_lists();
    }

    // Every file of the folder as it was at the start, nothing else beside them.
    void put_books_back() const {
        for (const auto& item : fs::directory_iterator(directory_)) fs::remove_all(item.path());
        for (const auto& [path, bytes] : files_at_start_) std::ofstream(path, std::ios::binary) << bytes;
    }

    Ending ending(std::array<int32_t, 2> outcomes) const {
        return {bytes_of(data_file_path(expense_kind().record_file)), bytes_of(data_file_path(expense_kind().bin_file)),
                outcomes};
    }

    // The books after `a` and then `b`, made one after the other.
    Ending one_after_the_other(const Change& a, const Change& b, bool a_first) {
        put_books_back();
        std::array<int32_t, 2> outcomes{};
        if (a_first) {
            outcomes[0] = make(a, keys_);
            outcomes[1] = make(b, keys_);
        } else {
            outcomes[1] = make(b, keys_);
            outcomes[0] = make(a, keys_);
        }
        return ending(outcomes);
    }

    // The books after `a` and `b` made by two copies at once, b's copy
    // starting `b_later` after a's (before it when negative).
    Ending at_once(const Change& a, const Change& b, std::chrono::microseconds b_later) {
        put_books_back();
        int start[2];
        EXPECT_EQ(pipe(start), 0);
        const std::chrono::microseconds none{0};
        Copy copies[] = {start_copy(a, keys_, start, std::max(none, -b_later)),
                         start_copy(b, keys_, start, std::max(none, b_later))};
        ::close(start[0]);
        ::close(start[1]);  // both go
        const std::array<int32_t, 2> outcomes = {outcome_of(copies[0]), outcome_of(copies[1])};
        return ending(outcomes);
    }

    std::vector<std::pair<std::string, std::string>> files_at_start_;
    size_t bin_data_start_ = 0;
    size_t bin_record_length_ = 0;
    Keys keys_;
};

TEST_P(TwoCopiesWithoutBalance, EndAsTheTwoChangesOneAfterTheOther) {
    const RaceCase& c = GetParam();
    const Ending a_then_b = one_after_the_other(c.first, c.second, true);
    const Ending b_then_a = one_after_the_other(c.first, c.second, false);
    constexpr int rounds = 40;
    int wrong = 0, as_a_then_b = 0, as_b_then_a = 0;
    for (int round = 0; round < rounds; ++round) {
        // Which change comes first decides the outcome; where each of
        // them stands when the other steps in is swept round by round.
        const Ending race = at_once(c.first, c.second, std::chrono::microseconds(500 * (round % 20 - 10)));
        const bool journal_left = fs::exists(data_file_path(expense_kind().record_file) + "-journal") ||
                                  fs::exists(data_file_path(expense_kind().bin_file) + "-journal");
        EXPECT_FALSE(journal_left) << "round " << round;
        if (race == a_then_b) {
            ++as_a_then_b;
        } else if (race == b_then_a) {
            ++as_b_then_a;
        } else if (wrong++ == 0) {
            ADD_FAILURE() << c.first << " and " << c.second << " at once, round " << round << ": "
                          << describe(race, bin_data_start_, bin_record_length_) << "\n  one after the other: "
                          << describe(a_then_b, bin_data_start_, bin_record_length_) << "\n  or the other way: "
                          << describe(b_then_a, bin_data_start_, bin_record_length_);
        }
    }
    // How often each order won: a race that one change always wins shows little.
    RecordProperty("first_change_first", as_a_then_b);
    RecordProperty("second_change_first", as_b_then_a);
    EXPECT_EQ(wrong, 0) << "of " << rounds << " rounds (" << as_a_then_b << " as " << c.first << " first, "
                        << as_b_then_a << " as " << c.second << " first)";
    ASSERT_FALSE(fs::exists(data_file_path(balance_file))) << "no change makes a balance file";
}

INSTANTIATE_TEST_SUITE_P(
    Races, TwoCopiesWithoutBalance,
    ::testing::Values(RaceCase{"DeletionsOfTwoEqualRows", {Act::remove, 1}, {Act::remove, 2}},
                      RaceCase{"DeletionsOfNeighboursThatDiffer", {Act::remove, 3}, {Act::remove, 4}},
                      RaceCase{"DeletionsOfTheLastEqualRowAndTheNext", {Act::remove, 2}, {Act::remove, 3}},
                      RaceCase{"DeletionAndEditOfOneRow", {Act::remove, 3}, {Act::edit, 3}},
                      RaceCase{"DeletionAndEditOfNeighbours", {Act::remove, 3}, {Act::edit, 4}},
                      RaceCase{"DeletionIntoTheBinAndAPlainOne", {Act::remove_to_bin, 3}, {Act::remove, 4}},
                      RaceCase{"DeletionIntoTheBinAndEditOfOneRow", {Act::remove_to_bin, 4}, {Act::edit, 4}},
                      RaceCase{"DeletionsIntoTheBinOfNeighbours", {Act::remove_to_bin, 1}, {Act::remove_to_bin, 2}},
                      RaceCase{"RestoresOfOneBinRow", {Act::restore, 0}, {Act::restore, 0}},
                      RaceCase{"RestoreAndEraseOfEqualBinRows", {Act::restore, 0}, {Act::erase, 1}},
                      RaceCase{"ErasesOfNeighbouringBinRows", {Act::erase, 1}, {Act::erase, 2}},
                      RaceCase{"DeletionIntoTheBinAndARestore", {Act::remove_to_bin, 2}, {Act::restore, 1}},
                      RaceCase{"Recordings", {Act::record, 0}, {Act::record, 1}},
                      RaceCase{"RecordingAndARestore", {Act::record, 0}, {Act::restore, 2}},
                      RaceCase{"RecordingAndADeletion", {Act::record, 0}, {Act::remove, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane::testing
