// The main window "Morvane2.0": toolbar, left column, five-page control,
// bottom strip and status bar.
#include "ui/window_layout.h"

namespace morvane {
namespace {

using K = WidgetKind;
using namespace edit_style;

// What the keys of the boxes with a double-click do (the key is the box's
// own: Enter in a single-line box, Ctrl+Shift+Delete in a multi-line one).
constexpr const char* preset_key_hint = "双击或按回车键：增加或删除一个预设项";
// The tooltip of 编辑框建议, whose double-click is bound to clear_suggestion below. The box has several
// lines, where Enter belongs to the text, hence the longer key. A change to that binding or to the
// key has to be repeated in this wording.
constexpr const char* clear_key_hint = "双击或按Ctrl+Shift+Delete：清空内容";
// Shared by the two 最近删除 buttons on pages 2 and 3, whose clicks are both bound to
// open_recycle_bin. The bindings table below lists the clicks but no keys, so the shortcut named
// in this text has to be kept in step by hand.
constexpr const char* bin_key_hint = "最近删除的记录，可恢复（Ctrl+R）";

// A row without a parent lies on the window; the others name their parent and count their place
// from its corner. To see what covers a page, subtract the page control's corner (177, 56): the
// history box at (344, 346) starts at (167, 290) on the page, and the log at y = 352 starts at
// 296. The 最近删除 buttons fit between, from 279 to 296 and up to x = 98. Moving the page control,
// the box or the log changes these limits for every page. Designated fields must keep the order in
// which WidgetRow declares them, or the row does not compile.
constexpr WidgetRow widgets[] = {
    // On the window, topmost first.
    {.kind = K::GroupBox, .name = "分组框2", .place = {344, 346, 352, 105}, .shown = false, .text = "随机显示历史记录"},
    {.kind = K::Label, .name = "标签余额", .place = {8, 312, 160, 24}, .text = "余额："},
    {.kind = K::EditBox, .name = "编辑框当前操作", .place = {1, 352, 344, 98}, .shown = false, .text = "",
     .style = multi_line | read_only | thin_border | scrolls, .accessible_name = "当前操作"},
    {.kind = K::Timer, .name = "时钟2", .interval = 0},
    {.kind = K::Timer, .name = "时钟1", .interval = 0},
    {.kind = K::Timer, .name = "时钟现在时间", .interval = 1000},
    {.kind = K::GroupBox, .name = "分组框1", .place = {3, 54, 173, 242}, .text = ""},
    {.kind = K::StatusBar, .name = "状态条1", .place = {0, 450, 744, 20}},
    {.kind = K::PageControl, .name = "高级选择夹1", .place = {177, 56, 520, 375}},
    {.kind = K::ToolBar, .name = "工具条1", .place = {1, 0, 696, 55}},

    // Inside the GroupBoxes.
    {.kind = K::DrawPanel, .name = "画板历史记录", .parent = "分组框2", .place = {0, 11, 352, 88},
     .accessible_name = "随机显示历史记录"},
    {.kind = K::Label, .name = "标签时间", .parent = "分组框1", .place = {13, 217, 144, 16}, .text = ""},
    {.kind = K::PicBox, .name = "图片框3", .parent = "分组框1", .place = {5, 8, 160, 200},
     .picture = ":/morvane/pictures/left_column.jpg"},

    // Page 0: home.
    {.kind = K::PicBox, .name = "图片框1", .parent = "高级选择夹1", .page = 0, .place = {0, 1, 520, 389},
     .picture = ":/morvane/pictures/home.jpg"},

    // Page 1: feedback.
    {.kind = K::EditBox, .name = "编辑框建议", .parent = "高级选择夹1", .page = 1, .place = {23, 16, 472, 184},
     .text = "", .style = multi_line | thin_border, .accessible_name = "建议\\BUG",
     .tooltip = clear_key_hint},
    {.kind = K::Label, .name = "标签1", .parent = "高级选择夹1", .page = 1, .place = {23, 208, 256, 21},
     .text = "请留下您的联系方式（可以是任意邮箱或QQ）"},
    {.kind = K::EditBox, .name = "编辑框1", .parent = "高级选择夹1", .page = 1, .place = {71, 232, 248, 21},
     .text = "", .named_by = "标签1"},
    {.kind = K::CheckBox, .name = "选择框1", .parent = "高级选择夹1", .page = 1, .place = {367, 208, 96, 24},
     .text = "我想匿名提交"},
    {.kind = K::Button, .name = "按钮1", .parent = "高级选择夹1", .page = 1, .place = {367, 246, 96, 24},
     .text = "提交"},
    // Free space below the contact box, above the bottom strip (which
    // covers the page from y = 290 on).
    {.kind = K::Button, .name = "按钮邮件设置", .parent = "高级选择夹1", .page = 1, .place = {23, 264, 96, 24},
     .text = "邮件设置…"},

    // Pages 2 and 3: the entry lists.
    {.kind = K::ListView, .name = "超级列表支出", .parent = "高级选择夹1", .page = 2, .place = {6, 6, 506, 272},
     .accessible_name = "支出明细"},
    {.kind = K::ListView, .name = "超级列表支入", .parent = "高级选择夹1", .page = 3, .place = {6, 6, 506, 272},
     .accessible_name = "支入明细"},
    // The strip below each list that the log leaves free (it covers the page
    // from y = 296 on at its left, the history box from y = 290 further right).
    {.kind = K::Button, .name = "按钮支出最近删除", .parent = "高级选择夹1", .page = 2, .place = {6, 279, 92, 17},
     .text = "最近删除…", .accessible_name = "最近删除的支出", .tooltip = bin_key_hint},
    {.kind = K::Button, .name = "按钮支入最近删除", .parent = "高级选择夹1", .page = 3, .place = {6, 279, 92, 17},
     .text = "最近删除…", .accessible_name = "最近删除的支入", .tooltip = bin_key_hint},

    // Page 4: the entry forms.
    {.kind = K::Label, .name = "标签3", .parent = "高级选择夹1", .page = 4, .place = {12, 5, 80, 16}, .text = "新增支入："},
    {.kind = K::Label, .name = "标签2", .parent = "高级选择夹1", .page = 4, .place = {175, 8, 328, 24},
     .text = "小提示：自定义时可双击可选择增加或删除一个支入\\支出~"},
    {.kind = K::Label, .name = "标签5", .parent = "高级选择夹1", .page = 4, .place = {17, 36, 56, 20}, .text = "支入方式"},
    {.kind = K::ComboBox, .name = "组合框1", .parent = "高级选择夹1", .page = 4, .place = {78, 36, 99, 20},
     .named_by = "标签5"},
    {.kind = K::EditBox, .name = "编辑框支入方式自定义", .parent = "高级选择夹1", .page = 4, .place = {185, 36, 110, 20},
     .shown = false, .text = "", .accessible_name = "自定义支入方式", .tooltip = preset_key_hint},
    {.kind = K::Label, .name = "标签6", .parent = "高级选择夹1", .page = 4, .place = {17, 68, 56, 20}, .text = "支入金额"},
    {.kind = K::ComboBox, .name = "组合框2", .parent = "高级选择夹1", .page = 4, .place = {78, 68, 99, 20},
     .named_by = "标签6"},
    {.kind = K::EditBox, .name = "编辑框支入金额自定义", .parent = "高级选择夹1", .page = 4, .place = {185, 68, 72, 20},
     .shown = false, .text = "", .style = amount_filter, .accessible_name = "自定义支入金额", .tooltip = preset_key_hint},
    // The moment of the next income: "现在" until the user picks one.
    {.kind = K::Label, .name = "标签支入时间", .parent = "高级选择夹1", .page = 4, .place = {305, 36, 36, 20},
     .text = "时间"},
    {.kind = K::MomentEdit, .name = "编辑框支入时间", .parent = "高级选择夹1", .page = 4, .place = {341, 36, 165, 20},
     .accessible_name = "支入时间"},
    {.kind = K::Label, .name = "标签7", .parent = "高级选择夹1", .page = 4, .place = {17, 100, 40, 20}, .text = "备注："},
    {.kind = K::EditBox, .name = "编辑框支入备注", .parent = "高级选择夹1", .page = 4, .place = {58, 100, 448, 20},
     .text = "", .style = thin_border, .accessible_name = "支入备注"},
    {.kind = K::Button, .name = "按钮支入", .parent = "高级选择夹1", .page = 4, .place = {409, 127, 98, 20},
     .text = "确定支入金额"},
    {.kind = K::Label, .name = "标签4", .parent = "高级选择夹1", .page = 4, .place = {12, 155, 80, 16}, .text = "新增支出："},
    {.kind = K::Label, .name = "标签8", .parent = "高级选择夹1", .page = 4, .place = {17, 176, 56, 20}, .text = "支出方式"},
    {.kind = K::ComboBox, .name = "组合框3", .parent = "高级选择夹1", .page = 4, .place = {78, 176, 99, 20},
     .named_by = "标签8"},
    {.kind = K::EditBox, .name = "编辑框支出方式自定义", .parent = "高级选择夹1", .page = 4, .place = {185, 176, 110, 20},
     .shown = false, .text = "", .accessible_name = "自定义支出方式", .tooltip = preset_key_hint},
    {.kind = K::Label, .name = "标签9", .parent = "高级选择夹1", .page = 4, .place = {17, 203, 56, 20}, .text = "支出金额"},
    {.kind = K::ComboBox, .name = "组合框4", .parent = "高级选择夹1", .page = 4, .place = {78, 208, 99, 20},
     .named_by = "标签9"},
    {.kind = K::EditBox, .name = "编辑框支出金额自定义", .parent = "高级选择夹1", .page = 4, .place = {185, 208, 72, 20},
     .shown = false, .text = "", .style = amount_filter, .accessible_name = "自定义支出金额", .tooltip = preset_key_hint},
    {.kind = K::Label, .name = "标签支出时间", .parent = "高级选择夹1", .page = 4, .place = {305, 176, 36, 20},
     .text = "时间"},
    {.kind = K::MomentEdit, .name = "编辑框支出时间", .parent = "高级选择夹1", .page = 4, .place = {341, 176, 165, 20},
     .accessible_name = "支出时间"},
    {.kind = K::Label, .name = "标签10", .parent = "高级选择夹1", .page = 4, .place = {17, 232, 40, 20}, .text = "备注："},
    {.kind = K::EditBox, .name = "编辑框支出备注", .parent = "高级选择夹1", .page = 4, .place = {58, 232, 448, 20},
     .text = "", .style = thin_border, .accessible_name = "支出备注"},
    {.kind = K::Button, .name = "按钮支出", .parent = "高级选择夹1", .page = 4, .place = {409, 264, 98, 20},
     .text = "确定支出金额"},
    {.kind = K::Button, .name = "按钮2", .parent = "高级选择夹1", .page = 4, .place = {23, 264, 96, 24},
     .text = "保存设置"},
};

// An empty entry stands between each two named ones, so eight buttons take fifteen entries and the
// array index of a button is twice its place: 支出明细 is the second button and has index 2. The first
// text also serves as a key, since page_names below repeats four of them letter by letter;
// rewording 新增事件 here means rewording it there. 关于 has a null second text, so code that reads that
// field has to allow for null.
constexpr ToolEntry tool_entries[] = {
    {"提交建议\\BUG", "进入管理模式后才可以进行查看、新增、删除等操作", ":/morvane/pictures/tool_feedback.png"},
    {},
    {"支出明细", "详细列出消费的明细", ":/morvane/pictures/tool_expenses.png"},
    {},
    {"支入明细", "详细的列出收入来源及明细", ":/morvane/pictures/tool_income.png"},
    {},
    {"新增事件", "新增一个支出或收入", ":/morvane/pictures/tool_new_entry.png"},
    {},
    {"复制文本", "将选中信息复制为文本", ":/morvane/pictures/tool_copy.png"},
    {},
    {"删除数据", "删除一个错误的支出或收入", ":/morvane/pictures/tool_delete.png"},
    {},
    {"关于", nullptr, ":/morvane/pictures/tool_about.png"},
    {},
    {"退出", "退出系统", ":/morvane/pictures/tool_exit.png"},
};

// The first four widths come to 100 + 140 + 200 + 100 = 540, and the last pane gives 0 instead of
// a width. Panes carry no names, so their position is all that tells them apart here: one inserted
// in the middle shifts the number of each pane after it.
constexpr StatusPane status_panes[] = {
    {100, "作者-Tesbo"}, {140, "QQ-000000000"}, {200, ""}, {100, ""}, {0, "Morvane团队"},
};

// Each row names its list by the widget name used above, so renaming a list means changing four
// rows here as well. The widths of either list come to 105 + 100 + 100 + 200 = 505, one less than
// the 506 the widget row gives the list. A wider column therefore overflows the list unless
// another column shrinks or the list grows.
constexpr ListColumn list_columns[] = {
    {"超级列表支出", "支出时间", 105}, {"超级列表支出", "支出方式", 100},
    {"超级列表支出", "支出金额", 100}, {"超级列表支出", "备注", 200},
    {"超级列表支入", "支入时间", 105}, {"超级列表支入", "支入方式", 100},
    {"超级列表支入", "支入金额", 100}, {"超级列表支入", "备注", 200},
};

// Five texts here and five names below, matching pages 0 to 4 in the widget rows. A further page
// needs an entry in both arrays. 首页 is the one page name without a toolbar button, as no entry of
// the toolbar carries that text.
constexpr const char* page_captions[] = {"首页", "支出明细", "支入明细", "新增事件", "删除事件"};
// Each page by the toolbar button that shows it.
constexpr const char* page_names[] = {"首页", "提交建议\\BUG", "支出明细", "支入明细", "新增事件"};

// Ties a widget's event to a handler, both given as text, so the compiler notices neither a
// misspelt widget nor a renamed handler. Several widgets share a handler: the four combo boxes use
// select_preset, the four boxes for custom values edit_preset_list, and 时钟1 and 时钟2 both use
// on_ticker_tick. The two lists and the two 最近删除 buttons are paired in the same way, so a change
// to one of these handlers touches the expense side and the income side alike.
constexpr Binding bindings[] = {
    {"", Event::created, "on_main_created"},
    {"工具条1", Event::button_clicked, "on_toolbar_button"},
    {"高级选择夹1", Event::page_changed, "on_page_changed"},
    {"时钟1", Event::periodic, "on_ticker_tick"},
    {"时钟2", Event::periodic, "on_ticker_tick"},
    {"时钟现在时间", Event::periodic, "on_clock_tick"},
    {"按钮支入", Event::clicked, "record_income"},
    {"按钮支出", Event::clicked, "record_expense"},
    {"按钮2", Event::clicked, "save_preset_lists"},
    {"组合框1", Event::list_item_selected, "select_preset"},
    {"组合框2", Event::list_item_selected, "select_preset"},
    {"组合框3", Event::list_item_selected, "select_preset"},
    {"组合框4", Event::list_item_selected, "select_preset"},
    {"编辑框支入方式自定义", Event::double_clicked, "edit_preset_list"},
    {"编辑框支入金额自定义", Event::double_clicked, "edit_preset_list"},
    {"编辑框支出方式自定义", Event::double_clicked, "edit_preset_list"},
    {"编辑框支出金额自定义", Event::double_clicked, "edit_preset_list"},
    {"编辑框建议", Event::double_clicked, "clear_suggestion"},
    {"选择框1", Event::clicked, "toggle_contact_prompt"},
    {"按钮1", Event::clicked, "submit_feedback"},
    {"按钮邮件设置", Event::clicked, "open_mail_settings"},
    {"超级列表支出", Event::row_activated, "edit_selected_entry"},
    {"超级列表支入", Event::row_activated, "edit_selected_entry"},
    {"按钮支出最近删除", Event::clicked, "open_recycle_bin"},
    {"按钮支入最近删除", Event::clicked, "open_recycle_bin"},
};

// Gathers the tables above, which must be defined before it. As a constexpr object it is complete
// before any code runs, and a table entry that needs work at run time would not compile. The
// toolbar and the page control both end at x = 697 (1 + 696 and 177 + 520), 6 short of the width,
// so a change of width concerns those rows too. The icon path stops at its underscore and names no
// complete file, unlike the pictures in the tables.
constexpr WindowLayout layout{
    .title = "Morvane2.0",
    .width = 703,
    .height = 500,
    .icon = ":/morvane/pictures/icon_",
    .widgets = widgets,
    .tool_entries = tool_entries,
    .status_panes = status_panes,
    .list_columns = list_columns,
    .page_captions = page_captions,
    .page_names = page_names,
    .bindings = bindings,
};

}  // namespace

// The one way to the layout from outside, since the tables and the object itself are local to this
// file. The reference stays valid for the whole run of the program, and being const it cannot be
// used to alter the layout: a state that changes, such as which widget is shown, has to be kept
// elsewhere.
const WindowLayout& main_window_layout() { return layout; }

}  // namespace morvane
