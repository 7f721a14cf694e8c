#include "ledger/list_totals.h"

#include <QString>
#include <cmath>

#include "ui/qt_text.h"
#include "values/text_form.h"

namespace morvane {

QString totals_text(const EntryKind& kind, int rows, int64_t sum, std::optional<int32_t> average_days) {
    QString text = to_qt("共 ") + QString::number(rows) + to_qt(" 条  合计 ") + QString::number(sum);
    if (kind.totals_show_daily_average && average_days && *average_days > 0) {
        // One decimal is enough for a daily figure of whole-number amounts.
        const double average = std::round(double(sum) / *average_days * 10.0) / 10.0;
        text += to_qt("  日均 ") + to_qt(format_value(TypedValue::of_double(average)));
    }
    return text;
}

}  // namespace morvane
