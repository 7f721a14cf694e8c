#include "ledger/statistics_window.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "charts/statistics_charts.h"
#include "ledger/data_files.h"
#include "ledger/entry_kinds.h"
#include "ledger/file_saving.h"
#include "ledger/stored_entries.h"
#include "reports/ledger_figures.h"
#include "ui/form_window.h"
#include "ui/qt_text.h"
#include "ui/save_dialog.h"
#include "ui/window_fonts.h"
#include "ui/windows.h"
#include "values/date_time.h"
#include "values/program_modules.h"

namespace morvane {
namespace {

// A breakdown shows this many ways; the rest are summed as "其他" so that
// every bar keeps a readable label.
constexpr size_t ways_shown = 7;

// The window has no meta-object of its own; it is found by its object name.
const QString window_name = QStringLiteral("statistics");

const QColor expense_colour(0xd0, 0x5a, 0x4e);
const QColor income_colour(0x3f, 0x8f, 0xc4);
const QColor net_colour(0x40, 0x40, 0x40);

QString number_text(int64_t amount) { return QString::number(amount); }

QString period_name(int year, int month) {
    QString name = QString::number(year) + to_qt("年");
    if (month != whole_year) name += QString::number(month) + to_qt("月");
    return name;
}

QString totals_text(const QString& period, const IncomeAndExpense& totals) {
    return period + to_qt("：支出 ") + number_text(totals.expense) + to_qt("    支入 ") + number_text(totals.income) +
           to_qt("    结余 ") + number_text(totals.net());
}

// A step of 1, 2, 2.5 or 5 times a power of ten, whole and at least `rough`.
double whole_nice_step(double rough) {
    double power = 1;
    while (power * 10 <= rough) power *= 10;
    for (double mantissa : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = mantissa * power;
        if (step >= rough && step == std::floor(step)) return step;
    }
    return 10 * power;
}

// Amounts are whole numbers: the axis steps by a whole, round number from a
// multiple of it at or below the lowest value, so that no two tick labels
// read alike ("%.0f" of 0.25 and 0.5). An empty chart shows 0 to 100.
AmountAxis amount_axis(double low, double high, int wanted_ticks) {
    low = std::min(0.0, low);
    if (high <= 0 && low == 0) high = 100;
    const double step = whole_nice_step((high - low) / (wanted_ticks - 1));
    const double first = std::floor(low / step) * step;
    const double last = std::max(std::ceil(high / step) * step, first + step);
    return {first, last, int(std::lround((last - first) / step)) + 1};
}

ChartsLook charts_look() {
    ChartsLook look;
    look.title_font = default_gui_font();
    // The axis drops a label taller than its row: a smaller font keeps
    // seven rows readable in the window's height.
    look.way_font = default_gui_font();
    look.way_font.setPixelSize(11);
    look.expense_name = to_qt("支出");
    look.income_name = to_qt("支入");
    look.net_name = to_qt("结余");
    for (int m = 0; m < 12; ++m) look.month_names << QString::number(m + 1) + to_qt("月");
    look.months_name = to_qt("每月支出与支入");
    look.expense_ways_name = to_qt("支出构成");
    look.income_ways_name = to_qt("支入构成");
    look.expense_colour = expense_colour;
    look.income_colour = income_colour;
    look.net_colour = net_colour;
    return look;
}

MonthsPicture months_picture(const std::array<IncomeAndExpense, 12>& months, int year) {
    MonthsPicture picture;
    picture.title = period_name(year, whole_year) + to_qt("每月支出与支入");
    double low = 0, high = 0;
    for (int m = 0; m < 12; ++m) {
        const IncomeAndExpense& sums = months[size_t(m)];
        picture.expenses << double(sums.expense);
        picture.incomes << double(sums.income);
        picture.net << QPointF(m, double(sums.net()));
        low = std::min({low, double(sums.net()), double(sums.expense), double(sums.income)});
        high = std::max({high, double(sums.net()), double(sums.expense), double(sums.income)});
    }
    picture.amounts = amount_axis(low, high, 5);
    return picture;
}

// The ways shown: the largest ones, then the rest summed as "其他".
std::vector<WaySum> shown_ways(std::vector<WaySum> ways) {
    if (ways.size() <= ways_shown) return ways;
    WaySum rest{.way = "其他"};
    for (size_t i = ways_shown - 1; i < ways.size(); ++i) {
        rest.amount += ways[i].amount;
        rest.share += ways[i].share;
    }
    ways.resize(ways_shown - 1);
    ways.push_back(rest);
    return ways;
}

// A bar's share of its row: rows of a short breakdown are tall, so their
// bars are as thick as those of a full one rather than filling the rows.
double bar_width(size_t ways) {
    const double full = 0.7;
    return ways >= ways_shown ? full : std::max(0.25, full * double(ways) / double(ways_shown));
}

// The ways of a period as horizontal bars, largest on top, each labelled with
// its amount and share.
WaysPicture ways_picture(const std::vector<WaySum>& all_ways, const QString& title) {
    WaysPicture picture;
    picture.title = title;
    const std::vector<WaySum> ways = shown_ways(all_ways);
    double low = 0, high = 0;
    // Categories run from the bottom up: the largest way goes in last, on top.
    for (auto way = ways.rbegin(); way != ways.rend(); ++way) {
        picture.amounts << double(way->amount);
        picture.labels << to_qt(way->way) + QStringLiteral("  ") + number_text(way->amount) + QStringLiteral("  ") +
                              QString::number(way->share * 100.0, 'f', 1) + QStringLiteral("%");
        low = std::min(low, double(way->amount));
        high = std::max(high, double(way->amount));
    }
    if (ways.empty()) picture.labels << to_qt("没有记录");
    // Three ticks leave room for the wide labels of large amounts.
    picture.amount_axis = amount_axis(low, high, 3);
    picture.bar_width = bar_width(ways.size());
    return picture;
}

ModuleFunction charts_maker() { return module_function(charts_module, make_statistics_charts_function); }

// Only called once charts_maker() has found the module.
std::unique_ptr<StatisticsCharts> make_charts(QWidget* panel) {
    auto* make = reinterpret_cast<MakeStatisticsCharts*>(charts_maker().address);
    return std::unique_ptr<StatisticsCharts>(make(panel, charts_look()));
}

}  // namespace

StatisticsWindow::StatisticsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(window_name);
    setWindowTitle(to_qt("统计"));
    setFont(default_gui_font());
    resize(820, 680);
    auto* window = new QVBoxLayout(this);
    window->addLayout(new_controls());
    window->addWidget(new_chart_panel(), 1);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    follow_entry_files();
}

// The row above the charts: the period boxes, 保存图片… and 关闭.
QHBoxLayout* StatisticsWindow::new_controls() {
    auto* year_label = new QLabel(to_qt("年份："), this);
    year_box_ = new QComboBox(this);
    year_box_->setObjectName(QStringLiteral("year"));
    year_box_->setAccessibleName(to_qt("年份"));
    year_label->setBuddy(year_box_);
    auto* month_label = new QLabel(to_qt("月份："), this);
    month_box_ = new QComboBox(this);
    month_box_->setObjectName(QStringLiteral("month"));
    month_box_->setAccessibleName(to_qt("月份"));
    month_label->setBuddy(month_box_);
    month_box_->addItem(to_qt("全年"), whole_year);
    for (int m = 1; m <= 12; ++m) month_box_->addItem(QString::number(m) + to_qt("月"), m);
    auto* save = new QPushButton(to_qt("保存图片…"), this);
    auto* close_button = new QPushButton(to_qt("关闭"), this);
    connect(year_box_, &QComboBox::activated, this, [this] { redraw(); });
    connect(month_box_, &QComboBox::activated, this, [this] { redraw(); });
    connect(save, &QPushButton::clicked, this, [this] { save_picture(); });
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);

    auto* controls = new QHBoxLayout;
    controls->addWidget(year_label);
    controls->addWidget(year_box_);
    controls->addSpacing(12);
    controls->addWidget(month_label);
    controls->addWidget(month_box_);
    controls->addStretch();
    controls->addWidget(save);
    controls->addWidget(close_button);
    return controls;
}

// Everything the picture holds lies on one panel: the period's figures,
// the months chart and the two charts of the ways.
QWidget* StatisticsWindow::new_chart_panel() {
    charts_panel_ = new QWidget(this);
    charts_panel_->setAutoFillBackground(true);
    year_figures_ = new QLabel(charts_panel_);
    year_figures_->setObjectName(QStringLiteral("year_figures"));
    month_figures_ = new QLabel(charts_panel_);
    month_figures_->setObjectName(QStringLiteral("month_figures"));
    charts_ = make_charts(charts_panel_);
    auto* ways_row = new QHBoxLayout;
    ways_row->addWidget(charts_->expense_ways_view());
    ways_row->addWidget(charts_->income_ways_view());
    auto* panel = new QVBoxLayout(charts_panel_);
    panel->setContentsMargins(6, 6, 6, 6);
    panel->addWidget(year_figures_);
    panel->addWidget(month_figures_);
    panel->addWidget(charts_->months_view(), 5);
    panel->addLayout(ways_row, 6);
    return charts_panel_;
}

// Every change of the books writes an entry file: a recording, an edit, a
// deletion, a restore, in this copy of the program or another. The figures
// are read again once such writes have paused for a moment, so that the
// several writes of one change cost one reading.
void StatisticsWindow::follow_entry_files() {
    constexpr int quiet_ms = 150;
    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(quiet_ms);
    connect(refresh_, &QTimer::timeout, this, [this] {
        if (isVisible()) reload();
    });
    entry_files_ = new QFileSystemWatcher(this);
    const QStringList paths = {QFile::decodeName(data_file_path(expense_kind().record_file).c_str()),
                               QFile::decodeName(data_file_path(income_kind().record_file).c_str())};
    entry_files_->addPaths(paths);
    connect(entry_files_, &QFileSystemWatcher::fileChanged, this, [this, paths](const QString&) {
        // A file put in place by a rename is a new file to follow.
        for (const QString& path : paths)
            if (!entry_files_->files().contains(path)) entry_files_->addPath(path);
        refresh_->start();
    });
}

StatisticsWindow::~StatisticsWindow() = default;

bool StatisticsWindow::reload() {
    const EntryReading expenses = stored_entries(expense_kind());
    const EntryReading incomes = expenses.read() ? stored_entries(income_kind()) : EntryReading{};
    if (!expenses.read() || !incomes.read()) {
        const bool expenses_failed = !expenses.read();
        message_box(entry_reading_failure_text(expenses_failed ? expense_kind() : income_kind(),
                                               expenses_failed ? expenses : incomes) +
                        "\r\n统计未能更新。",
                    message_flags::information, "统计");
        return false;
    }
    const int chosen_year = year(), chosen_month = month();
    figures_ = std::make_unique<LedgerFigures>(expenses.entries, incomes.entries);
    shown_year_ = 0;
    year_box_->clear();
    auto years = figures_->years();
    // A ledger without entries still shows the year its zeros are of.
    if (years.empty()) years.push_back(year_of(current_date_time()));
    for (int32_t y : years) year_box_->addItem(QString::number(y) + to_qt("年"), y);
    show_period(chosen_year, chosen_month);
    return true;
}

void StatisticsWindow::show_period(int wanted_year, int wanted_month) {
    if (wanted_year == 0) {
        const DateTime now = current_date_time();
        wanted_year = year_of(now);
        wanted_month = month_of(now);
        if (year_box_->findData(wanted_year) < 0 && year_box_->count() > 0) {
            wanted_year = year_box_->itemData(year_box_->count() - 1).toInt();
            wanted_month = whole_year;
        }
    }
    const int year_index = year_box_->findData(wanted_year);
    year_box_->setCurrentIndex(year_index >= 0 ? year_index : year_box_->count() - 1);
    month_box_->setCurrentIndex(std::max(0, month_box_->findData(wanted_month)));
    redraw();
}

int StatisticsWindow::year() const { return year_box_->currentIndex() >= 0 ? year_box_->currentData().toInt() : 0; }
int StatisticsWindow::month() const { return month_box_->currentData().toInt(); }

void StatisticsWindow::redraw() {
    const int y = year() != 0 ? year() : year_of(current_date_time());
    const int m = month();
    year_figures_->setText(totals_text(period_name(y, whole_year), figures_->totals(y, whole_year)));
    month_figures_->setText(m == whole_year ? QString()
                                            : totals_text(period_name(y, m), figures_->totals(y, m)));
    month_figures_->setVisible(m != whole_year);
    // A change of month leaves the year's bars as they are.
    if (y != shown_year_) charts_->show_months(months_picture(figures_->months_of(y), y));
    shown_year_ = y;
    charts_->show_expense_ways(ways_picture(figures_->expense_ways(y, m), period_name(y, m) + to_qt("支出构成")));
    charts_->show_income_ways(ways_picture(figures_->income_ways(y, m), period_name(y, m) + to_qt("支入构成")));
}

QPixmap StatisticsWindow::picture() { return charts_panel_->grab(); }

void StatisticsWindow::save_picture() {
    const QString name = to_qt("统计") + QStringLiteral("-") + QString::number(year()) +
                         (month() == whole_year ? QString() : QStringLiteral("-") + QString::number(month())) +
                         QStringLiteral(".png");
    const std::optional<std::string> path =
        ask_save_path(this, to_qt("保存图片"), name, to_qt("PNG 图片 (*.png)"));
    if (!path) return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture().save(&buffer, "PNG");
    save_whole_file(*path, std::string_view(png.constData(), size_t(png.size())));
}

StatisticsWindow* statistics_window() {
    FormWindow* main = loaded_window(WindowId::main);
    if (!main) return nullptr;
    return static_cast<StatisticsWindow*>(main->findChild<QWidget*>(window_name, Qt::FindDirectChildrenOnly));
}

StatisticsWindow* open_statistics_window() {
    FormWindow* main = loaded_window(WindowId::main);
    if (!main) return nullptr;
    StatisticsWindow* window = statistics_window();
    const bool fresh = !window;
    // A copy installed without its charts' module says so instead of showing nothing.
    if (const ModuleFunction maker = charts_maker(); fresh && !maker.address) {
        message_box_unicode(to_qt("统计图表无法显示：") + QString::fromLocal8Bit(maker.failure.c_str()),
                            message_flags::information, "统计");
        return nullptr;
    }
    if (fresh) {
        window = new StatisticsWindow(main);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // A window that could show no figures at all is not shown: empty charts
    // would read as an empty ledger.
    if (!window->reload() && fresh) {
        delete window;
        return nullptr;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace morvane
