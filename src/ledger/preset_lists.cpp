#include "ledger/preset_lists.h"

#include <array>
#include <vector>

#include "ledger/data_files.h"
#include "ledger/prompts.h"
#include "ui/desktop_services.h"
#include "ui/properties.h"
#include "ui/text_guard.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/text_file.h"

namespace morvane {
namespace {

struct PresetList {
    const char* combo;
    const char* edit_box;
    std::string_view file;
};

const std::array<PresetList, 4>& preset_lists() {
    static const std::array<PresetList, 4> lists = {{
        {"组合框1", "编辑框支入方式自定义", preset_files[0]},
        {"组合框2", "编辑框支入金额自定义", preset_files[1]},
        {"组合框3", "编辑框支出方式自定义", preset_files[2]},
        {"组合框4", "编辑框支出金额自定义", preset_files[3]},
    }};
    return lists;
}

const PresetList* list_of_combo(const Widget& combo) {
    for (const PresetList& list : preset_lists())
        if (combo.form_name == list.combo) return &list;
    return nullptr;
}

const PresetList* list_of_edit_box(const Widget& box) {
    for (const PresetList& list : preset_lists())
        if (box.form_name == list.edit_box) return &list;
    return nullptr;
}

constexpr int32_t pause_between_files_ms = 100;

void load_one(const PresetList& list) {
    const FileHandle handle = open_file(data_file_path(list.file));
    const Widget combo = main_widget(list.combo);
    while (!at_end_of_file(handle, true)) combo_add_item(combo, read_line(handle));
    close_file(handle);
}

// The whole list as the file holds it. Written once with all items rather
// than after each item: the last of those writes holds the same bytes.
bool save_one(const PresetList& list) {
    const Widget combo = main_widget(list.combo);
    const int32_t count = combo_item_count(combo);
    if (count == 0) return true;  // an empty list leaves its file as it was
    Text content;
    for (int32_t index = 0; index < count; ++index) {
        content += combo_item_text(combo, index);
        content += "\r\n";
    }
    // Replaced whole: a kill part-way must not leave a list cut short.
    return replace_whole_file(data_file_path(list.file), {text_to_bytes(content)});
}

}  // namespace

// No pauses between the files: the lists load before the window is shown,
// so a pause there would show nothing and only hold up every start.
void load_preset_lists() {
    for (const PresetList& list : preset_lists()) load_one(list);
}

void select_preset(const Widget& combo) {
    const PresetList* list = list_of_combo(combo);
    if (!list) return;
    const Widget edit_box = main_widget(list->edit_box);
    const int32_t index = read_integer(combo, prop::current_item);
    write_text(edit_box, combo_item_text(combo, index));
    if (index == 0) {
        write_bool(edit_box, prop::visible, true);
        set_focus(edit_box);
        write_text(edit_box, Text());
    }
}

void edit_preset_list(const Widget& edit_box) {
    const PresetList* list = list_of_edit_box(edit_box);
    if (!list) return;
    const Widget combo = main_widget(list->combo);
    const int32_t answer = message_box("请选择：\r\n选择“确定”将增加\r\n选择“取消”将删除", message_flags::confirmation, "请选择");
    if (answer == message_result::ok) {
        if (box_texts_fit_gbk({edit_box}, prompt_caption)) combo_add_item(combo, read_text(edit_box));
    } else
        combo_delete_item(combo, read_integer(combo, prop::current_item));
}

void save_preset_lists() {
    const auto& lists = preset_lists();
    Text unwritten;
    for (size_t i = 0; i < lists.size(); ++i) {
        if (!save_one(lists[i])) {
            if (!unwritten.empty()) unwritten += "、";
            unwritten += lists[i].file;
        }
        if (i + 1 < lists.size()) pause_processing_events(pause_between_files_ms);
    }
    if (!unwritten.empty()) {
        tell(Text("未能保存设置：无法写入 ") + unwritten);
        return;
    }
    tell("已保存~，\r\n友情提示\r\n请勿随意修改本软件以及其配置文件的位置，否则将会造成数据出错\r\n移动软件位置时请和配置文件一起移动~");
}

}  // namespace morvane
