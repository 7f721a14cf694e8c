// The toolbar's pages, the bottom strip, the history ticker and the clock,
// and the two ends of the program.
#include <QTest>
#include <QWidget>

#include <regex>

#include "ledger/navigation.h"
#include "ledger_fixture.h"
#include "ui/desktop_services.h"
#include "ui/draw_panel.h"
#include "ui/properties.h"
#include "ui/qt_text.h"
#include "ui/windows.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {

// Widgets the tests expect hidden after start and shown together from the first page switch on.
const char* const bottom_strip[] = {"画板历史记录", "编辑框当前操作", "标签余额", "分组框2"};

class NavigationTest : public LedgerTest {
protected:
    int32_t page() { return read_integer(main_widget("高级选择夹1"), prop::current_page); }
    int32_t interval(const char* timer) { return read_integer(main_widget(timer), prop::interval); }
    // Returns copies of the panel's lines, oldest code path aside, as Text; a widget that is not a
    // DrawPanel gives an empty list, so callers check for that before back().
    std::vector<Text> panel_lines() {
        auto* panel = dynamic_cast<DrawPanel*>(qt_widget(main_widget("画板历史记录")));
        std::vector<Text> lines;
        if (panel)
            for (const DrawPanel::Line& line : panel->lines()) lines.push_back(from_qt(line.text));
        return lines;
    }
};

TEST_F(NavigationTest, TheFirstSwitchUncoversTheStripAndTheNextClickStartsOneTicker) {
    start_configured();
    for (const char* widget : bottom_strip) EXPECT_FALSE(visible(widget)) << widget;
    EXPECT_EQ(page(), 0);

    click_toolbar(toolbar_expense_list);
    EXPECT_EQ(page(), 2);
    for (const char* widget : bottom_strip) EXPECT_TRUE(visible(widget)) << widget;
    // The switch that uncovers the strip starts no ticker yet; a sum of 0 stands for both timers
    // at rest.
    EXPECT_EQ(interval("时钟1") + interval("时钟2"), 0);

    click_toolbar(toolbar_entry_page);
    EXPECT_EQ(page(), 4);
    const int32_t one = interval("时钟1"), two = interval("时钟2");
    // Exactly one timer may run: the test fails when both are 0 and also when both are set.
    EXPECT_TRUE((one == 0) != (two == 0)) << one << " " << two;
    // Each timer has its own range, and the two meet without overlapping: 4444 can only belong to
    // 时钟2, 4445 only to 时钟1.
    if (two) {
        EXPECT_TRUE(two >= 3333 && two <= 4444) << two;
    } else {
        EXPECT_TRUE(one >= 4445 && one <= 5555) << one;
    }

    // Pairs of toolbar index and expected page; the two numberings differ, so index 6 leads to
    // page 4 while index 2 leads to page 2.
    const std::pair<int, int32_t> pages[] = {{0, 1}, {4, 3}, {2, 2}, {6, 4}};
    for (auto [index, shown] : pages) {
        click_toolbar(index);
        EXPECT_EQ(page(), shown) << index;
    }
}

TEST_F(NavigationTest, AboutCopyAndDeleteOnTheHomePageLeaveTheStripHidden) {
    start_configured();
    for (int index : {toolbar_about, toolbar_copy, toolbar_delete}) click_toolbar(index);
    EXPECT_EQ(page(), 0);
    for (const char* widget : bottom_strip) EXPECT_FALSE(visible(widget)) << widget;
    EXPECT_EQ(interval("时钟1") + interval("时钟2"), 0);
    // Three clicks leave one box, the about dialog, so copy and delete raise none here.
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, ModalRequest::Kind::dialog);
    EXPECT_EQ(boxes()[0].window, WindowId::about);
}

TEST_F(NavigationTest, TickerWritesSixDashesForAnEmptyListAndTheRowOtherwise) {
    start_configured();
    // Setting the interval directly runs the ticker without the two toolbar clicks, and 5 against
    // a pause of 60 leaves room for several ticks.
    write_integer(main_widget("时钟1"), prop::interval, 5);
    pause_processing_events(60);
    ASSERT_FALSE(panel_lines().empty());
    EXPECT_EQ(panel_lines().back(), "——————");

    record(expense_kind(), "午饭", "12");
    // The moment is taken at the click, so the expected line borrows it from the list row.
    const Text moment = list_rows("超级列表支出").at(0).at(0);
    pause_processing_events(60);
    EXPECT_EQ(panel_lines().back(), moment + "——午饭——12——无");
}

TEST_F(NavigationTest, ClockShowsDateAndTimeWithoutLeadingZeros) {
    start_configured();
    EXPECT_EQ(text_of("标签时间"), "");
    pause_processing_events(1100);
    const Text shown = text_of("标签时间");
    // Each time part is 0 or starts with 1 to 9: 9:5:0 passes, 09:05:00 does not.
    EXPECT_TRUE(std::regex_match(shown, std::regex(R"([1-9]\d{3}-[1-9]\d?-[1-9]\d?  \|  (0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d?))")))
        << shown;
    const DateTime now = current_date_time();
    // Only the part before the first space, the date, is compared, since the seconds may have
    // moved on.
    EXPECT_EQ(shown.substr(0, shown.find(' ')), std::to_string(year_of(now)) + "-" + std::to_string(month_of(now)) +
                                                     "-" + std::to_string(day_of(now)));
}

TEST_F(NavigationTest, TheExitButtonEndsTheProgramWithZero) {
    start_configured();
    set_text("编辑框支出备注", "未保存的文字");
    // The death test runs the click in a child process, so the exit does not end the test run; the
    // unsaved text must not hold it up.
    EXPECT_EXIT(click_toolbar(toolbar_exit), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvane::testing
