// Loading windows (dialog mode included), closing them, and focus.
#include "ui/windows.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

#include "ui/event_dispatch.h"
#include "ui/form_window.h"
#include "ui/modal_consult.h"

namespace morvane {
namespace {

// Runs the dialog's own loop until it is closed. Application modality keeps
// input away from every other window while their timers go on.
void run_dialog(FormWindow* window) {
    // The responder may run code that closes or deletes the window, so the guard is tested before
    // the pointer is used again.
    QPointer<FormWindow> guard(window);
    if (consult_modal_responder({.kind = ModalRequest::Kind::dialog, .window = window->id()})) {
        if (guard && loaded_window(window->id()) == window) window->close();
        return;
    }
    // A window already gone or replaced would never end the loop below.
    if (!guard || loaded_window(window->id()) != window) return;
    QEventLoop loop;
    // Either signal ends the loop: on_closed serves a window that is only hidden and kept,
    // destroyed one that is deleted.
    window->on_closed = [&loop] { loop.quit(); };
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

}  // namespace

bool load_window(WindowId id, std::optional<WindowId> parent, bool as_dialog) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    // A window marked closing does not count as open, so a load during that time goes on to set up
    // another.
    if (FormWindow* open = loaded_window(id); open && !open->closing) {
        if (open->isMinimized()) {
            open->showNormal();
        } else {
            open->raise();
            open->activateWindow();
        }
        return true;
    }
    FormWindow* window = take_kept_window(id);
    // A failed reset may leave the widgets half restored, so the window is discarded and built
    // anew.
    if (window && !reset_to_layout(window)) {
        delete window;
        window = nullptr;
    }
    if (!window) window = build_window(id);
    if (!window) return false;
    if (!as_dialog && parent) {
        if (FormWindow* owner = loaded_window(*parent)) window->setParent(owner, window->windowFlags());
    }
    // Registered before the created handler runs, so that lookups by id made in the handler find
    // this window.
    set_loaded_window(id, window);
    QPointer<FormWindow> guard(window);

    raise_event({Event::created, window_widget(id), 0});
    // The handler may have closed or replaced the window; it is then not shown, yet the load
    // counts as done.
    if (!guard || loaded_window(id) != window) return true;

    window->centre_on_screen();
    // Modality has to be set before show() to take effect.
    if (as_dialog) window->setWindowModality(Qt::ApplicationModal);
    window->show();
    if (as_dialog) run_dialog(window);
    return true;
}

void destroy_window(WindowId id) {
    FormWindow* window = loaded_window(id);
    if (!window || window->closing) return;
    // Set at once, so a second request returns early while the first is still queued.
    window->closing = true;
    QPointer<FormWindow> guard(window);
    // Queued, so the close runs from the event loop once the calling handler has returned; the
    // guard covers a window deleted by then.
    QMetaObject::invokeMethod(
        window, [guard] { if (guard) guard->close(); }, Qt::QueuedConnection);
}

void when_window_complete(WindowId id, std::function<void()> work) {
    // With no such window loaded, the work is dropped without running.
    if (FormWindow* window = loaded_window(id)) window->when_complete(std::move(work));
}

void complete_window(WindowId id) {
    if (FormWindow* window = loaded_window(id)) window->complete();
}

bool is_window_loaded(WindowId id) { return loaded_window(id) != nullptr; }

void set_focus(const Widget& widget) {
    FormEntry* entry = find_entry(widget);
    if (!entry || !entry->widget) return;
    if (entry->widget->isWindow()) {
        entry->widget->activateWindow();
    } else {
        entry->widget->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace morvane
