// The recycle bin: every deletion keeps its entry in zcgl.del.edb or
// zrgl.del.edb; the "最近删除" window lists them newest first and puts them
// back, or removes them for good.
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QTest>

#include <cstring>
#include <filesystem>

#include "ledger/data_files.h"
#include "ledger_fixture.h"
#include "store/file_io.h"
#include "store/record_store.h"
#include "ui/properties.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {

const DateTime noon = make_date_time(2012, 4, 17, 12, 30, 5);
const DateTime one_second = 1.0 / 86400.0;

class BinTest : public LedgerTest {
protected:
    Widget bin_list() const { return bin_widget("超级列表最近删除"); }
    void delete_row(const EntryKind& kind, int row) {
        select_row(kind.list, row);
        click_toolbar(toolbar_delete);
        process_events();
    }
    // Opens the bin of the list on show with its key, doing `work` in it.
    void in_bin(std::function<void()> work) {
        in_next_dialog(std::move(work));
        QTest::keyClick(qt_widget(window_widget(WindowId::main)), Qt::Key_R, Qt::ControlModifier);
    }
    std::vector<std::vector<Text>> bin_rows() const {
        std::vector<std::vector<Text>> rows;
        for (int32_t r = 0; r < list_row_count(bin_list()); ++r) {
            std::vector<Text> row;
            for (int32_t c = 0; c < 5; ++c) row.push_back(list_cell_text(bin_list(), r, c));
            rows.push_back(row);
        }
        return rows;
    }
    void select_bin_rows(std::initializer_list<int> rows) {
        list_select_row(bin_list(), -1);
        auto* view = qobject_cast<QAbstractItemView*>(qt_widget(bin_list()));
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<Text> stored_ways(const EntryKind& kind) const {
        std::vector<Text> ways;
        for (const LedgerEntry& entry : stored_entries(kind)) ways.push_back(entry.way);
        return ways;
    }
    std::vector<Text> bin_ways(const EntryKind& kind) const {
        std::vector<Text> ways;
        for (const BinRecord& record : stored_bin(kind)) ways.push_back(record.entry.way);
        return ways;
    }
};

class BinRoundTripTest : public BinTest, public ::testing::WithParamInterface<const EntryKind*> {};

TEST_P(BinRoundTripTest, ADeletedEntryComesBackWholeAndTheBalanceWithIt) {
    const EntryKind& kind = *GetParam();
    const LedgerEntry second{noon + one_second, "二", 20, "备注二"};
    start_with_entries(kind, {{noon, "一", 10, "无"}, second, {noon + 2 * one_second, "三", 30, "无"}});
    const Text balance_line = text_of("标签余额");
    show_list(kind);
    EXPECT_FALSE(exists(kind.bin_file));  // made when first needed
    const DateTime before = current_date_time();
    delete_row(kind, 1);
    const DateTime after = current_date_time();

    const auto kept = stored_bin(kind);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].entry, second);
    EXPECT_GE(kept[0].deleted_at, before);
    EXPECT_LE(kept[0].deleted_at, after);
    EXPECT_NE(text_of("标签余额"), balance_line);

    std::vector<std::vector<Text>> shown;
    Text title;
    in_bin([&] {
        title = read_text(window_widget(WindowId::recycle_bin));
        shown = bin_rows();
        select_bin_rows({0});
        click(bin_widget("按钮恢复"));
    });
    EXPECT_EQ(title, kind.bin_title);
    EXPECT_EQ(shown, (std::vector<std::vector<Text>>{
                         {format_date_time(kept[0].deleted_at), "2012年4月17日12时30分6秒", "二", "20", "备注二"}}));
    EXPECT_EQ(box_texts().back(), Text("已恢复 1 条") + kind.name);
    const auto stored = stored_entries(kind);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2], second);  // at the end, with its own moment
    EXPECT_EQ(text_of("标签余额"), balance_line);
    EXPECT_EQ(stored_balances(), std::vector<int32_t>{kind.balance_sign * 60});
    EXPECT_TRUE(stored_bin(kind).empty());
    process_events();
    EXPECT_EQ(list_rows(kind.list).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BinRoundTripTest, ::testing::Values(&expense_kind(), &income_kind()));

// Newest deletion first; the selected ones come back in the order in which
// they were deleted.
TEST_F(BinTest, NewestFirstAndTheSelectedComeBackInDeletionOrder) {
    start_with_entries(expense_kind(), {{noon, "甲", 1, "无"}, {noon, "乙", 2, "无"}, {noon, "丙", 3, "无"},
                                        {noon, "丁", 4, "无"}});
    show_list(expense_kind());
    for (int i = 0; i < 3; ++i) delete_row(expense_kind(), 0);  // 甲, 乙, 丙
    std::vector<Text> shown;
    in_bin([&] {
        for (const auto& row : bin_rows()) shown.push_back(row[2]);
        select_bin_rows({0, 2});  // 丙 and 甲
        click(bin_widget("按钮恢复"));
        for (const auto& row : bin_rows()) shown.push_back(row[2]);
    });
    EXPECT_EQ(shown, (std::vector<Text>{"丙", "乙", "甲", "乙"}));
    EXPECT_EQ(stored_ways(expense_kind()), (std::vector<Text>{"丁", "甲", "丙"}));
    EXPECT_EQ(bin_ways(expense_kind()), std::vector<Text>{"乙"});
    EXPECT_EQ(stored_balances(), std::vector<int32_t>{-8});
}

// After 恢复 the list takes out only the restored rows, unless the bin holds
// more than it showed: another copy's deletion meanwhile shows too.
// A bin whose records cannot be read (a failing disk): the window says so
// instead of listing rows of empty values for them.
TEST_F(BinTest, ABinWhoseRecordsCannotBeReadSaysSo) {
    start_with_entries(expense_kind(), {{noon, "甲", 1, "无"}});
    create_bin_file(expense_kind(), {{{noon, "乙", 2, "无"}, noon}, {{noon, "丙", 3, "无"}, noon}});
    const std::string bin = file_bytes("zcgl.del.edb");
    int32_t count = 0, length = 0;
    std::memcpy(&count, bin.data() + 16, 4);
    std::memcpy(&length, bin.data() + 24, 4);
    static off_t records_start;
    records_start = off_t(bin.size()) - off_t(count) * length;
    show_list(expense_kind());
    const store::FileIo saved = store::file_io();
    store::file_io().pread = [](int fd, void* bytes, size_t size, off_t at) -> ssize_t {
        if (at >= records_start) return errno = EIO, -1;
        return ::pread(fd, bytes, size, at);
    };
    Text said;
    std::vector<std::vector<Text>> rows;
    in_bin([&] {
        said = read_text(bin_widget("标签说明"));
        rows = bin_rows();
    });
    store::file_io() = saved;
    EXPECT_EQ(said, "无法读取最近删除：读指定字段失败");
    EXPECT_TRUE(rows.empty());
}

TEST_F(BinTest, ARestoreShowsWhatAnotherCopyPutInTheBinMeanwhile) {
    const EntryKind& kind = expense_kind();
    start_with_entries(kind, {{noon, "甲", 1, "无"}, {noon, "乙", 2, "无"}, {noon, "丙", 3, "无"}});
    show_list(kind);
    delete_row(kind, 0);  // 甲
    delete_row(kind, 0);  // 乙
    std::vector<std::vector<Text>> alone, after_another;
    in_bin([&] {
        select_bin_rows({0});  // 乙
        click(bin_widget("按钮恢复"));
        for (const auto& row : bin_rows()) alone.push_back({row[2], row[3]});
        ASSERT_TRUE(open_record_file(path(kind.bin_file)));  // another copy deletes 丁
        ASSERT_TRUE(append_record({{kind.time_field, TypedValue::of_date_time(noon)},
                                   {kind.way_field, TypedValue::of_text("丁")},
                                   {kind.amount_field, TypedValue::of_integer(4)},
                                   {kind.memo_field, TypedValue::of_text("无")},
                                   {deleted_field, TypedValue::of_date_time(noon)}}));
        close_record_file();
        select_bin_rows({0});  // 甲
        click(bin_widget("按钮恢复"));
        for (const auto& row : bin_rows()) after_another.push_back({row[2], row[3]});
    });
    EXPECT_EQ(alone, (std::vector<std::vector<Text>>{{"甲", "1"}}));
    EXPECT_EQ(after_another, (std::vector<std::vector<Text>>{{"丁", "4"}}));
    EXPECT_EQ(bin_ways(kind), std::vector<Text>{"丁"});
}

// With nobody else changing the bin, a restore takes its row out of the
// list without filling the list anew.
TEST_F(BinTest, ARestoreAloneTakesOutItsRowWithoutRefillingTheList) {
    const EntryKind& kind = expense_kind();
    start_with_entries(kind, {{noon, "甲", 1, "无"}, {noon, "乙", 2, "无"}, {noon, "丙", 3, "无"}});
    show_list(kind);
    for (int i = 0; i < 3; ++i) delete_row(kind, 0);  // 甲, 乙, 丙
    int refills = 0;
    std::vector<Text> left;
    in_bin([&] {
        auto* view = qobject_cast<QAbstractItemView*>(qt_widget(bin_list()));
        QObject::connect(view->model(), &QAbstractItemModel::modelReset, [&refills] { ++refills; });
        for (std::initializer_list<int> rows : {std::initializer_list<int>{0}, {1}}) {
            select_bin_rows(rows);
            click(bin_widget("按钮恢复"));
        }
        for (const auto& row : bin_rows()) left.push_back(row[2]);
    });
    EXPECT_EQ(refills, 0);
    EXPECT_EQ(left, std::vector<Text>{"乙"});
    EXPECT_EQ(stored_ways(kind), (std::vector<Text>{"丙", "甲"}));
}

TEST_F(BinTest, EraseAndEmptyAskFirstAndThenRemoveForGood) {
    start_with_entries(income_kind(), {{noon, "甲", 1, "无"}, {noon, "乙", 2, "无"}, {noon, "丙", 3, "无"}});
    show_list(income_kind());
    for (int i = 0; i < 3; ++i) delete_row(income_kind(), 0);
    forget_boxes();
    in_bin([&] {
        select_bin_rows({1});  // 乙
        answer_next(1);        // Cancel: nothing goes
        click(bin_widget("按钮彻底删除"));
        EXPECT_EQ(bin_rows().size(), 3u);
        click(bin_widget("按钮彻底删除"));
        EXPECT_EQ(bin_rows().size(), 2u);
    });
    EXPECT_EQ(box_texts(), (std::vector<Text>{"确定要彻底删除选中的 1 条记录吗？彻底删除后不能恢复。",
                                              "确定要彻底删除选中的 1 条记录吗？彻底删除后不能恢复。"}));
    EXPECT_EQ(bin_ways(income_kind()), (std::vector<Text>{"甲", "丙"}));
    forget_boxes();
    in_bin([&] {
        answer_next(1);
        click(bin_widget("按钮清空"));
        click(bin_widget("按钮清空"));
        EXPECT_TRUE(bin_rows().empty());
        click(bin_widget("按钮清空"));
    });
    EXPECT_EQ(box_texts(), (std::vector<Text>{"确定要清空最近删除的支入吗？清空后不能恢复。",
                                              "确定要清空最近删除的支入吗？清空后不能恢复。", "最近删除中没有记录"}));
    EXPECT_TRUE(stored_bin(income_kind()).empty());
    EXPECT_TRUE(stored_entries(income_kind()).empty());
    EXPECT_EQ(stored_balances(), std::vector<int32_t>{0});  // the deletions took the amounts out
}

TEST_F(BinTest, TheListsMenuOpensTheBinOfItsKind) {
    start_with_entries(expense_kind(), {{noon, "甲", 1, "无"}});
    show_list(expense_kind());
    Text title;
    in_next_dialog([&] { title = read_text(window_widget(WindowId::recycle_bin)); });
    choose_in_menu("超级列表支出", 0, "最近删除…");
    EXPECT_EQ(title, "最近删除的支出");
    EXPECT_FALSE(exists("zcgl.del.edb"));  // looking makes no bin; the first deletion does
}

// The "最近删除…" button below each list opens the bin of its kind; there
// the keys alone restore and erase: the newest deletion comes selected, Tab
// reaches 恢复, Space presses it, Delete erases the selected row.
struct BinButtonCase {
    const EntryKind* kind;
    const char* button;
};

class BinButtonTest : public BinTest, public ::testing::WithParamInterface<BinButtonCase> {};

TEST_P(BinButtonTest, TheButtonBelowTheListOpensItsBinAndTheKeysWorkThere) {
    const EntryKind& kind = *GetParam().kind;
    start_with_entries(kind, {{noon, "甲", 1, "无"}, {noon, "乙", 2, "无"}, {noon, "丙", 3, "无"}});
    show_list(kind);
    for (int i = 0; i < 3; ++i) delete_row(kind, 0);
    ASSERT_TRUE(visible(GetParam().button));
    forget_boxes();
    Text title;
    std::vector<int32_t> selected_at_open, selected_after_restore;
    bool list_focused = false, restore_focused = false, selection_shown_inactive = false;
    in_next_dialog([&] {
        QWidget* window = qt_widget(window_widget(WindowId::recycle_bin));
        title = read_text(window_widget(WindowId::recycle_bin));
        selected_at_open = list_selected_rows(bin_list());
        list_focused = window->focusWidget() == qt_widget(bin_list());
        press_key(window, Qt::Key_Tab);
        restore_focused = window->focusWidget() == qt_widget(bin_widget("按钮恢复"));
        // The selected rows stay in sight while a box over the window asks about them.
        const QPalette colours = qt_widget(bin_list())->palette();
        selection_shown_inactive =
            colours.color(QPalette::Inactive, QPalette::Highlight) != colours.color(QPalette::Inactive, QPalette::Base);
        press_key(window, Qt::Key_Space);  // 丙, the newest, comes back
        selected_after_restore = list_selected_rows(bin_list());
        press_key(qt_widget(bin_list()), Qt::Key_Delete);  // 乙, now the newest, goes for good
    });
    click(GetParam().button);
    EXPECT_EQ(title, kind.bin_title);
    EXPECT_EQ(selected_at_open, std::vector<int32_t>{0});
    EXPECT_TRUE(list_focused);
    EXPECT_TRUE(restore_focused);
    EXPECT_TRUE(selection_shown_inactive);
    EXPECT_EQ(selected_after_restore, std::vector<int32_t>{0});
    EXPECT_EQ(box_texts(), (std::vector<Text>{Text("已恢复 1 条") + kind.name,
                                              "确定要彻底删除选中的 1 条记录吗？彻底删除后不能恢复。"}));
    EXPECT_EQ(stored_ways(kind), std::vector<Text>{"丙"});
    EXPECT_EQ(bin_ways(kind), std::vector<Text>{"甲"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, BinButtonTest,
                         ::testing::Values(BinButtonCase{&expense_kind(), "按钮支出最近删除"},
                                           BinButtonCase{&income_kind(), "按钮支入最近删除"}));

// The buttons lie in the strip between the list and the bottom strip of the
// window, and cover nothing there.
TEST_F(BinTest, TheButtonsBelowTheListsCoverNoOtherWidget) {
    start_configured();
    for (const EntryKind* kind : {&expense_kind(), &income_kind()}) {
        show_list(*kind);
        const char* name = kind == &expense_kind() ? "按钮支出最近删除" : "按钮支入最近删除";
        QWidget* button = qt_widget(main_widget(name));
        QWidget* window = button->window();
        const QRect mine(button->mapTo(window, QPoint(0, 0)), button->size());
        EXPECT_GE(mine.top(), qt_widget(main_widget(kind->list))->mapTo(window, QPoint(0, 0)).y() +
                                  qt_widget(main_widget(kind->list))->height())
            << name;
        for (const char* other : {kind->list, "编辑框当前操作", "分组框2", "标签余额", "分组框1"}) {
            QWidget* w = qt_widget(main_widget(other));
            ASSERT_TRUE(w->isVisible()) << other;
            EXPECT_FALSE(mine.intersects(QRect(w->mapTo(window, QPoint(0, 0)), w->size()))) << name << " covers " << other;
        }
    }
}

// At most the last 1,000 deletions, or every deletion of the last 180 days,
// whichever keeps more.
struct LimitCase {
    const char* what;
    int old_ones;    // deleted 200 days ago, the oldest first
    int young_ones;  // deleted a day ago, after them
    size_t kept;     // after one more deletion
    int first_kept;  // the index of the first record that stays
};

class BinLimitTest : public BinTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(BinLimitTest, KeepsTheLastThousandOrTheLast180Days) {
    const LimitCase& c = GetParam();
    const DateTime now = current_date_time();
    std::vector<BinRecord> records;
    for (int i = 0; i < c.old_ones + c.young_ones; ++i)
        records.push_back({{noon, "记录" + std::to_string(i), i, "无"}, now - (i < c.old_ones ? 200 : 1)});
    start_with_entries(expense_kind(), {{noon, "新", 1, "无"}});
    create_bin_file(expense_kind(), records);
    show_list(expense_kind());
    delete_row(expense_kind(), 0);
    const auto kept = stored_bin(expense_kind());
    ASSERT_EQ(kept.size(), c.kept) << c.what;
    EXPECT_EQ(kept.front().entry.way, "记录" + std::to_string(c.first_kept)) << c.what;
    EXPECT_EQ(kept.back().entry.way, "新");
}

INSTANTIATE_TEST_SUITE_P(Limits, BinLimitTest,
                         ::testing::Values(LimitCase{"young ones beyond a thousand stay", 0, 1000, 1001, 0},
                                           LimitCase{"the oldest beyond a thousand goes", 3, 997, 1000, 1},
                                           LimitCase{"old ones within the last thousand stay", 999, 0, 1000, 0},
                                           LimitCase{"every old one beyond a thousand goes", 1100, 0, 1000, 101}));

// A bin that cannot keep the entry never blocks its deletion: the user is
// asked once more, told that it cannot be undone.
struct UnusableCase {
    const char* what;
    int32_t answer;  // to the second question
    const char* reason;
};

class UnusableBinTest : public BinTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableBinTest, TheDeletionAsksOnceMoreAndLeavesTheBinAlone) {
    start_with_entries(expense_kind(), {{noon, "甲", 1, "无"}});
    const bool fifo = Text(GetParam().what) == "a FIFO in its place";
    if (Text(GetParam().what) == "foreign layout") {
        write_file("zcgl.del.edb", file_bytes("zcgl.edb"));  // a record file, but not a bin
    } else if (Text(GetParam().what) == "a folder in its place") {
        std::filesystem::create_directory(path("zcgl.del.edb"));  // the bin cannot be made
    } else if (fifo) {
        ASSERT_EQ(mkfifo(path("zcgl.del.edb").c_str(), 0644), 0);  // nothing may wait on it
    } else {
        write_file("zcgl.del.edb", "not a record file at all");
    }
    const std::string bin_before = fifo ? "" : file_bytes("zcgl.del.edb");  // reading a FIFO would wait
    show_list(expense_kind());
    forget_boxes();
    answer_next(0);
    answer_next(GetParam().answer);
    delete_row(expense_kind(), 0);
    ASSERT_EQ(box_texts().size(), 2u);
    EXPECT_EQ(box_texts()[1], Text("这条记录无法放入“最近删除”（") + GetParam().reason +
                                  "），删除后将不能恢复。\r\n仍要删除吗？");
    EXPECT_EQ(boxes()[1].flags, 65);
    EXPECT_EQ(stored_entries(expense_kind()).size(), GetParam().answer == 0 ? 0u : 1u);
    if (fifo) {
        EXPECT_TRUE(std::filesystem::is_fifo(path("zcgl.del.edb")));
    } else {
        EXPECT_EQ(file_bytes("zcgl.del.edb"), bin_before);
    }

    Text said;
    in_bin([&] { said = read_text(bin_widget("标签说明")); });
    EXPECT_EQ(said, Text("无法读取最近删除：") + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Bins, UnusableBinTest,
                         ::testing::Values(UnusableCase{"a folder in its place", 0, "无效的路径"},
                                           UnusableCase{"garbage", 0, "指定文件不是数据库文件"},
                                           UnusableCase{"garbage", 1, "指定文件不是数据库文件"},
                                           UnusableCase{"foreign layout", 0, "指定文件不是数据库文件"},
                                           UnusableCase{"a FIFO in its place", 0, "指定文件不是数据库文件"}));

TEST_F(BinTest, ARestoreThatWouldLeaveTheBalanceRangeIsRefused) {
    create_entry_file(expense_kind());
    create_entry_file(income_kind());
    create_balance_file(2147483600);
    for (std::string_view preset : preset_files) write_file(preset, fresh_preset_content);
    create_bin_file(income_kind(), {{{noon, "工资", 100, "无"}, noon}});
    start();
    show_list(income_kind());
    const std::string bin = file_bytes("zrgl.del.edb");
    in_bin([&] {
        select_bin_rows({0});
        click(bin_widget("按钮恢复"));
    });
    EXPECT_EQ(box_texts().back(), "已恢复 0 条支入。\r\n恢复后的余额将超出可记录的范围，余下的记录未恢复");
    EXPECT_EQ(file_bytes("zrgl.del.edb"), bin);
    EXPECT_TRUE(stored_entries(income_kind()).empty());
    EXPECT_EQ(stored_balances(), std::vector<int32_t>{2147483600});
}

// The bin window's row is stale when another copy has restored or erased its
// record meanwhile: nothing else is taken in its place.
TEST_F(BinTest, ARowWhoseRecordLeftTheBinMeanwhileRestoresNothing) {
    start_with_entries(expense_kind(), {{noon, "甲", 1, "无"}, {noon, "甲", 1, "无"}});
    show_list(expense_kind());
    delete_row(expense_kind(), 0);
    delete_row(expense_kind(), 0);
    const auto kept = stored_bin(expense_kind());
    ASSERT_EQ(kept.size(), 2u);
    in_bin([&] {
        select_bin_rows({0});  // the newer deletion
        // Another copy erases it, leaving the older one.
        create_bin_file(expense_kind(), {kept[0]});
        click(bin_widget("按钮恢复"));
    });
    EXPECT_EQ(box_texts().back(), "已恢复 0 条支出，1 条已不在最近删除中");
    EXPECT_EQ(stored_bin(expense_kind()).size(), 1u);
    EXPECT_TRUE(stored_entries(expense_kind()).empty());
}

// Erasing rows of which another copy has taken one meanwhile: the others go,
// and the box says how many were no longer there.
TEST_F(BinTest, AnEraseOfRowsAnotherCopyTookMeanwhileSaysSo) {
    start_with_entries(expense_kind(), {{noon, "甲", 1, "无"}, {noon, "乙", 2, "无"}, {noon, "丙", 3, "无"}});
    show_list(expense_kind());
    for (int i = 0; i < 3; ++i) delete_row(expense_kind(), 0);  // 甲, 乙, 丙
    const auto kept = stored_bin(expense_kind());
    ASSERT_EQ(kept.size(), 3u);
    forget_boxes();
    in_bin([&] {
        select_bin_rows({0, 1});  // 丙 and 乙
        // Another copy restores 乙.
        create_bin_file(expense_kind(), {kept[0], kept[2]});
        click(bin_widget("按钮彻底删除"));
        EXPECT_EQ(bin_rows().size(), 1u);
    });
    EXPECT_EQ(box_texts(), (std::vector<Text>{"确定要彻底删除选中的 2 条记录吗？彻底删除后不能恢复。",
                                              "已彻底删除 1 条记录，1 条已不在最近删除中"}));
    EXPECT_EQ(bin_ways(expense_kind()), std::vector<Text>{"甲"});
}

}  // namespace
}  // namespace morvane::testing
