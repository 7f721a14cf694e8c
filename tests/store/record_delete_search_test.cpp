/*
 * Covers deleting records and searching by condition on a file with one integer field. Deleting
 * negates the stored id in place, so count, positions and values stay as they were. A search runs
 * its condition with the cursor on the record under test, keeps the cursor there on a match and
 * otherwise leaves it where the search began. A delete without a condition acts on the record at
 * the cursor, so the result of a search matters before it.
 */
#include "store_test_support.h"

namespace morvane::testing {
namespace {

class DeleteAndSearch : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("n.edb", {{"n", 3}}));
        ASSERT_TRUE(open_record_file("n.edb"));
    }
    // Appending moves the cursor to the new record, so the write needs no positioning, and tests
    // that want another record must move the cursor afterwards.
    void add(std::initializer_list<int32_t> values) {
        for (int32_t v : values) {
            ASSERT_TRUE(add_blank_record());
            ASSERT_TRUE(write_field("n", TypedValue::of_integer(v)));
        }
    }
    // Walks the raw bytes from 188 in steps of 8 (4-byte id, 4-byte value), so marks are checked
    // in the file itself rather than through the store.
    std::vector<int32_t> ids() {
        std::string bytes = file_bytes(path("n.edb"));
        std::vector<int32_t> out;
        for (size_t at = 188; at + 8 <= bytes.size(); at += 8) out.push_back(i32_at(bytes, at));
        return out;
    }
    // A condition routine that notes the records it tested.
    Condition value_is(int32_t wanted, std::vector<int32_t>* tested = nullptr) {
        // The pointer is copied into the lambda, so the vector must outlive the condition.
        return [wanted, tested] {
            int32_t value = read_field("n").as_integer();
            if (tested) tested->push_back(value);
            return TypedValue::of_bool(value == wanted);
        };
    }
};

TEST_F(DeleteAndSearch, DeleteMarksOnceAndMovesNothing) {
    add({10, 20});
    go_to_first_record();
    ASSERT_TRUE(skip_records());
    ASSERT_TRUE(delete_record());
    // A second delete succeeds and leaves -2; negating again would bring the record back as 2.
    ASSERT_TRUE(delete_record());
    EXPECT_EQ(ids(), (std::vector<int32_t>{1, -2}));
    EXPECT_EQ(record_cursor(), 1);
    EXPECT_EQ(record_count(), 2);
    EXPECT_EQ(current_record_id(), -2);
    EXPECT_EQ(read_field("n").as_integer(), 20);  // still readable and writable
    EXPECT_TRUE(write_field("n", TypedValue::of_integer(21)));
}

TEST_F(DeleteAndSearch, DeleteWithoutARecord) {
    std::string before = file_bytes(path("n.edb"));
    EXPECT_FALSE(delete_record());
    EXPECT_EQ(store_error_code(), -60);
    add({1});
    store::current_file()->cursor = -1;
    EXPECT_FALSE(delete_record());
    EXPECT_EQ(store_error_code(), -60);
    close_record_file();
    EXPECT_FALSE(delete_record());
    EXPECT_EQ(store_error_code(), -67);
}

TEST_F(DeleteAndSearch, FindStartsAtTheCursorAndStopsAtTheFirstMatch) {
    add({1, 2, 3, 2, 5});
    std::vector<int32_t> tested;
    store::current_file()->cursor = 2;
    ASSERT_TRUE(find_record(value_is(2, &tested)));
    EXPECT_EQ(record_cursor(), 3);
    EXPECT_EQ(tested, (std::vector<int32_t>{3, 2}));  // records 0 and 1 never tested
    EXPECT_EQ(store_error_code(), 0);

    go_to_first_record();
    ASSERT_TRUE(find_record(value_is(2)));
    EXPECT_EQ(record_cursor(), 1);
    store::current_file()->cursor = -1;  // a negative cursor searches from 0
    ASSERT_TRUE(find_record(value_is(1)));
    EXPECT_EQ(record_cursor(), 0);
}

TEST_F(DeleteAndSearch, NoMatchLeavesTheCursorAndDeleteUsesIt) {
    add({1, 2, 3});
    store::current_file()->cursor = 1;
    EXPECT_FALSE(find_record(value_is(9)));
    EXPECT_EQ(store_error_code(), 0);
    EXPECT_EQ(record_cursor(), 1);
    // The failed search left the cursor at 1, so this marks record 1 although nothing matched.
    ASSERT_TRUE(delete_record());
    EXPECT_EQ(ids(), (std::vector<int32_t>{1, -2, 3}));

    store::current_file()->cursor = 3;
    // Position 3 is one past the last record, so even an always-true condition finds nothing.
    EXPECT_FALSE(find_record(true));
    EXPECT_EQ(record_cursor(), 3);
    EXPECT_FALSE(find_record(false));
    go_to_first_record();
    EXPECT_TRUE(find_record(true));
    // A nonzero word such as 7 counts as true.
    EXPECT_TRUE(find_record(TypedValue::of_bool_word(7)));
}

TEST_F(DeleteAndSearch, ConditionReadsTheRecordImageAndDeletedRecordsAreTested) {
    add({4, 5});
    go_to_first_record();
    ASSERT_TRUE(delete_record());
    // The condition changes the file under the image: its reads still see what was read.
    int calls = 0;
    go_to_first_record();
    ASSERT_TRUE(find_record([&] {
        ++calls;
        EXPECT_EQ(record_cursor(), calls - 1);
        EXPECT_TRUE(write_field("n", TypedValue::of_integer(99)));
        // The file now holds 99, yet this read yields 4, because reads inside a condition come
        // from the image taken of the record.
        return TypedValue::of_bool(read_field("n").as_integer() == 4);
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(record_cursor(), 0);
    EXPECT_EQ(store::current_file()->record_image, nullptr);
}

TEST_F(DeleteAndSearch, ConditionThatIsNoTruthValueIsFatal) {
    add({1});
    // Neither an integer 1 nor the text "true" is converted to a truth value, and a constant is
    // held to the same rule as a routine's result.
    const Condition bad[] = {
        Condition([] { return TypedValue::of_integer(1); }),
        Condition([] { return TypedValue::of_text("true"); }),
        Condition(TypedValue::of_integer(1)),
    };
    for (const Condition& condition : bad) {
        go_to_first_record();
        try {
            find_record(condition);
            ADD_FAILURE() << "no fatal error";
        } catch (const FatalError& error) {
            EXPECT_STREQ(error.what(), "用作进行条件判断的子语句参数只能接受逻辑型数据");
        }
        // Whatever the handler does, the search leaves no lock and no image behind.
        EXPECT_EQ(store::current_file()->record_image, nullptr);
        EXPECT_TRUE(store::current_file()->held_locks.empty());
        EXPECT_EQ(record_cursor(), 0);
    }
}

TEST_F(DeleteAndSearch, DeleteWithAConditionMarksEveryMatch) {
    add({1, 2, 1, 3});
    // Unlike a search, a conditional delete does not start at the cursor: from 3 it still marks
    // records 0 and 2, and the cursor ends at 3 again.
    store::current_file()->cursor = 3;
    ASSERT_TRUE(delete_record(value_is(1)));
    EXPECT_EQ(ids(), (std::vector<int32_t>{-1, 2, -3, 4}));
    EXPECT_EQ(record_cursor(), 3);
}

TEST_F(DeleteAndSearch, FindWithNoCurrentFile) {
    close_record_file();
    EXPECT_FALSE(find_record(true));
    EXPECT_EQ(store_error_code(), -67);
}

}  // namespace
}  // namespace morvane::testing
