// A window described as data: its widgets (kind, form name, parent, place,
// texts, properties) and the handler names its events are bound to. The
// builder turns a WindowLayout into Qt widgets; nothing else about a window's
// look is decided in code.
#pragma once

#include <cstdint>
#include <span>

#include "ui/handlers.h"
#include "ui/widget_ref.h"

namespace morvane {

enum class WidgetKind {
    GroupBox, Label, EditBox, Timer, StatusBar, PageControl, ToolBar,
    DrawPanel, PicBox, CheckBox, Button, ComboBox, ListView,
    // A date-and-time field in whole seconds that says "现在" until a moment
    // is picked (moment_edit.h).
    MomentEdit,
};

struct Place {
    int x = 0, y = 0, width = 0, height = 0;
};

// EditBox styles.
namespace edit_style {
inline constexpr uint32_t multi_line = 1u << 0;   // wraps at the right edge, Enter = new line
inline constexpr uint32_t read_only = 1u << 1;
inline constexpr uint32_t thin_border = 1u << 2;  // single line; otherwise sunken
inline constexpr uint32_t amount_filter = 1u << 3; // typing limited to digits, '-' and '.'
// A vertical scroll bar once the text is taller than the box, so that a log
// that grows past its box keeps every line within reach.
inline constexpr uint32_t scrolls = 1u << 4;
}  // namespace edit_style

// ComboBox and ListView styles.
namespace list_style {
inline constexpr uint32_t editable = 1u << 8;      // ComboBox: the user may also type a text of their own
inline constexpr uint32_t multi_select = 1u << 9;  // ListView: several rows at once (Ctrl, Shift)
}  // namespace list_style

// One row of a window's widget table. All texts are GBK. A null pointer means none.
struct WidgetRow {
    WidgetKind kind = WidgetKind::Label;
    const char* name = "";
    // Form name of the containing GroupBox or PageControl; "" = the window.
    const char* parent = "";
    // The page of the PageControl parent that owns the widget, else -1.
    int page = -1;
    Place place{};
    // The widget's own visibility mark at load.
    bool shown = true;
    // Caption, title or content.
    const char* text = nullptr;
    uint32_t style = 0;
    // Timer period at load, in ms.
    int interval = 0;
    // Qt resource path of a PicBox picture.
    const char* picture = nullptr;
    // The Label whose caption names this box for assistive technology.
    const char* named_by = nullptr;
    // The accessible name of a box with no Label beside it.
    const char* accessible_name = nullptr;
    // A tooltip of its own: the key that does what a double-click does.
    const char* tooltip = nullptr;
    // A font of its own (family asked for, character height in pixels);
    // null: the window's font.
    const char* font_family = nullptr;
    int font_pixel_size = 0;
};

struct ToolEntry {
    const char* text = nullptr;     // null: a separator
    const char* tooltip = nullptr;  // null: no tooltip
    const char* picture = nullptr;  // Qt resource path, 32 x 32
};

struct StatusPane {
    int width = 0;  // 0: takes the rest of the bar
    const char* text = "";
};

struct ListColumn {
    const char* list = "";
    const char* header = "";
    int width = 0;
};

struct Binding {
    const char* widget = "";  // "" = the window
    Event event = Event::created;
    const char* handler = "";
};

// A key of a window: it runs the named handler (registered as handlers are,
// see handlers.h) with the window as the event's source.
struct KeyBinding {
    const char* keys = "";  // a QKeySequence text, e.g. "Ctrl+R", "Return"
    const char* handler = "";
};

struct WindowLayout {
    const char* title = "";
    // The whole window rectangle, frame and caption included.
    int width = 0, height = 0;
    const char* icon = nullptr;  // Qt resource prefix of the icon sizes
    // Top-level widgets first, in stacking order from the topmost down; then
    // the widgets inside containers, each after its container.
    std::span<const WidgetRow> widgets{};
    std::span<const ToolEntry> tool_entries{};
    std::span<const StatusPane> status_panes{};
    std::span<const ListColumn> list_columns{};
    std::span<const char* const> page_captions{};
    // What assistive technology calls each page: what the page shows. The
    // stored captions above are never displayed and name other pages.
    std::span<const char* const> page_names{};
    std::span<const Binding> bindings{};
    std::span<const KeyBinding> key_bindings{};
    // Closing hides the window and keeps its widgets; the next load gives it
    // back as a fresh build would make it, which costs far less than
    // destroying the widgets and building them again (a dialog opened for
    // every edit). Only windows of Labels, EditBoxes, ComboBoxes, MomentEdits
    // and Buttons can be given back so; any other is built anew.
    bool kept_for_reopening = false;
};

const WindowLayout& main_window_layout();
const WindowLayout& about_window_layout();
const WindowLayout& edit_entry_window_layout();
const WindowLayout& recycle_bin_window_layout();
const WindowLayout& window_layout(WindowId window);

}  // namespace morvane
