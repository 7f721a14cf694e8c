// The statistics window "统计": income and expenses per month of a chosen
// year with the net of each month, the ways of the year or of one month
// largest first, and the totals in figures. The figures are read from the
// record files when the window opens, and again after each change of them
// (by this copy of the program or another) while it is open.
#pragma once

#include <QWidget>
#include <memory>

class QComboBox;
class QFileSystemWatcher;
class QHBoxLayout;
class QLabel;
class QTimer;

namespace morvane {

class LedgerFigures;
class StatisticsCharts;

class StatisticsWindow : public QWidget {
public:
    explicit StatisticsWindow(QWidget* parent);
    ~StatisticsWindow() override;

    // Reads the entries anew and shows the chosen year and month; when they
    // cannot be read, a box says why, the figures stay and the result is false.
    bool reload();
    // Year 0: the default (this year when it has entries, else the last one).
    void show_period(int year, int month);
    int year() const;
    int month() const;  // 0 for the whole year

    // The charts and figures as one picture, as "保存图片…" writes it.
    QPixmap picture();

private:
    QHBoxLayout* new_controls();
    QWidget* new_chart_panel();
    void follow_entry_files();
    void redraw();
    void save_picture();

    std::unique_ptr<LedgerFigures> figures_;
    int shown_year_ = 0;  // the year the monthly bars show, 0 before the first redraw
    QComboBox* year_box_ = nullptr;
    QComboBox* month_box_ = nullptr;
    QLabel* year_figures_ = nullptr;
    QLabel* month_figures_ = nullptr;
    QWidget* charts_panel_ = nullptr;  // the year's and month's figures and the charts
    std::unique_ptr<StatisticsCharts> charts_;
    QFileSystemWatcher* entry_files_ = nullptr;
    QTimer* refresh_ = nullptr;
};

// Opens the window over the main window, or brings it forward with fresh
// figures when it is open already; gives it (null when the entries could not
// be read, or the charts' module not loaded, for a window not yet open).
StatisticsWindow* open_statistics_window();

// The open statistics window, or null.
StatisticsWindow* statistics_window();

}  // namespace morvane
