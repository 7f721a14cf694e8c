// The entry lists: rebuild, copy of the selected row, delete of its entry.
#include <QClipboard>
#include <QGuiApplication>

#include "ledger/data_files.h"
#include "ledger_fixture.h"
#include "ui/qt_text.h"
#include "ui/widget_ops.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {

const DateTime noon = make_date_time(2012, 4, 17, 12, 30, 5);
const DateTime one_second = 1.0 / 86400.0;

class EntryListTest : public LedgerTest {
protected:
    std::vector<Text> stored_ways(const EntryKind& kind) {
        std::vector<Text> ways;
        for (const LedgerEntry& entry : stored_entries(kind)) ways.push_back(entry.way);
        return ways;
    }
};

TEST_F(EntryListTest, ListShowsTheEntriesInFileOrder) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}, {noon + one_second, "房租", 800, "三月"}});
    EXPECT_TRUE(list_rows("超级列表支出").empty());  // not filled at start-up
    show_list(expense_kind());
    EXPECT_EQ(list_rows("超级列表支出"),
              (std::vector<std::vector<Text>>{{"2012年4月17日12时30分5秒", "午饭", "12", "无"},
                                              {"2012年4月17日12时30分6秒", "房租", "800", "三月"}}));
}

TEST_F(EntryListTest, CopyPutsTheJoinedCellsOnTheClipboard) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}});
    show_list(expense_kind());
    select_row("超级列表支出", 0);
    click_toolbar(toolbar_copy);
    EXPECT_EQ(box_texts(), std::vector<Text>{"复制成功，请按CTRL+V粘贴"});
    EXPECT_EQ(boxes().at(0).caption, "提示");
    EXPECT_EQ(boxes().at(0).flags, 64);
    EXPECT_EQ(from_qt(QGuiApplication::clipboard()->text()), "2012年4月17日12时30分5秒—午饭—12—无");
}

struct NoRowCase {
    int toolbar;  // the page to show first; -1 stays on the home page
    std::vector<Text> copy_boxes;
    std::vector<Text> delete_boxes;
};

class NoRowTest : public EntryListTest, public ::testing::WithParamInterface<NoRowCase> {};

TEST_P(NoRowTest, CopyAndDeleteNeedASelectedRowOnAListPage) {
    start_with_entries(expense_kind(), {});
    if (GetParam().toolbar >= 0) click_toolbar(GetParam().toolbar);
    forget_boxes();
    click_toolbar(toolbar_copy);
    click_toolbar(toolbar_delete);
    std::vector<Text> expected = GetParam().copy_boxes;
    expected.insert(expected.end(), GetParam().delete_boxes.begin(), GetParam().delete_boxes.end());
    EXPECT_EQ(box_texts(), expected);
    for (const ModalRequest& box : boxes()) {
        EXPECT_EQ(box.caption, "提示");
        EXPECT_EQ(box.flags, 64);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, NoRowTest,
    ::testing::Values(NoRowCase{toolbar_expense_list, {"请选择要复制的支出文本！"}, {"请选择一个错误的事件！"}},
                      NoRowCase{toolbar_income_list, {"请选择要复制的支入文本！"}, {"请选择一个错误的事件！"}},
                      NoRowCase{-1, {}, {}}, NoRowCase{0, {}, {}}, NoRowCase{6, {}, {}}));

struct DeleteCase {
    const EntryKind* kind;
    const char* balance_after;  // the second entry (20) taken back out
};

class DeleteSecondOfThreeTest : public EntryListTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteSecondOfThreeTest, PurgesTheRecordRemovesTheRowAndCorrectsTheBalance) {
    const EntryKind& kind = *GetParam().kind;
    start_with_entries(kind, {{noon, "一", 10, "无"}, {noon + one_second, "二", 20, "无"}, {noon + 2 * one_second, "三", 30, "无"}});
    show_list(kind);
    select_row(kind.list, 1);
    forget_boxes();
    click_toolbar(toolbar_delete);

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "确定要删除这个数据吗？");
    EXPECT_EQ(boxes()[0].caption, "提示");
    EXPECT_EQ(boxes()[0].flags, 65);
    EXPECT_EQ(stored_ways(kind), (std::vector<Text>{"一", "三"}));
    EXPECT_EQ(file_bytes(kind.record_file).size(), 404u + 2 * 166u);  // purged
    process_events();
    const auto rows = list_rows(kind.list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "一");
    EXPECT_EQ(rows[1][1], "三");
    EXPECT_EQ(text_of("标签余额"), GetParam().balance_after);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeleteSecondOfThreeTest,
                         ::testing::Values(DeleteCase{&expense_kind(), "余额：-40"},
                                           DeleteCase{&income_kind(), "余额：40"}));

TEST_F(EntryListTest, CancelAtTheQuestionDeletesNothing) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}});
    const std::string before = file_bytes("zcgl.edb");
    show_list(expense_kind());
    select_row("超级列表支出", 0);
    answer_next(1);
    click_toolbar(toolbar_delete);
    EXPECT_EQ(file_bytes("zcgl.edb"), before);
    EXPECT_EQ(list_rows("超级列表支出").size(), 1u);
}

// Entries of one second share their moment text: the k-th row of a text is
// the k-th record of that text.
struct SameSecondCase {
    int row;
    Text kept;
};

class SameSecondTest : public EntryListTest, public ::testing::WithParamInterface<SameSecondCase> {};

TEST_P(SameSecondTest, DeletesTheEntryOfTheSelectedRow) {
    start_with_entries(expense_kind(), {{noon, "甲", 1, "无"}, {noon, "乙", 2, "无"}});
    show_list(expense_kind());
    select_row("超级列表支出", GetParam().row);
    click_toolbar(toolbar_delete);
    EXPECT_EQ(stored_ways(expense_kind()), std::vector<Text>{GetParam().kept});
    process_events();
    const auto rows = list_rows("超级列表支出");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], GetParam().kept);
    // Then the other one, on its own.
    select_row("超级列表支出", 0);
    click_toolbar(toolbar_delete);
    EXPECT_TRUE(stored_entries(expense_kind()).empty());
    EXPECT_EQ(text_of("标签余额"), "余额：0");
}

INSTANTIATE_TEST_SUITE_P(Rows, SameSecondTest,
                         ::testing::Values(SameSecondCase{0, "乙"}, SameSecondCase{1, "甲"}));

TEST_F(EntryListTest, ARowWithoutItsRecordDeletesNothing) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}, {noon + one_second, "房租", 800, "无"}});
    const std::string before = file_bytes("zcgl.edb");
    show_list(expense_kind());
    list_set_cell_text(main_widget("超级列表支出"), 1, 0, "2000年1月1日");
    select_row("超级列表支出", 1);
    click_toolbar(toolbar_delete);
    EXPECT_EQ(file_bytes("zcgl.edb"), before);
    EXPECT_EQ(list_rows("超级列表支出").size(), 2u);
    EXPECT_EQ(text_of("标签余额"), "余额：-812");
    EXPECT_EQ(box_texts().back(), "未找到这条记录，没有删除任何数据");
}

// Two copies show the same list of two entries of one second. The other copy
// deletes 甲; this copy's list still shows 甲, and deleting it here must not
// take 乙 in its place.
TEST_F(EntryListTest, AStaleRowWhoseEntryAnotherCopyDeletedDeletesNothing) {
    start_with_entries(expense_kind(), {{noon, "甲", 1, "无"}, {noon, "乙", 2, "无"}});
    show_list(expense_kind());
    in_other_copy([this] {
        show_list(expense_kind());
        select_row("超级列表支出", 0);
        click_toolbar(toolbar_delete);
        EXPECT_EQ(stored_ways(expense_kind()), std::vector<Text>{"乙"});
    });
    ASSERT_EQ(stored_ways(expense_kind()), std::vector<Text>{"乙"});
    const std::string before = file_bytes("zcgl.edb");

    select_row("超级列表支出", 0);  // still 甲 here
    forget_boxes();
    click_toolbar(toolbar_delete);
    EXPECT_EQ(box_texts(), (std::vector<Text>{"确定要删除这个数据吗？", "未找到这条记录，没有删除任何数据"}));
    EXPECT_EQ(file_bytes("zcgl.edb"), before);
    EXPECT_EQ(stored_balances(), std::vector<int32_t>{-2});  // the other copy took 甲's 1 back out

    // 乙's row still finds 乙.
    select_row("超级列表支出", 1);
    click_toolbar(toolbar_delete);
    EXPECT_TRUE(stored_entries(expense_kind()).empty());
    EXPECT_EQ(stored_balances(), std::vector<int32_t>{0});
}

// A row is matched by all four of its cells: a record of the same moment
// whose way, amount or memo differs from the row is not the row's entry.
struct ChangedCellCase {
    int column;
    Text shown;
};

class ChangedCellTest : public EntryListTest, public ::testing::WithParamInterface<ChangedCellCase> {};

TEST_P(ChangedCellTest, ARowWhoseCellNoLongerMatchesDeletesNothing) {
    start_with_entries(income_kind(), {{noon, "工资", 100, "三月"}});
    const std::string before = file_bytes("zrgl.edb");
    show_list(income_kind());
    list_set_cell_text(main_widget("超级列表支入"), 0, GetParam().column, GetParam().shown);
    select_row("超级列表支入", 0);
    click_toolbar(toolbar_delete);
    EXPECT_EQ(box_texts().back(), "未找到这条记录，没有删除任何数据");
    EXPECT_EQ(file_bytes("zrgl.edb"), before);
}

INSTANTIATE_TEST_SUITE_P(Cells, ChangedCellTest,
                         ::testing::Values(ChangedCellCase{0, "2012年4月17日12时30分6秒"}, ChangedCellCase{1, "奖金"},
                                           ChangedCellCase{2, "101"}, ChangedCellCase{3, "无"}));

// Rows that show the same four cells: the k-th of them is the k-th such
// record, so deleting the second of three equal rows leaves two of them and
// never touches the different entry in between.
TEST_F(EntryListTest, EqualRowsAreTakenByTheirRank) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}, {noon, "晚饭", 30, "无"}, {noon, "午饭", 12, "无"},
                                {noon, "午饭", 12, "无"}});
    show_list(expense_kind());
    select_row("超级列表支出", 2);
    click_toolbar(toolbar_delete);
    EXPECT_EQ(stored_ways(expense_kind()), (std::vector<Text>{"午饭", "晚饭", "午饭"}));
    in_other_copy([this] {
        // A copy whose list has the rows of now: its third row is a 午饭 again.
        show_list(expense_kind());
        select_row("超级列表支出", 2);
        click_toolbar(toolbar_delete);
    });
    EXPECT_EQ(stored_ways(expense_kind()), (std::vector<Text>{"午饭", "晚饭"}));
    // Here the list shows three rows still; its third, the second 午饭, is gone.
    process_events();
    select_row("超级列表支出", 2);
    click_toolbar(toolbar_delete);
    EXPECT_EQ(box_texts().back(), "未找到这条记录，没有删除任何数据");
    EXPECT_EQ(stored_ways(expense_kind()), (std::vector<Text>{"午饭", "晚饭"}));
}

}  // namespace
}  // namespace morvane::testing
