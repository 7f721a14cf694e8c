// The window of recently deleted entries of one kind ("最近删除的支出" /
// "最近删除的支入"; the ledger sets the title): the deleted entries, newest
// first, with the moments of their deletion; 恢复 puts the selected ones
// back, 彻底删除 and 清空 remove them for good.
#include "ui/window_layout.h"

namespace morvane {
namespace {

using K = WidgetKind;

constexpr WidgetRow widgets[] = {
    {.kind = K::ListView, .name = "超级列表最近删除", .place = {8, 8, 682, 290}, .style = list_style::multi_select,
     .accessible_name = "最近删除"},
    {.kind = K::Label, .name = "标签说明", .place = {8, 306, 400, 24}, .text = ""},
    {.kind = K::Button, .name = "按钮恢复", .place = {420, 306, 86, 24}, .text = "恢复"},
    {.kind = K::Button, .name = "按钮彻底删除", .place = {512, 306, 86, 24}, .text = "彻底删除"},
    {.kind = K::Button, .name = "按钮清空", .place = {604, 306, 86, 24}, .text = "清空"},
};

// The moment columns hold the longest moment text whole
// ("2026年12月21日18时40分22秒").
constexpr ListColumn list_columns[] = {
    {"超级列表最近删除", "删除时间", 190}, {"超级列表最近删除", "时间", 190}, {"超级列表最近删除", "方式", 80},
    {"超级列表最近删除", "金额", 64},      {"超级列表最近删除", "备注", 154},
};

constexpr Binding bindings[] = {
    {"", Event::created, "on_recycle_bin_created"},
    {"按钮恢复", Event::clicked, "restore_deleted_entries"},
    {"按钮彻底删除", Event::clicked, "erase_deleted_entries"},
    {"按钮清空", Event::clicked, "empty_recycle_bin"},
};

constexpr KeyBinding keys[] = {
    {"Delete", "erase_deleted_entries"},
};

constexpr WindowLayout layout{
    .title = "最近删除",
    // With a window manager's frame the widgets keep 8 px margins.
    .width = 700,
    .height = 372,
    .widgets = widgets,
    .list_columns = list_columns,
    .bindings = bindings,
    .key_bindings = keys,
};

}  // namespace

const WindowLayout& recycle_bin_window_layout() { return layout; }

}  // namespace morvane
