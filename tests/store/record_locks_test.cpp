/*
 * Checks the byte-range locks of record files: how holds nest, which bytes another process finds
 * locked, and what store operations do when a lock is refused. The fixture puts an empty zcgl.edb
 * on disk; the tests open it and then call the lock functions directly or reach them through field
 * and record operations. Where a rival is needed, a forked child opens the file and reports by
 * single letters over a pipe, so that the parent goes on only once the child's lock or open
 * stands. In this layout record r is locked at byte 404 + r * 166.
 */
#include <chrono>
#include <set>

#include "call_counter.h"
#include "forked_child.h"
#include "store/file_io.h"
#include "store/record_locks.h"
#include "store_test_support.h"
#include "values/tick_count.h"

namespace morvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

class Locks : public StoreTest {
protected:
    // Leaves the file created but not open, so that each test picks the process and the share mode
    // that open it.
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("zcgl.edb", expense_layout()));
        file_ = path("zcgl.edb");
    }
    std::string file_;
};

// Byte 404 is where record 0 starts. Holds are counted: two locks need two unlocks before another
// process can have the byte, and one unlock too many gives -29, just as an unlock before the first
// lock does.
TEST_F(Locks, LockTableIsReentrant) {
    ASSERT_TRUE(open_record_file(file_));
    store::RecordFile& file = *store::current_file();
    EXPECT_EQ(store::unlock_at(file, 404), -29);
    ASSERT_EQ(store::lock_at(file, 404), 0);
    ASSERT_EQ(store::lock_at(file, 404), 0);
    EXPECT_TRUE(locked_elsewhere(file_, 404));
    EXPECT_EQ(store::unlock_at(file, 404), 0);
    EXPECT_TRUE(locked_elsewhere(file_, 404));
    EXPECT_EQ(store::unlock_at(file, 404), 0);
    EXPECT_FALSE(locked_elsewhere(file_, 404));
    EXPECT_EQ(store::unlock_at(file, 404), -29);
    EXPECT_EQ(store::lock_record(file, -1), -28);
    EXPECT_EQ(store::unlock_record(file, -1), -29);
}

TEST_F(Locks, WholeFileLockGoesAroundHeldBytesAndNests) {
    ASSERT_TRUE(open_record_file(file_));
    store::RecordFile& file = *store::current_file();
    ASSERT_EQ(store::lock_record(file, 3), 0);  // byte 404 + 3 * 166 = 902, beyond the end
    ASSERT_EQ(store::lock_whole_file(file), 0);
    ASSERT_EQ(store::lock_whole_file(file), 0);
    // The held byte 902 splits the lock in two ranges, 0..901 and 903..0x7FFFFFFE. The nested
    // second call adds none, so the size stays 2.
    EXPECT_EQ(file.whole_file_ranges.size(), 2u);
    for (int64_t byte : {0L, 16L, 901L, 903L, 0x7FFFFFFEL}) EXPECT_TRUE(locked_elsewhere(file_, byte)) << byte;
    EXPECT_FALSE(locked_elsewhere(file_, 0x7FFFFFFFL));
    EXPECT_EQ(store::lock_header(file), 0);  // inside the whole-file lock: nothing to do
    EXPECT_EQ(store::unlock_header(file), 0);
    // The first unlock only undoes the nesting. The second drops both ranges but not byte 902,
    // which belongs to lock_record and here goes with the close.
    store::unlock_whole_file(file);
    EXPECT_TRUE(locked_elsewhere(file_, 16));
    store::unlock_whole_file(file);
    EXPECT_FALSE(locked_elsewhere(file_, 16));
    EXPECT_TRUE(locked_elsewhere(file_, 902));
    close_record_file();
    EXPECT_FALSE(locked_elsewhere(file_, 902));
}

TEST_F(Locks, ARunOfRecordLocksIsOneReentrantSpanThatLeavesOtherHoldsAlone) {
    ASSERT_TRUE(open_record_file(file_));
    store::RecordFile& file = *store::current_file();
    const int64_t first = 404 + 2 * 166, last = 404 + 4 * 166;  // records 2..4, beyond the end
    ASSERT_EQ(store::lock_record(file, 3), 0);
    ASSERT_EQ(store::lock_records(file, 2, 3), 0);
    ASSERT_EQ(store::lock_records(file, 2, 3), 0);
    // One entry is the single byte 902, the other the span 736..1068 around it. The second
    // lock_records call deepens the hold on the span instead of adding an entry.
    ASSERT_EQ(file.held_locks.size(), 2u);
    for (int64_t byte : {first, first + 1, last}) EXPECT_TRUE(locked_elsewhere(file_, byte)) << byte;
    EXPECT_FALSE(locked_elsewhere(file_, last + 1));
    EXPECT_FALSE(locked_elsewhere(file_, first - 1));

    ASSERT_EQ(store::lock_whole_file(file), 0);  // around the span and the byte inside it
    // Byte 902 lies inside the span, so there is one gap and not two: the ranges are 0..735 and
    // everything from 1069 on.
    EXPECT_EQ(file.whole_file_ranges.size(), 2u);
    EXPECT_TRUE(locked_elsewhere(file_, last + 1));
    store::unlock_whole_file(file);
    EXPECT_FALSE(locked_elsewhere(file_, last + 1));
    EXPECT_TRUE(locked_elsewhere(file_, first));

    EXPECT_EQ(store::unlock_records(file, 2, 3), 0);
    EXPECT_TRUE(locked_elsewhere(file_, first));
    // POSIX unlocking frees a range whichever call had locked it, so giving back 736..1068 in one
    // piece would free byte 902 too. The last release has to spare it.
    EXPECT_EQ(store::unlock_records(file, 2, 3), 0);
    EXPECT_FALSE(locked_elsewhere(file_, first));
    EXPECT_FALSE(locked_elsewhere(file_, last));
    EXPECT_TRUE(locked_elsewhere(file_, 404 + 3 * 166));  // record 3's own lock stays
    EXPECT_EQ(store::unlock_records(file, 2, 3), -29);
    EXPECT_EQ(store::unlock_record(file, 3), 0);
    EXPECT_FALSE(locked_elsewhere(file_, 404 + 3 * 166));
    EXPECT_TRUE(file.held_locks.empty());
    // A run must start at record 0 or later and hold at least one record; otherwise it is refused
    // with -28.
    EXPECT_EQ(store::lock_records(file, -1, 2), -28);
    EXPECT_EQ(store::lock_records(file, 0, 0), -28);
}

TEST_F(Locks, ShareModeFourTakesNoByteRangeLocks) {
    static int lock_calls = 0;
    store::FileIo saved = store::file_io();
    // The comma expression counts the call and then reports success, so an operation that did lock
    // would carry on and show up in the count. The counter is static because the lambda captures
    // nothing.
    store::file_io().lock = [](int, struct flock*) { return ++lock_calls, 0; };
    ASSERT_TRUE(open_record_file(file_, "", false, 4));
    ASSERT_TRUE(add_blank_record());
    ASSERT_TRUE(write_field("支出金额", TypedValue::of_integer(3)));
    read_field("支出金额");
    record_count();
    ASSERT_TRUE(delete_record());
    ASSERT_TRUE(purge_deleted_records());
    find_record(true);
    read_records(3, {"支出金额"}, [](std::span<const TypedValue>) {});
    // The table is shared through file_io(), so the real lock call goes back before anything else
    // runs.
    store::file_io() = saved;
    EXPECT_EQ(lock_calls, 0);
}

TEST_F(Locks, WholeFileLockElsewhereRefusesWritesAtOnceAndCountsAfterTwoSeconds) {
    ASSERT_TRUE(open_record_file(file_));
    ASSERT_TRUE(add_blank_record());
    std::string before = file_bytes(file_);
    int from_child = -1, to_child = -1;
    pid_t child = start_child(from_child, to_child, [&](int read_fd, int write_fd) -> char {
        if (!open_record_file(file_)) return 'o';
        if (store::lock_whole_file(*store::current_file()) != 0) return 'l';
        if (write(write_fd, "L", 1) != 1) return 'w';
        // The lock stays held while the child blocks here, which lets the parent try several
        // operations against it.
        wait_byte(read_fd);  // until the parent is done
        return 'k';
    });
    ASSERT_EQ(wait_byte(from_child), 'L');

    // At once: the refused lock is not tried again.
    CallCounter::install();
    EXPECT_FALSE(write_field("支出金额", TypedValue::of_integer(5)));
    EXPECT_EQ(store_error_code(), -13);
    EXPECT_EQ(CallCounter::refused_locks, 1);
    EXPECT_EQ(file_bytes(file_), before);

    // Tries pause at least 20 ms, and none starts once 2000 ms are over.
    CallCounter::refused_locks = 0;
    const auto start = Clock::now();
    // A failed count also returns 0 although the file has one record, so only the error code tells
    // it from an empty file.
    EXPECT_EQ(record_count(), 0);
    EXPECT_EQ(store_error_code(), -13);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_GE(CallCounter::refused_locks, 2);
    // 2000 / 20 = 100 pauses fit in the two seconds; the other 2 leave room for the first try and
    // one at the edge.
    EXPECT_LE(CallCounter::refused_locks, 2000 / 20 + 2);
    CallCounter::remove();
    // The two seconds don't come from the settable wait time: it is 0, with which the write above
    // gave up at once.
    EXPECT_EQ(lock_wait_time(), 0);

    EXPECT_FALSE(skip_records());
    EXPECT_EQ(store_error_code(), -13);
    EXPECT_FALSE(add_blank_record());
    EXPECT_EQ(store_error_code(), -13);

    ASSERT_EQ(write(to_child, "x", 1), 1);
    EXPECT_EQ(wait_byte(from_child), 'k');
    EXPECT_EQ(finish_child(child), 0);
    EXPECT_EQ(record_count(), 1);
    EXPECT_TRUE(write_field("支出金额", TypedValue::of_integer(5)));
}

TEST_F(Locks, LockWaitTimeRetriesUntilTheHolderLetsGo) {
    ASSERT_TRUE(open_record_file(file_));
    ASSERT_TRUE(add_blank_record());
    int from_child = -1, to_child = -1;
    // The child lets go after a set time and not on a byte from the parent, because the parent is
    // then busy inside write_field and could not send one.
    pid_t child = start_child(from_child, to_child, [&](int, int write_fd) -> char {
        if (!open_record_file(file_)) return 'o';
        if (store::lock_record(*store::current_file(), 0) != 0) return 'l';
        if (write(write_fd, "L", 1) != 1) return 'w';
        sleep_ms(300);
        store::unlock_record(*store::current_file(), 0);
        return 'k';
    });
    ASSERT_EQ(wait_byte(from_child), 'L');
    // With a wait time of 0 this write would fail with -13 at the first refusal; -1 makes it keep
    // trying past the child's 300 ms.
    set_lock_wait_time(-1);
    EXPECT_TRUE(write_field("支出金额", TypedValue::of_integer(5)));
    EXPECT_EQ(read_field("支出金额").as_integer(), 5);
    EXPECT_EQ(wait_byte(from_child), 'k');
    EXPECT_EQ(finish_child(child), 0);
}

TEST_F(Locks, ExclusiveShareModeKeepsOtherOpensOut) {
    int from_child = -1, to_child = -1;
    pid_t child = start_child(from_child, to_child, [&](int read_fd, int write_fd) -> char {
        if (!open_record_file(file_, "", false, 4)) return 'o';
        if (write(write_fd, "O", 1) != 1) return 'w';
        wait_byte(read_fd);
        return 'k';
    });
    ASSERT_EQ(wait_byte(from_child), 'O');
    EXPECT_FALSE(open_record_file(file_));
    EXPECT_EQ(store_error_code(), -12);
    // Creating would replace a file the child has open, so it meets the same refusal as opening.
    EXPECT_FALSE(create_record_file(file_, expense_layout()));
    EXPECT_EQ(store_error_code(), -12);
    ASSERT_EQ(write(to_child, "x", 1), 1);
    EXPECT_EQ(wait_byte(from_child), 'k');
    EXPECT_EQ(finish_child(child), 0);
    EXPECT_TRUE(open_record_file(file_));
}

// Six processes append up to 150 records each at once. A refused append is allowed, a half-made or
// lost one is not, so the file must hold exactly the records the writers counted.
TEST_F(Locks, ConcurrentAppendsSucceedOrFailCleanly) {
    constexpr int writers = 6;
    constexpr int attempts = 150;
    std::vector<pid_t> children;
    std::vector<int> results;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    for (int w = 0; w < writers; ++w) {
        int from_child = -1, to_child = -1;
        children.push_back(start_child(from_child, to_child, [&, w](int, int write_fd) -> char {
            while (!open_record_file(file_))  // the open-time lock meets the others' opens
                if (store_error_code() != -13) return 'o';
            if (write(write_fd, "R", 1) != 1) return 'w';
            char start;
            // The pipe is shared by all writers and gets one byte for each, so they block here
            // until every one has the file open and then start together.
            if (read(go[0], &start, 1) != 1) return 'g';
            int32_t appended = 0;
            for (int i = 0; i < attempts; ++i) {
                if (!add_blank_record()) {
                    // Code -13 means that another writer held the lock; the attempt is dropped and
                    // not counted. Other codes end the child with a letter.
                    if (store_error_code() != -13) return 'a';
                    continue;
                }
                bool written = write_field("支出金额", TypedValue::of_integer(w)) &&
                               write_field("支出方式", TypedValue::of_text(std::string(50, static_cast<char>('A' + w)))) &&
                               write_field("支出备注", TypedValue::of_text(std::string(100, static_cast<char>('a' + w))));
                if (!written) return 'f';
                ++appended;
            }
            if (write(write_fd, &appended, sizeof appended) != sizeof appended) return 'w';
            return 'k';
        }));
        results.push_back(from_child);
        ::close(to_child);
    }
    ::close(go[0]);
    for (int w = 0; w < writers; ++w) ASSERT_EQ(wait_byte(results[w]), 'R');
    for (int w = 0; w < writers; ++w) ASSERT_EQ(write(go[1], "g", 1), 1);
    ::close(go[1]);

    int32_t successes = 0;
    std::vector<int32_t> per_writer(writers, 0);
    for (int w = 0; w < writers; ++w) {
        int32_t appended = -1;
        // A writer that failed sends its one letter instead of the four-byte count, so the short
        // read shows the failure here.
        ASSERT_EQ(read(results[w], &appended, sizeof appended), static_cast<ssize_t>(sizeof appended))
            << "writer " << w << " failed";
        EXPECT_EQ(wait_byte(results[w]), 'k');
        EXPECT_EQ(finish_child(children[w]), 0);
        per_writer[w] = appended;
        successes += appended;
    }
    EXPECT_GT(successes, 0);

    std::string bytes = file_bytes(file_);
    EXPECT_EQ(i32_at(bytes, 16), successes);
    // Refused appends must use up no id either: with 700 successes the next id is 701.
    EXPECT_EQ(i32_at(bytes, 20), successes + 1);
    ASSERT_EQ(bytes.size(), 404u + 166u * successes);
    std::set<int32_t> ids;
    std::vector<int32_t> found(writers, 0);
    for (int32_t r = 0; r < successes; ++r) {
        // Record 2, for example, starts at 404 + 332 = 736 and has its writer number at 798. Both
        // texts fill their capacity, so a byte from another writer would show.
        size_t at = 404 + 166 * r;
        ids.insert(i32_at(bytes, at));
        int32_t w = i32_at(bytes, at + 62);
        ASSERT_TRUE(w >= 0 && w < writers) << "record " << r;
        EXPECT_EQ(bytes.substr(at + 12, 50), std::string(50, static_cast<char>('A' + w))) << "record " << r;
        EXPECT_EQ(bytes.substr(at + 66, 100), std::string(100, static_cast<char>('a' + w))) << "record " << r;
        ++found[w];
    }
    // As many different ids as records, with 1 the lowest and the count the highest, leaves no
    // room for a gap or a duplicate.
    EXPECT_EQ(ids.size(), static_cast<size_t>(successes));
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), successes);
    EXPECT_EQ(found, per_writer);
}

}  // namespace
}  // namespace morvane::testing
