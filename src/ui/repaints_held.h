// Holds a widget's repaints off for its lifetime, for work that would
// repaint more of it than it changes; the caller then asks for the repaint
// of what did change.
#pragma once

#include <QWidget>

namespace morvane {

// Without the repaint of the whole widget that switching repaints on again
// through setUpdatesEnabled asks for.
class RepaintsHeld {
public:
    explicit RepaintsHeld(QWidget* widget) : widget_(widget), held_before_(widget->testAttribute(Qt::WA_UpdatesDisabled)) {
        widget_->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    ~RepaintsHeld() { widget_->setAttribute(Qt::WA_UpdatesDisabled, held_before_); }
    RepaintsHeld(const RepaintsHeld&) = delete;
    RepaintsHeld& operator=(const RepaintsHeld&) = delete;

private:
    QWidget* widget_;
    bool held_before_;
};

}  // namespace morvane
