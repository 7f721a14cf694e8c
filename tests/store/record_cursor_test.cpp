/*
 * Exercises the record cursor, the appending of blank records and the table of error messages. The
 * cursor runs from -1, before the first record, to the record count, after the last. Store calls
 * leave a shared error code, which the tests read straight after the call it belongs to. Expected
 * file contents are worked out from the layout: records start at byte 188 with one field and at
 * 404 with four, and a record leads with a 4-byte id.
 */
#include "store_test_support.h"

namespace morvane::testing {
namespace {

class Cursor : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
        ASSERT_TRUE(open_record_file("ye.edb"));
    }
};

// With no records, position 0 is already the end, so even a backward skip fails and the cursor
// stays at 0 instead of moving to -1.
TEST_F(Cursor, EmptyFile) {
    go_to_first_record();
    EXPECT_EQ(store_error_code(), 0);
    EXPECT_EQ(record_cursor(), 0);
    EXPECT_EQ(record_count(), 0);
    EXPECT_FALSE(skip_records());
    EXPECT_EQ(store_error_code(), -26);
    EXPECT_FALSE(skip_records(-1));
    EXPECT_EQ(store_error_code(), -25);
    EXPECT_EQ(record_cursor(), 0);
}

TEST_F(Cursor, SkipsAreClampedAndFailOnlyPastTheEnds) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(add_blank_record());
    struct Step {
        int32_t from, by;
        bool ok;
        int32_t to;
        int32_t code;
    };
    // A row gives start, step, result, end position and code. From 0 a step of 10 is clamped to 3
    // and still succeeds, whereas a step of 1 from 3 has nowhere to go and yields -26.
    const Step steps[] = {
        {2, 1, true, 3, 0},     {3, 1, false, 3, -26},  {0, -1, true, -1, 0}, {-1, -1, false, -1, -25},
        {0, 10, true, 3, 0},    {2, -10, true, -1, 0},  {1, 0, true, 1, 0},   {-1, 1, true, 0, 0},
        {3, -1, true, 2, 0},
    };
    for (const Step& s : steps) {
        // The cursor is set directly so that a row does not depend on where the one before it
        // ended.
        store::current_file()->cursor = s.from;
        EXPECT_EQ(skip_records(s.by), s.ok) << s.from << " by " << s.by;
        EXPECT_EQ(store_error_code(), s.code) << s.from << " by " << s.by;
        EXPECT_EQ(record_cursor(), s.to) << s.from << " by " << s.by;
    }
}

TEST_F(Cursor, BlankRecordsOnTheBalanceFile) {
    // Reading without a record still gives the field's kind with an empty value; only the code -10
    // tells this from a stored 0.
    EXPECT_EQ(read_field("余额").as_integer(), 0);
    EXPECT_EQ(read_field("余额").kind, kind::Integer);
    EXPECT_EQ(store_error_code(), -10);
    std::string before = file_bytes(path("ye.edb"));
    EXPECT_FALSE(write_field("余额", TypedValue::of_integer(5)));
    EXPECT_EQ(store_error_code(), -60);
    EXPECT_EQ(file_bytes(path("ye.edb")), before);

    ASSERT_TRUE(add_blank_record());
    EXPECT_TRUE(write_field("余额", TypedValue::of_integer(5)));
    EXPECT_EQ(read_field("余额").as_integer(), 5);
    EXPECT_EQ(store_error_code(), 0);
}

TEST_F(Cursor, AddBlankRecordOnANewExpenseFile) {
    ASSERT_TRUE(create_record_file("zcgl.edb", expense_layout()));
    ASSERT_TRUE(open_record_file("zcgl.edb"));
    std::string before = file_bytes(path("zcgl.edb"));
    ASSERT_TRUE(add_blank_record());
    std::string after = file_bytes(path("zcgl.edb"));
    ASSERT_EQ(after.size(), 570u);
    std::string expected = before;
    // Bytes 16 to 23 hold the record count and the next id, so the first append turns them into 1
    // and 2. The record itself adds 4 + 162 bytes to 404, giving 570.
    expected.replace(16, 8, i32_bytes(1) + i32_bytes(2));
    expected += i32_bytes(1) + std::string(162, '\0');
    EXPECT_EQ(after, expected);
    EXPECT_EQ(record_count(), 1);
    EXPECT_EQ(record_cursor(), 0);
    std::vector<TypedValue> fields = read_fields({"支出时间", "支出方式", "支出金额", "支出备注"});
    EXPECT_EQ(store_error_code(), 0);
    EXPECT_EQ(fields[0].as_double(), 0.0);
    EXPECT_TRUE(fields[1].as_text().empty());
    EXPECT_EQ(fields[2].as_integer(), 0);
    EXPECT_TRUE(fields[3].as_text().empty());
    ASSERT_TRUE(add_blank_record());
    EXPECT_EQ(record_cursor(), 1);
    EXPECT_EQ(current_record_id(), 2);
}

TEST_F(Cursor, AddBlankRecordStartsIdsAgainBelowOneAndWrapsTheTopId) {
    struct Case {
        int32_t next_id, given_id, next_after;
    };
    // INT32_MAX is still given out as an id; it is the stored successor that wraps to INT32_MIN.
    const Case cases[] = {{0, 1, 2}, {INT32_MAX, INT32_MAX, INT32_MIN}};
    for (const Case& c : cases) {
        // Changed behind the store's back: an open would refuse a next id below 1.
        std::string bytes = file_bytes(path("ye.edb"));
        bytes.replace(20, 4, i32_bytes(c.next_id));
        put_file_bytes(path("ye.edb"), bytes);
        ASSERT_TRUE(add_blank_record()) << c.next_id;
        EXPECT_EQ(current_record_id(), c.given_id);
        EXPECT_EQ(i32_at(file_bytes(path("ye.edb")), 20), c.next_after);
    }
}

TEST_F(Cursor, AddBlankRecordOnAFileShorterThanItsCount) {
    ASSERT_TRUE(add_blank_record());
    ASSERT_EQ(0, truncate(path("ye.edb").c_str(), 188));  // behind the store's back
    // The header still counts one 8-byte record while the data ends at 188, so the append fails
    // and leaves size and cursor as they were.
    EXPECT_FALSE(add_blank_record());
    EXPECT_EQ(store_error_code(), -10);
    EXPECT_EQ(record_cursor(), 0);
    EXPECT_EQ(file_bytes(path("ye.edb")).size(), 188u);
}

TEST_F(Cursor, NoCurrentFile) {
    close_record_file();
    go_to_first_record();
    EXPECT_EQ(store_error_code(), -67);
    EXPECT_FALSE(skip_records());
    EXPECT_EQ(store_error_code(), -67);
    // An empty file also returns 0, so the code is needed to tell the two apart.
    EXPECT_EQ(record_count(), 0);
    EXPECT_EQ(store_error_code(), -67);
    EXPECT_FALSE(add_blank_record());
    EXPECT_EQ(store_error_code(), -67);
    EXPECT_EQ(current_record_id(), 0);
    EXPECT_EQ(store_error_code(), -67);
}

TEST(StoreErrorMessage, TableAndUnknownCodes) {
    EXPECT_EQ(store_error_message(0), "");
    EXPECT_EQ(store_error_message(-38), "指定数据库已经被打开");
    EXPECT_EQ(store_error_message(-16), "字段数目必须大于 0 ");
    EXPECT_EQ(store_error_message(-74), "数据库的共享打开方式不是“#禁止读写”");
    EXPECT_EQ(store_error_message(-77), "未知错误");
    EXPECT_EQ(store_error_message(5), "未知错误");
    int known = 0;
    for (int code = -1; code >= -80; --code) known += store_error_message(code) != "未知错误";
    EXPECT_EQ(known, 78);  // every code from -2 to -80 but -77
}

}  // namespace
}  // namespace morvane::testing
