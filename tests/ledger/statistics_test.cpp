// The statistics window on the real main window: opened by Ctrl+T and by the
// lists' context menu, its figures and charts for a ledger whose sums are
// known, and its picture saved as PNG.
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QBarCategoryAxis>
#include <QValueAxis>

#include <cmath>

#include "ledger/data_files.h"
#include "ledger/statistics_window.h"
#include "held_file.h"
#include "ledger_fixture.h"
#include "ui/qt_text.h"
#include "ui/save_dialog.h"
#include "ui/test_seam.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {

// Drives the statistics window through the real main window and compares its labels, chart series
// and saved picture with sums that can be added up by hand. SetUp writes a small fixed ledger to
// the data files before the program starts; a test then opens the window, picks a year and month
// through choose, and reads the result back through label, bar_values and way_labels. The charts
// are addressed by position: 0 holds the monthly sums, 1 the expenses by way, 2 the incomes by
// way. These helpers look inside window(), so the window has to be open first.
class StatisticsTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        create_entry_file(expense_kind());
        create_entry_file(income_kind());
        // The moments sit on the edges of the periods: the last second of one year, the first
        // moment of the next, the last second of January. An entry counted in the wrong month or
        // year would change the sums the tests expect. The entry of 15 January follows that of the
        // 31st, so the file is not in date order either.
        for (const LedgerEntry& e : std::vector<LedgerEntry>{
                 {make_date_time(2025, 12, 31, 23, 59, 59), "午饭", 10, "无"},
                 {make_date_time(2026, 1, 1), "午饭", 12, "无"},
                 {make_date_time(2026, 1, 31, 23, 59, 59), "房租", 800, "无"},
                 {make_date_time(2026, 1, 15, 8), "午饭", 15, "无"},
                 {make_date_time(2026, 3, 2, 12), "交通", 3, "无"},
                 {make_date_time(2026, 12, 21, 8, 10, 16), "午饭", 20, "无"}})
            add_stored_entry(expense_kind(), e);
        for (const LedgerEntry& e : std::vector<LedgerEntry>{{make_date_time(2026, 1, 10), "工资", 5000, "无"},
                                                            {make_date_time(2026, 3, 10), "工资", 4000, "无"}})
            add_stored_entry(income_kind(), e);
        // Incomes of 5000 + 4000 less expenses of 10 + 12 + 800 + 15 + 3 + 20 = 860 leave 8140.
        // This spans both years, so it differs from the net of 8150 that 2026 alone shows.
        create_balance_file(8140);
        for (std::string_view preset : preset_files) write_file(preset, fresh_preset_content);
        // The data files have to exist before this, or the start would ask the first-run question.
        start();
    }
    void TearDown() override {
        // The responder a test sets captures that test's locals by reference, so it must not
        // outlive the test. An empty one replaces it before the base class tears down.
        set_save_path_responder({});
        LedgerTest::TearDown();
    }

    // Null while no window has been opened, which the first test uses to show that Ctrl+T creates
    // it.
    StatisticsWindow* window() { return statistics_window(); }
    StatisticsWindow* open_by_ctrl_t() {
        press_key(qt_widget(window_widget(WindowId::main)), Qt::Key_T, Qt::ControlModifier);
        process_events();
        return window();
    }
    // Picks an item of the window's year or month box as the user does.
    void choose(const char* box_name, const QString& item) {
        auto* box = window()->findChild<QComboBox*>(QString::fromLatin1(box_name));
        const int index = box->findText(item);
        // A failure here ends only this helper; the calling test goes on with the box unchanged.
        ASSERT_GE(index, 0) << item.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, the signal Qt keeps for a choice made by
        // the user, so it is emitted by hand.
        emit box->activated(index);
    }
    void click_save() {
        for (QPushButton* button : window()->findChildren<QPushButton*>())
            if (button->text() == to_qt("保存图片…")) QTest::mouseClick(button, Qt::LeftButton);
    }
    QString label(const char* name) { return window()->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QChart* chart(int index) { return window()->findChildren<QChartView*>().at(index)->chart(); }
    std::vector<double> bar_values(int chart_index, int set) {
        // The bar series has to be the chart's first; in chart 0 the net line comes second. There
        // set 0 is the expenses and set 1 the incomes, with January at index 0.
        auto* bars = static_cast<QAbstractBarSeries*>(chart(chart_index)->series().at(0));
        std::vector<double> values;
        for (int i = 0; i < bars->barSets().at(set)->count(); ++i) values.push_back(bars->barSets().at(set)->at(i));
        return values;
    }
    // The ways and their figures are the category texts of the vertical axis, since these bars lie
    // horizontally. A chart without such an axis yields an empty list.
    QStringList way_labels(int chart_index) {
        for (QAbstractAxis* axis : chart(chart_index)->axes(Qt::Vertical))
            if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) return categories->categories();
        return {};
    }
};

QString q(const char* gbk) { return to_qt(gbk); }

TEST_F(StatisticsTest, CtrlTOpensTheYearWithItsMonthlySumsAndNet) {
    ASSERT_EQ(window(), nullptr);
    StatisticsWindow* shown = open_by_ctrl_t();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    auto* years = shown->findChild<QComboBox*>(QStringLiteral("year"));
    ASSERT_EQ(years->count(), 2);
    EXPECT_EQ(years->itemText(0), q("2025年"));
    EXPECT_EQ(years->itemText(1), q("2026年"));

    choose("year", q("2026年"));
    choose("month", q("全年"));
    EXPECT_EQ(label("year_figures"), q("2026年：支出 850    支入 9000    结余 8150"));
    EXPECT_TRUE(label("month_figures").isEmpty());
    // January is 12 + 800 + 15 = 827; the 10 from the last second of 2025 must not show up here.
    EXPECT_EQ(bar_values(0, 0), (std::vector<double>{827, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 20}));
    EXPECT_EQ(bar_values(0, 1), (std::vector<double>{5000, 0, 4000, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    auto* net = qobject_cast<QLineSeries*>(chart(0)->series().at(1));
    ASSERT_NE(net, nullptr);
    // Net is income less expense of the same month: 5000 - 827 = 4173 for January, 4000 - 3 = 3997
    // for March, 0 - 20 = -20 for December.
    EXPECT_EQ(net->at(0).y(), 4173);
    EXPECT_EQ(net->at(2).y(), 3997);
    EXPECT_EQ(net->at(11).y(), -20);
    // The year's expenses by way, largest on top (categories run bottom up).
    EXPECT_EQ(way_labels(1), (QStringList{q("交通  3  0.4%"), q("午饭  47  5.5%"), q("房租  800  94.1%")}));
    // The bars run in the order of the labels. 午饭 is 12 + 15 + 20 = 47, and 47 of 850 is 5.53 %,
    // shown as 5.5%.
    EXPECT_EQ(bar_values(1, 0), (std::vector<double>{3, 47, 800}));
    EXPECT_EQ(way_labels(2), (QStringList{q("工资  9000  100.0%")}));
}

TEST_F(StatisticsTest, AMonthShowsItsOwnTotalsAndWays) {
    open_by_ctrl_t();
    choose("year", q("2026年"));
    choose("month", q("1月"));
    EXPECT_EQ(label("month_figures"), q("2026年1月：支出 827    支入 5000    结余 4173"));
    // Shares are taken of the month's total, not the year's: 27 of 827 is 3.26 %, shown as 3.3%.
    EXPECT_EQ(way_labels(1), (QStringList{q("午饭  27  3.3%"), q("房租  800  96.7%")}));
    // Only the year changes here. The month box keeps January, which has no entries in 2025, so
    // its totals are zero and the income chart carries the single category 没有记录 in place of ways.
    choose("year", q("2025年"));
    EXPECT_EQ(label("year_figures"), q("2025年：支出 10    支入 0    结余 -10"));
    EXPECT_EQ(label("month_figures"), q("2025年1月：支出 0    支入 0    结余 0"));
    EXPECT_EQ(way_labels(2), (QStringList{q("没有记录")}));
    choose("month", q("12月"));
    EXPECT_EQ(way_labels(1), (QStringList{q("午饭  10  100.0%")}));
}

// Amounts are whole numbers: every amount axis steps by a whole number from
// a whole number and covers its bars, so no two tick labels read alike, for
// large, tiny and missing amounts; twice over, as a change of period redraws.
TEST_F(StatisticsTest, AmountAxesStepByWholeNumbersAndCoverTheirBars) {
    open_by_ctrl_t();
    const std::pair<const char*, const char*> periods[] = {
        {"2026年", "全年"}, {"2026年", "3月"}, {"2025年", "全年"}, {"2025年", "1月"}, {"2026年", "全年"}};
    for (const auto& [year, month] : periods) {
        choose("year", q(year));
        choose("month", q(month));
        for (int index = 0; index < 3; ++index) {
            double largest = 0;
            for (QAbstractSeries* series : chart(index)->series()) {
                auto* bars = qobject_cast<QAbstractBarSeries*>(series);
                // Chart 0 also holds the net line, which has no bar sets; only bars count towards
                // the largest value.
                if (!bars) continue;
                for (QBarSet* set : bars->barSets())
                    for (int i = 0; i < set->count(); ++i) largest = std::max(largest, set->at(i));
            }
            for (QAbstractAxis* axis : chart(index)->axes()) {
                auto* amounts = qobject_cast<QValueAxis*>(axis);
                if (!amounts) continue;
                // The ticks bound one step fewer than their number: 0 to 100 with 6 ticks steps by
                // 20. An axis from 0 to 3 with 6 ticks would step by 0.6 and fail.
                const double step = (amounts->max() - amounts->min()) / (amounts->tickCount() - 1);
                const std::string where = std::string(year) + month + " chart " + std::to_string(index);
                EXPECT_GE(step, 1) << where;
                EXPECT_EQ(step, std::round(step)) << where;
                EXPECT_EQ(amounts->min(), std::round(amounts->min())) << where;
                EXPECT_GE(amounts->max(), largest) << where;
                EXPECT_LE(amounts->tickCount(), 6) << where;
            }
        }
    }
    // 2025 holds no income: an empty chart still has a scale.
    choose("year", q("2025年"));
    choose("month", q("全年"));
    for (QAbstractAxis* axis : chart(2)->axes()) {
        auto* amounts = qobject_cast<QValueAxis*>(axis);
        if (amounts) {
            // Without bars the largest value is 0, so the loop above would accept many scales;
            // this pins the upper end exactly.
            EXPECT_EQ(amounts->max(), 100);
        }
    }
}

// A ledger without entries shows the present year, all zero.
TEST_F(LedgerTest, StatisticsOfAnEmptyLedgerShowTheYearOfTheirZeros) {
    // This test builds on LedgerTest itself, so the entries of StatisticsTest's SetUp are not in
    // the files.
    start_configured();
    StatisticsWindow* shown = open_statistics_window();
    ASSERT_NE(shown, nullptr);
    auto* years = shown->findChild<QComboBox*>(QStringLiteral("year"));
    ASSERT_EQ(years->count(), 1);
    EXPECT_EQ(years->currentText(), QString::number(year_of(current_date_time())) + to_qt("年"));
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("year_figures"))->text(),
              years->currentText() + to_qt("：支出 0    支入 0    结余 0"));
}

TEST_F(StatisticsTest, TheListMenuOpensItAndAReopenReadsNewEntries) {
    click_toolbar(2);
    process_events();
    QWidget* list = qt_widget(main_widget("超级列表支出"));
    // The timer is set before the signal, because a menu that runs its own event loop would not
    // return here until closed. The queued call finds the menu as the active popup, triggers the
    // action and closes it.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text().startsWith(q("统计…"))) action->trigger();
        menu->close();
    });
    emit list->customContextMenuRequested(QPoint(5, 5));
    process_events();
    ASSERT_NE(window(), nullptr);
    choose("year", q("2026年"));
    choose("month", q("全年"));
    // Closed before the next entry is recorded, so the figures checked below come from reopening.
    window()->close();
    process_events();

    record(expense_kind(), "午饭", "100");
    open_by_ctrl_t();
    choose("year", QString::number(year_of(current_date_time())) + q("年"));
    choose("month", q("全年"));
    EXPECT_TRUE(label("year_figures").contains(q("支出 ") + QString::number(year_of(current_date_time()) == 2026 ? 950 : 100)));
}

// Another copy's change holds an entry file for a moment: the window waits
// for it. Held for longer, a box says what failed and no figures are shown
// as if the ledger were empty.
TEST_F(StatisticsTest, WaitsForAnotherCopyOrSaysWhatFailed) {
    // One way of holding a file and what must follow. release_after_ms is -1 in the cases held
    // throughout, and failure decides which branch of the loop checks the outcome.
    struct Case {
        const char* name;
        std::string_view file;
        HeldFile::Span span;
        int release_after_ms;
        const char* failure;  // null: the figures are shown
    };
    const Case cases[] = {
        {"records held for a moment", expense_file, HeldFile::Span::records, 300, nullptr},
        {"incomes held throughout", income_file, HeldFile::Span::records, -1,
         "无法读取支入记录 zrgl.edb：加锁文件失败\r\n统计未能更新。"},
        {"expenses held throughout", expense_file, HeldFile::Span::whole_file, -1,
         "无法读取支出记录 zcgl.edb：加锁文件失败\r\n统计未能更新。"},
    };
    // The case that succeeds comes first and closes its window, so the failing cases start with
    // none shown. Otherwise their visibility check would see a window left over.
    for (const Case& c : cases) {
        forget_boxes();
        {
            // The inner block keeps this object alive while Ctrl+T is handled and ends it before
            // the outcome is checked.
            HeldFile held(path(c.file), c.span, c.release_after_ms);
            ASSERT_TRUE(held.held()) << c.name;
            open_by_ctrl_t();
        }
        if (!c.failure) {
            ASSERT_NE(window(), nullptr) << c.name;
            EXPECT_TRUE(box_texts().empty()) << c.name;
            choose("year", q("2026年"));
            choose("month", q("全年"));
            EXPECT_EQ(label("year_figures"), q("2026年：支出 850    支入 9000    结余 8150")) << c.name;
            window()->close();
            process_events();
        } else {
            EXPECT_EQ(box_texts(), std::vector<Text>{c.failure}) << c.name;
            EXPECT_TRUE(window() == nullptr || !window()->isVisible()) << c.name;
        }
    }
}

// While the window is open its figures follow the books: a recording and a
// deletion here, a recording by another copy of the program, each shows
// without reopening the window, the chosen year and month kept.
TEST_F(StatisticsTest, OpenFiguresFollowEveryChangeOfTheBooks) {
    const int this_year = year_of(current_date_time());
    // The year box offers only years that have entries: one of this year
    // first, whichever year the test runs in.
    record(expense_kind(), "午饭", "1");
    // The SetUp entries count only for the year the test runs in, plus the 1 just recorded: in
    // 2026 that makes 851 against incomes of 9000.
    const int64_t expenses = (this_year == 2026 ? 850 : this_year == 2025 ? 10 : 0) + 1;
    const int64_t incomes = this_year == 2026 ? 9000 : 0;
    auto figures = [&](int64_t expense, int64_t income) {
        return QString::number(this_year) + q("年：支出 ") + QString::number(expense) + q("    支入 ") +
               QString::number(income) + q("    结余 ") + QString::number(income - expense);
    };
    // Bounded: each change reaches the window through the file system's notice.
    auto shows = [&](const QString& expected) {
        // qWait runs the event loop between looks, so the notice can arrive. After 500 waits of 10
        // ms, about five seconds, the last comparison decides.
        for (int i = 0; i < 500 && label("year_figures") != expected; ++i) QTest::qWait(10);
        return label("year_figures") == expected;
    };
    open_by_ctrl_t();
    choose("year", QString::number(this_year) + q("年"));
    choose("month", q("全年"));
    ASSERT_EQ(label("year_figures"), figures(expenses, incomes));

    record(expense_kind(), "午饭", "100");
    EXPECT_TRUE(shows(figures(expenses + 100, incomes))) << label("year_figures").toStdString();

    in_other_copy([this] { record(income_kind(), "奖金", "500"); });
    EXPECT_TRUE(shows(figures(expenses + 100, incomes + 500))) << label("year_figures").toStdString();

    click_toolbar(2);
    process_events();
    // SetUp stored six expenses and two were recorded here, so the rows run from 0 to 7.
    select_row("超级列表支出", 7);  // the recording above, the last in the file
    answer_next(0);                  // OK to the deletion question
    click_toolbar(10);
    // Deleting the 100 takes the expenses back to the starting sum, while the 500 from the other
    // copy stays.
    EXPECT_TRUE(shows(figures(expenses, incomes + 500))) << label("year_figures").toStdString();
    // 0 stands for 全年: the refreshes have not moved the month box.
    EXPECT_EQ(window()->month(), 0);
}

TEST_F(StatisticsTest, SavesThePictureAsPngOrSaysWhyNot) {
    open_by_ctrl_t();
    const std::string path = directory_ + "/chart.png";
    QString suggested;
    // Takes the place of the save dialog: it keeps the suggested name and hands back a fixed path.
    set_save_path_responder([&](const QString&, const QString& name) -> std::optional<std::string> {
        suggested = name;
        return path;
    });
    choose("year", q("2026年"));
    choose("month", q("3月"));
    click_save();
    // The name is built from the chosen period, with no leading zero in the month.
    EXPECT_EQ(suggested, q("统计-2026-3.png"));
    QImage saved(QString::fromStdString(path), "PNG");
    EXPECT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), window()->picture().size());
    EXPECT_TRUE(box_texts().empty());

    // The folder in this path does not exist, so the save has to fail with one box that gives the
    // path and the reason.
    set_save_path_responder([&](const QString&, const QString&) -> std::optional<std::string> {
        return directory_ + "/missing/chart.png";
    });
    click_save();
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], "未能保存文件：" + directory_ + "/missing/chart.png\r\n原因：文件夹不存在\r\n"
                                "没有写入任何内容，原有的文件保持不变。");
}

}  // namespace
}  // namespace morvane::testing
