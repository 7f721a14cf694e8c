/*
 * Turns a widget event into a call of a named handler. raise_event gets the name that the layout
 * of the widget's window binds to the event, and run_handler finds the function under that name
 * and calls it; without a binding or a handler nothing happens. post_event takes the same path
 * later, from the event loop.
 */
#include <QCoreApplication>
#include <QMetaObject>
#include <map>
#include <set>

#include "ui/event_dispatch.h"
#include "ui/window_layout.h"

namespace morvane {
namespace {

std::map<std::string, Handler>& registered() {
    static std::map<std::string, Handler> handlers;
    return handlers;
}

const std::map<std::string, Handler>& own_handlers() {
    static const std::map<std::string, Handler> handlers{
        {"on_about_created", on_about_created},
        {"on_about_double_click", on_about_double_click},
    };
    return handlers;
}

// Registered handlers are searched first, so one registered under a name of this layer's own
// replaces it until reset_handlers. The pointer is into the map and holds only while that entry
// exists.
const Handler* find_handler(const std::string& name) {
    if (auto it = registered().find(name); it != registered().end()) return &it->second;
    if (auto it = own_handlers().find(name); it != own_handlers().end()) return &it->second;
    return nullptr;
}

// The first matching row wins. A row with an empty widget name matches the window itself.
const char* bound_name(const Widget& widget, Event event) {
    for (const Binding& b : window_layout(widget.window).bindings) {
        if (b.event == event && widget.form_name == b.widget) return b.handler;
    }
    return nullptr;
}

}  // namespace

void register_handler(const std::string& name, Handler handler) { registered()[name] = std::move(handler); }

void reset_handlers() { registered().clear(); }

bool has_handler(const std::string& name) { return find_handler(name) != nullptr; }

void run_handler(const std::string& name, const EventInfo& info) {
    // A copy: the handler may replace itself in the registry while it runs.
    if (const Handler* handler = find_handler(name); handler && *handler) {
        Handler run = *handler;
        run(info);
    }
}

std::vector<std::string> bound_handler_names(WindowId window) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    const WindowLayout& layout = window_layout(window);
    auto add = [&](const char* name) {
        // insert reports true only for a name not seen before, so the result keeps the order of
        // first mention.
        if (*name && seen.insert(name).second) names.emplace_back(name);
    };
    for (const Binding& b : layout.bindings) add(b.handler);
    for (const KeyBinding& key : layout.key_bindings) add(key.handler);
    return names;
}

bool is_bound(const Widget& widget, Event event) { return bound_name(widget, event) != nullptr; }

void raise_event(const EventInfo& info) {
    const char* name = bound_name(info.source, info.event);
    if (!name) return;
    run_handler(name, info);
}

void post_event(const EventInfo& info) {
    // The lambda holds its own copy of info, and the handler is looked up when it runs, not when
    // it is posted.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [info] { raise_event(info); }, Qt::QueuedConnection);
}

}  // namespace morvane
