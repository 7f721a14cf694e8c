// A window's key bindings, from its layout: each key runs the handler it
// names, with the window as the event's source.
#include <QKeySequence>
#include <QShortcut>

#include "ui/form_window.h"
#include "ui/handlers.h"

namespace morvane {

void install_key_bindings(FormWindow* window) {
    const Widget source = window_widget(window->id());
    for (const KeyBinding& key : window->layout().key_bindings) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.keys)), window);
        shortcut->setContext(Qt::WindowShortcut);
        const char* handler = key.handler;
        QObject::connect(shortcut, &QShortcut::activated, window,
                         [handler, source] { run_handler(handler, {Event::key_pressed, source, 0}); });
    }
}

}  // namespace morvane
