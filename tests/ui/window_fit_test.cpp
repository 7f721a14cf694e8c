// The dialogs added to the ledger, as their layouts build them: every widget
// inside the client area that a window manager's frame leaves (a layout's
// size is the whole window, caption included), every caption whole in its
// widget, every list column wide enough for its header and, for a moment
// column, for the longest moment text; calendars in Chinese.
#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>

#include "ui/list_view.h"
#include "ui/qt_text.h"
#include "ui/window_layout.h"
#include "ui_fixture.h"

namespace morvane::testing {
namespace {

// The frame openbox gives on this system: 1 px borders and a caption, 21 px
// in all; a widget keeps at least 4 px from the client's edges inside it.
constexpr int frame_width = 2, frame_height = 21, edge = 4;
// A cell's text has the style's margins on both sides.
constexpr int cell_margins = 8;

const QString longest_moment = QString::fromUtf16(u"2026年12月21日18时40分22秒");

struct FitCase {
    WindowId window;
    const char* name;
    friend void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }
};

std::string utf8(const char* gbk) { return to_qt(gbk).toStdString(); }

class WindowFitTest : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override {
        reset_handlers();
        ASSERT_TRUE(load_window(GetParam().window));
    }
    void TearDown() override {
        if (QWidget* window = qt_widget(window_widget(GetParam().window))) window->close();
        settle();
    }
};

TEST_P(WindowFitTest, WidgetsLieInsideTheFramedClientAndTheirTextsFit) {
    const WindowLayout& layout = window_layout(GetParam().window);
    const QRect client(edge, edge, layout.width - frame_width - 2 * edge, layout.height - frame_height - 2 * edge);
    QWidget* window = qt_widget(window_widget(GetParam().window));
    for (const WidgetRow& row : layout.widgets) {
        QWidget* widget = qt_widget(Widget{GetParam().window, row.name});
        ASSERT_NE(widget, nullptr) << utf8(row.name);
        const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(client.contains(place)) << utf8(row.name) << " at " << place.x() << "," << place.y() << " "
                                            << place.width() << "x" << place.height();
        QString caption;
        int room = widget->width();
        if (auto* label = qobject_cast<QLabel*>(widget)) caption = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            caption = button->text();
            room -= cell_margins;
        }
        EXPECT_LE(widget->fontMetrics().horizontalAdvance(caption), room) << utf8(row.name) << " cuts its text";
        if (auto* list = dynamic_cast<ListView*>(widget)) {
            QAbstractItemModel* model = list->model();
            for (int column = 0; column < model->columnCount(); ++column) {
                const QString header = model->headerData(column, Qt::Horizontal).toString();
                const bool moment = header.endsWith(QString::fromUtf16(u"时间"));
                const int needed = list->fontMetrics().horizontalAdvance(moment ? longest_moment : header);
                EXPECT_LE(needed + cell_margins, list->header()->sectionSize(column))
                    << utf8(row.name) << ": column " << header.toStdString() << " cuts its texts";
            }
        }
    }
}

// Qt's calendar names its months and weekdays by the locale: they read
// Chinese like every other text, whatever the user's locale.
TEST_P(WindowFitTest, CalendarsNameMonthsAndWeekdaysInChinese) {
    const WindowLayout& layout = window_layout(GetParam().window);
    for (const WidgetRow& row : layout.widgets) {
        auto* field = qobject_cast<QDateTimeEdit*>(qt_widget(Widget{GetParam().window, row.name}));
        if (!field) continue;
        ASSERT_NE(field->calendarWidget(), nullptr) << utf8(row.name);
        const QLocale shown = field->calendarWidget()->locale();
        EXPECT_EQ(shown.monthName(12), QString::fromUtf16(u"十二月")) << utf8(row.name);
        EXPECT_EQ(shown.dayName(1, QLocale::ShortFormat), QString::fromUtf16(u"周一")) << utf8(row.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, WindowFitTest,
                         ::testing::Values(FitCase{WindowId::edit_entry, "edit_entry"},
                                           FitCase{WindowId::recycle_bin, "recycle_bin"}),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane::testing
