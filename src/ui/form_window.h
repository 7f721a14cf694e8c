// A loaded window: the top-level Qt widget built from a WindowLayout, its
// widgets by form name, and the table of the windows that are loaded.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <unordered_map>
#include <vector>

#include "ui/widget_ref.h"
#include "ui/window_layout.h"

class QToolBar;

namespace morvane {

struct FormEntry {
    const WidgetRow* row = nullptr;  // its row of the layout table; null for the window itself
    QObject* object = nullptr;  // a QWidget, or a QTimer for a Timer
    QWidget* widget = nullptr;  // null for a Timer
};

class FormWindow : public QWidget {
public:
    FormWindow(WindowId id, const WindowLayout& layout);

    WindowId id() const { return id_; }
    const WindowLayout& layout() const { return layout_; }

    // The empty name finds the window itself. Completes the window first
    // when the name is not built yet or the window has been shown.
    FormEntry* find(const Text& form_name);
    // The same among the widgets built so far, completing nothing.
    FormEntry* find_built(const Text& form_name);
    void add(const WidgetRow& row, QObject* object, QWidget* widget);

    // A window may leave widgets that its first paint does not show (the
    // hidden pages) to be built once it has painted: its first paint makes
    // that happen right after it, and the first lookup of such a widget, or
    // any lookup once the window has been shown, at once. Handlers thus
    // always see the whole window.
    void leave_for_later(std::function<void()> build_rest);
    // Work that needs the whole window but not its first paint: run when it
    // is complete, at once if it is.
    void when_complete(std::function<void()> work);
    void complete();

    bool closing = false;
    // Runs once, when the window has accepted its close.
    std::function<void()> on_closed;

    // Sizes the client area so that the whole window rectangle, frame and
    // caption included, is the layout's size as far as the platform tells the
    // frame.
    void fit_to_frame();
    // Puts the whole window rectangle in the middle of the screen.
    void centre_on_screen();

protected:
    bool event(QEvent* event) override;

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A window manager tells the frame once it has taken the window on, after
    // it is mapped: the size and the centring are done again for the frame
    // it gave, once for each new frame, so a move by the user stays.
    void follow_frame();
    void keep_for_reopening();

    QMargins fitted_for_;
    bool centred_ = false;
    bool complete_ = true;
    bool shown_ = false;
    bool completion_scheduled_ = false;
    std::function<void()> build_rest_;
    std::vector<std::function<void()>> when_complete_;
    WindowId id_;
    const WindowLayout& layout_;
    std::unordered_map<Text, FormEntry> entries_;
    FormEntry self_;
};

// The loaded window of that kind, or null.
FormWindow* loaded_window(WindowId id);
void set_loaded_window(WindowId id, FormWindow* window);

// The entry behind a widget reference of a loaded window; raises the fatal
// runtime error when the window is not loaded or has no such widget.
FormEntry& require_entry(const Widget& widget);
// The same without the fatal error: null instead.
FormEntry* find_entry(const Widget& widget);

// Builds the window and its widgets (not shown) with their events connected.
FormWindow* build_window(WindowId id);

// The closed window of that kind that its layout keeps for reopening, taken
// out of keeping; null when there is none.
FormWindow* take_kept_window(WindowId id);
// Gives a kept window back its state as built: its title and size, and every
// widget's place, visibility and contents as its row gives them (typed text
// and its undo steps, list items, a picked moment and the keyboard focus of
// the last opening are gone). False when the window holds a kind of widget
// that cannot be reset so: it must then be built anew.
bool reset_to_layout(FormWindow* window);

// The window's key bindings, from its layout's table (window_keys.cpp).
void install_key_bindings(FormWindow* window);

}  // namespace morvane
