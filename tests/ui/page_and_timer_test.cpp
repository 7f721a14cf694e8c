/*
 * Drives the main window's page widget and timers by writing properties, then checks the state
 * read back and the handler runs. A page write runs its handler before it returns, so the next
 * line can check the result. Ticks arrive through the event loop, so the tests that wait for them
 * pump it in loops with a fixed limit, and a missing tick fails the test instead of hanging it.
 */
#include <QTimer>

#include "ui_fixture.h"
#include "values/tick_count.h"

namespace morvane::testing {
namespace {

const Widget pages = main_widget("高级选择夹1");

TEST_F(MainWindowTest, PageWriteRunsPageChangedBeforeItReturns) {
    int seen_page = -1;
    int& runs = count_runs("on_page_changed", [&](const EventInfo& info) {
        EXPECT_EQ(info.source, pages);
        seen_page = read_integer(pages, prop::current_page);
    });
    // The run counts add up, so the order of the steps matters: 2 written twice counts once, 7 and
    // -1 leave page 4 and the count of 2 alone, and 1 brings the count to 3.
    const struct {
        int write, page_after, runs_after;
    } steps[] = {
        {0, 0, 0},   // the page on show: nothing
        {2, 2, 1},
        {2, 2, 1},
        {4, 4, 2},
        {7, 4, 2},   // no such page
        {-1, 4, 2},
        {1, 1, 3},
    };
    for (const auto& step : steps) {
        write_integer(pages, prop::current_page, step.write);
        EXPECT_EQ(read_integer(pages, prop::current_page), step.page_after) << step.write;
        EXPECT_EQ(runs, step.runs_after) << step.write;
    }
    EXPECT_EQ(seen_page, 1);
}

TEST_F(MainWindowTest, PageSwitchShowsOnlyTheMarkedWidgetsOfThePageOnShow) {
    write_integer(pages, prop::current_page, 4);
    for (const char* shown : {"标签3", "组合框1", "组合框4", "编辑框支出备注", "按钮支出", "按钮2"}) {
        EXPECT_TRUE(read_bool(main_widget(shown), prop::visible)) << shown;
    }
    for (const char* hidden : {"编辑框支入方式自定义", "编辑框支出金额自定义", "图片框1", "超级列表支出", "按钮1"}) {
        EXPECT_FALSE(read_bool(main_widget(hidden), prop::visible)) << hidden;
    }
    // A widget of another page keeps its own mark until its page is shown.
    write_bool(main_widget("编辑框1"), prop::visible, false);
    write_integer(pages, prop::current_page, 1);
    EXPECT_FALSE(read_bool(main_widget("编辑框1"), prop::visible));
    // This widget's mark is not written here, so its showing proves that the page did turn and
    // that the false above is the other widget's own mark.
    EXPECT_TRUE(read_bool(main_widget("编辑框建议"), prop::visible));
}

QTimer* timer(const char* name) { return qobject_cast<QTimer*>(qt_object(main_widget(name))); }

// An interval of 0 means stopped here, whereas a plain QTimer started with 0 fires as often as the
// event loop allows.
TEST_F(MainWindowTest, LayoutIntervalStartsAtCreationAndOthersStartStopped) {
    EXPECT_EQ(read_integer(main_widget("时钟现在时间"), prop::interval), 1000);
    EXPECT_TRUE(timer("时钟现在时间")->isActive());
    EXPECT_EQ(read_integer(main_widget("时钟1"), prop::interval), 0);
    EXPECT_EQ(read_integer(main_widget("时钟2"), prop::interval), 0);
    EXPECT_FALSE(timer("时钟1")->isActive());
}

TEST_F(MainWindowTest, IntervalWriteOfTheSameValueLeavesThePeriodAlone) {
    const Widget clock = main_widget("时钟1");
    write_integer(clock, prop::interval, 4000);
    sleep_ms(60);
    write_integer(clock, prop::interval, 4000);
    // After 60 ms about 3940 of the 4000 remain; a restart would bring back about 4000, so 3950
    // tells the two apart.
    EXPECT_LE(timer("时钟1")->remainingTime(), 3950) << "the same value must not restart the period";

    write_integer(clock, prop::interval, 5000);
    EXPECT_GT(timer("时钟1")->remainingTime(), 4900) << "a new value restarts it";
    EXPECT_EQ(read_integer(clock, prop::interval), 5000);

    write_integer(clock, prop::interval, -3);
    EXPECT_EQ(read_integer(clock, prop::interval), 0);
    EXPECT_FALSE(timer("时钟1")->isActive());
}

TEST_F(MainWindowTest, RunningTimerRaisesPeriodicForItsBinding) {
    int& ticks = count_runs("on_ticker_tick", [](const EventInfo& info) {
        EXPECT_EQ(info.event, Event::periodic);
        EXPECT_EQ(info.source, main_widget("时钟2"));
    });
    write_integer(main_widget("时钟2"), prop::interval, 5);
    // Waits for at most about 200 times 5 ms; a second tick shows that the timer repeats.
    for (int i = 0; i < 200 && ticks < 2; ++i) pause_processing_events(5);
    EXPECT_GE(ticks, 2);
}

// A window closes at once but is deleted only later; meanwhile its timers must
// not tick into handlers, which would reach widgets of a window no longer loaded.
TEST_F(MainWindowTest, AClosedWindowsTimersTickNoMore) {
    int ticks_after_close = 0;
    count_runs("on_ticker_tick", [&](const EventInfo&) {
        if (!is_window_loaded(WindowId::main)) ++ticks_after_close;
    });
    write_integer(main_widget("时钟2"), prop::interval, 1);
    destroy_window(WindowId::main);
    sleep_ms(5);  // the tick is due when the queued close runs
    for (int i = 0; i < 5 && is_window_loaded(WindowId::main); ++i) QApplication::processEvents();
    ASSERT_FALSE(is_window_loaded(WindowId::main));
    // Each 2 ms sleep outlasts the 1 ms interval, so a timer still running would be due in every
    // round.
    for (int i = 0; i < 5; ++i) {
        sleep_ms(2);
        QApplication::processEvents();
    }
    EXPECT_EQ(ticks_after_close, 0);
}

}  // namespace
}  // namespace morvane::testing
