#include "ledger/preset_lists.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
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

// A preset list is a few dozen short lines. A file far beyond that is no
// list (a damaged file, another file saved under its name): loading it line
// by line would hold the start for minutes, so it is left as it is.
constexpr off_t largest_list_file = 1 << 20;

// What a list's file held when this copy last read or wrote it. A save then
// applies only this copy's own changes since then onto what the file holds
// now: a second copy of the program that saved its changes in between keeps
// them. A file too large to load is never written over.
struct ListFileState {
    bool left_alone = false;
    std::vector<Text> items;
};

std::array<ListFileState, 4>& list_file_states() {
    static std::array<ListFileState, 4> states;
    return states;
}

ListFileState& state_of(const PresetList& list) {
    return list_file_states()[static_cast<size_t>(&list - preset_lists().data())];
}

std::optional<off_t> too_large_size(const PresetList& list) {
    struct stat status {};
    if (stat(data_file_path(list.file).c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size > largest_list_file)
        return status.st_size;
    return std::nullopt;
}

// The items of a list's file (none when there is no file); nothing for one
// too large to be a list, or one that is there but cannot be read: a save
// that wrote its list there would throw away items it never saw.
std::optional<std::vector<Text>> read_list_file(const PresetList& list) {
    if (too_large_size(list)) return std::nullopt;
    std::vector<Text> items;
    const std::string path = data_file_path(list.file);
    const FileHandle handle = open_file(path);
    if (handle == 0 && file_exists(path)) return std::nullopt;
    while (!at_end_of_file(handle, true)) items.push_back(read_line(handle));
    close_file(handle);
    return items;
}

std::vector<Text> items_of(const Widget& combo) {
    std::vector<Text> items;
    const int32_t count = combo_item_count(combo);
    for (int32_t index = 0; index < count; ++index) items.push_back(combo_item_text(combo, index));
    return items;
}

void show_items(const Widget& combo, const std::vector<Text>& items) {
    while (combo_item_count(combo) > 0) combo_delete_item(combo, 0);
    for (const Text& item : items) combo_add_item(combo, item);
}

void load_one(const PresetList& list) {
    ListFileState& state = state_of(list);
    state = {};
    if (const std::optional<off_t> size = too_large_size(list)) {
        state.left_alone = true;
        const long long megabytes = (static_cast<long long>(*size) + (1 << 19)) >> 20;
        tell("预设文件 " + Text(list.file) + " 太大（" + std::to_string(megabytes) +
             " MB），没有载入；保存设置时它保持原样。");
        return;
    }
    std::optional<std::vector<Text>> items = read_list_file(list);
    if (!items) {
        state.left_alone = true;
        tell("预设文件 " + Text(list.file) + " 无法读取，没有载入；保存设置时它保持原样。");
        return;
    }
    state.items = std::move(*items);
    const Widget combo = main_widget(list.combo);
    for (const Text& item : state.items) combo_add_item(combo, item);
}

// Each item of `from` that `without` does not hold as often, in order.
std::vector<Text> items_beyond(const std::vector<Text>& from, std::vector<Text> without) {
    std::vector<Text> beyond;
    for (const Text& item : from) {
        const auto match = std::find(without.begin(), without.end(), item);
        if (match != without.end()) without.erase(match);
        else beyond.push_back(item);
    }
    return beyond;
}

// The file's list with this copy's changes since `before` made on it: the
// items it deleted taken out, the items it added appended.
std::vector<Text> merged_list(const std::vector<Text>& before, const std::vector<Text>& mine,
                              std::vector<Text> in_file) {
    if (in_file == before) return mine;
    for (const Text& deleted : items_beyond(before, mine)) {
        const auto match = std::find(in_file.begin(), in_file.end(), deleted);
        if (match != in_file.end()) in_file.erase(match);
    }
    for (const Text& added : items_beyond(mine, before)) in_file.push_back(added);
    return in_file;
}

// The whole list as the file holds it. Written once with all items rather
// than after each item: the last of those writes holds the same bytes.
bool save_one(const PresetList& list) {
    const Widget combo = main_widget(list.combo);
    const std::vector<Text> mine = items_of(combo);
    if (mine.empty()) return true;  // an empty list leaves its file as it was
    ListFileState& state = state_of(list);
    const std::optional<std::vector<Text>> in_file = read_list_file(list);
    if (state.left_alone || !in_file) return false;
    // A file lost meanwhile holds nothing to keep: this copy's list is all there is.
    const bool file_there = file_exists(data_file_path(list.file));
    const std::vector<Text> items = file_there ? merged_list(state.items, mine, *in_file) : mine;
    Text content;
    for (const Text& item : items) {
        content += item;
        content += "\r\n";
    }
    // Replaced whole: a kill part-way must not leave a list cut short.
    if (!replace_whole_file(data_file_path(list.file), {text_to_bytes(content)})) return false;
    state.items = items;
    if (items != mine) show_items(combo, items);
    return true;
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
