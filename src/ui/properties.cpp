// The numbered properties, read and written per widget kind.
#include "ui/properties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

#include "ui/edit_boxes.h"
#include "ui/event_dispatch.h"
#include "ui/form_window.h"
#include "ui/list_view.h"
#include "ui/moment_edit.h"
#include "ui/qt_text.h"
#include "values/date_time.h"

namespace morvane {
namespace {

constexpr int32_t max_extent = 32627;

// Brings a value to a whole number for the numeric and Bool properties. Fractions are cut toward
// zero, so 2.9 gives 2 and -2.9 gives -2; a kind without a case, text among them, counts as 0.
int64_t integer_of(const TypedValue& value) {
    switch (value.kind) {
    case kind::Byte: return value.as_byte();
    case kind::Short: return value.as_short();
    case kind::Integer: return value.as_integer();
    case kind::Long: return value.as_long();
    case kind::Float: return static_cast<int64_t>(value.as_float());
    case kind::Double: return static_cast<int64_t>(value.as_double());
    case kind::Bool: return value.as_bool_word() != 0 ? 1 : 0;
    default: return 0;
    }
}

// Clamps in 64 bits before narrowing, so a Long beyond the 32-bit range lands on a bound instead
// of wrapping. Both bounds must fit in int32_t, and low must not exceed high.
int32_t clamp32(int64_t v, int64_t low, int64_t high) { return static_cast<int32_t>(std::clamp(v, low, high)); }

// A window's own entry has no row and comes out as Label here, so is_window must be tested before
// the Label branch casts the widget to QLabel.
WidgetKind kind_of(const FormEntry& entry) { return entry.row ? entry.row->kind : WidgetKind::Label; }
bool is_window(const FormEntry& entry) { return entry.row == nullptr; }

// QTimer keeps its last interval after stop(), so the active state decides: a stopped timer reads
// as 0, the same value that stops it when written.
int32_t timer_interval(const QTimer* timer) { return timer->isActive() ? timer->interval() : 0; }

void write_interval(QTimer* timer, int64_t value) {
    const int32_t v = clamp32(value, 0, INT32_MAX);
    // Writing the interval that is already running leaves the current countdown alone; any other
    // positive value starts a full new period.
    if (v == timer_interval(timer)) return;
    timer->stop();
    if (v > 0) timer->start(v);
}

// A window's width and height are those of its whole rectangle.
void resize_window(QWidget* window, int width, int height) {
    // setFixedSize takes the size without the frame, so the frame's share comes off first: with a
    // frame adding 8 by 30, a request for 700 by 372 fixes the inside at 692 by 342.
    const QSize frame = window->frameGeometry().size() - window->size();
    window->setFixedSize(std::max(0, width - frame.width()), std::max(0, height - frame.height()));
}

void write_extent(FormEntry& entry, int32_t number, int64_t value) {
    const int v = clamp32(value, 0, max_extent);
    QWidget* w = entry.widget;
    if (!w) return;
    // One write changes one extent; the other is read in the same outer measure, so that it comes
    // through the resize unchanged.
    const QSize outer = is_window(entry) ? w->frameGeometry().size() : w->size();
    const int width = number == prop::width ? v : outer.width();
    const int height = number == prop::height ? v : outer.height();
    if (is_window(entry)) {
        resize_window(w, width, height);
    } else {
        w->resize(width, height);
    }
}

void write_page(const Widget& widget, QStackedWidget* pages, int64_t value) {
    // An index out of range is dropped, not clamped, and writing the current page again raises no
    // event.
    if (value < 0 || value >= pages->count() || value == pages->currentIndex()) return;
    pages->setCurrentIndex(static_cast<int>(value));
    // Raised after the switch, so a handler that reads current_page gets the new page.
    raise_event({Event::page_changed, widget, 0});
}

void write_current_item(QComboBox* box, int64_t value) {
    // In an empty box the upper bound is -1 as well, so whatever is written ends as no selection.
    box->setCurrentIndex(clamp32(value, -1, box->count() - 1));
}

}  // namespace

// The number picks the case and a cast checks that the widget has the property. dynamic_cast of a
// null widget gives null, so a failed cast and an entry without a widget both break out to the
// Integer 0 at the end.
TypedValue read_property(const Widget& widget, int32_t number) {
    FormEntry& entry = require_entry(widget);
    const WidgetKind kind = kind_of(entry);
    QWidget* w = entry.widget;
    switch (number) {
    case prop::width:
    case prop::height: {
        if (!w) return TypedValue::of_integer(0);
        const QSize size = is_window(entry) ? w->frameGeometry().size() : w->size();
        return TypedValue::of_integer(number == prop::width ? size.width() : size.height());
    }
    // isVisible also depends on the containers, so a widget just written visible still reads false
    // while its window or page is hidden.
    case prop::visible: return TypedValue::of_bool(w && w->isVisible());
    case 8:  // text, or a Timer's interval
        // A Timer is reached through entry.object, so it is dealt with before the branches that
        // use w.
        if (kind == WidgetKind::Timer && !is_window(entry)) {
            return TypedValue::of_integer(timer_interval(static_cast<QTimer*>(entry.object)));
        }
        if (is_window(entry)) return TypedValue::of_text(from_qt(w->windowTitle()));
        if (kind == WidgetKind::EditBox) return TypedValue::of_text(from_qt(edit_box_text(w)));
        if (kind == WidgetKind::Label) return TypedValue::of_text(from_qt(static_cast<QLabel*>(w)->text()));
        if (auto* field = dynamic_cast<MomentEdit*>(w))
            return TypedValue::of_text(field->says_now() ? Text("现在") : format_date_time(field->moment()));
        // A ComboBox that is not editable falls through to Integer 0 instead of giving its current
        // item's text.
        if (auto* box = dynamic_cast<QComboBox*>(w); box && box->isEditable())
            return TypedValue::of_text(from_qt(box->currentText()));
        break;
    case prop::moment:
        if (auto* field = dynamic_cast<MomentEdit*>(w)) return TypedValue::of_date_time(field->moment());
        break;
    case prop::current_page:
        if (auto* pages = dynamic_cast<QStackedWidget*>(w); pages && !is_window(entry)) {
            return TypedValue::of_integer(pages->currentIndex());
        }
        break;
    case prop::checked:
        if (auto* box = dynamic_cast<QCheckBox*>(w)) return TypedValue::of_bool(box->isChecked());
        break;
    case prop::current_item:
        if (auto* box = dynamic_cast<QComboBox*>(w)) return TypedValue::of_integer(box->currentIndex());
        break;
    case prop::current_row:
        // This property is read-only: write_property has no case for it and ignores the number.
        if (auto* list = dynamic_cast<ListView*>(w)) return TypedValue::of_integer(list->current_row());
        break;
    default: break;
    }
    return TypedValue::of_integer(0);
}

void write_property(const Widget& widget, int32_t number, const TypedValue& value) {
    FormEntry& entry = require_entry(widget);
    const WidgetKind kind = kind_of(entry);
    QWidget* w = entry.widget;
    switch (number) {
    case prop::width:
    case prop::height: write_extent(entry, number, integer_of(value)); return;
    case prop::visible:
        // Any number whose whole part is not 0 shows the widget; 0.5 is cut to 0 by integer_of and
        // hides it.
        if (w) w->setVisible(integer_of(value) != 0);
        return;
    case 8:
        if (kind == WidgetKind::Timer && !is_window(entry)) {
            write_interval(static_cast<QTimer*>(entry.object), integer_of(value));
        } else if (is_window(entry)) {
            w->setWindowTitle(to_qt(value.as_text()));
        } else if (kind == WidgetKind::EditBox) {
            set_edit_box_text(w, to_qt(value.as_text()));
        } else if (kind == WidgetKind::Label) {
            static_cast<QLabel*>(w)->setText(to_qt(value.as_text()));
        } else if (auto* field = dynamic_cast<MomentEdit*>(w)) {
            // Other texts are ignored, so the text read from a picked moment cannot be written
            // back here; prop::moment sets a moment.
            if (value.as_text().empty() || value.as_text() == "现在") field->set_now();
        } else if (auto* box = dynamic_cast<QComboBox*>(w); box && box->isEditable()) {
            box->setEditText(to_qt(value.as_text()));
        }
        return;
    case prop::moment:
        if (auto* field = dynamic_cast<MomentEdit*>(w)) field->set_moment(value.as_double());
        return;
    case prop::current_page:
        if (auto* pages = dynamic_cast<QStackedWidget*>(w); pages && !is_window(entry)) {
            write_page(widget, pages, integer_of(value));
        }
        return;
    case prop::checked:
        if (auto* box = dynamic_cast<QCheckBox*>(w)) box->setChecked(integer_of(value) != 0);
        return;
    case prop::current_item:
        if (auto* box = dynamic_cast<QComboBox*>(w)) write_current_item(box, integer_of(value));
        return;
    default: return;
    }
}

// A Bool property comes back as 0 or 1, and one that reads as text as 0.
int32_t read_integer(const Widget& widget, int32_t number) {
    return static_cast<int32_t>(integer_of(read_property(widget, number)));
}

bool read_bool(const Widget& widget, int32_t number) { return integer_of(read_property(widget, number)) != 0; }

Text read_text(const Widget& widget, int32_t number) { return read_property(widget, number).as_text(); }

// Goes through write_property, so the clamping there applies, and a page change raises its event
// before this returns.
void write_integer(const Widget& widget, int32_t number, int32_t value) {
    write_property(widget, number, TypedValue::of_integer(value));
}

void write_bool(const Widget& widget, int32_t number, bool value) {
    write_property(widget, number, TypedValue::of_bool(value));
}

void write_text(const Widget& widget, const Text& value, int32_t number) {
    write_property(widget, number, TypedValue::of_text(value));
}

}  // namespace morvane
