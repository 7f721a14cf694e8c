// The three charts of the statistics window, drawn with Qt Charts in the
// module morvane_charts, which the window loads the first time it opens: a
// start of the program that shows no statistics does not load Qt Charts and
// the OpenGL libraries it brings. The window decides every text, number and
// colour; the module only draws them, so it needs nothing but Qt.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

class QWidget;

namespace morvane {

// An amount axis from `first` to `last` with `ticks` ticks.
struct AmountAxis {
    double first = 0;
    double last = 100;
    int ticks = 2;
};

// The bars of income and expenses of each month and the line of the net.
struct MonthsPicture {
    QString title;
    QList<qreal> expenses, incomes;  // one per month
    QList<QPointF> net;              // (month index, net)
    AmountAxis amounts;
};

// The ways of a period as horizontal bars, listed from the bottom up.
struct WaysPicture {
    QString title;
    QList<qreal> amounts;
    QStringList labels;
    AmountAxis amount_axis;
    double bar_width = 0.7;  // a bar's share of its row
};

// What stays the same from one redraw to the next.
struct ChartsLook {
    QFont title_font;
    QFont way_font;  // the labels of the ways
    QString expense_name, income_name, net_name;
    QStringList month_names;
    QString months_name, expense_ways_name, income_ways_name;  // for assistive technology
    QColor expense_colour, income_colour, net_colour;
};

class StatisticsCharts {
public:
    virtual ~StatisticsCharts() = default;
    // The charts' views, children of the panel they were made on, in this
    // order of making.
    virtual QWidget* months_view() = 0;
    virtual QWidget* expense_ways_view() = 0;
    virtual QWidget* income_ways_view() = 0;
    // A redraw only replaces the values, so that no chart items pile up.
    virtual void show_months(const MonthsPicture& picture) = 0;
    virtual void show_expense_ways(const WaysPicture& picture) = 0;
    virtual void show_income_ways(const WaysPicture& picture) = 0;
};

// The module's one entry point.
using MakeStatisticsCharts = StatisticsCharts*(QWidget* panel, const ChartsLook& look);
inline constexpr const char* charts_module = "morvane_charts";
inline constexpr const char* make_statistics_charts_function = "morvane_make_statistics_charts";

}  // namespace morvane
