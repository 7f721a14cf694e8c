// The find bar's 自定义期间 dialog: the first and the last day of a period,
// each picked on a calendar.
#pragma once

#include <optional>

#include "reports/entry_periods.h"

class QString;
class QWidget;

namespace morvane {

struct CustomDays {
    CalendarDay first, last;  // a zero year: not chosen yet
};

// Asks for the days over `parent`, starting from the days chosen before, or
// from this month's first day and today; nothing when the user cancels.
std::optional<CustomDays> ask_custom_days(QWidget* parent, const CustomDays& before);

// "2026-12-01 至 2026-12-21", the days as the period's tooltip gives them.
QString custom_days_text(const CustomDays& days);

}  // namespace morvane
