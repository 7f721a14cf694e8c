/*
 * Turns toolbar clicks, page changes and timer ticks into reads and writes on the main window's
 * widgets. A click is looked up in a table of actions, which switch the page, refill a list, act
 * on the selected entry or end the program. No page number or row is remembered here: each handler
 * reads what it needs from the widgets when it runs.
 */
#include "ledger/navigation.h"

#include "feedback/feedback_page.h"
#include "ledger/entry_lists.h"
#include "ledger/program_exit.h"
#include "ui/properties.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/date_time.h"
#include "values/random.h"
#include "values/text_form.h"

namespace morvane {
namespace {

// Looked up on the first call and kept, so later page reads and writes reuse the same handle.
const Widget& page_control() {
    static const Widget widget = main_widget("高级选择夹1");
    return widget;
}

void show_page(int32_t page) { write_integer(page_control(), prop::current_page, page); }

// What the entries of 工具条1 do, by their index (the separators between
// them count too and do nothing).
struct ToolbarAction {
    int32_t index;
    void (*run)();
};

// Lambdas without captures convert to plain function pointers, which lets the table be constexpr.
constexpr ToolbarAction toolbar_actions[] = {
    {0, [] { show_page(1); }},
    {2, [] { show_page(2); fill_expense_list(); }},
    {4, [] { show_page(3); fill_income_list(); }},
    {6, [] { show_page(4); }},
    {8, [] { copy_selected_entry(); }},
    {10, [] { delete_selected_entry(); }},
    {12, [] { open_about_window(); }},
    {14, [] { end_program(0); }},
};

}  // namespace

void on_toolbar_button(int32_t index) {
    // Only while the history panel is visible does a click, even on a separator, draw a new
    // period.
    if (read_bool(main_widget("画板历史记录"), prop::visible)) retime_ticker();
    for (const ToolbarAction& action : toolbar_actions)
        if (action.index == index) action.run();
}

void retime_ticker() {
    seed_random();
    const int32_t period = random_int(3333, 5555);
    // The period also picks the timer: 4000 goes to 时钟2, 5000 to 时钟1, and 4444 itself still to
    // 时钟2. The other timer keeps its interval.
    write_integer(main_widget(period <= 4444 ? "时钟2" : "时钟1"), prop::interval, period);
}

void on_page_changed() {
    const int32_t page = read_integer(page_control(), prop::current_page);
    // Page 0 changes nothing here, so widgets uncovered earlier are not hidden again on the way
    // back.
    if (page != 0) {
        for (const char* name : {"画板历史记录", "编辑框当前操作", "标签余额", "分组框2"})
            write_bool(main_widget(name), prop::visible, true);
    }
    if (page == 1) show_feedback_default_text();
}

Text ticker_line(int32_t row) { return joined_row_cells(main_widget("超级列表支出"), row, "——"); }

void on_ticker_tick() {
    seed_random();
    // The pick is among the rows as the list shows them, searched or sorted.
    const Widget list = main_widget("超级列表支出");
    const int32_t rows = list_shown_row_count(list);
    const int32_t row = random_int(0, rows - 1);
    // The pick is a position among the shown rows, while ticker_line needs the list's own row,
    // hence the translation.
    panel_write_lines(main_widget("画板历史记录"), ticker_line(rows > 0 ? list_row_of_shown(list, row) : row));
}

Text clock_text() {
    // Each part reads the clock anew, as the parts are taken one by one.
    Text text = format_value(TypedValue::of_integer(year_of(current_date_time())));
    text += "-";
    text += format_value(TypedValue::of_integer(month_of(current_date_time())));
    text += "-";
    text += format_value(TypedValue::of_integer(day_of(current_date_time())));
    text += "  |  ";
    text += format_value(TypedValue::of_integer(hour_of(current_date_time())));
    text += ":";
    text += format_value(TypedValue::of_integer(minute_of(current_date_time())));
    text += ":";
    text += format_value(TypedValue::of_integer(second_of(current_date_time())));
    return text;
}

void on_clock_tick() { write_text(main_widget("标签时间"), clock_text()); }

}  // namespace morvane
