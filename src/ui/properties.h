// Numbered widget properties. Reading or writing a property of a widget whose
// window is not loaded raises the fatal runtime error
// "未载入欲访问窗口组件所在的窗口"; so does a form name the window lacks.
#pragma once

#include <cstdint>

#include "ui/widget_ref.h"
#include "values/typed_value.h"

namespace morvane {

namespace prop {
inline constexpr int32_t width = 2;          // Integer: outer width; a window's whole rectangle
inline constexpr int32_t height = 3;         // Integer: outer height
inline constexpr int32_t visible = 5;        // Bool: shown, and every container shown too
inline constexpr int32_t text = 8;           // Text: window title, EditBox content, Label caption,
                                             // an editable ComboBox's own text
inline constexpr int32_t interval = 8;       // Integer ms (Timer); 0 = stopped
inline constexpr int32_t current_page = 12;  // Integer (PageControl)
inline constexpr int32_t checked = 18;       // Bool (CheckBox)
inline constexpr int32_t current_item = 19;  // Integer (ComboBox), -1 = none
inline constexpr int32_t current_row = 35;   // Integer (ListView), -1 = none
// DateTime (MomentEdit): the picked moment in whole seconds; while the field
// says "现在" it reads as the present moment. Its `text` reads "现在" or the
// DateTime text form, and a write of "现在" (or the empty text) resets it.
inline constexpr int32_t moment = 40;
}  // namespace prop

// Gives an Integer, Bool or Text TypedValue as the property's table says.
// A number the widget's kind does not have reads as Integer 0.
TypedValue read_property(const Widget& widget, int32_t number);

// Takes any numeric kind for Integer properties, a Bool or number for Bool
// ones, and a Text for text. Width and height are clamped to 0..32627; an
// interval below 0 is 0; current_item is clamped to -1..last and raises no
// event. A write of current_page that changes the page runs page_changed
// before it returns. A number the kind does not have is ignored.
void write_property(const Widget& widget, int32_t number, const TypedValue& value);

// Shorthands over the two above.
int32_t read_integer(const Widget& widget, int32_t number);
bool read_bool(const Widget& widget, int32_t number);
Text read_text(const Widget& widget, int32_t number = prop::text);
void write_integer(const Widget& widget, int32_t number, int32_t value);
void write_bool(const Widget& widget, int32_t number, bool value);
void write_text(const Widget& widget, const Text& value, int32_t number = prop::text);

}  // namespace morvane
