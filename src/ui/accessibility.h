// What assistive technology sees of the program's own widgets where Qt's
// interfaces fall short: the windows as a frame and a dialog (not a filler),
// the ticker panel's painted lines as text, and Buttons and CheckBoxes whose
// press and toggle actions are clicks, so that their handlers run as for the
// mouse and never past a modal window.
#pragma once

class QWidget;

namespace morvane {

// Installs the interface factory; later calls do nothing.
void install_accessibility();

// Marks a Button or CheckBox of a window so that its actions click it.
// Mark it before its caption is set: setting one may already ask for the
// button's accessible interface, which is made once.
void mark_form_button(QWidget* button);

// True when a modal window other than the widget's own keeps input away
// from the widget's window: a press that reaches it anyway (through
// assistive technology) must not run its handler.
bool blocked_by_modal_window(const QWidget* widget);

}  // namespace morvane
