// The "时间" field of the entry forms: "现在" records the click's moment as
// ever; a picked moment is stored instead, and the field says "现在" again.
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QToolButton>
#include <QTest>

#include "ledger_fixture.h"
#include "ui/properties.h"
#include "ui/test_seam.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {

const DateTime an_evening_last_year = make_date_time(2025, 6, 1, 19, 45, 30);

class MomentFieldTest : public LedgerTest, public ::testing::WithParamInterface<const EntryKind*> {
protected:
    const EntryKind& kind() const { return *GetParam(); }
    void show_entry_page() { click_toolbar(toolbar_entry_page); }
};

TEST_P(MomentFieldTest, SaysNowUntilPickedAndThenRecordsTheClicksMoment) {
    start_configured();
    show_entry_page();
    EXPECT_TRUE(visible(kind().time_box));
    EXPECT_EQ(text_of(kind().time_box), "现在");
    const DateTime before = current_date_time();
    record(kind(), "午饭", "12");
    const DateTime after = current_date_time();
    const auto stored = stored_entries(kind());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_GE(stored[0].moment, before);
    EXPECT_LE(stored[0].moment, after);
    EXPECT_NEAR(stored[0].moment * 86400, std::round(stored[0].moment * 86400), 1e-3);  // whole seconds
}

TEST_P(MomentFieldTest, APickedMomentIsStoredAndTheFieldReturnsToNow) {
    start_configured();
    show_entry_page();
    write_property(main_widget(kind().time_box), prop::moment, TypedValue::of_date_time(an_evening_last_year));
    EXPECT_EQ(text_of(kind().time_box), "2025年6月1日19时45分30秒");
    record(kind(), "午饭", "12");
    record(kind(), "晚饭", "30");  // after the reset: the click's moment again
    const auto stored = stored_entries(kind());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].moment, an_evening_last_year);
    EXPECT_GT(stored[1].moment, an_evening_last_year + 0.5);
    EXPECT_EQ(text_of(kind().time_box), "现在");
    // The list keeps file order: the earlier moment stands where it was recorded.
    const auto rows = list_rows(kind().list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "2025年6月1日19时45分30秒");
    EXPECT_EQ(rows[1][1], "晚饭");
}

// The user's first step on a field that says "现在" starts from the present
// moment: Up on the day, not a jump from the far past.
TEST_P(MomentFieldTest, TheFirstKeyStartsFromThePresent) {
    start_configured();
    show_entry_page();
    QWidget* field = qt_widget(main_widget(kind().time_box));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    const DateTime before = current_date_time();
    QTest::keyClick(field, Qt::Key_Up);
    const DateTime shown = read_property(main_widget(kind().time_box), prop::moment).as_double();
    EXPECT_NE(text_of(kind().time_box), "现在");
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, current_date_time());
    QTest::keyClick(field, Qt::Key_Up);  // then a day later
    EXPECT_NEAR(read_property(main_widget(kind().time_box), prop::moment).as_double(), shown + 1, 1e-6);
}

// A click opens the calendar on today; closing it without a pick leaves
// "现在", and a day picked in it is recorded (at the time the field showed).
TEST_P(MomentFieldTest, TheCalendarClosedWithoutAPickLeavesNow) {
    start_configured();
    show_entry_page();
    auto* field = qobject_cast<QDateTimeEdit*>(qt_widget(main_widget(kind().time_box)));
    ASSERT_NE(field, nullptr);
    const QPoint arrow(field->width() - 6, field->height() / 2);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, arrow);
    QCalendarWidget* calendar = field->calendarWidget();
    ASSERT_TRUE(calendar && calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    QTest::keyClick(calendar, Qt::Key_Escape);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(text_of(kind().time_box), "现在");

    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, arrow);
    ASSERT_TRUE(calendar->isVisible());
    const QDate yesterday = calendar->selectedDate().addDays(-1);
    QWidget* days = calendar->findChild<QAbstractItemView*>();  // the grid of days takes the keys
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Left);  // the day before
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    const DateTime picked = read_property(main_widget(kind().time_box), prop::moment).as_double();
    EXPECT_EQ(text_of(kind().time_box), format_date_time(picked));
    record(kind(), "午饭", "12");
    const auto stored = stored_entries(kind());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].moment, picked);
    EXPECT_EQ(QDate(year_of(picked), month_of(picked), day_of(picked)), yesterday);
}

// The calendar names months and weekdays in Chinese, whatever the system's language.
TEST_F(LedgerTest, TheCalendarSpeaksChinese) {
    start_configured();
    click_toolbar(toolbar_entry_page);
    auto* field = qobject_cast<QDateTimeEdit*>(qt_widget(main_widget("编辑框支出时间")));
    ASSERT_NE(field, nullptr);
    QCalendarWidget* calendar = field->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    calendar->setCurrentPage(2012, 4);
    QStringList captions;
    for (QToolButton* button : calendar->findChildren<QToolButton*>()) captions << button->text();
    EXPECT_TRUE(captions.contains(QStringLiteral(u"四月"))) << captions.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, MomentFieldTest, ::testing::Values(&income_kind(), &expense_kind()));

// The field and its label lie in the free space right of the way and amount
// rows (x 305..506) and cover no other widget of the entry page.
TEST_F(LedgerTest, TheMomentFieldsCoverNoOtherWidgetOfTheEntryPage) {
    start_configured();
    click_toolbar(toolbar_entry_page);
    QWidget* page = qt_widget(main_widget("编辑框支出时间"))->parentWidget();
    for (const char* name : {"标签支入时间", "编辑框支入时间", "标签支出时间", "编辑框支出时间"}) {
        const QRect mine = qt_widget(main_widget(name))->geometry();
        EXPECT_GE(mine.left(), 305) << name;
        EXPECT_LE(mine.right(), 506) << name;
        for (QWidget* other : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == qt_widget(main_widget(name))) continue;
            EXPECT_FALSE(mine.intersects(other->geometry()))
                << name << " covers " << other->accessibleDescription().toStdString();
        }
    }
}

}  // namespace
}  // namespace morvane::testing
