/*
 * Sets the clipboard text and confirms it by reading it back, and pauses by running a nested event
 * loop, or by a plain sleep when no application object exists.
 */
#include "ui/desktop_services.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include "ui/qt_text.h"
#include "values/tick_count.h"

namespace morvane {

bool set_clipboard_text(const Text& text) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QString unicode = to_qt(text);
    clipboard->setText(unicode, QClipboard::Clipboard);
    // The platform may refuse the text silently; reading it back tells.
    return clipboard->text(QClipboard::Clipboard) == unicode;
}

void pause_processing_events(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    if (!QCoreApplication::instance()) {
        sleep_ms(static_cast<uint32_t>(milliseconds));
        return;
    }
    QEventLoop loop;
    // The loop is the timer's receiver, so if it ends early the timer can't fire on a destroyed
    // loop.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Handlers can run in here, so a caller's state may have changed on return.
    loop.exec();
}

}  // namespace morvane
