// Recording an entry through the entry page: the stored record, the message,
// the log line, the balance, the reset form and the list row.
#include <filesystem>

#include <QTest>

#include "ledger/data_files.h"
#include "ledger_fixture.h"
#include "store/record_store.h"
#include "ui/properties.h"
#include "ui/test_seam.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {

// Each test starts the program on prepared data files, submits entries through the entry page, and
// then compares the message boxes, the stored records and the visible widgets with the expected
// result. Parameter tables let one test body serve both entry kinds, several amount texts and the
// edges of the 32-bit range. File setup depends on the case: the range tests create their files,
// with a chosen balance, before start(), while the failure tests damage or remove a file after
// start_configured(), so that only the entry meets the trouble.
struct KindCase {
    const EntryKind* kind;
    const char* success;
    const char* log_prefix;
    const char* balance_line;  // after an entry of 100
};

class RecordingTest : public LedgerTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RecordingTest, StoresTellsListsLogsBalancesAndResets) {
    const EntryKind& kind = *GetParam().kind;
    start_configured();
    // The program stamps the entry itself, so the test can only bracket the moment: it reads the
    // clock on both sides of record() and expects the stored value between the two.
    const DateTime before = current_date_time();
    record(kind, "工资", "100", "");
    const DateTime after = current_date_time();

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, GetParam().success);
    EXPECT_EQ(boxes()[0].caption, "提示");
    EXPECT_EQ(boxes()[0].flags, 64);

    const std::vector<LedgerEntry> entries = stored_entries(kind);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_GE(entries[0].moment, before);
    EXPECT_LE(entries[0].moment, after);
    EXPECT_EQ(entries[0].way, "工资");
    EXPECT_EQ(entries[0].amount, 100);
    // A memo left empty is stored as 无.
    EXPECT_EQ(entries[0].memo, "无");

    const Text log = text_of("编辑框当前操作");
    // The log takes the memo as typed, so an empty one leaves nothing after the last underscore
    // although the record holds 无.
    const Text tail = "_工资_100_\r\n";
    // Both sizes are unsigned: on a shorter log the subtraction below would wrap around, so the
    // test stops here first.
    ASSERT_GT(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    const Text moment = log.substr(0, log.size() - tail.size());
    // The clock may tick over to the next second during record(), so the stamp may match either
    // reading.
    EXPECT_TRUE(moment == Text(GetParam().log_prefix) + format_date_time(before) ||
                moment == Text(GetParam().log_prefix) + format_date_time(after))
        << moment;

    EXPECT_EQ(text_of("标签余额"), GetParam().balance_line);
    // There is no balance record before the first entry; that entry adds exactly one.
    EXPECT_EQ(stored_balances().size(), 1u);

    for (const char* box : {kind.way_box, kind.amount_box, kind.memo_box}) EXPECT_EQ(text_of(box), "") << box;
    EXPECT_EQ(read_integer(main_widget(kind.way_combo), prop::current_item), -1);
    EXPECT_EQ(read_integer(main_widget(kind.amount_combo), prop::current_item), -1);

    const auto rows = list_rows(kind.list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<Text>{format_date_time(entries[0].moment), "工资", "100", "无"}));
}

// The same amount of 100 raises the balance for income and lowers it for an expense.
INSTANTIATE_TEST_SUITE_P(Kinds, RecordingTest,
                         ::testing::Values(KindCase{&income_kind(), "成功新增支入", "支入—", "余额：100"},
                                           KindCase{&expense_kind(), "成功新增支出", "支出—", "余额：-100"}));

struct AmountCase {
    const char* typed;
    int32_t stored;
    const char* balance_line;  // after this one expense
};

class AmountTextTest : public LedgerTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(AmountTextTest, StoresTheTruncatedNumberAndLogsTheText) {
    start_configured();
    record(expense_kind(), "午饭", GetParam().typed, "加蛋");
    const auto entries = stored_entries(expense_kind());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].amount, GetParam().stored);
    EXPECT_EQ(entries[0].memo, "加蛋");
    EXPECT_EQ(text_of("标签余额"), GetParam().balance_line);
    const Text log = text_of("编辑框当前操作");
    // The typed text is logged, not the stored number: "12.9" appears as 12.9 here while the
    // record holds 12.
    const Text tail = Text("_午饭_") + GetParam().typed + "_加蛋\r\n";
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

// The fraction is cut off, not rounded (12.9 gives 12), and reading stops at the comma, so "1,000"
// counts as 1. Text without a number, or none at all, is still recorded, as 0. An expense of -5
// raises the balance to 5.
INSTANTIATE_TEST_SUITE_P(Amounts, AmountTextTest,
                         ::testing::Values(AmountCase{"12.9", 12, "余额：-12"}, AmountCase{"-5", -5, "余额：5"},
                                           AmountCase{"abc", 0, "余额：0"}, AmountCase{"", 0, "余额：0"},
                                           AmountCase{"1,000", 1, "余额：-1"}));

// Typed key by key, the point reaches the box: 23.5 is read as typed and
// stored truncated, not as 235.
TEST_F(LedgerTest, ATypedPointIsKept) {
    start_configured();
    click_toolbar(toolbar_entry_page);
    pick("组合框4", 0);
    QTest::keyClicks(qt_widget(main_widget("编辑框支出金额自定义")), QStringLiteral("23.5"));
    // Read before the click, because a successful entry empties the box.
    EXPECT_EQ(text_of("编辑框支出金额自定义"), "23.5");
    set_text("编辑框支出方式自定义", "咖啡");
    click("按钮支出");
    const std::vector<LedgerEntry> entries = stored_entries(expense_kind());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].amount, 23);
    const Text log = text_of("编辑框当前操作");
    EXPECT_NE(log.find("_咖啡_23.5_"), Text::npos) << log;
}

TEST_F(LedgerTest, TwoClicksGiveTwoRecordsAndTwoLogLines) {
    start_configured();
    record(expense_kind(), "午饭", "12");
    record(expense_kind(), "房租", "800");
    EXPECT_EQ(stored_entries(expense_kind()).size(), 2u);
    const Text log = text_of("编辑框当前操作");
    EXPECT_NE(log.find("_午饭_12_\r\n"), Text::npos);
    EXPECT_NE(log.find("_房租_800_\r\n"), Text::npos);
    // The second entry builds on the balance left by the first: 0 - 12 - 800 = -812.
    EXPECT_EQ(text_of("标签余额"), "余额：-812");
    EXPECT_EQ(list_rows("超级列表支出").size(), 2u);
}

// An amount or a balance beyond the 32-bit fields is refused, not wrapped.
struct RangeCase {
    // Without a value there is no earlier balance, and the line starts from 0.
    std::optional<int32_t> balance;
    const EntryKind* kind;
    const char* amount;
    bool stored;
    const char* balance_line;
};

class AmountRangeTest : public LedgerTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(AmountRangeTest, RefusesWhatDoesNotFit) {
    const RangeCase& c = GetParam();
    create_entry_file(expense_kind());
    create_entry_file(income_kind());
    create_balance_file(c.balance);
    start();
    record(*c.kind, "大额", c.amount);
    EXPECT_EQ(stored_entries(*c.kind).size(), c.stored ? 1u : 0u);
    // Accepted or refused, an entry is answered with exactly one box.
    ASSERT_EQ(boxes().size(), 1u);
    if (!c.stored) {
        EXPECT_NE(boxes()[0].text.find("超出可记录的范围"), Text::npos) << boxes()[0].text;
        EXPECT_EQ(text_of(c.kind->amount_box), c.amount);  // the form is kept for a correction
    }
    EXPECT_EQ(text_of("标签余额"), c.balance_line);
}

// The first two amounts do not fit by themselves. The next two fit, but their sums do not:
// 2147483647 + 1 and -2147483647 - 2. Taking off 1 instead gives -2147483648, the lowest value
// that fits, so that entry is stored.
INSTANTIATE_TEST_SUITE_P(
    Ranges, AmountRangeTest,
    ::testing::Values(RangeCase{std::nullopt, &expense_kind(), "3000000000", false, "余额：0"},
                      RangeCase{std::nullopt, &income_kind(), "-2147483649", false, "余额：0"},
                      RangeCase{2147483647, &income_kind(), "1", false, "余额：2147483647"},
                      RangeCase{-2147483647, &expense_kind(), "2", false, "余额：-2147483647"},
                      RangeCase{-2147483647, &expense_kind(), "1", true, "余额：-2147483648"},
                      RangeCase{std::nullopt, &income_kind(), "2147483647", true, "余额：2147483647"}));

// A failure of the store is told, never reported as success.
TEST_F(LedgerTest, AnEntryFileThatCannotBeOpenedIsReportedAndTheBalanceKept) {
    start_configured();
    write_file("zcgl.edb", "not a record file");
    record(expense_kind(), "午饭", "12");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, Text("未能新增支出：") + store_error_message(-22));
    // A failed store ends the entry there: neither the balance nor the log is touched.
    EXPECT_TRUE(stored_balances().empty());
    EXPECT_EQ(text_of("编辑框当前操作"), "");
}

TEST_F(LedgerTest, ALostBalanceFileIsReportedWithoutEndingTheProgram) {
    start_configured();
    std::filesystem::remove(path("ye.edb"));
    record(income_kind(), "工资", "100");
    EXPECT_EQ(stored_entries(income_kind()).size(), 1u);
    // The order of the boxes matters: the entry is stored and reported first, and a balance that
    // then fails does not take it back.
    ASSERT_EQ(box_texts().size(), 2u);
    EXPECT_EQ(box_texts()[0], "成功新增支入");
    // rfind with position 0 matches only at the start of the text, so the reason after the colon
    // is left open.
    EXPECT_EQ(box_texts()[1].rfind("余额未能更新：", 0), 0u) << box_texts()[1];
    EXPECT_EQ(text_of(income_kind().amount_box), "");  // the entry itself was recorded
}

}  // namespace
}  // namespace morvane::testing
