/*
 * Supplies Qt with accessible interfaces for the program's windows, its draw panel and its marked
 * buttons. Qt calls the installed factory with an object, and the factory picks the matching class
 * or returns null to leave the object to Qt. The panel's text and the buttons' state are read from
 * the widget at each query, so nothing has to be kept in step. Button actions end in click(),
 * after a check for a modal window.
 */
#include "ui/accessibility.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>

#include "ui/draw_panel.h"
#include "ui/form_window.h"

namespace morvane {
namespace {

class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(FormWindow* window)
        : QAccessibleWidget(window, window->id() == WindowId::about ? QAccessible::Dialog : QAccessible::Window) {}
};

// The lines written on the panel, oldest first, as read-only text.
class PanelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PanelAccessible(DrawPanel* panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

    // Qt finds the text methods only through this cast; inheriting the interface isn't enough.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return all_text();
        return QAccessibleWidget::text(kind);
    }

    // The panel has no selection or caret, so this and the methods around it report empty values
    // and ignore changes.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Offsets count within the joined text, with end exclusive. Lines "ab" and "cd" make "ab\ncd",
    // 5 characters long, and text(3, 5) takes 2 characters from position 3: "cd".
    QString text(int start, int end) const override { return all_text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(all_text().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = *end = 0;
        return QString();
    }

private:
    // Joined afresh on each call, with a line break between lines but none after the last. The
    // cast holds because the constructor accepts only a DrawPanel.
    QString all_text() const {
        QStringList lines;
        for (const DrawPanel::Line& line : static_cast<const DrawPanel*>(widget())->lines()) lines.append(line.text);
        return lines.join(u'\n');
    }
};

// A press or a toggle through assistive technology is a click, as the
// mouse gives it, at once and only while no modal window keeps input from
// the button: Qt's own interfaces flip a check box's tick without its click
// (so the handler never runs) and press a push button by a delayed click
// that may land after a modal window has gone.
class FormButtonAccessible : public QAccessibleWidget {
public:
    explicit FormButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, qobject_cast<QCheckBox*>(button) ? QAccessible::CheckBox : QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        // An accessible name set on the widget wins; the caption serves only when there is none.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        // A checkable button offers toggle ahead of press; both lead to the same click in
        // doAction.
        if (button()->isCheckable()) names.prepend(toggleAction());
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction()) {
            if (button()->isEnabled() && !blocked_by_modal_window(button())) button()->click();
            // Returns even when the click was withheld, so that a blocked press doesn't reach Qt's
            // own action handling.
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Only buttons that mark_form_button has marked get the click behaviour. On others the property is
// missing and reads as false, so null is returned and Qt supplies its usual interface.
QAccessibleInterface* program_interface(const QString&, QObject* object) {
    if (auto* window = dynamic_cast<FormWindow*>(object)) return new WindowAccessible(window);
    if (auto* panel = dynamic_cast<DrawPanel*>(object)) return new PanelAccessible(panel);
    if (auto* button = qobject_cast<QAbstractButton*>(object); button && button->property("form_button").toBool()) {
        return new FormButtonAccessible(button);
    }
    return nullptr;
}

}  // namespace

void install_accessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(program_interface);
}

void mark_form_button(QWidget* button) { button->setProperty("form_button", true); }

// With a modal window open over another, a button in the window behind is blocked, while a button
// inside the modal window itself isn't. Without a modal window nothing is blocked.
bool blocked_by_modal_window(const QWidget* widget) {
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != widget->window() && !modal->isAncestorOf(widget);
}

}  // namespace morvane
