// Finding entries on the real main window: the search box and the period of
// the find bar alone and combined, the totals line, the sort by a column
// header both ways, copy and delete of a row of a sorted and filtered list,
// the ticker's pick among the shown rows, and the CSV exports.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "csv_reader.h"
#include "held_file.h"
#include "ledger/data_files.h"
#include "ledger/entry_export_actions.h"
#include "ledger/list_finder.h"
#include "ledger/navigation.h"
#include "ledger/statistics_window.h"
#include "ledger_fixture.h"
#include "ui/draw_panel.h"
#include "ui/list_view.h"
#include "ui/properties.h"
#include "ui/qt_text.h"
#include "ui/save_dialog.h"
#include "ui/test_seam.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/date_time.h"
#include "values/gbk.h"

namespace morvane::testing {
namespace {

// The Chinese literals here are GBK bytes, so text meant for a widget is converted first. Text
// read back from widgets goes the other way, through from_qt(), and is compared with the bare
// literals.
QString q(const char* gbk) { return to_qt(gbk); }

// The periods are relative to today, so the fixture is too.
struct Moments {
    // The clock is read once and the other members derive from this reading, so they agree with
    // each other. Members are initialised in declaration order, so now has to stay first and the
    // two last_month values ahead of previous_month.
    MomentParts now = moment_parts(current_date_time());
    // In January the previous month belongs to the year before: from January 2025 these two lines
    // give 2024 and 12.
    int last_month_year = now.month == 1 ? now.year - 1 : now.year;
    int last_month = now.month == 1 ? 12 : now.month - 1;
    DateTime this_month = make_date_time(now.year, now.month, 1, 9);
    // When now is in January this lies in last December, so the entry counts under 去年 and not
    // under 今年. The period test allows for that.
    DateTime previous_month = make_date_time(last_month_year, last_month, 15, 9);
    // June can't be the previous month here: in January that is December, so this entry stays out
    // of 上月 in every month of the year.
    DateTime last_year = make_date_time(now.year - 1, 6, 1, 9);
    // Two years back is outside this year and last year, which leaves the entry to 全部 and to a
    // custom period.
    DateTime long_ago = make_date_time(now.year - 2, 3, 3, 9);
};

// Each test runs the main window over the same small ledger of four expenses and one income. The
// helpers act through the widgets, with keys, clicks and signals, and read back what the widgets
// show.
class ListFinderTest : public LedgerTest {
protected:
    // The files are written first and start() comes after them, so the window comes up over a
    // filled ledger. The last steps put the expense list on show, where most helpers look by
    // default.
    void SetUp() override {
        LedgerTest::SetUp();
        create_entry_file(expense_kind());
        create_entry_file(income_kind());
        // File order is not moment order: sorting by time has work to do.
        for (const LedgerEntry& e : std::vector<LedgerEntry>{{m.last_year, "午饭", 12, "无"},
                                                            {m.this_month, "Taxi", 35, "去机场"},
                                                            {m.long_ago, "房租", 800, "三月"},
                                                            {m.previous_month, "书", 120, "TAXI收据"}})
            add_stored_entry(expense_kind(), e);
        // This is the same moment as the Taxi expense, which gives the whole-ledger export a tie
        // to resolve.
        add_stored_entry(income_kind(), {m.this_month, "工资", 5000, "无"});
        // The balance agrees with the entries: 5000 of income less 12 + 35 + 800 + 120 = 967 of
        // expenses is 4033.
        create_balance_file(4033);
        for (std::string_view preset : preset_files) write_file(preset, fresh_preset_content);
        start();
        click_toolbar(toolbar_expense_list);
        process_events();
    }
    void TearDown() override {
        // The responders set by the tests capture locals of the test body by reference. Those are
        // gone by now, so the responder is emptied before the rest of the teardown runs.
        set_save_path_responder({});
        LedgerTest::TearDown();
    }

    ListView* view(const char* list = "超级列表支出") {
        return dynamic_cast<ListView*>(qt_widget(main_widget(list)));
    }
    // The texts of a column as the list shows them, top down.
    std::vector<Text> shown_texts(int column, const char* list = "超级列表支出") {
        // Pending events are handled first, so that a refresh still in the queue has reached the
        // model before it is read.
        process_events();
        std::vector<Text> texts;
        // This is the model the view shows, with sort and filters applied. For what the file holds
        // the tests use stored_entries() instead.
        QAbstractItemModel* shown = view(list)->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            texts.push_back(from_qt(shown->index(row, column).data().toString()));
        return texts;
    }
    // The four expenses have different ways, so this one column tells which entries are shown and
    // in what order.
    std::vector<Text> shown_ways() { return shown_texts(1); }
    QWidget* bar(const EntryKind& kind = expense_kind()) { return find_bar(kind); }
    QLineEdit* search_box(const EntryKind& kind = expense_kind()) {
        return bar(kind)->findChild<QLineEdit*>(QStringLiteral("search"));
    }
    QComboBox* period_box() { return bar()->findChild<QComboBox*>(QStringLiteral("period")); }
    QString totals(const char* list = "超级列表支出") {
        process_events();
        // The totals label is looked up from the list's parent, so the expense and income lists
        // each find the one on their own page.
        return view(list)->parentWidget()->findChild<QLabel*>(QStringLiteral("totals"))->text();
    }
    void open_bar() {
        press_key(view(), Qt::Key_F, Qt::ControlModifier);
        process_events();
    }
    // Key by key; a Chinese character arrives whole, as an input method commits it.
    void type(const QString& text) {
        // Clearing first makes each call replace the earlier search. For an empty text the loop
        // does nothing and this line is the whole input.
        search_box()->clear();
        for (QChar c : text) {
            if (c.unicode() < 0x80) QTest::keyClick(search_box(), c.toLatin1());
            else search_box()->insert(QString(c));
        }
    }
    void choose_period(const char* name) {
        const int index = period_box()->findText(q(name));
        // A failed ASSERT leaves this helper but not the test that called it; it does keep an
        // index of -1 from being selected.
        ASSERT_GE(index, 0);
        period_box()->setCurrentIndex(index);
        // QComboBox sends activated for a user's choice and not for setCurrentIndex(), so it is
        // emitted by hand. It also goes out when the index stays the same, which lets 自定义… be
        // chosen twice in a row.
        emit period_box()->activated(index);
    }
    void click_header(int column) {
        QHeaderView* header = view()->header();
        // The header is a scroll area, so the click has to go to its viewport, in viewport
        // coordinates. A point 5 pixels in from the section's left edge and halfway down falls on
        // the wanted column.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        process_events();
    }
    void select_shown(int row) {
        // A refresh still pending could replace the rows and lose the selection, so it is let
        // through first. The row counts from the top of the list as shown, not in file order.
        process_events();
        view()->setCurrentIndex(view()->model()->index(row, 0));
    }

    Moments m;
};

TEST_F(ListFinderTest, CtrlFOpensTheBarWithTheFocusInTheSearchBoxAndEscClosesItAlone) {
    EXPECT_FALSE(bar()->isVisible());
    open_bar();
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_TRUE(search_box()->hasFocus());
    type(QStringLiteral("taxi"));
    EXPECT_EQ(shown_ways().size(), 2u);

    press_key(search_box(), Qt::Key_Escape);
    process_events();
    EXPECT_TRUE(is_window_loaded(WindowId::main));  // the window stays
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_TRUE(search_box()->text().isEmpty());
    // With the search gone all four entries are back, in file order because no header was clicked.
    EXPECT_EQ(shown_ways(), (std::vector<Text>{"午饭", "Taxi", "房租", "书"}));

    // On a page without a list Ctrl+F opens nothing.
    click_toolbar(6);
    process_events();
    press_key(qt_widget(window_widget(WindowId::main)), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(bar()->isVisible());
}

// The bar lies over the list's last rows: while it is open the rows end
// above it and the scroll bar stays free, so the last row can be scrolled
// into sight; every part of the bar, its captions whole, lies inside it.
TEST_F(ListFinderTest, TheOpenBarHidesNoRowNorTheScrollBar) {
    for (int i = 0; i < 40; ++i) add_stored_entry(expense_kind(), {m.long_ago + i, "早餐", 6, "无"});
    // Coming to the page again rebuilds the list, which brings in the rows just written behind its
    // back.
    click_toolbar(toolbar_expense_list);
    process_events();
    QWidget* page = view()->parentWidget();
    // Measured with the bar closed, for the comparison after it is closed again.
    const int full_rows_height = view()->viewport()->height();
    open_bar();
    const QRect bar_place = bar()->geometry();
    QScrollBar* scroll = view()->verticalScrollBar();
    ASSERT_TRUE(scroll->isVisible());
    // The scroll bar's own position is relative to the widget that holds it, so it is mapped to
    // the page before it is compared with the bar's place.
    EXPECT_FALSE(bar_place.intersects(QRect(scroll->mapTo(page, QPoint(0, 0)), scroll->size())));
    view()->scrollToBottom();
    process_events();
    QAbstractItemModel* shown = view()->model();
    const QRect last_row = view()->visualRect(shown->index(shown->rowCount() - 1, 0));
    EXPECT_LT(view()->viewport()->mapTo(page, last_row.bottomLeft()).y(), bar_place.top());
    // Only direct children are checked, since their geometry is given in the bar's coordinates.
    // That of deeper ones would be relative to their own parents.
    for (QWidget* part : bar()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(bar()->rect().contains(part->geometry())) << part->accessibleName().toStdString();
        if (auto* button = qobject_cast<QPushButton*>(part)) {
            // The caption must fit with 8 pixels to spare, or it would be cut off at the button's
            // edges.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width())
                << button->text().toStdString();
        }
    }
    close_find_bar(expense_kind());
    process_events();
    EXPECT_EQ(view()->viewport()->height(), full_rows_height);
}

// One search: the text typed, the ways that remain in file order, and the totals line in GBK for
// just those rows.
struct SearchCase {
    const char* typed;  // GBK
    std::vector<Text> ways;
    const char* totals;
};

TEST_F(ListFinderTest, SearchFindsWayMemoAmountAndMomentTextsAsciiInAnyCase) {
    open_bar();
    // 80 is found inside 800, so amounts match in part. No way or memo contains 年, so its four
    // hits come from the moment texts. The totals add up the shown rows: 35 + 120 = 155 for taxi,
    // 967 for all four.
    const SearchCase cases[] = {
        {"午饭", {"午饭"}, "共 1 条  合计 12"},
        {"taxi", {"Taxi", "书"}, "共 2 条  合计 155"},  // way Taxi, memo TAXI收据
        {"TaXi", {"Taxi", "书"}, "共 2 条  合计 155"},
        {"三月", {"房租"}, "共 1 条  合计 800"},
        {"80", {"房租"}, "共 1 条  合计 800"},
        {"年", {"午饭", "Taxi", "房租", "书"}, "共 4 条  合计 967"},
        {"收据", {"书"}, "共 1 条  合计 120"},
        {"xyz", {}, "共 0 条  合计 0"},
        {"", {"午饭", "Taxi", "房租", "书"}, "共 4 条  合计 967"},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.typed);
        type(q(c.typed));
        EXPECT_EQ(shown_ways(), c.ways);
        EXPECT_EQ(from_qt(totals()), c.totals);
    }
    // The moment text of a row is searched as it reads.
    type(to_qt(format_date_time(m.long_ago)));
    EXPECT_EQ(shown_ways(), std::vector<Text>{"房租"});
}

TEST_F(ListFinderTest, EachPeriodAndItsCombinationWithTheSearch) {
    open_bar();
    // In January 书 dates from last December and moves from 今年 to 去年. It is appended last in either
    // list because it is the last entry of the file.
    const bool january = m.now.month == 1;
    std::vector<Text> this_year = {"Taxi"};
    if (!january) this_year.push_back("书");
    std::vector<Text> last_year = {"午饭"};
    if (january) last_year.push_back("书");
    const std::pair<const char*, std::vector<Text>> cases[] = {
        {"全部", {"午饭", "Taxi", "房租", "书"}}, {"本月", {"Taxi"}}, {"上月", {"书"}},
        {"今年", this_year},                        {"去年", last_year},
    };
    // The search box is still empty here, so these rounds show the effect of the period alone.
    for (const auto& [period, ways] : cases) {
        SCOPED_TRACE(period);
        choose_period(period);
        EXPECT_EQ(shown_ways(), ways);
    }
    // Period and search must both match: of the two taxi entries 上月 leaves 书, found by its memo.
    // Changing to 本月 below keeps the typed text and leaves Taxi.
    choose_period("上月");
    type(QStringLiteral("TAXI"));
    EXPECT_EQ(shown_ways(), std::vector<Text>{"书"});
    choose_period("本月");
    EXPECT_EQ(shown_ways(), std::vector<Text>{"Taxi"});
    // The expense page adds the month's average per day (35 over the days so far).
    const double average = std::round(35.0 / m.now.day * 10.0) / 10.0;
    char average_text[32];
    // The average has one decimal at most: on day 8, 35 / 8 = 4.375 becomes 4.4. With %.13g a
    // whole result has no trailing zero, so day 7 gives 5 and not 5.0.
    std::snprintf(average_text, sizeof average_text, "%.13g", average);
    EXPECT_EQ(from_qt(totals()), Text("共 1 条  合计 35  日均 ") + average_text);
    choose_period("今年");
    EXPECT_EQ(from_qt(totals()).find("日均"), Text::npos);
}

TEST_F(ListFinderTest, ACustomPeriodTakesItsWholeDaysFromTheDialog) {
    open_bar();
    const QDate long_ago = QDate(m.now.year - 2, 3, 3);
    // The timer is set before the period is chosen, because the dialog opens during that choice.
    // It fires once events are handled with the dialog up, and answers it from there.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Given in the wrong order, a one-day period is still that day.
        dialog->findChild<QDateEdit*>(QStringLiteral("from"))->setDate(long_ago);
        dialog->findChild<QDateEdit*>(QStringLiteral("to"))->setDate(long_ago);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    choose_period("自定义…");
    // The entry is from 9 o'clock, so finding it shows that the last day counts to its end and not
    // just to its first moment.
    EXPECT_EQ(shown_ways(), std::vector<Text>{"房租"});

    // Cancel keeps the period there was.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    choose_period("自定义…");
    EXPECT_EQ(shown_ways(), std::vector<Text>{"房租"});
}

TEST_F(ListFinderTest, AHeaderClickSortsByItsColumnAndASecondOneReverses) {
    // The expected order is given for the ascending sort; the descending one is checked as its
    // exact reverse. That works because no two fixture entries have equal values in a column.
    struct SortCase {
        int column;
        int shown_column;  // the column whose texts show the order
        std::vector<Text> ascending;
    };
    const SortCase cases[] = {
        {0, 1, {"房租", "午饭", "书", "Taxi"}},  // by moment
        {1, 1, {"房租", "书", "午饭", "Taxi"}},  // Chinese collation: by pinyin fang, shu, wu, then Latin
        {2, 1, {"午饭", "Taxi", "书", "房租"}},  // 12, 35, 120, 800 by number, not as text
        {3, 3, {"去机场", "三月", "无", "TAXI收据"}},  // memos: qu, san, wu, then Latin
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.column);
        // The previous round left its column descending, so this also checks that a newly clicked
        // column starts ascending.
        click_header(c.column);
        EXPECT_EQ(shown_texts(c.shown_column), c.ascending);
        EXPECT_EQ(view()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        click_header(c.column);
        EXPECT_EQ(shown_texts(c.shown_column), std::vector<Text>(c.ascending.rbegin(), c.ascending.rend()));
        EXPECT_EQ(view()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    }
}

TEST_F(ListFinderTest, ARebuildKeepsTheSortAndTheFilters) {
    click_header(2);
    click_header(2);  // amounts, largest first
    open_bar();
    type(QStringLiteral("taxi"));
    EXPECT_EQ(shown_ways(), (std::vector<Text>{"书", "Taxi"}));
    // The new entry matches the search too. Its amount of 7 is the smallest, so the kept sort must
    // put it last and the total grows from 155 to 162.
    record(expense_kind(), "Taxi", "7");
    click_toolbar(toolbar_expense_list);
    process_events();
    EXPECT_EQ(shown_ways(), (std::vector<Text>{"书", "Taxi", "Taxi"}));
    EXPECT_EQ(from_qt(totals()), "共 3 条  合计 162");
    // Closing the bar drops the filters but keeps the sort.
    close_find_bar(expense_kind());
    // All five amounts from the largest down: 800, 120, 35, 12, 7.
    EXPECT_EQ(shown_ways(), (std::vector<Text>{"房租", "书", "Taxi", "午饭", "Taxi"}));
}

TEST_F(ListFinderTest, CopyAndDeleteActOnTheEntryOfTheSelectedShownRow) {
    click_header(2);
    click_header(2);
    open_bar();
    type(QStringLiteral("taxi"));
    ASSERT_EQ(shown_ways(), (std::vector<Text>{"书", "Taxi"}));
    select_shown(1);
    click_toolbar(toolbar_copy);
    EXPECT_EQ(from_qt(QGuiApplication::clipboard()->text()), format_date_time(m.this_month) + "—Taxi—35—去机场");

    // Shown row 0 is 书, the fourth entry in the file. Taking the row number for a place in the
    // file would delete 午饭 instead.
    select_shown(0);
    // Earlier messages are dropped so that the first one recorded below is the deletion question.
    // The answer has to be arranged before the click that raises it.
    forget_boxes();
    answer_next(0);  // OK to the deletion question
    click_toolbar(toolbar_delete);
    EXPECT_EQ(box_texts().at(0), "确定要删除这个数据吗？");
    std::vector<Text> stored;
    // The file is read as well as the list: the list alone could lose a row that is still stored.
    for (const LedgerEntry& entry : stored_entries(expense_kind())) stored.push_back(entry.way);
    EXPECT_EQ(stored, (std::vector<Text>{"午饭", "Taxi", "房租"}));
    EXPECT_EQ(shown_ways(), std::vector<Text>{"Taxi"});
    EXPECT_EQ(from_qt(totals()), "共 1 条  合计 35");
}

TEST_F(ListFinderTest, TheTickerPicksAmongTheShownRows) {
    open_bar();
    type(q("房租"));
    click_toolbar(toolbar_income_list);  // the ticker reads the expense list from any page
    process_events();
    auto* panel = static_cast<DrawPanel*>(qt_widget(main_widget("画板历史记录")));
    // The filter leaves one row, so every tick has to give 房租. Several ticks are made because a
    // single pick among all four entries could hit it by chance.
    for (int tick = 0; tick < 5; ++tick) {
        on_ticker_tick();
        ASSERT_FALSE(panel->lines().empty());
        EXPECT_EQ(from_qt(panel->lines().back().text), format_date_time(m.long_ago) + "——房租——800——三月");
    }
}

// The CSV files are compared as UTF-8, so GBK literals are converted first. Plain ASCII such as
// Taxi has the same bytes in both and needs no conversion.
std::string u8(const char* gbk) { return gbk_to_utf8(gbk); }

TEST_F(ListFinderTest, ExportWritesTheShownRowsAndTheWholeLedger) {
    // One click sorts the amounts upwards, so the exported rows must come as 35, then 120, the
    // reverse of their order by moment.
    click_header(2);
    open_bar();
    type(QStringLiteral("taxi"));
    const std::string shown_path = directory_ + "/shown.csv";
    QString suggested;
    // The responder answers in place of the save dialog: it receives the suggested name and
    // returns the path to write, or nullopt for a cancelled dialog.
    set_save_path_responder([&](const QString&, const QString& name) -> std::optional<std::string> {
        suggested = name;
        return shown_path;
    });
    forget_boxes();
    export_shown_entries(expense_kind());
    EXPECT_EQ(suggested, q("支出明细.csv"));
    // The message counts records without the header line: 2 here, while the file has 3 rows.
    EXPECT_EQ(box_texts(), std::vector<Text>{"已导出 2 条记录。"});
    EXPECT_EQ(csv_file_rows(shown_path), (std::vector<std::vector<std::string>>{
                                        {u8("支出时间"), u8("支出方式"), u8("支出金额"), u8("备注")},
                                        {format_iso_date_time(m.this_month), "Taxi", "35", u8("去机场")},
                                        {format_iso_date_time(m.previous_month), u8("书"), "120", u8("TAXI收据")},
                                    }));

    const std::string all_path = directory_ + "/all.csv";
    set_save_path_responder([&](const QString&, const QString&) -> std::optional<std::string> { return all_path; });
    // The search and the sort by amount are still on. The whole ledger must ignore both and come
    // out by moment.
    export_whole_ledger();
    const std::vector<std::vector<std::string>> all = csv_file_rows(all_path);
    // The header, four expenses and one income. The size is asserted because the lines below index
    // up to row 5.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0], (std::vector<std::string>{u8("类型"), u8("时间"), u8("方式"), u8("金额"), u8("备注")}));
    EXPECT_EQ(all[1][2], u8("房租"));  // by moment: the oldest first
    EXPECT_EQ(all[5][0] + all[5][2], u8("支入工资"));  // same moment as Taxi: the expense first
    EXPECT_EQ(all[4][0] + all[4][2], u8("支出Taxi"));
}

TEST_F(ListFinderTest, AFailedExportSaysWhyAndWritesNothing) {
    // An ordinary file that the second case uses as if it were a folder. Its content is compared
    // at the end to show it was left alone.
    write_file("note.txt", "mine");
    const struct {
        const char* place;
        const char* reason;
    } cases[] = {
        {"/missing/shown.csv", "文件夹不存在"},
        {"/note.txt/shown.csv", "路径上的一个名字是文件，不是文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const std::string path = directory_ + c.place;
        set_save_path_responder([&](const QString&, const QString&) -> std::optional<std::string> { return path; });
        forget_boxes();
        export_shown_entries(expense_kind());
        ASSERT_EQ(box_texts().size(), 1u);
        EXPECT_EQ(box_texts()[0], "未能保存文件：" + path + "\r\n原因：" + c.reason +
                                      "\r\n没有写入任何内容，原有的文件保持不变。");
    }
    // The export must not create the folder that was lacking.
    EXPECT_FALSE(exists("missing"));
    EXPECT_EQ(file_bytes("note.txt"), "mine");
    // A cancelled dialog writes nothing and says nothing.
    set_save_path_responder([](const QString&, const QString&) -> std::optional<std::string> { return std::nullopt; });
    forget_boxes();
    export_whole_ledger();
    EXPECT_TRUE(box_texts().empty());
}

// Another copy's change holds the entry file for a moment: the export waits
// for it as the ledger's changes do. Held for longer, the export says what
// failed and writes nothing; it never reports a partial file as exported.
TEST_F(ListFinderTest, TheWholeLedgerExportWaitsForAnotherCopyOrSaysWhatFailed) {
    // A release time of -1 means that the file stays held until the HeldFile goes out of scope,
    // after the export has given up.
    struct Case {
        const char* name;
        HeldFile::Span span;
        int release_after_ms;
        bool exported;
    };
    const Case cases[] = {
        {"records held for a moment", HeldFile::Span::records, 300, true},
        {"whole file held for a moment", HeldFile::Span::whole_file, 300, true},
        {"records held throughout", HeldFile::Span::records, -1, false},
        {"whole file held throughout", HeldFile::Span::whole_file, -1, false},
    };
    for (const Case& c : cases) {
        const std::string csv = directory_ + "/all.csv";
        // The result of an earlier round is removed, so that a file found afterwards can only come
        // from this one.
        std::remove(csv.c_str());
        set_save_path_responder([&](const QString&, const QString&) -> std::optional<std::string> { return csv; });
        forget_boxes();
        {
            HeldFile held(path(expense_file), c.span, c.release_after_ms);
            // Without the hold in place the export would simply succeed and the round would prove
            // nothing.
            ASSERT_TRUE(held.held()) << c.name;
            export_whole_ledger();
        }
        if (c.exported) {
            EXPECT_EQ(box_texts(), std::vector<Text>{"已导出 5 条记录。"}) << c.name;
            EXPECT_EQ(csv_file_rows(csv).size(), 6u) << c.name;
        } else {
            // The income file is not held, yet nothing of it is exported either: one unreadable
            // part stops the whole export.
            EXPECT_EQ(box_texts(), std::vector<Text>{"无法读取支出记录 zcgl.edb：加锁文件失败\r\n没有导出任何内容。"})
                << c.name;
            EXPECT_FALSE(exists("all.csv")) << c.name;
        }
    }
}

TEST_F(ListFinderTest, TheBarsRecycleBinButtonOpensTheBinOfItsList) {
    open_bar();
    Text title;
    // The title can be read only while the bin is open, so the reading is arranged before the
    // click that opens it.
    in_next_dialog([&] { title = read_text(window_widget(WindowId::recycle_bin)); });
    auto* button = bar()->findChild<QPushButton*>(QStringLiteral("recycle_bin"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), to_qt("最近删除…"));
    button->click();
    process_events();
    EXPECT_EQ(title, expense_kind().bin_title);
}

TEST_F(ListFinderTest, TheIncomeListHasItsOwnBarAndNoDailyAverage) {
    click_toolbar(toolbar_income_list);
    process_events();
    press_key(view("超级列表支入"), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar(income_kind())->isVisible());
    EXPECT_FALSE(bar(expense_kind())->isVisible());
    // choose_period() works on the expense bar, so the income bar's box is set here directly,
    // again with activated emitted by hand.
    auto* period = bar(income_kind())->findChild<QComboBox*>(QStringLiteral("period"));
    period->setCurrentIndex(1);
    emit period->activated(1);
    // The whole line is compared, so a daily average added at its end would fail the test.
    EXPECT_EQ(from_qt(totals("超级列表支入")), "共 1 条  合计 5000");
}

}  // namespace
}  // namespace morvane::testing
