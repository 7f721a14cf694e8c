// Raising an event: the binding of the widget's window gives the handler
// name, the registry the handler. Internal to the widget layer.
#pragma once

#include "ui/handlers.h"

namespace morvane {

// Runs the bound handler now, if the event is bound and its name registered.
void raise_event(const EventInfo& info);

// Runs it once control is back in the event loop.
void post_event(const EventInfo& info);

// True when the widget's window binds this event of the widget.
bool is_bound(const Widget& widget, Event event);

// This layer's own handlers (about window).
void on_about_created(const EventInfo& info);
void on_about_double_click(const EventInfo& info);

}  // namespace morvane
