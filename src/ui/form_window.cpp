#include "ui/form_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <utility>

#include "values/fatal_error.h"

namespace morvane {
namespace {

QPointer<FormWindow>& slot(WindowId id) {
    static QPointer<FormWindow> windows[window_id_count];
    return windows[static_cast<int>(id)];
}

// The closed windows kept for reopening.
QPointer<FormWindow>& kept(WindowId id) {
    static QPointer<FormWindow> windows[window_id_count];
    return windows[static_cast<int>(id)];
}

// A modal window's opening and closing tell every other window that it is
// blocked or free again; QWidget passes that on to each of the window's
// widgets, one event per widget (some 140 on the main window, twice per
// dialog or message box), though none of them acts on it: the blocking
// itself is the window's, kept by Qt apart from these events.
bool is_modal_block_change(QEvent::Type type) {
    return type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked;
}

QMargins frame_of(const QWidget* window) {
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

}  // namespace

FormWindow::FormWindow(WindowId id, const WindowLayout& layout) : id_(id), layout_(layout) {
    setAttribute(Qt::WA_DeleteOnClose, !layout.kept_for_reopening);
    self_ = FormEntry{nullptr, this, this};
}

FormEntry* FormWindow::find(const Text& form_name) {
    if (!complete_ && (shown_ || !find_built(form_name))) complete();
    return find_built(form_name);
}

FormEntry* FormWindow::find_built(const Text& form_name) {
    if (form_name.empty()) return &self_;
    auto it = entries_.find(form_name);
    return it == entries_.end() ? nullptr : &it->second;
}

void FormWindow::leave_for_later(std::function<void()> build_rest) {
    build_rest_ = std::move(build_rest);
    complete_ = false;
}

void FormWindow::when_complete(std::function<void()> work) {
    if (complete_) return work();
    when_complete_.push_back(std::move(work));
}

void FormWindow::complete() {
    if (complete_) return;
    complete_ = true;
    if (auto build = std::move(build_rest_)) build();
    for (auto& work : std::exchange(when_complete_, {})) work();
}

void FormWindow::add(const WidgetRow& row, QObject* object, QWidget* widget) {
    entries_[row.name] = FormEntry{&row, object, widget};
}

void FormWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (slot(id_) == this) slot(id_) = nullptr;
    // The window is deleted only later; until then its timers would go on
    // raising events for widgets that are no longer loaded.
    for (QTimer* timer : findChildren<QTimer*>()) timer->stop();
    if (layout_.kept_for_reopening) keep_for_reopening();
    if (auto closed = std::move(on_closed)) closed();
}

void FormWindow::keep_for_reopening() {
    QPointer<FormWindow>& place = kept(id_);
    // A second one of the kind (built while this one was closing) is not
    // kept: one is enough.
    if (place && place != this) return deleteLater();
    place = this;
}

FormWindow* take_kept_window(WindowId id) { return std::exchange(kept(id), nullptr).data(); }

void FormWindow::fit_to_frame() {
    const QMargins frame = frame_of(this);
    const QSize client(std::max(0, layout_.width - frame.left() - frame.right()),
                       std::max(0, layout_.height - frame.top() - frame.bottom()));
    if (client != size() || minimumSize() != maximumSize()) setFixedSize(client);
}

// A move places the frame's corner, so the whole window rectangle is what is
// centred, with the frame as far as the platform tells it.
void FormWindow::centre_on_screen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize whole(layout_.width, layout_.height);
    const QPoint corner(area.x() + (area.width() - whole.width()) / 2, area.y() + (area.height() - whole.height()) / 2);
    // Once the frame is known, the client is placed inside it directly: move()
    // skips a position Qt already believes it has, which the window may not
    // have on screen when its frame arrived after it was placed.
    const QMargins frame = frame_of(this);
    if (QWindow* handle = windowHandle(); handle && frame != QMargins()) {
        handle->setPosition(corner + QPoint(frame.left(), frame.top()));
    } else {
        move(corner);
    }
    centred_ = true;
    fitted_for_ = frame_of(this);
}

void FormWindow::follow_frame() {
    const QMargins frame = frame_of(this);
    if (frame == fitted_for_) return;
    fitted_for_ = frame;
    fit_to_frame();
    if (centred_) centre_on_screen();
}

bool FormWindow::event(QEvent* event) {
    if (is_modal_block_change(event->type())) return true;
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        shown_ = true;
        follow_frame();
        break;
    case QEvent::Paint:
        // The window is being painted, its widgets next: the rest is built
        // in a later turn of the event loop, once the paint is on screen.
        if (!complete_ && !completion_scheduled_) {
            completion_scheduled_ = true;
            QTimer::singleShot(0, this, [this] { complete(); });
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::UpdateRequest:
        follow_frame();
        break;
    default: break;
    }
    return handled;
}

// The StatusBar keeps to the bottom edge of the client area, at full width.
void FormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (auto& [name, entry] : entries_) {
        if (entry.row->kind == WidgetKind::StatusBar) {
            const int h = entry.widget->height();
            entry.widget->setGeometry(0, height() - h, width(), h);
        }
    }
}

FormWindow* loaded_window(WindowId id) { return slot(id).data(); }

void set_loaded_window(WindowId id, FormWindow* window) { slot(id) = window; }

FormEntry* find_entry(const Widget& widget) {
    FormWindow* window = loaded_window(widget.window);
    return window ? window->find(widget.form_name) : nullptr;
}

FormEntry& require_entry(const Widget& widget) {
    if (!loaded_window(widget.window)) fatal_runtime_error(0, "未载入欲访问窗口组件所在的窗口");
    FormEntry* entry = find_entry(widget);
    if (!entry) fatal_runtime_error(0, "欲访问的窗口组件不存在：" + widget.form_name);
    return *entry;
}

}  // namespace morvane
