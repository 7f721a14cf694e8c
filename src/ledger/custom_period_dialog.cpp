/*
 * Runs a modal form with two calendar fields and hands the picked days back as plain year, month
 * and day numbers. Qt dates exist only inside these functions; both the dialog and the tooltip
 * text convert through the same pair of helpers.
 */
#include "ledger/custom_period_dialog.h"

#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>

#include "ui/qt_text.h"

namespace morvane {
namespace {

CalendarDay day_of_date(const QDate& date) { return {date.year(), date.month(), date.day()}; }
QDate date_of_day(const CalendarDay& day) { return QDate(day.year, day.month, day.day); }

// The field has no parent yet; the caller must put it in a layout that belongs to a dialog.
QDateEdit* new_day_field(const QDate& shown, const char* object_name) {
    auto* field = new QDateEdit(shown);
    field->setCalendarPopup(true);
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    field->setObjectName(QString::fromLatin1(object_name));
    return field;
}

}  // namespace

std::optional<CustomDays> ask_custom_days(QWidget* parent, const CustomDays& before) {
    QDialog dialog(parent);
    dialog.setWindowTitle(to_qt("自定义期间"));
    dialog.setObjectName(QStringLiteral("custom_period"));
    const QDate today = QDate::currentDate();
    // Each end falls back by itself: with neither chosen on 2026-12-21, the fields show 2026-12-01
    // and 2026-12-21.
    QDateEdit* first =
        new_day_field(before.first.year ? date_of_day(before.first) : QDate(today.year(), today.month(), 1), "from");
    QDateEdit* last = new_day_field(before.last.year ? date_of_day(before.last) : today, "to");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Adding the rows makes the dialog the parent of the fields and buttons, so they are deleted
    // with it on return.
    auto* form = new QFormLayout(&dialog);
    form->addRow(to_qt("从："), first);
    form->addRow(to_qt("到："), last);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return CustomDays{day_of_date(first->date()), day_of_date(last->date())};
}

// Needs both days chosen: a zero year gives an invalid QDate, whose text is empty.
QString custom_days_text(const CustomDays& days) {
    return date_of_day(days.first).toString(Qt::ISODate) + to_qt(" 至 ") + date_of_day(days.last).toString(Qt::ISODate);
}

}  // namespace morvane
