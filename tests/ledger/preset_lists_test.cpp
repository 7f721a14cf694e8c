// The preset lists: pick, add, delete and save, and the bytes of the files.
#include <filesystem>

#include "ledger/data_files.h"
#include "ledger_fixture.h"
#include "ui/properties.h"

namespace morvane::testing {
namespace {

constexpr int toolbar_entry_page = 6;

class PresetTest : public LedgerTest {
protected:
    void start_with_presets(std::string_view pz3) {
        create_entry_file(expense_kind());
        create_entry_file(income_kind());
        create_balance_file(std::nullopt);
        for (std::string_view preset : preset_files) write_file(preset, fresh_preset_content);
        write_file("pz3.ini", pz3);
        start();
        click_toolbar(toolbar_entry_page);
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
    EXPECT_EQ(boxes()[0].text.rfind("已保存~，\r\n友情提示\r\n", 0), 0u);
    click("按钮2");
    EXPECT_EQ(file_bytes("pz3.ini").size(), 20u);
}

TEST_F(PresetTest, AnEmptyLastLineIsKeptAsAnEmptyItem) {
    start_with_presets("自定义\r\n\r\n");
    EXPECT_EQ(combo_items("组合框3"), (std::vector<Text>{"自定义", ""}));
    click("按钮2");
    EXPECT_EQ(file_bytes("pz3.ini"), "自定义\r\n\r\n");
}

TEST_F(PresetTest, ASaveThatCannotWriteAFileSaysSo) {
    start_with_presets("自定义\r\n");
    std::filesystem::remove(path("pz2.ini"));
    std::filesystem::create_directory(path("pz2.ini"));  // nothing can be written there
    forget_boxes();
    click("按钮2");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "未能保存设置：无法写入 pz2.ini");
}

}  // namespace
}  // namespace morvane::testing
