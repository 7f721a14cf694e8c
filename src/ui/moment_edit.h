// The date-and-time field of the entry forms and of the edit dialog. It says
// "现在" (now) until the user picks a moment, so that recording keeps taking
// the click's own moment unless the user asks for another one; whole seconds.
#pragma once

#include <QDateTimeEdit>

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

protected:
    // The first step, key or click on a field that says "现在" starts from
    // the present moment, not from the far past that stands for "现在".
    void stepBy(int steps) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void leave_now();
};

}  // namespace morvane
