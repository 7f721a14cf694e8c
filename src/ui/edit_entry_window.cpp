// The dialog that edits one entry ("修改支出" / "修改支入"; the ledger sets
// the title): its moment, way, amount and memo, with 确定 and 取消.
#include "ui/window_layout.h"

namespace morvane {
namespace {

using K = WidgetKind;

constexpr WidgetRow widgets[] = {
    {.kind = K::Label, .name = "标签时间", .place = {14, 14, 40, 20}, .text = "时间"},
    {.kind = K::MomentEdit, .name = "编辑框时间", .place = {60, 14, 250, 22}, .named_by = "标签时间"},
    {.kind = K::Label, .name = "标签方式", .place = {14, 46, 40, 20}, .text = "方式"},
    {.kind = K::ComboBox, .name = "组合框方式", .place = {60, 46, 250, 22}, .style = list_style::editable,
     .named_by = "标签方式"},
    {.kind = K::Label, .name = "标签金额", .place = {14, 78, 40, 20}, .text = "金额"},
    {.kind = K::EditBox, .name = "编辑框金额", .place = {60, 78, 120, 22}, .text = "",
     .style = edit_style::amount_filter, .named_by = "标签金额"},
    {.kind = K::Label, .name = "标签备注", .place = {14, 110, 40, 20}, .text = "备注"},
    {.kind = K::EditBox, .name = "编辑框备注", .place = {60, 110, 250, 22}, .text = "", .named_by = "标签备注"},
    {.kind = K::Button, .name = "按钮确定", .place = {130, 146, 86, 24}, .text = "确定"},
    {.kind = K::Button, .name = "按钮取消", .place = {224, 146, 86, 24}, .text = "取消"},
};

constexpr Binding bindings[] = {
    {"", Event::created, "on_edit_entry_created"},
    {"按钮确定", Event::clicked, "confirm_entry_edit"},
    {"按钮取消", Event::clicked, "cancel_entry_edit"},
};

// Enter anywhere in the dialog is 确定; Esc, as in every window, closes it.
constexpr KeyBinding keys[] = {
    {"Return", "confirm_entry_edit"},
    {"Enter", "confirm_entry_edit"},
};

constexpr WindowLayout layout{
    .title = "修改",
    .width = 330,
    .height = 215,
    .widgets = widgets,
    .bindings = bindings,
    .key_bindings = keys,
    .kept_for_reopening = true,
};

}  // namespace

const WindowLayout& edit_entry_window_layout() { return layout; }

}  // namespace morvane
