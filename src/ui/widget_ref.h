// How handlers name what they act on: a loaded window, and one widget of it
// by its form name. Form names are GBK texts, unique within their window only.
#pragma once

#include "values/typed_value.h"

namespace morvane {

// The program's windows: the main window, the release notes, the dialog
// that edits an entry, and the window of recently deleted entries.
enum class WindowId { main, about, edit_entry, recycle_bin };
inline constexpr int window_id_count = 4;

struct Widget {
    WindowId window = WindowId::main;
    // The widget's form name (GBK); empty names the window itself.
    Text form_name;

    friend bool operator==(const Widget&, const Widget&) = default;
};

// A widget of the main window, e.g. main_widget("按钮支出").
inline Widget main_widget(Text form_name) { return {WindowId::main, std::move(form_name)}; }
// A widget of the about window, e.g. about_widget("编辑框1").
inline Widget about_widget(Text form_name) { return {WindowId::about, std::move(form_name)}; }
inline Widget edit_widget(Text form_name) { return {WindowId::edit_entry, std::move(form_name)}; }
inline Widget bin_widget(Text form_name) { return {WindowId::recycle_bin, std::move(form_name)}; }
// The widget that stands for a whole window.
inline Widget window_widget(WindowId window) { return {window, Text()}; }

}  // namespace morvane
