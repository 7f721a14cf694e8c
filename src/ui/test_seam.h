// For tests only: answering message boxes and dialogs, and reaching the real
// Qt objects behind form names to click them or type into them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ui/widget_ref.h"
#include "values/typed_value.h"

class QObject;
class QWidget;

namespace morvane {

struct ModalRequest {
    enum class Kind { message_box, dialog };
    Kind kind = Kind::message_box;
    // message_box: its text, flag word and caption (after the default caption).
    Text text{};
    int32_t flags = 0;
    Text caption{};
    // dialog: the window, already created and shown, its created handler run.
    WindowId window = WindowId::main;
};

// Consulted before a real box is shown or a dialog's own loop is entered.
// For a message box a value is its result; for a dialog any value closes the
// dialog at once (the responder may first work on it). No value (or no
// responder) lets the real box or dialog loop run.
using ModalResponder = std::function<std::optional<int32_t>(const ModalRequest&)>;

// Installs a responder and gives back the previous one; an empty one removes it.
ModalResponder set_modal_responder(ModalResponder responder);

// The Qt widget behind a widget reference (the window itself for an empty form
// name); nullptr when its window is not loaded, the name is unknown, or the
// widget is a Timer.
QWidget* qt_widget(const Widget& widget);

// The Qt object behind any widget, Timers (QTimer) included.
QObject* qt_object(const Widget& widget);

}  // namespace morvane
