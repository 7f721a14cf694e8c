#include "ui/form_window.h"

#include <QCloseEvent>
#include <QWindow>

#include "values/fatal_error.h"

namespace morvane {
namespace {

QPointer<FormWindow>& slot(WindowId id) {
    static QPointer<FormWindow> main_window, about_window;
    return id == WindowId::about ? about_window : main_window;
}

}  // namespace

FormWindow::FormWindow(WindowId id, const WindowLayout& layout) : id_(id), layout_(layout) {
    setAttribute(Qt::WA_DeleteOnClose);
    self_ = FormEntry{nullptr, this, this};
}

FormEntry* FormWindow::find(const Text& form_name) {
    if (form_name.empty()) return &self_;
    auto it = entries_.find(form_name);
    return it == entries_.end() ? nullptr : &it->second;
}

void FormWindow::add(const WidgetRow& row, QObject* object, QWidget* widget) {
    entries_[row.name] = FormEntry{&row, object, widget};
}

void FormWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (slot(id_) == this) slot(id_) = nullptr;
    if (auto closed = std::move(on_closed)) closed();
}

void FormWindow::fit_to_frame() {
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize client(std::max(layout_.width - frame.left() - frame.right(), layout_.min_client_width),
                       std::max(layout_.height - frame.top() - frame.bottom(), layout_.min_client_height));
    if (client != size() || minimumSize() != maximumSize()) setFixedSize(client);
}

// Some platforms tell the frame only once the window is on screen.
void FormWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fit_to_frame();
}

void FormWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fit_to_frame();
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
