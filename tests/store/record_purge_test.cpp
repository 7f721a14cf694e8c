#include <sys/wait.h>

#include <cerrno>
#include <map>
#include <set>

#include "store/file_io.h"
#include "store_test_support.h"

namespace morvane::testing {
namespace {

class Purge : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("n.edb", {{"n", 3}, {"pad", 10, 92}}));  // 100-byte records
        ASSERT_TRUE(open_record_file("n.edb"));
    }
    void TearDown() override {
        store::file_io() = saved_io_;
        StoreTest::TearDown();
    }

    static constexpr int64_t data_start = 116 + 2 * 72;
    static constexpr int64_t length = 100;

    // Adds records whose value is their id; every id in `deleted` is marked.
    void fill(int32_t count, const std::set<int32_t>& deleted) {
        for (int32_t id = 1; id <= count; ++id) {
            ASSERT_TRUE(add_blank_record());
            ASSERT_TRUE(write_field("n", TypedValue::of_integer(id)));
            ASSERT_TRUE(write_field("pad", TypedValue::of_text(std::string(92, static_cast<char>('a' + id % 26)))));
            if (deleted.count(id)) {
                ASSERT_TRUE(delete_record());
            }
        }
    }

    struct Slot {
        int32_t id;
        int32_t value;
        bool intact;  // its bytes are those the record was written with
    };
    // The records the header counts, as they lie in the file.
    std::vector<Slot> counted_slots() {
        std::string bytes = file_bytes(path("n.edb"));
        std::vector<Slot> slots;
        int32_t count = i32_at(bytes, 16);
        for (int32_t i = 0; i < count; ++i) {
            int64_t at = data_start + i * length;
            if (at + length > static_cast<int64_t>(bytes.size())) break;
            int32_t id = i32_at(bytes, at), value = i32_at(bytes, at + 4);
            bool intact = std::abs(id) == value &&
                          bytes.substr(at + 8, 92) == std::string(92, static_cast<char>('a' + value % 26));
            slots.push_back({id, value, intact});
        }
        return slots;
    }

    std::vector<int32_t> live_ids() {
        std::vector<int32_t> ids;
        for (const Slot& slot : counted_slots())
            if (slot.id > 0) ids.push_back(slot.id);
        return ids;
    }

    store::FileIo saved_io_ = store::file_io();
};

TEST_F(Purge, KeepsOrderAndNextIdAndPutsTheCursorAtZero) {
    fill(3, {2});
    store::current_file()->cursor = 2;
    ASSERT_TRUE(purge_deleted_records());
    EXPECT_EQ(live_ids(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(record_count(), 2);
    EXPECT_EQ(record_cursor(), 0);
    std::string bytes = file_bytes(path("n.edb"));
    EXPECT_EQ(bytes.size(), static_cast<size_t>(data_start + 2 * length));
    EXPECT_EQ(i32_at(bytes, 20), 4);
    for (const Slot& slot : counted_slots()) EXPECT_TRUE(slot.intact);
}

TEST_F(Purge, NothingMarkedWritesNothing) {
    fill(3, {});
    store::file_io().pwrite = [](int, const void*, size_t, off_t) -> ssize_t {
        ADD_FAILURE() << "a purge with nothing to drop wrote";
        return errno = EIO, -1;
    };
    store::current_file()->cursor = 2;
    EXPECT_TRUE(purge_deleted_records());
    EXPECT_EQ(record_cursor(), 0);
}

TEST_F(Purge, BalanceFileCycle) {
    ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
    ASSERT_TRUE(open_record_file("ye.edb"));
    EXPECT_FALSE(delete_record());
    EXPECT_EQ(store_error_code(), -60);
    EXPECT_TRUE(purge_deleted_records());
    EXPECT_EQ(file_bytes(path("ye.edb")).size(), 188u);

    // One record with id 5 and next id 6.
    std::string bytes = file_bytes(path("ye.edb"));
    close_record_file();
    bytes.replace(16, 8, i32_bytes(1) + i32_bytes(6));
    put_file_bytes(path("ye.edb"), bytes + i32_bytes(5) + i32_bytes(77));
    ASSERT_TRUE(open_record_file("ye.edb"));
    ASSERT_TRUE(delete_record());
    EXPECT_EQ(i32_at(file_bytes(path("ye.edb")), 188), -5);
    ASSERT_TRUE(purge_deleted_records());
    bytes = file_bytes(path("ye.edb"));
    EXPECT_EQ(bytes.size(), 188u);
    EXPECT_EQ(i32_at(bytes, 16), 0);
    EXPECT_EQ(i32_at(bytes, 20), 6);
    ASSERT_TRUE(add_blank_record());
    bytes = file_bytes(path("ye.edb"));
    EXPECT_EQ(i32_at(bytes, 188), 6);
    EXPECT_EQ(i32_at(bytes, 20), 7);
}

TEST_F(Purge, ReadsThroughOneBoundedBufferAndSkipsTheUntouchedFront) {
    // 5000 records of 100 bytes: chunks of 1638 records.
    fill(5000, {2000, 4999});
    std::string before = file_bytes(path("n.edb"));
    static size_t largest_read, lowest_write;
    largest_read = 0;
    lowest_write = SIZE_MAX;
    store::file_io().pread = [](int fd, void* b, size_t n, off_t at) {
        largest_read = std::max(largest_read, n);
        return ::pread(fd, b, n, at);
    };
    store::file_io().pwrite = [](int fd, const void* b, size_t n, off_t at) {
        lowest_write = std::min(lowest_write, static_cast<size_t>(at));
        return ::pwrite(fd, b, n, at);
    };
    ASSERT_TRUE(purge_deleted_records());
    EXPECT_EQ(largest_read, 1638u * 100);
    EXPECT_EQ(lowest_write, 16u);  // the counter; records go no lower than the first marked one
    store::file_io() = saved_io_;
    std::vector<int32_t> ids = live_ids();
    ASSERT_EQ(ids.size(), 4998u);
    EXPECT_EQ(ids[1998], 1999);
    EXPECT_EQ(ids[1999], 2001);
    EXPECT_EQ(ids.back(), 5000);
    for (const Slot& slot : counted_slots()) ASSERT_TRUE(slot.intact) << slot.id;
}

TEST_F(Purge, RecordLongerThanTheBufferLimitMovesOneAtATime) {
    ASSERT_TRUE(create_record_file("big.edb", {{"a", 10, 1024}, {"b", 10, 1024}}));
    ASSERT_TRUE(open_record_file("big.edb"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(add_blank_record());
    go_to_first_record();
    ASSERT_TRUE(delete_record());
    ASSERT_TRUE(purge_deleted_records());
    EXPECT_EQ(record_count(), 2);
}

// Dropping only records at the end moves nothing: the lower count is the
// whole change, so no journal is written before it; when records must move,
// the journal comes first. Each case runs twice: in a child that stops at its
// first write to the file (the journal is there exactly when records move,
// and the next open puts the file back as it was), and whole (exactly the
// records kept, the count lowered, the file cut after them).
struct TailCase {
    const char* name;
    std::set<int32_t> marked;  // ids marked deleted, of 1..5
    int32_t removed;           // the id remove_record takes with them, 0 for a plain purge
    bool journal_first;
};

void PrintTo(const TailCase& tail, std::ostream* out) { *out << tail.name; }

class PurgeOfTheTail : public Purge, public ::testing::WithParamInterface<TailCase> {
protected:
    bool run_step() {
        if (GetParam().removed == 0) return purge_deleted_records();
        go_to_first_record();
        return skip_records(GetParam().removed - 1) && remove_record();
    }
};

TEST_P(PurgeOfTheTail, MovesNothingAndWritesNoJournalWhenOnlyTheEndGoes) {
    const TailCase& tail = GetParam();
    fill(5, tail.marked);
    close_record_file();
    const std::string before = file_bytes(path("n.edb"));

    const pid_t child = fork();
    if (child == 0) {
        store::record_store().files.clear();
        if (!open_record_file("n.edb")) _exit(2);
        store::file_io().pwrite = [](int, const void*, size_t, off_t) -> ssize_t { _exit(0); };
        run_step();
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop at its first write";
    EXPECT_EQ(std::filesystem::exists(path("n.edb-journal")), tail.journal_first);
    ASSERT_TRUE(open_record_file("n.edb"));
    EXPECT_TRUE(file_bytes(path("n.edb")) == before) << "the stopped step was not undone";

    ASSERT_TRUE(run_step()) << store_error_code();
    close_record_file();
    std::string expected = before.substr(0, data_start);
    int32_t kept = 0;
    for (int32_t id = 1; id <= 5; ++id)
        if (!tail.marked.count(id) && id != tail.removed) {
            expected += before.substr(data_start + (id - 1) * length, length);
            ++kept;
        }
    expected.replace(16, 4, i32_bytes(kept));
    EXPECT_TRUE(file_bytes(path("n.edb")) == expected) << "other bytes than the kept records";
    EXPECT_FALSE(std::filesystem::exists(path("n.edb-journal")));
}

INSTANTIATE_TEST_SUITE_P(Cases, PurgeOfTheTail,
                         ::testing::Values(TailCase{"last_marked", {5}, 0, false},
                                           TailCase{"last_two_marked", {4, 5}, 0, false},
                                           TailCase{"last_removed", {}, 5, false},
                                           TailCase{"last_removed_one_before_marked", {4}, 5, false},
                                           TailCase{"last_and_one_in_the_middle_marked", {2, 5}, 0, true},
                                           TailCase{"last_but_one_marked", {4}, 0, true},
                                           TailCase{"last_but_one_removed", {}, 4, true},
                                           TailCase{"last_removed_first_marked", {1}, 5, true}),
                         [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

// A purge that breaks off must keep every live record. Three chunks of 1638
// records with marked records in each; a failure is injected at every write
// and every chunk read:
//   "write":       that write fails, later ones work;
//   "short write": that write lands part of its bytes, the next one fails;
//   "dead disk":   that write lands part of its bytes, every later one fails
//                  (so the repair pass cannot run either).
// With a working repair pass each live record is counted exactly once; on a
// dead disk none is lost.
struct Failure {
    const char* kind;
    int at;  // which call fails, from 1
};

class PurgeFailure : public Purge, public ::testing::WithParamInterface<Failure> {
protected:
    static inline int calls = 0;
    static inline Failure failure{};
    static bool is(const char* kind) { return std::string(failure.kind) == kind; }

    static ssize_t failing_pwrite(int fd, const void* b, size_t n, off_t at) {
        ++calls;
        if (calls == failure.at && !is("write")) return ::pwrite(fd, b, std::min(n - 1, n / 2 + 37), at);
        if (calls == failure.at || (calls == failure.at + 1 && is("short write")) ||
            (calls > failure.at && is("dead disk")))
            return errno = EIO, -1;
        return ::pwrite(fd, b, n, at);
    }
    static ssize_t failing_pread(int fd, void* b, size_t n, off_t at) {
        if (n > 8 && ++calls == failure.at) return errno = EIO, -1;  // chunk reads only
        return ::pread(fd, b, n, at);
    }
};

TEST_P(PurgeFailure, KeepsEveryLiveRecord) {
    const std::set<int32_t> deleted = {1, 700, 1701, 1702, 3000, 3500, 4000, 4100};
    fill(4200, deleted);
    std::set<int32_t> expected_live;
    for (int32_t id = 1; id <= 4200; ++id)
        if (!deleted.count(id)) expected_live.insert(id);

    calls = 0;
    failure = GetParam();
    if (is("read")) store::file_io().pread = failing_pread;
    else store::file_io().pwrite = failing_pwrite;
    EXPECT_FALSE(purge_deleted_records());
    EXPECT_NE(store_error_code(), 0);
    EXPECT_EQ(record_cursor(), 0);
    store::file_io() = saved_io_;

    std::multiset<int32_t> live, intact_live;
    for (const Slot& slot : counted_slots()) {
        if (slot.id <= 0) continue;
        live.insert(slot.id);
        if (slot.intact) intact_live.insert(slot.id);
    }
    EXPECT_EQ(std::set<int32_t>(intact_live.begin(), intact_live.end()), expected_live) << "a live record is lost";
    if (is("dead disk")) return;
    EXPECT_EQ(live, intact_live) << "a torn record is counted as live";
    EXPECT_EQ(live.size(), expected_live.size()) << "a live record is counted twice";

    // The next purge finishes the job.
    ASSERT_TRUE(purge_deleted_records());
    EXPECT_EQ(live_ids(), std::vector<int32_t>(expected_live.begin(), expected_live.end()));
    for (const Slot& slot : counted_slots()) EXPECT_TRUE(slot.intact) << slot.id;
    EXPECT_EQ(file_bytes(path("n.edb")).size(), static_cast<size_t>(data_start + length * expected_live.size()));
}

std::vector<Failure> failures() {
    std::vector<Failure> all;
    // Writes: two runs in chunk 1, three in chunk 2, four in chunk 3, then the count.
    for (int at = 1; at <= 10; ++at) all.push_back({"write", at});
    for (int at = 1; at <= 9; ++at) all.push_back({"short write", at});
    for (int at = 1; at <= 10; ++at) all.push_back({"dead disk", at});
    for (int at = 1; at <= 3; ++at) all.push_back({"read", at});
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, PurgeFailure, ::testing::ValuesIn(failures()),
                         [](const ::testing::TestParamInfo<Failure>& info) {
                             std::string name = std::string(info.param.kind) + "_" + std::to_string(info.param.at);
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace morvane::testing
