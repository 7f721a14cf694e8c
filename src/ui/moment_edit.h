// The date-and-time field of the entry forms and of the edit dialog. It says
// "现在" (now) until the user picks a moment, so that recording keeps taking
// the click's own moment unless the user asks for another one; whole seconds.
#pragma once

#include <QDateTimeEdit>
#include <optional>

#include "values/typed_value.h"

namespace morvane {

class MomentEdit : public QDateTimeEdit {
public:
    explicit MomentEdit(QWidget* parent = nullptr);

    // True while the field says "现在".
    bool says_now() const;
    void set_now();
    // The picked moment; while the field says "现在", the present moment.
    DateTime moment() const;
    void set_moment(DateTime moment);
    // As built: "现在", the day field current, no click pending.
    void start_over();

protected:
    // The first step, key or click on a field that says "现在" starts from
    // the present moment, not from the far past that stands for "现在".
    void stepBy(int steps) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void leave_now();
    // A click shows the present moment to start from; when the user then
    // closes the calendar or leaves the field with nothing changed, the
    // field says "现在" again: nothing was picked.
    void back_to_now_if_untouched();
    std::optional<QDateTime> shown_for_click_;
};

}  // namespace morvane
