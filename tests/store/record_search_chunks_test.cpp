// find_record reads records in chunks under one lock each: the matches, the
// records it tests, the codes and the cursor must be those of the search one
// record at a time, whatever the file holds and whoever holds its records.
#include <algorithm>

#include "call_counter.h"
#include "forked_child.h"
#include "store/record_locks.h"
#include "store_test_support.h"
#include "values/tick_count.h"

namespace morvane::testing {
namespace {

constexpr int64_t data_start = 404;
constexpr int64_t record_length = 166;
constexpr int32_t per_chunk = 986;

struct SearchOutcome {
    bool found = false;
    int32_t code = 0;
    int32_t cursor = 0;
    std::vector<int32_t> tested;  // the cursor at each test

    bool operator==(const SearchOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SearchOutcome& o) {
    out << "found " << o.found << " code " << o.code << " cursor " << o.cursor << " tested " << o.tested.size();
    if (!o.tested.empty()) out << " (" << o.tested.front() << ".." << o.tested.back() << ")";
    return out;
}

// The search one record at a time through the public reads: from the cursor,
// each record read whole and tested; a record the file does not hold in full
// ends it with -62. The cursor moves only on a match.
SearchOutcome record_by_record(const std::vector<int32_t>& wanted) {
    SearchOutcome outcome;
    const int32_t start = record_cursor();
    outcome.cursor = start;
    const int32_t count = record_count();
    go_to_first_record();
    if (start > 0) skip_records(start);
    for (int32_t r = std::max(start, 0); r < count; ++r, skip_records(1)) {
        const std::vector<TypedValue> values = read_fields({"支出时间", "支出方式", "支出金额", "支出备注"});
        if (store_error_code() != 0) {
            outcome.code = -62;
            break;
        }
        outcome.tested.push_back(r);
        if (std::find(wanted.begin(), wanted.end(), values[2].as_integer()) != wanted.end()) {
            outcome.found = true;
            outcome.cursor = r;
            break;
        }
    }
    go_to_first_record();
    if (outcome.cursor != 0) skip_records(outcome.cursor);
    return outcome;
}

SearchOutcome chunked(const std::vector<int32_t>& wanted) {
    SearchOutcome outcome;
    outcome.found = find_record([&] {
        outcome.tested.push_back(record_cursor());
        const int32_t amount = read_field("支出金额").as_integer();
        return TypedValue::of_bool(std::find(wanted.begin(), wanted.end(), amount) != wanted.end());
    });
    outcome.code = store_error_code();
    outcome.cursor = record_cursor();
    return outcome;
}

class ChunkedSearch : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        file_ = path("zcgl.edb");
    }
    // Records whose amount is their number.
    void make_file(int32_t records, const std::vector<int32_t>& marked) {
        close_record_file();
        ASSERT_TRUE(create_record_file(file_, expense_layout()));
        ASSERT_TRUE(open_record_file(file_));
        for (int32_t k = 0; k < records; ++k) {
            ASSERT_TRUE(add_blank_record());
            ASSERT_TRUE(write_field("支出时间", TypedValue::of_date_time(45000.0 + k / 86400.0)));
            ASSERT_TRUE(write_field("支出方式", TypedValue::of_text("方式" + std::to_string(k % 7))));
            ASSERT_TRUE(write_field("支出金额", TypedValue::of_integer(k)));
        }
        for (int32_t r : marked) {
            go_to_first_record();
            ASSERT_TRUE(skip_records(r));
            ASSERT_TRUE(delete_record());
        }
    }
    void place_cursor(int32_t cursor) {
        go_to_first_record();
        if (cursor != 0) skip_records(cursor);
        ASSERT_EQ(record_cursor(), cursor);
    }
    std::string file_;
};

TEST_F(ChunkedSearch, FindsWhatTheSearchOneRecordAtATimeFinds) {
    struct Case {
        const char* label;
        int32_t records;
        std::vector<int32_t> marked;
        int64_t cut_to;  // file length after a cut behind the store's back; 0: none
        int32_t cursor;
        std::vector<int32_t> wanted;
    };
    const int64_t at = data_start;
    const Case cases[] = {
        {"empty file", 0, {}, 0, 0, {0}},
        {"first record", 10, {}, 0, 0, {0}},
        {"no match", 2500, {}, 0, 0, {-1}},
        {"last of a chunk", 2500, {}, 0, 0, {per_chunk - 1}},
        {"first of the next chunk", 2500, {}, 0, 0, {per_chunk}},
        {"last record", 2500, {}, 0, 0, {2499}},
        {"first of two matches", 2500, {}, 0, 0, {1500, 40}},
        {"from the cursor, mid-chunk", 2500, {}, 0, 990, {40, 1000}},
        {"before the cursor only", 2500, {}, 0, 990, {40}},
        {"cursor before the first record", 5, {}, 0, -1, {3}},
        {"cursor at the end", 5, {}, 0, 5, {3}},
        {"marked records are tested", 2500, {0, 985, 986, 2000}, 0, 0, {2000}},
        {"one-record last chunk", 1973, {}, 0, 0, {1972}},
        {"cut inside a record", 2500, {}, at + 1500 * record_length + 30, 0, {2000}},
        {"cut at a chunk's start", 2500, {}, at + per_chunk * record_length, 0, {-1}},
        {"match before a cut", 2500, {}, at + 1500 * record_length + 30, 0, {1499}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        make_file(c.records, c.marked);
        if (c.cut_to) {
            ASSERT_EQ(0, truncate(file_.c_str(), c.cut_to));
        }
        place_cursor(c.cursor);
        const SearchOutcome expected = record_by_record(c.wanted);
        place_cursor(c.cursor);
        EXPECT_EQ(chunked(c.wanted), expected);
        EXPECT_TRUE(store::current_file()->held_locks.empty());
    }
}

TEST_F(ChunkedSearch, ARecordHeldElsewhereStopsTheSearchThereAsOneRecordAtATimeWould) {
    make_file(2500, {});
    const int32_t held = 1500;  // inside the second chunk, [986, 1972)
    int from_child = -1, to_child = -1;
    const pid_t child = start_child(from_child, to_child, [&](int read_fd, int write_fd) -> char {
        if (!open_record_file(file_)) return 'o';
        if (store::lock_record(*store::current_file(), held) != 0) return 'l';
        if (write(write_fd, "L", 1) != 1) return 'w';
        wait_byte(read_fd);
        store::unlock_record(*store::current_file(), held);
        return 'k';
    });
    ASSERT_EQ(wait_byte(from_child), 'L');

    // A match in the held record's chunk before it is found.
    place_cursor(0);
    SearchOutcome before = chunked({1200});
    EXPECT_TRUE(before.found);
    EXPECT_EQ(before.cursor, 1200);
    EXPECT_EQ(before.tested.size(), 1201u);

    // A match after it: the search ends at the held record with the lock's
    // code, having tested every record before it.
    place_cursor(0);
    SearchOutcome after = chunked({2000});
    EXPECT_FALSE(after.found);
    EXPECT_EQ(after.code, -13);
    EXPECT_EQ(after.cursor, 0);
    ASSERT_EQ(after.tested.size(), size_t(held));
    EXPECT_EQ(after.tested.back(), held - 1);
    EXPECT_TRUE(store::current_file()->held_locks.empty());

    ASSERT_EQ(write(to_child, "x", 1), 1);
    EXPECT_EQ(wait_byte(from_child), 'k');
    EXPECT_EQ(finish_child(child), 0);
    place_cursor(0);
    EXPECT_TRUE(chunked({2000}).found);
}

TEST_F(ChunkedSearch, EachChunkCostsOneLockOneReadOneUnlock) {
    struct Case {
        int32_t records;
        int chunks;
    };
    for (const Case& c : {Case{36, 1}, Case{986, 1}, Case{987, 2}, Case{2500, 3}}) {
        make_file(c.records, {});
        go_to_first_record();
        CallCounter::install();
        chunked({-1});
        CallCounter::remove();
        // With the header lock and the read of the counters.
        EXPECT_EQ(CallCounter::locks, 1 + c.chunks) << c.records;
        EXPECT_EQ(CallCounter::preads, 1 + c.chunks) << c.records;
        EXPECT_EQ(CallCounter::unlocks, 1 + c.chunks) << c.records;
        EXPECT_EQ(CallCounter::pwrites + CallCounter::fstats, 0);
    }
}

}  // namespace
}  // namespace morvane::testing
