/*
 * Keeps the one replaceable responder that can answer modal requests, and looks up the Qt objects
 * behind a widget reference.
 */
#include "ui/test_seam.h"

#include "ui/form_window.h"
#include "ui/modal_consult.h"

namespace morvane {
namespace {

ModalResponder& responder() {
    static ModalResponder installed;
    return installed;
}

}  // namespace

ModalResponder set_modal_responder(ModalResponder next) { return std::exchange(responder(), std::move(next)); }

std::optional<int32_t> consult_modal_responder(const ModalRequest& request) {
    // With nothing returned, message_box goes on to its real box.
    if (!responder()) return std::nullopt;
    // A copy: the responder may install another one while it answers.
    ModalResponder answer = responder();
    return answer(request);
}

// A widget without an entry gives null here, while the property functions use require_entry.
QWidget* qt_widget(const Widget& widget) {
    FormEntry* entry = find_entry(widget);
    return entry ? entry->widget : nullptr;
}

QObject* qt_object(const Widget& widget) {
    FormEntry* entry = find_entry(widget);
    return entry ? entry->object : nullptr;
}

}  // namespace morvane
