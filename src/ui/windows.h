// Loading, closing and focusing windows; message boxes; the program-wide look
// and the message loop. A QApplication must exist before any of these is used.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class QString;

#include "ui/widget_ref.h"
#include "values/typed_value.h"

namespace morvane {

// Creates the window and its widgets from its layout (widgets marked shown are
// shown inside the still hidden window), starts its timers that have an
// interval, runs its `created` handler to the end, and only then shows it,
// centred. As a dialog the parent is ignored, every other top-level window
// takes no input, and the call returns only when the window has been closed
// (timers of the other windows keep running). A window that is already loaded
// and not closing is restored or activated instead, returning true at once.
bool load_window(WindowId window, std::optional<WindowId> parent = std::nullopt, bool as_dialog = false);

// Work that needs the whole window but not its first paint (what the hidden
// pages hold): it runs once the window is complete, which is right after
// its first paint, or earlier as soon as a handler or a lookup reaches a
// widget of those pages. At once when the window is complete already.
void when_window_complete(WindowId window, std::function<void()> work);
// Completes the window now, for code that reaches what that work makes
// without looking a widget up.
void complete_window(WindowId window);

// Asks the window to close and returns at once; it is closed after the running
// handler returns. When the last window is gone the message loop ends.
void destroy_window(WindowId window);

// True from load_window until the close request has been handled.
bool is_window_loaded(WindowId window);

// Gives the keyboard focus to the widget.
void set_focus(const Widget& widget);

// The about window as a dialog; returns when it has been closed.
void open_about_window();

namespace message_flags {
inline constexpr int32_t information = 64;   // information icon, OK
inline constexpr int32_t confirmation = 65;  // information icon, OK and Cancel
}  // namespace message_flags

namespace message_result {
inline constexpr int32_t ok = 0;
inline constexpr int32_t cancel = 1;
}  // namespace message_result

// A modal box with no owner window; every top-level window of the program
// takes no input while it is open, and events (timers) go on being
// dispatched. An empty caption becomes "信息：". Esc and the close box give
// Cancel (1) in a confirmation box, OK (0) in an information box.
int32_t message_box(const Text& text, int32_t flags = message_flags::information, const Text& caption = Text());
// The same for a text that may hold characters GBK cannot (one that names
// them); a test responder sees it turned into GBK.
int32_t message_box_unicode(const QString& text, int32_t flags, const Text& caption);

// Switches the themed look (Qt's Fusion style) on for every window, existing
// and later. Later calls do nothing.
void switch_on_themed_look();

// Qt's own texts in Chinese, whatever the user's locale: the standard buttons
// "确定" and "取消" of every message box, QDialogButtonBox and input dialog,
// and the edit boxes' context menus. The program's messages speak of
// "确定"/"取消", so the buttons must carry those words. Uses Qt's translations
// (Debian's qt6-translations-l10n), and makes Chinese (China) the default
// locale, so that calendars name their months and weekdays in Chinese; later
// calls do nothing. Loading a window
// and showing a message box call it, so every box and dialog built after the
// first window has it.
void install_chinese_qt_texts();

// The program's icon, in every size, on all its windows and boxes: the icon
// of the main window's layout. Later calls do nothing. The main window puts
// it on once it is complete; a box shown before that puts it on first.
void install_program_icon();

// Makes the fatal runtime error show its "错误" box (error icon) before the
// process ends with -1.
void install_fatal_error_box();

// Runs the message loop until no loaded window remains; gives its exit code.
int run_message_loop();

}  // namespace morvane
