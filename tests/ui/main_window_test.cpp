#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QStackedWidget>
#include <QToolTip>

#include "ui/qt_text.h"
#include "ui/window_layout.h"
#include "ui_fixture.h"
#include "values/tick_count.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace morvane::testing {
namespace {

TEST(MainWindowLoad, CreatedRunsBeforeTheWindowIsShown) {
    reset_handlers();
    bool shown_inside = true, clock_running = false;
    register_handler("on_main_created", [&](const EventInfo& info) {
        EXPECT_EQ(info.source, window_widget(WindowId::main));
        shown_inside = qt_widget(window_widget(WindowId::main))->isVisible();
        clock_running = read_integer(main_widget("时钟现在时间"), prop::interval) == 1000;
    });
    ASSERT_TRUE(load_window(WindowId::main));
    EXPECT_FALSE(shown_inside);
    EXPECT_TRUE(clock_running);
    EXPECT_TRUE(qt_widget(window_widget(WindowId::main))->isVisible());
    EXPECT_EQ(read_text(window_widget(WindowId::main)), "Morvane2.0");
    // The whole window rectangle, frame included, is centred.
    const QRect whole = qt_widget(window_widget(WindowId::main))->frameGeometry();
    EXPECT_LE((whole.center() - QGuiApplication::primaryScreen()->availableGeometry().center()).manhattanLength(), 1)
        << whole.x() << "," << whole.y() << " " << whole.width() << "x" << whole.height();
    close_all_windows();
    reset_handlers();
}

// The form names of the main window's widgets that exist now, found
// through Qt alone: a lookup by form name would complete the window.
std::vector<std::string> built_rows(const QWidget* window) {
    std::vector<std::string> names;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (const WidgetRow& row : main_window_layout().widgets) {
        const QString name = to_qt(row.name);
        if (std::any_of(widgets.begin(), widgets.end(), [&name](QWidget* w) { return w->accessibleDescription() == name; }))
            names.push_back(row.name);
    }
    return names;
}

QWidget* shown_main_window() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == QStringLiteral("Morvane2.0")) return window;
    return nullptr;
}

// The rows of the pages that the first paint does not show: those on pages
// 1 to 4 of the page control.
std::vector<std::string> rows_on_hidden_pages() {
    std::vector<std::string> names;
    for (const WidgetRow& row : main_window_layout().widgets)
        if (Text(row.parent) == "高级选择夹1" && row.page != 0) names.push_back(row.name);
    return names;
}

std::vector<std::string> all_widget_rows() {
    std::vector<std::string> names;
    for (const WidgetRow& row : main_window_layout().widgets)
        if (row.kind != WidgetKind::Timer) names.push_back(row.name);
    return names;
}

// The first paint does without the hidden pages: it finds every widget but
// theirs, and right after it, with no lookup asking for them, the window is
// whole, its icon on.
TEST(MainWindowLoad, TheHiddenPagesAreBuiltRightAfterTheFirstPaint) {
    reset_handlers();
    struct FirstPaint : QObject {
        std::optional<std::vector<std::string>> built;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && !built)
                if (QWidget* window = shown_main_window()) built = built_rows(window);
            return false;
        }
    } first_paint;
    qApp->installEventFilter(&first_paint);
    ASSERT_TRUE(load_window(WindowId::main));
    for (int i = 0; i < 200 && !first_paint.built; ++i) QTest::qWait(5);
    qApp->removeEventFilter(&first_paint);
    ASSERT_TRUE(first_paint.built) << "no paint";

    std::vector<std::string> frame = all_widget_rows();
    const std::vector<std::string> hidden = rows_on_hidden_pages();
    std::erase_if(frame, [&hidden](const std::string& name) { return std::ranges::count(hidden, name) > 0; });
    EXPECT_EQ(*first_paint.built, frame);
    settle();
    EXPECT_EQ(built_rows(shown_main_window()), all_widget_rows());
    EXPECT_EQ(shown_main_window()->windowIcon().availableSizes().size(), 8);
    close_all_windows();
}

// A lookup before the first paint gets the hidden pages built at once, all
// of them, and the work waiting for the whole window done first.
TEST(MainWindowLoad, ALookupOfAHiddenPageCompletesTheWindow) {
    reset_handlers();
    std::vector<int> waiting_work_saw;
    register_handler("on_main_created", [&waiting_work_saw](const EventInfo&) {
        when_window_complete(WindowId::main, [&waiting_work_saw] {
            waiting_work_saw.push_back(combo_item_count(main_widget("组合框4")) + 1);
        });
    });
    ASSERT_TRUE(load_window(WindowId::main));
    EXPECT_EQ(built_rows(shown_main_window()).size(), all_widget_rows().size() - rows_on_hidden_pages().size());
    EXPECT_TRUE(waiting_work_saw.empty());
    EXPECT_NE(qt_widget(main_widget("按钮1")), nullptr);  // page 1
    EXPECT_EQ(waiting_work_saw, std::vector<int>{1});
    EXPECT_EQ(built_rows(shown_main_window()), all_widget_rows());
    settle();
    EXPECT_EQ(waiting_work_saw.size(), 1u) << "the work runs once";
    close_all_windows();
    reset_handlers();
}

// Built in two steps, the window keeps the keyboard order of its table: Tab
// meets the boxes, buttons and lists in the order of their rows.
TEST_F(MainWindowTest, TheFocusChainFollowsTheTable) {
    QWidget* window = widget("");
    std::vector<std::string> expected;
    for (const WidgetRow& row : main_window_layout().widgets) {
        if (row.kind == WidgetKind::EditBox || row.kind == WidgetKind::ComboBox || row.kind == WidgetKind::Button ||
            row.kind == WidgetKind::CheckBox || row.kind == WidgetKind::ListView || row.kind == WidgetKind::MomentEdit)
            expected.push_back(row.name);
    }
    std::vector<std::string> chain;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        const std::string name = from_qt(w->accessibleDescription());
        if (std::ranges::count(expected, name) > 0 && std::ranges::count(chain, name) == 0) chain.push_back(name);
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(MainWindowTest, RightAfterLoadOnlyTheFrameOfTheWindowIsOnShow) {
    for (const char* shown : {"工具条1", "图片框3", "标签时间", "图片框1", "状态条1", "标签余额"}) {
        EXPECT_TRUE(read_bool(main_widget(shown), prop::visible)) << shown;
    }
    for (const char* hidden : {"分组框2", "画板历史记录", "编辑框当前操作", "编辑框建议", "超级列表支出", "组合框1"}) {
        EXPECT_FALSE(read_bool(main_widget(hidden), prop::visible)) << hidden;
    }
    EXPECT_EQ(read_text(main_widget("标签时间")), "");
    EXPECT_GE(read_integer(window_widget(WindowId::main), prop::width), 697);
    EXPECT_GE(read_integer(window_widget(WindowId::main), prop::height), 471);
}

TEST_F(MainWindowTest, VisibleReadsFalseInsideAHiddenGroupBox) {
    const Widget panel = main_widget("画板历史记录");
    write_bool(panel, prop::visible, true);
    EXPECT_FALSE(read_bool(panel, prop::visible));
    write_bool(main_widget("分组框2"), prop::visible, true);
    EXPECT_TRUE(read_bool(panel, prop::visible));
    write_bool(panel, prop::visible, false);
    EXPECT_FALSE(read_bool(panel, prop::visible));
}

TEST_F(MainWindowTest, WidthAndHeightWritesKeepTheOtherSideAndTheirLimits) {
    const Widget label = main_widget("标签余额");
    const struct {
        int32_t number, write, width, height;
    } cases[] = {{prop::width, 100, 100, 24}, {prop::height, 40000, 100, 32627}, {prop::width, -5, 0, 32627}};
    for (const auto& c : cases) {
        write_integer(label, c.number, c.write);
        EXPECT_EQ(read_integer(label, prop::width), c.width) << c.write;
        EXPECT_EQ(read_integer(label, prop::height), c.height) << c.write;
    }
}

TEST_F(MainWindowTest, TextsCrossAsGbkWithCrLfLineEnds) {
    const struct {
        const char* widget;
        Text text;
    } cases[] = {
        {"标签余额", "余额：-20"},
        {"编辑框建议", "\r\n\r\n   请点击此处输入您的建议\r\n最后一行"},
        {"编辑框支出备注", "午饭"},
    };
    for (const auto& c : cases) {
        write_text(main_widget(c.widget), c.text);
        EXPECT_EQ(read_text(main_widget(c.widget)), c.text) << c.widget;
    }
    EXPECT_EQ(static_cast<QTextEdit*>(widget("编辑框建议"))->toPlainText(),
              utf16(u"\n\n   请点击此处输入您的建议\n最后一行"));
}

TEST_F(MainWindowTest, AppendGoesToTheEndOfAReadOnlyBoxAndCannotBeUndone) {
    const Widget log = main_widget("编辑框当前操作");
    edit_append_text(log, "支出—2012年4月17日12时30分5秒_午饭_12.5_\r\n");
    edit_append_text(log, "支入—第二行\r\n");
    EXPECT_EQ(read_text(log), "支出—2012年4月17日12时30分5秒_午饭_12.5_\r\n支入—第二行\r\n");
    auto* box = static_cast<QTextEdit*>(widget("编辑框当前操作"));
    EXPECT_FALSE(box->document()->isUndoAvailable());
    EXPECT_TRUE(box->textCursor().atEnd());
}

// Appended lines take the box's line height as a text written whole does:
// every block, those an append continues or splits included, and the same
// laid-out height as the whole text set at once.
TEST_F(MainWindowTest, AppendedLinesHaveTheLineHeightOfAWholeText) {
    const struct {
        Text first;
        std::vector<Text> appended;
    } cases[] = {
        {"", {"支出—一\r\n", "支入—二\r\n"}},
        {"", {"两行\r\n一起\r\n", "\r\n", "末行没有换行"}},
        {"开头\r\n", {"接着", "同一行\r\n下一行\r\n"}},
        {"没有换行的开头", {"\r\n第二行"}},
    };
    const Widget log = main_widget("编辑框当前操作");
    auto* box = static_cast<QTextEdit*>(widget("编辑框当前操作"));
    for (const auto& c : cases) {
        write_text(log, c.first);
        Text all = c.first;
        for (const Text& piece : c.appended) {
            edit_append_text(log, piece);
            all += piece;
        }
        ASSERT_EQ(read_text(log), all);
        const int height = box->font().pixelSize() > 0 ? box->font().pixelSize() : box->fontMetrics().height();
        for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
            EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight)) << all;
            EXPECT_EQ(block.blockFormat().lineHeight(), height) << all;
        }
        const QSizeF appended_size = box->document()->size();
        write_text(log, all);
        EXPECT_EQ(appended_size, box->document()->size()) << all;
    }
}

// The log grows past its box: it scrolls, and the newest line is in view.
TEST_F(MainWindowTest, TheLogScrollsToItsNewestLine) {
    write_bool(main_widget("编辑框当前操作"), prop::visible, true);
    auto* box = static_cast<QTextEdit*>(widget("编辑框当前操作"));
    for (int i = 0; i < 12; ++i) {
        edit_append_text(main_widget("编辑框当前操作"), "支出—2026年12月21日12时30分" + std::to_string(i) + "秒_午饭_12_\r\n");
    }
    settle();
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(box->verticalScrollBar()->isVisible()) << "the user can scroll back";
    QTextCursor newest(box->document()->lastBlock().previous());
    const QRect line = box->cursorRect(newest);
    EXPECT_GE(line.top(), 0);
    EXPECT_LE(line.bottom(), box->viewport()->height() - 1);
}

// The log's newest line is painted from the glyphs its layout kept: the box
// painted whole then looks as it does with the same text written whole,
// every line shaped for the paint, as appended and once a new font has
// laid the lines out again. (Lines painted one by one as they come may
// differ from a whole paint by the faint pixels one line's glyphs reach
// into the next, painted over or not depending on the order.)
TEST_F(MainWindowTest, TheNewestLogLineLooksAsTheWholeTextPaintedAgain) {
    write_bool(main_widget("编辑框当前操作"), prop::visible, true);
    const Widget log = main_widget("编辑框当前操作");
    auto* box = static_cast<QTextEdit*>(widget("编辑框当前操作"));
    QWidget* window = box->window();
    const QFont font = box->font();
    QFont bigger = font;
    if (font.pixelSize() > 0) bigger.setPixelSize(font.pixelSize() + 3);
    else bigger.setPointSize(font.pointSize() + 3);
    auto painted_whole = [&] {
        box->viewport()->update();
        settle();
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        return shot.copy(QRect(box->mapTo(window, QPoint(0, 0)), box->size()));
    };
    for (const bool new_font : {false, true}) {
        write_text(log, "");
        Text all;
        for (int i = 0; i < 10; ++i) {
            const Text line = "修改—支出—2026年12月21日12时30分" + std::to_string(i) + "秒_午饭_1" + std::to_string(i) + "_无\r\n";
            edit_append_text(log, line);
            all += line;
            settle();
        }
        if (new_font) box->setFont(bigger);
        const QImage appended = painted_whole();
        const int scrolled = box->verticalScrollBar()->value();
        write_text(log, all);
        box->verticalScrollBar()->setValue(scrolled);
        EXPECT_EQ(painted_whole(), appended) << "new font: " << new_font;
        box->setFont(font);
    }
}

// The single-line boxes with a thin border draw one plain line in the text
// colour around a white inside, as the multi-line ones do.
TEST_F(MainWindowTest, MemoBoxesDrawTheirThinBorder) {
    write_integer(main_widget("高级选择夹1"), prop::current_page, 4);
    for (const char* name : {"编辑框支入备注", "编辑框支出备注"}) {
        QWidget* box = widget(name);
        const QImage picture = box->grab().toImage();
        const int middle = picture.height() / 2;
        const QColor line = box->palette().color(QPalette::WindowText);
        const QColor inside = box->palette().color(QPalette::Base);
        EXPECT_EQ(picture.pixelColor(0, middle), line) << name;
        EXPECT_EQ(picture.pixelColor(picture.width() - 1, middle), line) << name;
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, 0), line) << name;
        EXPECT_EQ(picture.pixelColor(1, middle), inside) << name;
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 2), inside) << name;
    }
}

TEST_F(MainWindowTest, AmountBoxesTakeOnlyDigitsAndMinusWhenTyped) {
    write_integer(main_widget("高级选择夹1"), prop::current_page, 4);
    const struct {
        const char* box;
        QString typed, kept;
    } cases[] = {
        {"编辑框支入金额自定义", QStringLiteral("-12a.5b"), QStringLiteral("-12.5")},
        {"编辑框支出金额自定义", QStringLiteral("23.5"), QStringLiteral("23.5")},
        {"编辑框支出金额自定义", QStringLiteral("abc"), QString()},
        {"编辑框支出金额自定义", QStringLiteral("-42"), QStringLiteral("-42")},
        {"编辑框支出方式自定义", QStringLiteral("a1"), QStringLiteral("a1")},  // not an amount box
    };
    for (const auto& c : cases) {
        auto* box = static_cast<QLineEdit*>(widget(c.box));
        box->show();
        box->clear();
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(box->text(), c.kept) << c.box << " " << c.typed.toStdString();
    }
    auto* amount = static_cast<QLineEdit*>(widget("编辑框支出金额自定义"));
    QTest::keyClick(amount, Qt::Key_Backspace);
    EXPECT_EQ(amount->text(), QStringLiteral("-4"));
    QGuiApplication::clipboard()->setText(QStringLiteral("12.9元"));
    QTest::keyClick(amount, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(amount->text(), utf16(u"-412.9元")) << "pasted text is not filtered";
}

TEST_F(MainWindowTest, ToolBarReportsEntryIndexesWithSeparatorsCounted) {
    std::vector<int> reported;
    count_runs("on_toolbar_button", [&](const EventInfo& info) { reported.push_back(info.argument); });
    auto* bar = static_cast<QToolBar*>(widget("工具条1"));
    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), 15);
    for (QAction* action : actions) {
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
            user_click(button);
        }
    }
    EXPECT_EQ(reported, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    for (int i = 1; i < 15; i += 2) EXPECT_TRUE(actions[i]->isSeparator()) << i;
    EXPECT_EQ(actions[0]->text(), utf16(u"提交建议\\BUG"));
    EXPECT_EQ(actions[14]->toolTip(), utf16(u"退出系统"));
    EXPECT_FALSE(actions[0]->icon().isNull());
}

// Alt+1 to Alt+8 run the eight buttons from the left, as a click does.
TEST_F(MainWindowTest, AltAndADigitRunTheToolBarButtons) {
    std::vector<int> reported;
    count_runs("on_toolbar_button", [&](const EventInfo& info) { reported.push_back(info.argument); });
    for (int digit = 1; digit <= 8; ++digit) user_key(widget(""), static_cast<Qt::Key>(Qt::Key_0 + digit), Qt::AltModifier);
    EXPECT_EQ(reported, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
}

// On the home page, where nothing else takes the focus, Tab reaches the
// toolbar, and Space runs the button that has the focus.
TEST_F(MainWindowTest, TabReachesTheToolBarFromTheHomePage) {
    std::vector<int> reported;
    count_runs("on_toolbar_button", [&](const EventInfo& info) { reported.push_back(info.argument); });
    user_key(widget(""), Qt::Key_Tab);
    auto* first = qobject_cast<QToolButton*>(QApplication::focusWidget());
    ASSERT_NE(first, nullptr) << "Tab focused nothing";
    user_key(first, Qt::Key_Tab);
    auto* second = qobject_cast<QToolButton*>(QApplication::focusWidget());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    user_key(second, Qt::Key_Space);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(second->accessibleDescription(), utf16(u"工具条1.") + QString::number(reported[0]));
}

// The shown tooltip names the key below the entry's own text, which the
// action keeps as it is; "关于" has no tooltip of its own and shows none.
TEST_F(MainWindowTest, ToolTipsNameTheKeysAndKeepTheirTexts) {
    auto* bar = static_cast<QToolBar*>(widget("工具条1"));
    const struct {
        int index;
        const char16_t* shown;
    } cases[] = {{12, u""}, {2, u"详细列出消费的明细\n快捷键：Alt+2"}, {14, u"退出系统\n快捷键：Alt+8"}};
    for (const auto& c : cases) {
        QAction* action = bar->actions()[c.index];
        QWidget* button = bar->widgetForAction(action);
        QToolTip::hideText();
        QHelpEvent ask(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(button, &ask);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), utf16(c.shown)) << c.index;
    }
    EXPECT_EQ(bar->actions()[2]->toolTip(), utf16(u"详细列出消费的明细"));
    QToolTip::hideText();
}

// The keys that do what a double-click does: Enter in a custom box,
// Ctrl+Shift+Delete in the suggestion box; a box with no double-click
// handler ignores them.
TEST_F(MainWindowTest, KeysRaiseTheDoubleClickOfTheirBox) {
    int& presets = count_runs("edit_preset_list");
    int& clears = count_runs("clear_suggestion");
    write_integer(main_widget("高级选择夹1"), prop::current_page, 4);
    for (const char* box : {"编辑框支入方式自定义", "编辑框支出金额自定义"}) {
        write_bool(main_widget(box), prop::visible, true);
        user_key(widget(box), Qt::Key_Return);
    }
    user_key(widget("编辑框支出备注"), Qt::Key_Return);
    EXPECT_EQ(presets, 2);
    write_integer(main_widget("高级选择夹1"), prop::current_page, 1);
    write_text(main_widget("编辑框建议"), "第一行\r\n第二行");
    user_key(widget("编辑框建议"), Qt::Key_Return);
    EXPECT_EQ(clears, 0) << "Enter starts a new line there";
    EXPECT_NE(read_text(main_widget("编辑框建议")), "第一行\r\n第二行");
    user_key(widget("编辑框建议"), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(presets, 2);
}

TEST_F(MainWindowTest, EscapeClosesTheWindowEvenFromAnEditBox) {
    write_integer(main_widget("高级选择夹1"), prop::current_page, 4);
    user_key(widget("编辑框支出备注"), Qt::Key_Escape);
    EXPECT_FALSE(is_window_loaded(WindowId::main));
}

TEST_F(MainWindowTest, DestroyWindowClosesOnceTheRunningHandlerReturns) {
    bool loaded_after_request = false;
    count_runs("record_expense", [&](const EventInfo&) {
        destroy_window(WindowId::main);
        loaded_after_request = is_window_loaded(WindowId::main);
        write_text(main_widget("标签余额"), "仍可访问");
    });
    write_integer(main_widget("高级选择夹1"), prop::current_page, 4);
    user_click(widget("按钮支出"));
    EXPECT_TRUE(loaded_after_request);
    settle();
    EXPECT_FALSE(is_window_loaded(WindowId::main));
}

// The name assistive technology reads, as Qt's accessibility interface gives it.
QString accessible_name(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }

// Every widget of the table, and every toolbar entry, is found by its form name.
TEST_F(MainWindowTest, AccessibleDescriptionsAreTheFormNamesOfTheLayout) {
    for (const WidgetRow& row : main_window_layout().widgets) {
        QWidget* w = widget(row.name);
        if (row.kind == WidgetKind::Timer) {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr) << row.name;
        EXPECT_EQ(w->accessibleDescription(), to_qt(row.name));
    }
    auto* bar = static_cast<QToolBar*>(widget("工具条1"));
    for (int i = 0; i < 15; ++i) {
        QWidget* entry = bar->widgetForAction(bar->actions()[i]);
        EXPECT_EQ(entry->accessibleDescription(), utf16(u"工具条1.") + QString::number(i));
    }
    EXPECT_EQ(accessible_name(bar->widgetForAction(bar->actions()[2])), utf16(u"支出明细"));
    write_text(main_widget("标签时间"), "2012-04-17 | 12:30:05");
    const struct {
        const char* widget;
        const char16_t* name;
    } names[] = {
        {"编辑框支出备注", u"支出备注"}, {"组合框3", u"支出方式"}, {"编辑框支入金额自定义", u"自定义支入金额"},
        {"编辑框1", u"请留下您的联系方式（可以是任意邮箱或QQ）"}, {"按钮支出", u"确定支出金额"},
        {"选择框1", u"我想匿名提交"}, {"标签余额", u"余额："}, {"分组框2", u"随机显示历史记录"},
        {"标签时间", u"2012-04-17 | 12:30:05"},  // a caption written later is read, not the layout's
        {"", u"Morvane2.0"},
    };
    for (const auto& n : names) EXPECT_EQ(accessible_name(widget(n.widget)), utf16(n.name)) << n.widget;
    write_text(main_widget("标签余额"), "余额：-20");
    EXPECT_EQ(accessible_name(widget("标签余额")), utf16(u"余额：-20"));
}

// Every input has a name of its own, and each page is named by what it
// shows; the stored captions stay with the pages.
TEST_F(MainWindowTest, InputsAndPagesHaveNamesOfTheirOwn) {
    QStringList names;
    for (const WidgetRow& row : main_window_layout().widgets) {
        const bool input = row.kind == WidgetKind::EditBox || row.kind == WidgetKind::ComboBox ||
                           row.kind == WidgetKind::CheckBox || row.kind == WidgetKind::Button ||
                           row.kind == WidgetKind::ListView || row.kind == WidgetKind::MomentEdit;
        if (!input) continue;
        const QString name = accessible_name(widget(row.name));
        EXPECT_FALSE(name.isEmpty()) << row.name;
        EXPECT_FALSE(names.contains(name)) << row.name << " shares its name " << name.toStdString();
        names.append(name);
    }
    auto* pages = static_cast<QStackedWidget*>(widget("高级选择夹1"));
    const char16_t* shown[] = {u"首页", u"提交建议\\BUG", u"支出明细", u"支入明细", u"新增事件"};
    const char16_t* stored[] = {u"首页", u"支出明细", u"支入明细", u"新增事件", u"删除事件"};
    ASSERT_EQ(pages->count(), 5);
    for (int page = 0; page < 5; ++page) {
        EXPECT_EQ(accessible_name(pages->widget(page)), utf16(shown[page])) << page;
        EXPECT_EQ(pages->widget(page)->property("caption").toString(), utf16(stored[page])) << page;
    }
}

// The main window is a frame, the about window a dialog.
TEST_F(MainWindowTest, WindowsHaveTheRolesOfAFrameAndADialog) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(widget(""))->role(), QAccessible::Window);
    QAccessible::Role about_role = QAccessible::NoRole;
    set_modal_responder([&](const ModalRequest&) -> std::optional<int32_t> {
        about_role = QAccessible::queryAccessibleInterface(qt_widget(window_widget(WindowId::about)))->role();
        return 0;
    });
    open_about_window();
    EXPECT_EQ(about_role, QAccessible::Dialog);
}

// The ticker's painted lines are its text, oldest first.
TEST_F(MainWindowTest, TickerLinesAreReadAsText) {
    for (int i = 0; i < 3; ++i) panel_write_lines(main_widget("画板历史记录"), "第" + std::to_string(i) + "行——午饭");
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(widget("画板历史记录"));
    EXPECT_EQ(panel->role(), QAccessible::StaticText);
    EXPECT_EQ(panel->text(QAccessible::Name), utf16(u"随机显示历史记录"));
    EXPECT_EQ(panel->text(QAccessible::Description), utf16(u"画板历史记录")) << "the form name stays";
    ASSERT_NE(panel->textInterface(), nullptr);
    const QString expected = utf16(u"第0行——午饭\n第1行——午饭\n第2行——午饭");
    EXPECT_EQ(panel->textInterface()->text(0, panel->textInterface()->characterCount()), expected);
    EXPECT_EQ(panel->text(QAccessible::Value), expected);
}

// Toggling the check box through assistive technology runs its handler, as
// a click does.
TEST_F(MainWindowTest, AnAccessibleToggleOfTheCheckBoxRunsItsHandler) {
    int& runs = count_runs("toggle_contact_prompt");
    write_integer(main_widget("高级选择夹1"), prop::current_page, 1);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(widget("选择框1"));
    ASSERT_NE(box->actionInterface(), nullptr);
    EXPECT_TRUE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(read_bool(main_widget("选择框1"), prop::checked));
    EXPECT_TRUE(box->state().checked);
    EXPECT_EQ(box->text(QAccessible::Name), utf16(u"我想匿名提交"));
    EXPECT_EQ(box->text(QAccessible::Description), utf16(u"选择框1"));
}

// A press from assistive technology does not get past the about window's
// modality; once it is closed, the same press works.
TEST_F(MainWindowTest, AnAccessiblePressDoesNotGetPastTheAboutWindow) {
    int& presses = count_runs("on_toolbar_button");
    int& clicks = count_runs("record_expense");
    write_integer(main_widget("高级选择夹1"), prop::current_page, 4);
    auto* bar = static_cast<QToolBar*>(widget("工具条1"));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(bar->widgetForAction(bar->actions()[2]));
    QAccessibleInterface* record = QAccessible::queryAccessibleInterface(widget("按钮支出"));
    set_modal_responder([&](const ModalRequest&) -> std::optional<int32_t> {
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        record->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return 0;
    });
    open_about_window();
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(clicks, 0);
    QTest::qWait(300);  // a push button's press is an animated click
    EXPECT_EQ(clicks, 0);
    set_modal_responder({});
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    record->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(300);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(clicks, 1);
}

// The earlier a widget on the window stands in the table, the higher it lies:
// the bottom strip covers the lower part of the PageControl.
TEST_F(MainWindowTest, WidgetsOnTheWindowStackInTableOrder) {
    // Qt keeps a window's children from the lowest to the highest.
    QStringList stacked_bottom_up;
    for (QObject* child : widget("")->children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->accessibleDescription().isEmpty()) {
            stacked_bottom_up.append(w->accessibleDescription());
        }
    }
    QStringList table_bottom_up;
    for (const WidgetRow& row : main_window_layout().widgets) {
        if (*row.parent == '\0' && row.kind != WidgetKind::Timer) table_bottom_up.prepend(to_qt(row.name));
    }
    EXPECT_EQ(stacked_bottom_up, table_bottom_up);
    EXPECT_EQ(table_bottom_up.size(), 7);
}

// Pane n ends at the sum of the widths of panes 0 to n; the last takes the rest.
TEST_F(MainWindowTest, StatusBarPanesLieEdgeToEdgeAlongTheBottom) {
    QWidget* window = widget("");
    QWidget* bar = widget("状态条1");
    EXPECT_EQ(bar->geometry(), QRect(0, window->height() - 20, window->width(), 20));
    const struct {
        int left, right;
        const char16_t* text;
    } panes[] = {{0, 100, u"作者-Tesbo"}, {100, 240, u"QQ-000000000"}, {240, 440, u""}, {440, 540, u""}};
    const QList<QLabel*> labels = bar->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(labels[i]->accessibleDescription(), utf16(u"状态条1.") + QString::number(i));
        EXPECT_EQ(labels[i]->x(), panes[i].left) << i;
        EXPECT_EQ(labels[i]->geometry().right() + 1, panes[i].right) << i;
        EXPECT_EQ(labels[i]->text(), utf16(panes[i].text)) << i;
    }
    EXPECT_EQ(labels[4]->x(), 540);
    EXPECT_EQ(labels[4]->geometry().right() + 1, bar->width());
}

TEST_F(MainWindowTest, ClipboardTakesTheTextAsUnicode) {
    EXPECT_TRUE(set_clipboard_text("2012年4月17日12时30分5秒—午饭—12—无"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), utf16(u"2012年4月17日12时30分5秒—午饭—12—无"));
}

TEST_F(MainWindowTest, PauseDispatchesEventsForItsTime) {
    int& ticks = count_runs("on_ticker_tick");
    write_integer(main_widget("时钟1"), prop::interval, 10);
    const uint32_t start = tick_count_ms();
    pause_processing_events(100);
    EXPECT_GE(tick_count_ms() - start, 100u);
    // One tick shows the pause dispatches; more would only measure the machine's load.
    EXPECT_GE(ticks, 1);
    // No time (or less) returns at once, before dispatching anything: a call
    // already queued waits for the next pause that does.
    int queued_runs = 0;
    QTimer::singleShot(0, [&] { ++queued_runs; });
    pause_processing_events(0);
    pause_processing_events(-5);
    EXPECT_EQ(queued_runs, 0);
    pause_processing_events(1);
    EXPECT_EQ(queued_runs, 1);
}

using MainWindowDeathTest = MainWindowTest;

TEST_F(MainWindowDeathTest, PropertyOfAWindowNotLoadedIsFatal) {
    EXPECT_EXIT(read_integer(about_widget("编辑框1"), prop::width), ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(write_integer(window_widget(WindowId::about), prop::width, 1), ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace morvane::testing
