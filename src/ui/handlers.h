// Widget events and the registry of named handlers they are bound to. The
// window layouts bind events to handler names; the program registers a
// procedure under each name before it loads the main window. A binding whose
// name has no handler does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/widget_ref.h"

namespace morvane {

enum class Event {
    created,             // window: all its widgets exist; runs before it is shown
    page_changed,        // PageControl: runs inside the current_page write
    button_clicked,      // ToolBar: argument = entry index, separators counted
    periodic,            // Timer: once per period
    clicked,             // Button, CheckBox (the tick has already changed)
    list_item_selected,  // ComboBox: queued after the user's final pick
    double_clicked,      // EditBox: left button double-click
    row_activated,       // ListView: a row double-clicked, or Enter on the selected row
    key_pressed,         // a key binding of the window (see window_layout.h)
};

struct EventInfo {
    Event event = Event::created;
    // The widget that raised it (for created: the window).
    Widget source;
    // The ToolBar entry index for button_clicked, else 0.
    int32_t argument = 0;
};

using Handler = std::function<void(const EventInfo&)>;

// Registers or replaces the handler of a name (ASCII, e.g. "record_expense").
// Handler names bound by the main window:
//   on_main_created (created), on_toolbar_button, on_page_changed,
//   on_ticker_tick (时钟1, 时钟2), on_clock_tick (时钟现在时间),
//   record_income (按钮支入), record_expense (按钮支出), save_preset_lists (按钮2),
//   select_preset (组合框1..4), edit_preset_list (the four custom edit boxes),
//   clear_suggestion (double click on 编辑框建议),
//   toggle_contact_prompt (选择框1), submit_feedback (按钮1),
//   open_mail_settings (按钮邮件设置).
// The about window's on_about_created and on_about_double_click are this
// layer's own and are registered from the start.
void register_handler(const std::string& name, Handler handler);

// Drops every handler registered with register_handler, keeping this layer's own.
void reset_handlers();

// True when a handler is registered under the name.
bool has_handler(const std::string& name);

// Runs the handler registered under the name, if any (key bindings name
// their handlers directly).
void run_handler(const std::string& name, const EventInfo& info);

// Every handler name that a window's bindings mention, each once.
std::vector<std::string> bound_handler_names(WindowId window);

}  // namespace morvane
