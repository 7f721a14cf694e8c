// Start-up: the first-run question, the seven data files, the balance line
// and the preset lists; files lost later are made again.
#include <QApplication>
#include <QComboBox>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "ledger/data_files.h"
#include "ledger/layouts.h"
#include "ledger_fixture.h"
#include "store/record_store.h"
#include "ui/test_seam.h"
#include "ui/windows.h"
#include "values/program_directory.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

class StartupTest : public LedgerTest {
protected:
    // Every data file but the balance file, which the test provides.
    void start_beside_balance_file() {
        create_entry_file(expense_kind());
        create_entry_file(income_kind());
        for (std::string_view preset : preset_files) write_file(preset, fresh_preset_content);
        start();
    }
    void start_beside_balance_file_with(int32_t balance) {
        create_balance_file(balance);
        start_beside_balance_file();
    }
};

const std::string fresh_preset_bytes("\xD7\xD4\xB6\xA8\xD2\xE5\r\n", 8);

// Nothing on the way to the shown window waits in the event loop: work
// queued before the start runs only once the start is over.
TEST_F(StartupTest, TheStartDispatchesNoEventsBeforeTheWindowIsShown) {
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    start_beside_balance_file_with(0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(qt_widget(window_widget(WindowId::main))->isVisible());
    for (const char* combo : {"组合框1", "组合框2", "组合框3", "组合框4"})
        EXPECT_EQ(combo_items(combo), std::vector<Text>{"自定义"}) << combo;
    process_events();
    EXPECT_TRUE(ran);
}

// The preset lists fill the entry page, which the first paint does not
// show: they are loaded right after it, with no lookup asking for them.
TEST_F(StartupTest, ThePresetListsAreInTheirBoxesRightAfterTheFirstPaint) {
    start_beside_balance_file_with(0);
    QWidget* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Morvane2.0")) window = top;
    ASSERT_NE(window, nullptr);
    auto preset_items = [window] {
        int items = 0;
        for (QComboBox* box : window->findChildren<QComboBox*>())
            if (box->accessibleDescription().startsWith(QString::fromUtf16(u"组合框"))) items += box->count();
        return items;
    };
    EXPECT_EQ(preset_items(), 0) << "nothing looked up yet";
    for (int i = 0; i < 50 && preset_items() == 0; ++i) process_events();
    EXPECT_EQ(preset_items(), 4);
}

TEST_F(StartupTest, FirstRunOkCreatesTheSevenFilesByteExact) {
    // The question comes while the window is still hidden.
    auto window_shown_at_question = std::make_shared<std::optional<bool>>();
    ModalResponder answer = set_modal_responder({});
    set_modal_responder([answer, window_shown_at_question](const ModalRequest& request) {
        if (QWidget* window = qt_widget(window_widget(WindowId::main))) *window_shown_at_question = window->isVisible();
        return answer(request);
    });
    start();
    EXPECT_EQ(*window_shown_at_question, false);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "您是第一次使用本软件，请点击确定初始化数据库");
    EXPECT_EQ(boxes()[0].caption, "初始化");
    EXPECT_EQ(boxes()[0].flags, 65);

    EXPECT_EQ(without_creation_moment(file_bytes("zcgl.edb")),
              fresh_entry_file_bytes("支出时间", "支出方式", "支出金额", "支出备注"));
    EXPECT_EQ(without_creation_moment(file_bytes("zrgl.edb")),
              fresh_entry_file_bytes("支入时间", "支入方式", "支入金额", "支入备注"));
    EXPECT_EQ(without_creation_moment(file_bytes("ye.edb")), fresh_balance_file_bytes());
    EXPECT_EQ(file_bytes("ye.edb").size(), 188u);
    for (const char* preset : {"pz1.ini", "pz2.ini", "pz3.ini", "pz4.ini"})
        EXPECT_EQ(file_bytes(preset), fresh_preset_bytes) << preset;
    EXPECT_EQ(directory_names().size(), 7u);

    EXPECT_EQ(text_of("标签余额"), "余额：0");
    EXPECT_FALSE(visible("标签余额"));
    EXPECT_FALSE(visible("画板历史记录"));
    for (const char* combo : {"组合框1", "组合框2", "组合框3", "组合框4"})
        EXPECT_EQ(combo_items(combo), std::vector<Text>{"自定义"}) << combo;
}

TEST_F(StartupTest, FirstRunCancelEndsWithZeroAndCreatesNothing) {
    EXPECT_EXIT(
        {
            in_shared_directory();
            answer_next(1);
            start();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(directory_names().empty());

    start();  // the next start asks again
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "初始化");
}

TEST_F(StartupTest, ConfiguredStartAsksNothingAndShowsTheStoredBalance) {
    create_entry_file(expense_kind());
    create_entry_file(income_kind());
    create_balance_file(-20);
    for (std::string_view preset : preset_files) write_file(preset, "10\n20");
    start();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(text_of("标签余额"), "余额：-20");
    EXPECT_EQ(combo_items("组合框2"), (std::vector<Text>{"10", "20"}));
}

// A file lost while zcgl.edb stays is made again on its own, whatever else
// is missing, and nothing that exists is touched.
TEST_F(StartupTest, MissingFilesBehindAnExistingOneAreRecreated) {
    create_entry_file(expense_kind());
    add_stored_entry(expense_kind(), {45000.5, "午饭", 12, "无"});
    create_entry_file(income_kind());
    add_stored_entry(income_kind(), {45000.6, "工资", 100, "无"});
    add_stored_entry(income_kind(), {45000.7, "奖金", 30, "无"});
    write_file("pz3.ini", "午饭\r\n");
    const std::string expenses = file_bytes("zcgl.edb");
    const std::string incomes = file_bytes("zrgl.edb");

    start();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(file_bytes("zcgl.edb"), expenses);
    EXPECT_EQ(file_bytes("zrgl.edb"), incomes);
    EXPECT_EQ(stored_balances(), std::vector<int32_t>{118});
    EXPECT_EQ(text_of("标签余额"), "余额：118");
    EXPECT_EQ(file_bytes("pz3.ini"), "午饭\r\n");
    for (const char* preset : {"pz1.ini", "pz2.ini", "pz4.ini"}) EXPECT_EQ(file_bytes(preset), fresh_preset_bytes);
    EXPECT_EQ(combo_items("组合框1"), std::vector<Text>{"自定义"});
    EXPECT_EQ(combo_items("组合框3"), std::vector<Text>{"午饭"});
}

// An entry file of some other layout counts nothing towards the rebuilt
// balance instead of ending the program at every start.
TEST_F(StartupTest, ABalanceRebuiltBesideAForeignFileCountsOnlyTheEntries) {
    ASSERT_TRUE(create_record_file(path("zcgl.edb"), {{"别的字段", 3}}));
    ASSERT_TRUE(open_record_file(path("zcgl.edb")));
    ASSERT_TRUE(add_blank_record());
    ASSERT_TRUE(write_field("别的字段", TypedValue::of_integer(5)));
    close_record_file();
    create_entry_file(income_kind());
    add_stored_entry(income_kind(), {45000.6, "工资", 100, "无"});
    start();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(stored_balances(), std::vector<int32_t>{100});
    EXPECT_EQ(text_of("标签余额"), "余额：100");
}

// Without zcgl.edb the question comes first; OK then makes only what is missing.
TEST_F(StartupTest, FirstRunKeepsAnExistingBalanceFile) {
    create_balance_file(7);
    start();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(stored_balances(), std::vector<int32_t>{7});
    EXPECT_EQ(text_of("标签余额"), "余额：7");
    EXPECT_TRUE(exists("zrgl.edb"));
    EXPECT_EQ(file_bytes("pz4.ini"), fresh_preset_bytes);
}

// A balance file that cannot be opened is told, and the program goes on.
TEST_F(StartupTest, AnUnreadableBalanceFileIsToldWithTheStoresMessage) {
    write_file("ye.edb", "not a record file");
    start_beside_balance_file();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, Text("无法读取余额文件 ye.edb：") + store_error_message(-22));
    EXPECT_EQ(text_of("标签余额"), "余额：");
    EXPECT_EQ(file_bytes("ye.edb"), "not a record file");
}

// A data folder the program cannot write is named, at start and when an
// entry cannot be stored, instead of the store's "file not found".
TEST_F(StartupTest, AFolderThatCannotBeWrittenIsNamed) {
    fs::permissions(directory_, fs::perms::owner_read | fs::perms::owner_exec);
    if (data_folder_writable()) set_program_directory("/sys");  // the superuser passes the mode bits
    const Text folder = data_folder();
    ASSERT_FALSE(data_folder_writable());
    start();
    ASSERT_EQ(box_texts().size(), 2u);
    EXPECT_EQ(box_texts()[0], "您是第一次使用本软件，请点击确定初始化数据库");
    EXPECT_EQ(box_texts()[1], Text("无法创建数据文件，数据文件夹不能写入：") + folder);
    EXPECT_TRUE(is_window_loaded(WindowId::main));
    forget_boxes();

    record(expense_kind(), "午饭", "12");
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], Text("未能新增支出：数据文件夹不能写入：") + folder);
    set_program_directory(directory_);
    fs::permissions(directory_, fs::perms::owner_all);
    EXPECT_TRUE(directory_names().empty());
}

// A balance file without its field reaches the fatal runtime error: exit code -1.
TEST_F(StartupTest, ABalanceFileWithoutItsFieldEndsWithMinusOne) {
    ASSERT_TRUE(create_record_file(path("ye.edb"), expense_layout()));
    EXPECT_EXIT(start_beside_balance_file(), ::testing::ExitedWithCode(255),
                reinterpret_cast<const char*>(u8"运行时出错"));
}

// What killed writes left under temporary names beside the data files goes
// at the next start; everything else in the folder stays, and the data files
// are what they were.
TEST_F(StartupTest, TemporaryFilesKilledWritesLeftGoAtTheStart) {
    create_entry_file(expense_kind());
    add_stored_entry(expense_kind(), {45000.5, "午饭", 12, "无"});
    create_entry_file(income_kind());
    create_balance_file(-12);
    for (std::string_view preset : preset_files) write_file(preset, "10\r\n");
    const std::vector<std::string> before = directory_names();
    const std::string expenses = file_bytes("zcgl.edb");
    for (const char* left : {"pz3.ini.new-Ab3dE9", "zcgl.edb.new-x9Y8z7", "zcgl.del.edb.new-000000",
                             "mail.ini.new-Zx81Qp", ".morvane-write-test-Qw12Er"})
        write_file(left, "half written");
    write_file("notes.new-Ab3dE9", "the user's own");
    start();
    EXPECT_TRUE(boxes().empty());
    std::vector<std::string> expected = before;
    expected.push_back("notes.new-Ab3dE9");
    if (exists("backup")) expected.push_back("backup");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> now = directory_names();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, expected);
    EXPECT_EQ(file_bytes("zcgl.edb"), expenses);
    EXPECT_EQ(text_of("标签余额"), "余额：-12");
}

}  // namespace
}  // namespace morvane::testing
