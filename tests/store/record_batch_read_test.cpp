// read_records against the per-record list fill it stands for, its locks
// between processes and the system calls it costs.
#include <algorithm>

#include "call_counter.h"
#include "forked_child.h"
#include "store/record_locks.h"
#include "store_test_support.h"
#include "values/tick_count.h"

namespace morvane::testing {
namespace {

// One round as the caller sees it: the values, the code and the cursor.
struct Round {
    std::vector<TypedValue> values;
    // Taken right after the record's fields are read, before the cursor moves on.
    int32_t code;
    int32_t cursor;
};

// The result of a whole fill, in a form that both ways of reading can produce and expect_same can
// compare.
struct Outcome {
    std::vector<Round> rounds;
    int32_t visited;
    int32_t code;  // left behind
    int32_t cursor;
};

// The reference that read_records is held to: read the fields, note code and cursor, skip one. It
// does not stop at an error or at the end of the file, so visited is simply the count.
Outcome one_by_one(int32_t count, std::span<const FieldRef> fields) {
    Outcome outcome{};
    for (int32_t i = 0; i < count; ++i) {
        std::vector<TypedValue> values = read_fields(fields);
        outcome.rounds.push_back({values, store_error_code(), record_cursor()});
        skip_records(1);
    }
    outcome.visited = count;
    outcome.code = store_error_code();
    outcome.cursor = record_cursor();
    return outcome;
}

// Notes code and cursor from inside the callback. read_records must therefore show the store,
// during each round, as if that record alone had just been read.
Outcome batched(int32_t count, std::span<const FieldRef> fields) {
    Outcome outcome{};
    outcome.visited = read_records(count, fields, [&](std::span<const TypedValue> values) {
        outcome.rounds.push_back({{values.begin(), values.end()}, store_error_code(), record_cursor()});
    });
    // Asked again after the call, as the state left behind may differ from that of the last round.
    outcome.code = store_error_code();
    outcome.cursor = record_cursor();
    return outcome;
}

void expect_same(const Outcome& batch, const Outcome& sequence, const std::string& label) {
    EXPECT_EQ(batch.visited, sequence.visited) << label;
    EXPECT_EQ(batch.code, sequence.code) << label;
    EXPECT_EQ(batch.cursor, sequence.cursor) << label;
    // The loop below indexes both lists by the same number, so unequal lengths have to end the
    // comparison here.
    ASSERT_EQ(batch.rounds.size(), sequence.rounds.size()) << label;
    for (size_t r = 0; r < batch.rounds.size(); ++r) {
        const Round &b = batch.rounds[r], &s = sequence.rounds[r];
        ASSERT_EQ(b.code, s.code) << label << " round " << r;
        ASSERT_EQ(b.cursor, s.cursor) << label << " round " << r;
        ASSERT_EQ(b.values.size(), s.values.size()) << label;
        for (size_t f = 0; f < b.values.size(); ++f) {
            // Kind, payload and block are compared one by one, not as formatted text, so two
            // values that merely look alike do not pass as equal.
            ASSERT_EQ(b.values[f].kind, s.values[f].kind) << label << " round " << r << " field " << f;
            ASSERT_EQ(b.values[f].payload, s.values[f].payload) << label << " round " << r << " field " << f;
            ASSERT_EQ(b.values[f].block, s.values[f].block) << label << " round " << r << " field " << f;
        }
    }
}

// Starts each test with an empty expense file, open and current. Its path is kept because
// truncate, the child process and a reopen all need it.
class BatchRead : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("zcgl.edb", expense_layout()));
        file_ = path("zcgl.edb");
        ASSERT_TRUE(open_record_file(file_));
    }

    // Records whose every field differs from its neighbours'; some memos empty.
    void append(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            // The number of the new record, counted on from those already there. The amount is set
            // to it, so across several calls the amount of a record stays equal to its position,
            // which the lock test relies on.
            int32_t k = record_count();
            ASSERT_TRUE(add_blank_record());
            ASSERT_TRUE(write_field("支出时间", TypedValue::of_date_time(45000.0 + k / 86400.0)));
            ASSERT_TRUE(write_field("支出方式", TypedValue::of_text("方式" + std::to_string(k % 7))));
            ASSERT_TRUE(write_field("支出金额", TypedValue::of_integer(k)));
            ASSERT_TRUE(write_field("支出备注", TypedValue::of_text(k % 3 ? "备注" + std::to_string(k) : "")));
        }
    }

    // A cut behind the store's back, after the open that would have repaired it.
    void cut_at(int64_t length) { ASSERT_EQ(0, truncate(file_.c_str(), length)); }

    // The file made anew and open: `records` appended records, the `deleted`
    // ones marked, then cut to `cut_to` bytes unless that is 0.
    void remake(int32_t records, const std::vector<int32_t>& deleted, int64_t cut_to) {
        close_record_file();
        ASSERT_TRUE(create_record_file(file_, expense_layout()));
        ASSERT_TRUE(open_record_file(file_));
        append(records);
        for (int32_t r : deleted) {
            // Each position is counted from the first record again. The lists may hold 0, so a
            // skip of nothing has to succeed as well.
            go_to_first_record();
            ASSERT_TRUE(skip_records(r));
            ASSERT_TRUE(delete_record());
        }
        if (cut_to) cut_at(cut_to);
    }

    // The cursor on `cursor`, reached with skip_records from the first record.
    void move_to(int32_t cursor) {
        go_to_first_record();
        if (cursor != 0) {
            ASSERT_TRUE(skip_records(cursor));
        }
        // Starting points run from -1, before the first record, to the record count, just past the
        // last. A cursor stopped short would make the case test something else.
        ASSERT_EQ(record_cursor(), cursor);
    }

    std::string file_;
};

const std::vector<FieldRef> ledger_fields{"支出时间", "支出方式", "支出金额", "支出备注"};
// One field is given by number and the memo is asked for twice, so values must follow the request
// and not the file's layout.
const std::vector<FieldRef> out_of_order{"支出备注", 1, "支出金额", "支出备注"};
const std::vector<FieldRef> amount_only{"支出金额"};
// With no fields the rounds still take place and move the cursor; they only carry no values.
const std::vector<FieldRef> no_fields{};

TEST_F(BatchRead, GivesWhatTheListFillOneRecordAtATimeGives) {
    struct Case {
        const char* label;
        int32_t records;
        std::vector<int32_t> deleted;
        int64_t cut_to;  // file length after the cut; 0: no cut
        int32_t cursor;  // reached with skip_records from 0
        int32_t count;
        const std::vector<FieldRef>* fields;
    };
    const int64_t at = 404;  // data start
    // Records take 166 bytes each. A cut at 404 + 4 * 166 + 64 = 1132 leaves four whole records
    // and 64 bytes of the fifth; one at 404 + 166 + 4 = 574 leaves the second record with its id
    // alone.
    const Case cases[] = {
        {"every record", 5, {}, 0, 0, 5, &ledger_fields},
        {"deleted records", 6, {0, 2, 5}, 0, 0, 6, &ledger_fields},
        {"empty file", 0, {}, 0, 0, 3, &ledger_fields},
        {"count beyond the records", 4, {}, 0, 0, 9, &ledger_fields},
        {"from the middle", 6, {}, 0, 2, 3, &ledger_fields},
        {"from the middle beyond the end", 6, {3}, 0, 4, 5, &out_of_order},
        {"from the end", 3, {}, 0, 3, 2, &ledger_fields},
        {"from before the first record", 3, {}, 0, -1, 5, &ledger_fields},
        {"one record, fields out of order", 3, {}, 0, 1, 1, &out_of_order},
        {"no fields", 4, {}, 0, 1, 6, &no_fields},
        {"zero rounds", 4, {}, 0, 1, 0, &ledger_fields},
        {"cut inside the last record", 5, {}, at + 4 * 166 + 64, 0, 6, &ledger_fields},
        {"cut before the last two", 5, {}, at + 3 * 166, 1, 6, &amount_only},
        {"cut right after the id", 2, {}, at + 166 + 4, 0, 3, &ledger_fields},
        {"chunks: across three of them", 2500, {3, 985, 986, 1971, 2499}, 0, 10, 2495, &ledger_fields},
        {"chunks: cut in the second", 2500, {}, at + 1500 * 166 + 20, 0, 2500, &ledger_fields},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A failed ASSERT in a helper returns from the helper only; this wrapper ends the test
        // too, before a wrong file is compared.
        ASSERT_NO_FATAL_FAILURE(remake(c.records, c.deleted, c.cut_to));
        ASSERT_NO_FATAL_FAILURE(move_to(c.cursor));
        Outcome sequence = one_by_one(c.count, *c.fields);
        // The first fill moved the cursor, so it goes back to the same start before the second.
        ASSERT_NO_FATAL_FAILURE(move_to(c.cursor));
        Outcome batch = batched(c.count, *c.fields);
        expect_same(batch, sequence, c.label);
        EXPECT_TRUE(store::current_file()->held_locks.empty());
    }
}

// The records' bytes, decoded field by field later, give what the list fill
// one record at a time reads, up to the end of the file.
TEST_F(BatchRead, RecordBytesDecodeToWhatTheListFillReads) {
    struct Case {
        const char* label;
        int32_t records;
        std::vector<int32_t> deleted;
        int64_t cut_to;  // file length after the cut; 0: no cut
        int32_t cursor;
        int32_t count;
    };
    const int64_t at = 404;
    const Case cases[] = {
        {"every record", 5, {}, 0, 0, 5},
        {"deleted records", 6, {0, 2, 5}, 0, 0, 6},
        {"empty file", 0, {}, 0, 0, 3},
        {"count beyond the records", 4, {}, 0, 0, 9},
        {"from the middle", 6, {}, 0, 2, 3},
        {"cut inside the last record", 5, {}, at + 4 * 166 + 64, 0, 5},
        {"cut right after the id", 2, {}, at + 166 + 4, 0, 2},
        {"chunks: across three of them", 2500, {3, 985, 986, 1971, 2499}, 0, 10, 2490},
        {"chunks: cut in the second", 2500, {}, at + 1500 * 166 + 20, 0, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NO_FATAL_FAILURE(remake(c.records, c.deleted, c.cut_to));
        std::vector<FieldDescriptor> fields;
        // Looked up for each case, since remake has just made and opened the file anew.
        for (const FieldRef& field : ledger_fields) fields.push_back(*current_field_descriptor(field));
        // The records from the cursor to the end, at most count: with 6 records, cursor 2 and
        // count 3 it is 3; with 4 records and count 9 it is 4. A cut does not lower it, so a
        // record cut short is still expected at its full 166 bytes.
        const int32_t in_file = std::max(0, std::min(c.count, c.records - c.cursor));

        ASSERT_NO_FATAL_FAILURE(move_to(c.cursor));
        // Limited to in_file rounds because read_record_bytes stops at the end of the file, unlike
        // read_records, which goes on to the full count.
        Outcome sequence = one_by_one(in_file, ledger_fields);

        ASSERT_NO_FATAL_FAILURE(move_to(c.cursor));
        std::string bytes;
        std::vector<int32_t> chunk_cursors;
        EXPECT_EQ(read_record_bytes(c.count,
                                    [&](std::string_view chunk, int32_t records) {
                                        EXPECT_EQ(chunk.size(), size_t(records) * 166);
                                        // During the callback the cursor is on the first record of
                                        // the chunk.
                                        chunk_cursors.push_back(record_cursor());
                                        bytes.append(chunk);
                                        return true;
                                    }),
                  in_file);
        EXPECT_EQ(store_error_code(), 0);
        EXPECT_EQ(record_cursor(), c.cursor + in_file);
        ASSERT_EQ(bytes.size(), size_t(in_file) * 166);
        // Chunks hold 986 records counted from the starting cursor, not from the file's start:
        // from 10 they begin at 10, 996 and 1982.
        for (size_t k = 0; k < chunk_cursors.size(); ++k) EXPECT_EQ(chunk_cursors[k], c.cursor + int32_t(k) * 986);
        for (int32_t r = 0; r < in_file; ++r) {
            // The chunks were joined without gaps, so record r starts at r * 166.
            const std::string_view record = std::string_view(bytes).substr(size_t(r) * 166, 166);
            for (size_t f = 0; f < fields.size(); ++f) {
                // Decoded from the copy after the read is over, with nothing but the descriptor
                // and the record's bytes.
                const TypedValue value = stored_field_value(fields[f], record);
                const TypedValue& expected = sequence.rounds[size_t(r)].values[f];
                ASSERT_EQ(value.kind, expected.kind) << "record " << r << " field " << f;
                ASSERT_EQ(value.payload, expected.payload) << "record " << r << " field " << f;
                ASSERT_EQ(value.block, expected.block) << "record " << r << " field " << f;
            }
        }
        EXPECT_TRUE(store::current_file()->held_locks.empty());
    }
}

TEST_F(BatchRead, ZeroRoundsWithNoCurrentFileDoNothing) {
    close_record_file();
    int calls = 0;
    // Zero rounds return before a current file is needed. One round needs it and throws before the
    // callback runs.
    EXPECT_EQ(read_records(0, ledger_fields, [&](std::span<const TypedValue>) { ++calls; }), 0);
    EXPECT_EQ(store_error_code(), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(read_records(1, ledger_fields, [&](std::span<const TypedValue>) { ++calls; }), FatalError);
    EXPECT_EQ(calls, 0);
}

TEST_F(BatchRead, ARecordLockedElsewhereEndsTheBatchAtItsChunk) {
    append(2500);  // chunks of 986 records: [0, 986), [986, 1972), [1972, 2500)
    const int32_t locked = 1500;
    int from_child = -1, to_child = -1;
    // The child sends L once it holds the lock, keeps it until the parent writes a byte, then
    // unlocks and ends with k. If a step fails, its own letter arrives in place of the L and names
    // the step.
    pid_t child = start_child(from_child, to_child, [&](int read_fd, int write_fd) -> char {
        if (!open_record_file(file_)) return 'o';
        if (store::lock_record(*store::current_file(), locked) != 0) return 'l';
        if (write(write_fd, "L", 1) != 1) return 'w';
        wait_byte(read_fd);  // hold it until told
        // Holds the lock a little longer after the go-ahead, so the parent's read has time to meet
        // it and wait.
        sleep_ms(200);
        store::unlock_record(*store::current_file(), locked);
        return 'k';
    });
    // Without waiting here, the parent could read the record before the child has locked it.
    ASSERT_EQ(wait_byte(from_child), 'L');

    // The per-record fill fails at that record with the lock's code.
    go_to_first_record();
    // Moving onto the locked record succeeds; only reading it is refused.
    ASSERT_TRUE(skip_records(locked));
    read_fields(ledger_fields);
    EXPECT_EQ(store_error_code(), -13);

    go_to_first_record();
    std::vector<int32_t> amounts;
    // The amount is the third of ledger_fields and equals the record's number.
    auto keep = [&](std::span<const TypedValue> values) { amounts.push_back(values[2].as_integer()); };
    // The second chunk is locked as a whole, so one refused record holds back all of it: records
    // 986 to 1499 are not visited although nobody locked them. The cursor stays at the start of
    // that chunk, from where the call can be repeated.
    EXPECT_EQ(read_records(2500, ledger_fields, keep), 986);
    EXPECT_EQ(store_error_code(), -13);
    EXPECT_EQ(record_cursor(), 986);
    ASSERT_EQ(amounts.size(), 986u);
    for (int32_t r = 0; r < 986; ++r) ASSERT_EQ(amounts[r], r);
    EXPECT_TRUE(store::current_file()->held_locks.empty());
    // The child's lock is still in place, at byte 404 + 1500 * 166 = 249404.
    EXPECT_TRUE(locked_elsewhere(file_, 404 + locked * 166));

    // With retries the call from there waits for the holder and goes on.
    set_lock_wait_time(-1);
    // Sent before the read: the child keeps the lock until this byte comes, while the read waits
    // for the lock, so the other order would leave both waiting.
    ASSERT_EQ(write(to_child, "x", 1), 1);
    // The 1514 records left; amounts then runs on from 986 with none repeated or missing.
    EXPECT_EQ(read_records(2500 - 986, ledger_fields, keep), 2500 - 986);
    EXPECT_EQ(store_error_code(), 0);
    EXPECT_EQ(record_cursor(), 2500);
    ASSERT_EQ(amounts.size(), 2500u);
    for (int32_t r = 0; r < 2500; ++r) ASSERT_EQ(amounts[r], r);
    EXPECT_EQ(wait_byte(from_child), 'k');
    EXPECT_EQ(finish_child(child), 0);
}

// A disk that fails the read of the second chunk: the bytes read stop
// before it with the failure's code, and no zeros stand in for its records
// (they would be shown as stored entries with empty fields).
TEST_F(BatchRead, AFailedReadEndsTheRecordBytesAtItsChunk) {
    append(2500);  // chunks of 986 records: [0, 986), [986, 1972), [1972, 2500)
    // Byte 164080, where the read of record 986 starts. It is static so that the lambda can use it
    // without a capture.
    static const off_t second_chunk = 404 + 986 * 166;
    const store::FileIo saved = store::file_io();
    store::file_io().pread = [](int fd, void* bytes, size_t count, off_t at) -> ssize_t {
        // Sets errno and returns -1, the way pread itself reports a failure; reads at other
        // offsets go to the real call.
        if (at == second_chunk) return errno = EIO, -1;
        return ::pread(fd, bytes, count, at);
    };
    go_to_first_record();
    std::vector<int32_t> chunks;
    const int32_t visited = read_record_bytes(2500, [&](std::string_view, int32_t records) {
        chunks.push_back(records);
        return true;
    });
    // Taken before anything else uses the store, so it is the code left by the read itself.
    const int32_t code = store_error_code();
    // Put back before the checks, so that whatever runs next reads normally.
    store::file_io() = saved;
    EXPECT_EQ(visited, 986);
    EXPECT_EQ(code, -62);
    EXPECT_EQ(chunks, std::vector<int32_t>{986});
    // On the first record that was not delivered.
    EXPECT_EQ(record_cursor(), 986);
    EXPECT_TRUE(store::current_file()->held_locks.empty());
}

TEST_F(BatchRead, ChunkCostsOneLockOverItsRecordsOneReadOneUnlock) {
    struct Case {
        int32_t records;
        int chunks;
    };
    // The counts must ascend, because the file is kept between cases and only the difference is
    // appended: 36, then 950 more to reach 986. 986 just fills one chunk and 987 needs a second.
    for (const Case& c : {Case{36, 1}, Case{986, 1}, Case{987, 2}, Case{2500, 3}}) {
        append(c.records - record_count());
        go_to_first_record();
        int32_t count = record_count();
        int calls = 0;
        // Installed after record_count and removed right after the read, so only the calls of
        // read_records are counted.
        CallCounter::install();
        read_records(count, ledger_fields, [&](std::span<const TypedValue>) { ++calls; });
        CallCounter::remove();
        EXPECT_EQ(calls, c.records);
        EXPECT_EQ(CallCounter::locks, 1 + c.chunks) << c.records;  // with the count's header lock
        // One read for the header and one per chunk: 987 records take 3, however many fields are
        // asked for.
        EXPECT_EQ(CallCounter::preads, 1 + c.chunks) << c.records;
        EXPECT_EQ(CallCounter::unlocks, 1 + c.chunks) << c.records;
        EXPECT_EQ(CallCounter::pwrites + CallCounter::fstats, 0);
        // With a single chunk, the last lock request is the one over the records.
        if (c.records == 36) {
            EXPECT_EQ(CallCounter::last_lock.l_start, 404);
            EXPECT_EQ(CallCounter::last_lock.l_len, 35 * 166 + 1);  // record 0's lock byte to record 35's
            EXPECT_EQ(CallCounter::last_lock.l_type, F_WRLCK);
        }
    }
}

TEST_F(BatchRead, ShareModesWithoutLocksTakeNone) {
    append(40);
    // The fixture opened the file in the default mode; it is closed so that each mode gets an open
    // of its own.
    close_record_file();
    for (int32_t mode : {2, 4}) {
        ASSERT_TRUE(open_record_file(file_, "", false, mode));
        CallCounter::install();
        int calls = 0;
        read_records(40, ledger_fields, [&](std::span<const TypedValue>) { ++calls; });
        CallCounter::remove();
        EXPECT_EQ(calls, 40);
        EXPECT_EQ(CallCounter::locks + CallCounter::unlocks, 0) << mode;
        // The header and the single chunk of 40 records: without locks the reads stay the same.
        EXPECT_EQ(CallCounter::preads, 2) << mode;
        close_record_file();
    }
}

}  // namespace
}  // namespace morvane::testing
