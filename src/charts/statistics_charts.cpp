// The module morvane_charts: StatisticsCharts on Qt Charts.
#include "charts/statistics_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QValueAxis>

#include "values/program_modules.h"

namespace morvane {
namespace {

// Only the chart with a line needs antialiasing; bars are whole pixels.
QChart* new_chart(QChartView*& view, QWidget* parent, const QFont& title_font, const QString& accessible_name,
                  bool smooth) {
    // The view takes over the chart and `parent` owns the view, so nothing is deleted here. The
    // view goes back through the reference, the chart as the result for the caller to build on.
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    chart->setTitleFont(title_font);
    view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing, smooth);
    view->setAccessibleName(accessible_name);
    return chart;
}

QValueAxis* new_amount_axis() {
    auto* axis = new QValueAxis;
    // Labels are rounded to whole numbers: on 0 to 1 with 5 ticks, both 0 and 0.25 read 0.
    axis->setLabelFormat(QStringLiteral("%.0f"));
    return axis;
}

void set_range(QValueAxis* axis, const AmountAxis& range) {
    axis->setRange(range.first, range.last);
    // The count includes both ends: 0 to 500 with 6 ticks gives a mark every 100.
    axis->setTickCount(range.ticks);
}

// Built once; a redraw replaces the values.
class MonthsChart {
public:
    MonthsChart(QChart* chart, const ChartsLook& look) : chart_(chart) {
        expenses_ = new QBarSet(look.expense_name);
        incomes_ = new QBarSet(look.income_name);
        expenses_->setColor(look.expense_colour);
        incomes_->setColor(look.income_colour);
        // `show` replaces bar values by index, so each month needs its slot beforehand. The index
        // is also the x of the net point, which puts it at the middle of that month's category.
        for (int m = 0; m < look.month_names.size(); ++m) {
            *expenses_ << 0;
            *incomes_ << 0;
            net_->append(m, 0);
        }
        net_->setName(look.net_name);
        net_->setColor(look.net_colour);
        net_->setPointsVisible(true);
        auto* bars = new QBarSeries;
        bars->append(expenses_);
        bars->append(incomes_);
        chart_->addSeries(bars);
        chart_->addSeries(net_);
        auto* months_axis = new QBarCategoryAxis;
        months_axis->append(look.month_names);
        chart_->addAxis(months_axis, Qt::AlignBottom);
        chart_->addAxis(amounts_, Qt::AlignLeft);
        // A series can be attached only to axes the chart already holds, hence the order. Sharing
        // both axes keeps bars and line on one scale; the casts give the braced list one element
        // type.
        for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(bars), static_cast<QAbstractSeries*>(net_)}) {
            series->attachAxis(months_axis);
            series->attachAxis(amounts_);
        }
    }

    void show(const MonthsPicture& picture) {
        chart_->setTitle(picture.title);
        // Values beyond the slots made in the constructor are ignored; with fewer values, the
        // remaining bars keep their old ones. Only `expenses` is measured, so `incomes` must be at
        // least as long.
        for (int m = 0; m < picture.expenses.size() && m < expenses_->count(); ++m) {
            expenses_->replace(m, picture.expenses[m]);
            incomes_->replace(m, picture.incomes[m]);
        }
        net_->replace(picture.net);
        set_range(amounts_, picture.amounts);
    }

private:
    QChart* chart_;
    QBarSet* expenses_ = nullptr;
    QBarSet* incomes_ = nullptr;
    // This and the axis below exist before the constructor body runs, which already uses both.
    QLineSeries* net_ = new QLineSeries;
    QValueAxis* amounts_ = new_amount_axis();
};

class WaysChart {
public:
    WaysChart(QChart* chart, const QColor& colour, const QFont& label_font) : chart_(chart) {
        chart_->legend()->hide();
        set_->setColor(colour);
        bars_->append(set_);
        chart_->addSeries(bars_);
        ways_->setLabelsFont(label_font);
        chart_->addAxis(ways_, Qt::AlignLeft);
        chart_->addAxis(amounts_, Qt::AlignBottom);
        bars_->attachAxis(ways_);
        bars_->attachAxis(amounts_);
    }

    void show(const WaysPicture& picture) {
        chart_->setTitle(picture.title);
        // The number of ways may differ from picture to picture, so the set is emptied and
        // refilled, not replaced by index as the months are.
        set_->remove(0, set_->count());
        set_->append(picture.amounts);
        // The bar of amounts[k] stands in row k. Qt leaves out a repeated category, so labels must
        // be distinct: with A, A, B the B would name row 1, not row 2.
        ways_->setCategories(picture.labels);
        set_range(amounts_, picture.amount_axis);
        bars_->setBarWidth(picture.bar_width);
    }

private:
    QChart* chart_;
    QBarSet* set_ = new QBarSet(QString());
    QHorizontalBarSeries* bars_ = new QHorizontalBarSeries;
    QBarCategoryAxis* ways_ = new QBarCategoryAxis;
    QValueAxis* amounts_ = new_amount_axis();
};

// Holds plain pointers to widgets the panel owns: deleting this object leaves the views in place,
// and it must not draw once the panel is gone.
class QtStatisticsCharts final : public StatisticsCharts {
public:
    QtStatisticsCharts(QWidget* panel, const ChartsLook& look)
        : months_(new_chart(months_view_, panel, look.title_font, look.months_name, true), look),
          expense_ways_(new_chart(expense_view_, panel, look.title_font, look.expense_ways_name, false),
                        look.expense_colour, look.way_font),
          income_ways_(new_chart(income_view_, panel, look.title_font, look.income_ways_name, false),
                       look.income_colour, look.way_font) {}

    QWidget* months_view() override { return months_view_; }
    QWidget* expense_ways_view() override { return expense_view_; }
    QWidget* income_ways_view() override { return income_view_; }
    void show_months(const MonthsPicture& picture) override { months_.show(picture); }
    void show_expense_ways(const WaysPicture& picture) override { expense_ways_.show(picture); }
    void show_income_ways(const WaysPicture& picture) override { income_ways_.show(picture); }

private:
    // Declared first: the charts below are made into these views.
    QChartView* months_view_ = nullptr;
    QChartView* expense_view_ = nullptr;
    QChartView* income_view_ = nullptr;
    MonthsChart months_;
    WaysChart expense_ways_;
    WaysChart income_ways_;
};

}  // namespace
}  // namespace morvane

// The name must equal `make_statistics_charts_function` and the signature `MakeStatisticsCharts`;
// nothing here makes the compiler compare them. The caller owns the result.
MORVANE_MODULE_ENTRY morvane::StatisticsCharts* morvane_make_statistics_charts(
    QWidget* panel, const morvane::ChartsLook& look) {
    return new morvane::QtStatisticsCharts(panel, look);
}
