// A window kept for reopening (WindowLayout::kept_for_reopening) is given
// back as build_window makes it, widget by widget.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/edit_boxes.h"
#include "ui/form_window.h"
#include "ui/moment_edit.h"
#include "ui/qt_text.h"

namespace morvane {
namespace {

QString text_of(const WidgetRow& row) { return row.text ? to_qt(row.text) : QString(); }

// The widget's contents as its row builds them; false for a kind this
// cannot do.
bool reset_contents(const WidgetRow& row, QWidget* widget) {
    switch (row.kind) {
    case WidgetKind::Label: static_cast<QLabel*>(widget)->setText(text_of(row)); return true;
    case WidgetKind::Button: static_cast<QPushButton*>(widget)->setText(text_of(row)); return true;
    // Setting a text also drops the box's undo steps and selection.
    case WidgetKind::EditBox: set_edit_box_text(widget, text_of(row)); return true;
    case WidgetKind::ComboBox: {
        auto* box = static_cast<QComboBox*>(widget);
        box->clear();
        if (QLineEdit* line = box->lineEdit()) line->setText(QString());
        return true;
    }
    case WidgetKind::MomentEdit: static_cast<MomentEdit*>(widget)->start_over(); return true;
    default: return false;
    }
}

}  // namespace

bool reset_to_layout(FormWindow* window) {
    const WindowLayout& layout = window->layout();
    for (const WidgetRow& row : layout.widgets) {
        FormEntry* entry = window->find_built(row.name);
        if (!entry || !entry->widget || !reset_contents(row, entry->widget)) return false;
        entry->widget->setGeometry(row.place.x, row.place.y, row.place.width, row.place.height);
        entry->widget->setVisible(row.shown);
    }
    window->setWindowTitle(to_qt(layout.title));
    window->fit_to_frame();
    // A fresh window gives the focus to its first widget when it is shown.
    if (QWidget* focused = window->focusWidget()) focused->clearFocus();
    window->closing = false;
    window->on_closed = nullptr;
    return true;
}

}  // namespace morvane
