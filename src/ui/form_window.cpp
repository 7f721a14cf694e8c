#include "ui/form_window.h"

#include <QCloseEvent>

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

void FormWindow::add(const WidgetSpec& spec, QObject* object, QWidget* widget) {
    entries_[spec.name] = FormEntry{&spec, object, widget};
}

void FormWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (slot(id_) == this) slot(id_) = nullptr;
    if (auto closed = std::move(on_closed)) closed();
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
