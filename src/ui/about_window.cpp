// The about window "Morvane2.0更新内容": the release notes in one box, and its
// two handlers.
#include "ui/handlers.h"
#include "ui/properties.h"
#include "ui/window_layout.h"
#include "ui/windows.h"

namespace morvane {
namespace {

constexpr const char* release_notes =
    "\r\n       【Morvane2.0】\r\n************更新内容************\r\n 【新增】\r\n"
    "—①、增加“建议\\BUG”报告功能，能更好的反应客户的需求\r\n"
    "—②、增加“关于”按钮，显示更新内容以及各种相关内容\r\n 【删减】\r\n"
    "—㈢、删除“登陆”按钮，简化操作\r\n—㈣、删除“统计收支”按钮\r\n 【修正】\r\n"
    "—⑸、优化新增界面操作，可以自定义添加支入支出方式\r\n—⑹、优化滚动历史记录\r\n—⑺、修复已知细小BUG\r\n"
    " 【关于】\r\nMorvane是本人发布的第一个正式软件，希望大家多多支持，给予建议\r\n"
    "可以在提交建议\\BUG处给予我建议。\r\n也可以直接与我本人联系QQ000000000\r\n感谢大家的支持！~\r\n\r\n\r\n"
    "小提示：双击可以销毁这个窗口哦~";

constexpr WidgetRow widgets[] = {
    {.kind = WidgetKind::EditBox, .name = "编辑框1", .place = {0, 0, 425, 285}, .text = release_notes,
     .style = edit_style::multi_line, .accessible_name = "更新内容", .font_family = "宋体", .font_pixel_size = 13},
};

constexpr Binding bindings[] = {
    {"", Event::created, "on_about_created"},
    {"编辑框1", Event::double_clicked, "on_about_double_click"},
};

constexpr WindowLayout layout{
    .title = "Morvane2.0更新内容",
    .width = 432,
    .height = 315,
    .widgets = widgets,
    .bindings = bindings,
};

}  // namespace

const WindowLayout& about_window_layout() { return layout; }

// The box takes the size of the whole window rectangle, so that with a frame
// its right and bottom edges lie outside the client area.
void on_about_created(const EventInfo&) {
    const Widget window = window_widget(WindowId::about);
    const Widget box = about_widget("编辑框1");
    write_integer(box, prop::width, read_integer(window, prop::width));
    write_integer(box, prop::height, read_integer(window, prop::height));
}

void on_about_double_click(const EventInfo&) { destroy_window(WindowId::about); }

void open_about_window() { load_window(WindowId::about, std::nullopt, true); }

}  // namespace morvane
