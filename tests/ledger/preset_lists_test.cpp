// The preset lists: pick, add, delete and save, and the bytes of the files.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QWidget>

#include <filesystem>

#include "ledger/data_files.h"
#include "ledger_fixture.h"
#include "ui/properties.h"
#include "ui/test_seam.h"
#include "ui/windows.h"

namespace morvane::testing {
namespace {

// While it lives, this thread meets file modes as their owner does, even as
// the superuser (who reads and writes any file otherwise), so that a file
// whose mode forbids reading cannot be read here either.
class ModesApplyToTheSuperuser {
public:
    ModesApplyToTheSuperuser() {
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &header_, lowered);
    }
    ~ModesApplyToTheSuperuser() { syscall(SYS_capset, &header_, saved_); }
    ModesApplyToTheSuperuser(const ModesApplyToTheSuperuser&) = delete;
    ModesApplyToTheSuperuser& operator=(const ModesApplyToTheSuperuser&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

class PresetTest : public LedgerTest {
protected:
    void start_with_presets(std::string_view pz3) {
        create_entry_file(expense_kind());
        create_entry_file(income_kind());
        create_balance_file(std::nullopt);
        for (std::string_view preset : preset_files) write_file(preset, fresh_preset_content);
        write_file("pz3.ini", pz3);
        start_on_entry_page();
    }
    void start_on_entry_page() {
        start();
        click_toolbar(toolbar_entry_page);
    }
    void add_expense_way(const char* way) {
        pick("组合框3", 0);
        set_text("编辑框支出方式自定义", way);
        double_click("编辑框支出方式自定义");
    }
};

TEST_F(PresetTest, PickingAnItemFillsTheHiddenEditBox) {
    start_with_presets("自定义\r\n房租\r\n午饭\r\n");
    pick("组合框3", 2);
    EXPECT_EQ(text_of("编辑框支出方式自定义"), "午饭");
    EXPECT_FALSE(visible("编辑框支出方式自定义"));
}

TEST_F(PresetTest, PickingTheCustomEntryOpensTheEditBoxEmpty) {
    start_with_presets("自定义\r\n房租\r\n");
    set_text("编辑框支出方式自定义", "旧的");
    pick("组合框3", 0);
    EXPECT_TRUE(visible("编辑框支出方式自定义"));
    EXPECT_EQ(text_of("编辑框支出方式自定义"), "");
    EXPECT_EQ(qt_widget(window_widget(WindowId::main))->focusWidget(), qt_widget(main_widget("编辑框支出方式自定义")));
}

TEST_F(PresetTest, DoubleClickAddsOnOkAndDeletesTheSelectedItemOnCancel) {
    start_with_presets("自定义\r\n房租\r\n");
    pick("组合框3", 0);
    set_text("编辑框支出方式自定义", "午饭");
    double_click("编辑框支出方式自定义");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "请选择：\r\n选择“确定”将增加\r\n选择“取消”将删除");
    EXPECT_EQ(boxes()[0].caption, "请选择");
    EXPECT_EQ(combo_items("组合框3"), (std::vector<Text>{"自定义", "房租", "午饭"}));

    pick("组合框3", 1);
    answer_next(1);
    double_click("编辑框支出方式自定义");
    EXPECT_EQ(combo_items("组合框3"), (std::vector<Text>{"自定义", "午饭"}));
}

TEST_F(PresetTest, CancelWithNoItemSelectedChangesNothing) {
    start_with_presets("自定义\r\n房租\r\n");
    write_bool(main_widget("编辑框支出方式自定义"), prop::visible, true);
    answer_next(1);
    double_click("编辑框支出方式自定义");
    EXPECT_EQ(combo_items("组合框3"), (std::vector<Text>{"自定义", "房租"}));
}

TEST_F(PresetTest, SaveWritesEachListWithCrLfAndLeavesAnEmptyListsFileAlone) {
    start_with_presets("自定义\n午饭\n房租");  // bare line feeds, no final line end
    EXPECT_EQ(combo_items("组合框3"), (std::vector<Text>{"自定义", "午饭", "房租"}));
    while (!combo_items("组合框4").empty()) {
        pick("组合框4", 0);
        answer_next(1);
        double_click("编辑框支出金额自定义");
    }
    forget_boxes();
    click("按钮2");
    EXPECT_EQ(file_bytes("pz3.ini"), "自定义\r\n午饭\r\n房租\r\n");
    EXPECT_EQ(file_bytes("pz3.ini").size(), 20u);
    EXPECT_EQ(file_bytes("pz4.ini"), fresh_preset_content);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text,
              "已保存~，\r\n友情提示\r\n请勿随意修改本软件以及其配置文件的位置，否则将会造成数据出错\r\n"
              "移动软件位置时请和配置文件一起移动~");
    EXPECT_EQ(boxes()[0].caption, "提示");
    EXPECT_EQ(boxes()[0].flags, 64);
    click("按钮2");
    EXPECT_EQ(file_bytes("pz3.ini").size(), 20u);
}

// What a file written by hand loads as, and what a save then writes back.
struct LoadCase {
    std::string file;
    std::vector<Text> items;
    std::string saved;
};

class PresetLoadTest : public PresetTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(PresetLoadTest, LoadsTheLinesAndSavesThemWithCrLf) {
    start_with_presets(GetParam().file);
    EXPECT_EQ(combo_items("组合框3"), GetParam().items);
    click("按钮2");
    EXPECT_EQ(file_bytes("pz3.ini"), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PresetLoadTest,
    ::testing::Values(LoadCase{"自定义\r\n\r\n", {"自定义", ""}, "自定义\r\n\r\n"},  // an empty last line
                      LoadCase{"10\n20", {"10", "20"}, "10\r\n20\r\n"},
                      // A Ctrl-Z or a zero byte ends the list at the byte.
                      LoadCase{"自定义\r\n午饭\x1A房租\r\n", {"自定义", "午饭"}, "自定义\r\n午饭\r\n"},
                      LoadCase{std::string("自定义\r\n") + '\0' + "房租\r\n", {"自定义"}, "自定义\r\n"}));

TEST_F(PresetTest, ASaveThatCannotWriteAFileSaysSo) {
    start_with_presets("自定义\r\n");
    std::filesystem::remove(path("pz2.ini"));
    std::filesystem::create_directory(path("pz2.ini"));  // nothing can be written there
    forget_boxes();
    click("按钮2");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "未能保存设置：无法写入 pz2.ini");
}

// Two copies of the program with the same lists: the one that saves last
// writes its own changes onto what the other saved, instead of the list it
// loaded at its start, and then shows the list as saved.
TEST_F(PresetTest, ASaveKeepsWhatAnotherCopySavedMeanwhile) {
    start_with_presets("自定义\r\n房租\r\n");
    in_other_copy([this] {
        pick("组合框3", 0);
        set_text("编辑框支出方式自定义", "车费");
        double_click("编辑框支出方式自定义");
        click("按钮2");
        EXPECT_EQ(file_bytes("pz3.ini"), "自定义\r\n房租\r\n车费\r\n");
    });
    pick("组合框3", 0);
    set_text("编辑框支出方式自定义", "午饭");
    double_click("编辑框支出方式自定义");
    pick("组合框3", 1);
    answer_next(1);
    double_click("编辑框支出方式自定义");  // 房租 deleted here
    ASSERT_EQ(combo_items("组合框3"), (std::vector<Text>{"自定义", "午饭"}));
    forget_boxes();
    click("按钮2");
    EXPECT_EQ(file_bytes("pz3.ini"), "自定义\r\n车费\r\n午饭\r\n");
    EXPECT_EQ(combo_items("组合框3"), (std::vector<Text>{"自定义", "车费", "午饭"}));
    EXPECT_EQ(file_bytes("pz4.ini"), fresh_preset_content);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].substr(0, 9), "已保存~，");
}

// A file far too large for a list (a damaged file, another file saved under
// its name) is not loaded line by line, which would hold the start for
// minutes; the user is told, and no save writes over it.
TEST_F(PresetTest, AFileTooLargeForAListIsLeftAsItIs) {
    std::string large;
    while (large.size() < 2u * 1024 * 1024) large += "第" + std::to_string(large.size()) + "项\r\n";
    start_with_presets(large);
    EXPECT_EQ(box_texts(), std::vector<Text>{"预设文件 pz3.ini 太大（2 MB），没有载入；保存设置时它保持原样。"});
    EXPECT_TRUE(combo_items("组合框3").empty());
    set_text("编辑框支出方式自定义", "午饭");
    double_click("编辑框支出方式自定义");
    forget_boxes();
    click("按钮2");
    EXPECT_EQ(box_texts(), std::vector<Text>{"未能保存设置：无法写入 pz3.ini"});
    EXPECT_EQ(file_bytes("pz3.ini"), large);
}

// A list file that is there but cannot be read, found so at the start or
// only at the save: no save writes over it, or the items it holds, which
// this copy never saw, would be lost. At the start the user is told.
TEST_F(PresetTest, AFileThatCannotBeReadIsNotWrittenOver) {
    const std::string kept = "自定义\r\n房租\r\n";
    for (const bool from_the_start : {true, false}) {
        SCOPED_TRACE(from_the_start ? "from the start" : "since the start");
        const ModesApplyToTheSuperuser modes;
        start_with_presets(kept);
        if (from_the_start) {
            chmod(path("pz3.ini").c_str(), 0200);
            forget_boxes();
            destroy_window(WindowId::main);
            for (int i = 0; i < 100 && is_window_loaded(WindowId::main); ++i) process_events();
            start_on_entry_page();
            EXPECT_EQ(box_texts(),
                      std::vector<Text>{"预设文件 pz3.ini 无法读取，没有载入；保存设置时它保持原样。"});
            EXPECT_TRUE(combo_items("组合框3").empty());
        } else {
            chmod(path("pz3.ini").c_str(), 0200);
        }
        add_expense_way("午饭");
        forget_boxes();
        click("按钮2");
        EXPECT_EQ(box_texts(), std::vector<Text>{"未能保存设置：无法写入 pz3.ini"});
        chmod(path("pz3.ini").c_str(), 0644);
        EXPECT_EQ(file_bytes("pz3.ini"), kept);

        destroy_window(WindowId::main);
        for (int i = 0; i < 100 && is_window_loaded(WindowId::main); ++i) process_events();
        for (const std::string& name : directory_names()) std::filesystem::remove_all(path(name));
    }
}

}  // namespace
}  // namespace morvane::testing
