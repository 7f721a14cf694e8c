// Message boxes: the flag word's low four bits choose the buttons, the next
// four the icon; results count OK 0, Cancel 1, Abort 2, Retry 3, Ignore 4,
// Yes 5, No 6.
#include <QApplication>
#include <QMessageBox>
#include <utility>

#include "ui/modal_consult.h"
#include "ui/qt_text.h"
#include "ui/windows.h"

namespace morvane {
namespace {

constexpr std::pair<QMessageBox::StandardButton, int32_t> results[] = {
    {QMessageBox::Ok, 0},    {QMessageBox::Cancel, 1}, {QMessageBox::Abort, 2}, {QMessageBox::Retry, 3},
    {QMessageBox::Ignore, 4}, {QMessageBox::Yes, 5},    {QMessageBox::No, 6},
};

QMessageBox::StandardButtons buttons_of(int32_t flags) {
    switch (flags & 0x0F) {
    case 1: return QMessageBox::Ok | QMessageBox::Cancel;
    case 2: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case 3: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case 4: return QMessageBox::Yes | QMessageBox::No;
    case 5: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon icon_of(int32_t flags) {
    switch (flags & 0xF0) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Esc and the close box: Cancel where there is one, else OK where that is the only way out.
QMessageBox::StandardButton escape_of(QMessageBox::StandardButtons buttons) {
    if (buttons & QMessageBox::Cancel) return QMessageBox::Cancel;
    if (buttons == QMessageBox::Ok) return QMessageBox::Ok;
    return QMessageBox::NoButton;
}

int32_t result_of(QMessageBox::StandardButton button) {
    for (const auto& [b, code] : results) {
        if (b == button) return code;
    }
    return 0;
}

}  // namespace

int32_t message_box(const Text& text, int32_t flags, const Text& caption) {
    return message_box_unicode(to_qt(text), flags, caption);
}

int32_t message_box_unicode(const QString& text, int32_t flags, const Text& caption) {
    const Text shown_caption = caption.empty() ? Text("信息：") : caption;
    if (auto answer = consult_modal_responder(
            {.kind = ModalRequest::Kind::message_box, .text = from_qt(text), .flags = flags, .caption = shown_caption})) {
        return *answer;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    install_chinese_qt_texts();
    install_program_icon();

    const QMessageBox::StandardButtons buttons = buttons_of(flags);
    // No owner window; application modality keeps every window from input
    // while the box's own loop goes on dispatching their events.
    QMessageBox box(icon_of(flags), to_qt(shown_caption), crlf_to_lf(text), buttons, nullptr);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    const QMessageBox::StandardButton escape = escape_of(buttons);
    if (escape != QMessageBox::NoButton) box.setEscapeButton(escape);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    return result_of(clicked ? box.standardButton(clicked) : escape);
}

}  // namespace morvane
