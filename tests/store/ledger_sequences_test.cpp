// The ledger's ways of using the store, step by step as it takes them.
#include "store_test_support.h"
#include "values/text_form.h"

namespace morvane::testing {
namespace {

// Replays how the ledger works with its two files, one of expenses and one holding a single
// balance. record_expense leaves the expense file open, so a test either closes it or lets
// fill_list do so, while fill_list and update_balance open and close on their own. The store keeps
// a current file and a cursor between calls, which makes the order of the calls part of what is
// tested.
class LedgerSequences : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("zcgl.edb", expense_layout()));
        ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
    }

    void record_expense(DateTime moment, const char* way, double amount, const char* memo) {
        ASSERT_TRUE(open_record_file("zcgl.edb"));
        ASSERT_TRUE(add_blank_record());
        ASSERT_TRUE(write_field("支出时间", TypedValue::of_date_time(moment)));
        ASSERT_TRUE(write_field("支出方式", TypedValue::of_text(way)));
        // The cast drops the fraction: 12.9 is stored as 12.
        ASSERT_TRUE(write_field("支出金额", TypedValue::of_integer(static_cast<int32_t>(amount))));
        ASSERT_TRUE(write_field("支出备注", TypedValue::of_text(memo)));
    }

    // open, go to first, count, then per record the four cells and a skip, close.
    std::vector<std::vector<Text>> fill_list() {
        open_record_file("zcgl.edb");  // fails with -38 while the recording still has it open
        go_to_first_record();
        int32_t count = record_count();
        std::vector<std::vector<Text>> rows;
        for (int32_t i = 0; i < count; ++i) {
            std::vector<Text> row;
            for (const char* field : {"支出时间", "支出方式", "支出金额", "支出备注"})
                row.push_back(format_value(read_field(field)));
            rows.push_back(row);
            // After the last record this moves past the end, which is harmless as the loop goes by
            // the count.
            skip_records();
        }
        close_record_file();
        return rows;
    }

    // Replaces the balance record by a new one holding the old value less the amount, and returns
    // what reads back. A negative amount raises the balance.
    int32_t update_balance(int32_t amount) {
        open_record_file("ye.edb");
        // In a newly made file there is no record yet, and the old balance counts as 0.
        int32_t old = static_cast<int32_t>(number_of(read_field("余额")));
        delete_record();
        // Purged before the new record is added, so the file never grows beyond one record.
        purge_deleted_records();
        add_blank_record();
        write_field("余额", TypedValue::of_integer(old - amount));
        int32_t shown = read_field("余额").as_integer();
        close_record_file();
        return shown;
    }
};

TEST_F(LedgerSequences, RecordingIntoAFileOpenedTwice) {
    // The file stays open here, so the open in fill_list fails and the fill reads through the one
    // already current.
    record_expense(45000.5, "饭", 12.9, "无");
    auto rows = fill_list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "饭");
    EXPECT_EQ(rows[0][2], "12");
    EXPECT_EQ(rows[0][3], "无");
    EXPECT_EQ(rows[0][0], format_value(TypedValue::of_date_time(45000.5)));
    EXPECT_FALSE(has_current_record_file());  // the fill's close closed it
    close_record_file();                      // the recording's own close finds nothing
    EXPECT_EQ(store_error_code(), 0);
    EXPECT_TRUE(store::record_store().files.empty());
}

TEST_F(LedgerSequences, ListFillReadsEveryRecordInOrder) {
    for (int i = 0; i < 5; ++i) {
        record_expense(45000 + i, "way", i, "m");
        close_record_file();
    }
    auto rows = fill_list();
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[i][2], format_value(TypedValue::of_integer(i)));
    EXPECT_FALSE(skip_records());  // nothing current after the fill
}

TEST_F(LedgerSequences, BalanceUpdateKeepsOneRecordWithAGrowingId) {
    // 0 - 30 = -30, then -30 + 100 = 70, then 70 - 5 = 65.
    EXPECT_EQ(update_balance(30), -30);
    EXPECT_EQ(update_balance(-100), 70);
    EXPECT_EQ(update_balance(5), 65);
    std::string bytes = file_bytes(path("ye.edb"));
    ASSERT_EQ(bytes.size(), 196u);
    EXPECT_EQ(i32_at(bytes, 16), 1);
    // Three updates used the ids 1 to 3, so the next is 4. The record left has id 3 at 188 and its
    // balance at 192.
    EXPECT_EQ(i32_at(bytes, 20), 4);
    EXPECT_EQ(i32_at(bytes, 188), 3);
    EXPECT_EQ(i32_at(bytes, 192), 65);
}

TEST_F(LedgerSequences, DeletingTheSecondOfThreeEntries) {
    for (int i = 0; i < 3; ++i) {
        record_expense(45000 + i, "way", 10 * i, "m");
        close_record_file();
    }
    // The entry is looked for by its moment as text, in the form the list shows.
    Text wanted = format_value(TypedValue::of_date_time(45001));
    ASSERT_TRUE(open_record_file("zcgl.edb"));
    go_to_first_record();
    ASSERT_TRUE(find_record([&] { return TypedValue::of_bool(format_value(read_field("支出时间")) == wanted); }));
    // Cursors count from 0, so the second entry is at 1.
    EXPECT_EQ(record_cursor(), 1);
    ASSERT_TRUE(delete_record());
    // Deleting only marks the record; the purge takes it out, and the file shrinks to 404 + 2 *
    // 166 = 736 bytes.
    ASSERT_TRUE(purge_deleted_records());
    close_record_file();
    auto rows = fill_list();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2], "0");
    EXPECT_EQ(rows[1][2], "20");
    EXPECT_EQ(file_bytes(path("zcgl.edb")).size(), 404u + 2 * 166);
}

TEST_F(LedgerSequences, MissingBalanceFileEndsAtTheBalanceRead) {
    std::filesystem::remove(path("ye.edb"));
    EXPECT_FALSE(open_record_file("ye.edb"));
    // With no current file, a read throws instead of leaving a code behind as the failed open
    // does.
    EXPECT_THROW(read_field("余额"), FatalError);
}

}  // namespace
}  // namespace morvane::testing
