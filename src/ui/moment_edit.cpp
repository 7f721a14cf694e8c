#include "ui/moment_edit.h"

#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>

#include "values/date_time.h"

namespace morvane {
namespace {

// QDateTimeEdit shows its special text at its minimum: that minimum stands
// for "现在". It is the earliest day the field can show, so that any stored
// moment after it (the zero moment of a record never written, 1899-12-30,
// too) is shown as itself rather than as "现在".
const QDateTime now_mark(QDate(100, 1, 1), QTime(0, 0, 0));

QDateTime to_qt_moment(DateTime moment) {
    return QDateTime(QDate(year_of(moment), month_of(moment), day_of(moment)),
                     QTime(hour_of(moment), minute_of(moment), second_of(moment)));
}

DateTime from_qt_moment(const QDateTime& moment) {
    const QDate d = moment.date();
    const QTime t = moment.time();
    return make_date_time(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

}  // namespace

MomentEdit::MomentEdit(QWidget* parent) : QDateTimeEdit(parent) {
    setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    setMinimumDateTime(now_mark);
    setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
    setSpecialValueText(QStringLiteral(u"现在"));
    // The calendar names months and weekdays in the program's language,
    // whatever the system's is.
    setLocale(QLocale(QLocale::Chinese, QLocale::China));
    setCalendarPopup(true);
    setCurrentSection(QDateTimeEdit::DaySection);
    set_now();
    if (QCalendarWidget* calendar = calendarWidget()) calendar->window()->installEventFilter(this);
}

bool MomentEdit::says_now() const { return dateTime() == now_mark; }

void MomentEdit::set_now() { setDateTime(now_mark); }

DateTime MomentEdit::moment() const { return says_now() ? current_date_time() : from_qt_moment(dateTime()); }

void MomentEdit::set_moment(DateTime moment) { setDateTime(to_qt_moment(moment)); }

void MomentEdit::start_over() {
    shown_for_click_.reset();
    // While the field says "现在" it shows no sections to make current: the
    // day is made current on a moment first, as the constructor does.
    setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)));
    setCurrentSection(QDateTimeEdit::DaySection);
    set_now();
}

void MomentEdit::leave_now() {
    if (!says_now()) return;
    set_moment(current_date_time());
    if (calendarWidget()) calendarWidget()->setSelectedDate(date());
}

void MomentEdit::stepBy(int steps) {
    if (says_now()) {
        leave_now();
        return;
    }
    QDateTimeEdit::stepBy(steps);
}

void MomentEdit::keyPressEvent(QKeyEvent* event) {
    const bool moves_focus = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
                             event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
                             event->key() == Qt::Key_Enter;
    if (!moves_focus && says_now()) {
        leave_now();
        // Up, Down and the like have done their work: the field now shows the present.
        if (event->text().isEmpty()) return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

void MomentEdit::mousePressEvent(QMouseEvent* event) {
    if (says_now()) {
        leave_now();  // the calendar opens on today
        shown_for_click_ = dateTime();
    }
    QDateTimeEdit::mousePressEvent(event);
}

void MomentEdit::back_to_now_if_untouched() {
    if (shown_for_click_ && dateTime() == *shown_for_click_) set_now();
    shown_for_click_.reset();
}

void MomentEdit::focusOutEvent(QFocusEvent* event) {
    // The calendar taking the focus is no leaving of the field.
    if (event->reason() != Qt::PopupFocusReason) back_to_now_if_untouched();
    QDateTimeEdit::focusOutEvent(event);
}

bool MomentEdit::eventFilter(QObject* watched, QEvent* event) {
    // The calendar closes after a picked day has reached the field.
    if (event->type() == QEvent::Hide && calendarWidget() && watched == calendarWidget()->window())
        back_to_now_if_untouched();
    return QDateTimeEdit::eventFilter(watched, event);
}

// The field's own menu, with a way back to "现在" at the top.
void MomentEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = lineEdit()->createStandardContextMenu();
    QAction* now = new QAction(QStringLiteral(u"现在"), menu);
    connect(now, &QAction::triggered, this, &MomentEdit::set_now);
    menu->insertAction(menu->actions().value(0), now);
    menu->insertSeparator(menu->actions().value(1));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace morvane
