// Editing a listed entry in its dialog.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "ledger/data_files.h"
#include "store/record_store.h"
#include "ledger_fixture.h"
#include "ui/properties.h"
#include "ui/qt_text.h"
#include "ui/widget_ops.h"
#include "ui/window_layout.h"
#include "ui/windows.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {

const DateTime noon = make_date_time(2012, 4, 17, 12, 30, 5);
const DateTime earlier = make_date_time(2012, 4, 16, 8, 0, 0);

class EditTest : public LedgerTest {
protected:
    // Fills the dialog's fields that are given, then presses 确定.
    struct Change {
        std::optional<DateTime> moment;
        std::optional<Text> way, amount, memo;
    };
    void fill_and_confirm(const Change& change) {
        in_next_dialog([this, change] {
            if (change.moment)
                write_property(edit_widget("编辑框时间"), prop::moment, TypedValue::of_date_time(*change.moment));
            if (change.way) write_text(edit_widget("组合框方式"), *change.way);
            if (change.amount) write_text(edit_widget("编辑框金额"), *change.amount);
            if (change.memo) write_text(edit_widget("编辑框备注"), *change.memo);
            click(edit_widget("按钮确定"));
        });
    }
    void edit_row(const EntryKind& kind, int row, const Change& change) {
        fill_and_confirm(change);
        select_row(kind.list, row);
        choose_in_menu(kind.list, row, "修改…");
        process_events();
    }
    // What the dialog shows when it opens.
    struct Shown {
        Text title, moment, way, amount, memo;
        std::vector<Text> ways;
    };
    Shown shown_in_next_dialog() {
        auto shown = std::make_shared<Shown>();
        in_next_dialog([shown] {
            const Widget ways = edit_widget("组合框方式");
            *shown = {read_text(window_widget(WindowId::edit_entry)), read_text(edit_widget("编辑框时间")),
                      read_text(ways), read_text(edit_widget("编辑框金额")), read_text(edit_widget("编辑框备注")), {}};
            for (int32_t i = 0; i < combo_item_count(ways); ++i) shown->ways.push_back(combo_item_text(ways, i));
        });
        last_shown_ = shown;
        return {};
    }
    std::shared_ptr<Shown> last_shown_;
    Text log() { return text_of("编辑框当前操作"); }
};

struct FieldCase {
    const EntryKind* kind;
    const char* what;
    std::optional<DateTime> moment;
    std::optional<Text> way, amount, memo;
    LedgerEntry stored;      // the middle entry afterwards
    int32_t balance;         // with 1 and 3 around it (income: +; expense: -)
    const char* log_tail;    // after the log's moment
};

class EditFieldTest : public EditTest, public ::testing::WithParamInterface<FieldCase> {};

// The middle one of three entries is edited: its record changes in place,
// the others stay, the balance moves by the difference, its row shows the new
// cells and the log has a line for it.
TEST_P(EditFieldTest, WritesTheFieldInPlaceAndKeepsTheBalanceInStep) {
    const FieldCase& c = GetParam();
    const EntryKind& kind = *c.kind;
    start_with_entries(kind, {{noon, "一", 1, "无"}, {noon, "午饭", 12, "无"}, {noon, "三", 3, "无"}});
    show_list(kind);
    const size_t file_size = file_bytes(kind.record_file).size();
    edit_row(kind, 1, {c.moment, c.way, c.amount, c.memo});

    const auto stored = stored_entries(kind);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], (LedgerEntry{noon, "一", 1, "无"}));
    EXPECT_EQ(stored[1], c.stored) << c.what;
    EXPECT_EQ(stored[2], (LedgerEntry{noon, "三", 3, "无"}));
    EXPECT_EQ(file_bytes(kind.record_file).size(), file_size);  // in place, nothing appended
    EXPECT_EQ(stored_balances(), std::vector<int32_t>{c.balance});
    EXPECT_EQ(text_of("标签余额"), "余额：" + std::to_string(c.balance));

    const auto rows = list_rows(kind.list);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (std::vector<Text>{format_date_time(c.stored.moment), c.stored.way,
                                          std::to_string(c.stored.amount), c.stored.memo}));
    EXPECT_EQ(read_integer(main_widget(kind.list), prop::current_row), 1);
    const Text line = log();
    const Text lead = Text("修改—") + kind.log_prefix;
    ASSERT_EQ(line.substr(0, lead.size()), lead) << line;
    EXPECT_EQ(line.substr(line.find('_')), c.log_tail);
    EXPECT_TRUE(box_texts().empty()) << box_texts().front();
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EditFieldTest,
    ::testing::Values(
        FieldCase{&expense_kind(), "moment", earlier, {}, {}, {}, {earlier, "午饭", 12, "无"}, -16, "_午饭_12_无\r\n"},
        FieldCase{&expense_kind(), "way", {}, "晚饭", {}, {}, {noon, "晚饭", 12, "无"}, -16, "_晚饭_12_无\r\n"},
        FieldCase{&expense_kind(), "amount", {}, {}, "30", {}, {noon, "午饭", 30, "无"}, -34, "_午饭_30_无\r\n"},
        FieldCase{&expense_kind(), "memo", {}, {}, {}, "同事请客", {noon, "午饭", 12, "同事请客"}, -16,
                  "_午饭_12_同事请客\r\n"},
        FieldCase{&income_kind(), "amount", {}, {}, "30", {}, {noon, "午饭", 30, "无"}, 34, "_午饭_30_无\r\n"},
        FieldCase{&income_kind(), "amount lowered below zero", {}, {}, "-8", {}, {noon, "午饭", -8, "无"}, -4,
                  "_午饭_-8_无\r\n"},
        FieldCase{&income_kind(), "all four", earlier, "奖金", "500", "年终", {earlier, "奖金", 500, "年终"}, 504,
                  "_奖金_500_年终\r\n"}));

// 确定 on what is stored already writes nothing and logs nothing; an emptied
// memo is "无" as in recording.
TEST_F(EditTest, AnUnchangedEntryWritesNothing) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}});
    show_list(expense_kind());
    const std::string before = file_bytes("zcgl.edb");
    edit_row(expense_kind(), 0, {{}, {}, {}, ""});
    EXPECT_EQ(file_bytes("zcgl.edb"), before);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(dialogs(), std::vector<WindowId>{WindowId::edit_entry});
}

TEST_F(EditTest, TextThatGbkCannotHoldIsRefusedAndTheDialogStaysOpen) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}});
    show_list(expense_kind());
    const std::string before = file_bytes("zcgl.edb");
    bool still_open = false;
    in_next_dialog([&] {
        qobject_cast<QComboBox*>(qt_widget(edit_widget("组合框方式")))->setEditText(QStringLiteral(u"咖啡\u2615"));
        click(edit_widget("按钮确定"));
        still_open = is_window_loaded(WindowId::edit_entry);
    });
    select_row("超级列表支出", 0);
    choose_in_menu("超级列表支出", 0, "修改…");
    EXPECT_TRUE(still_open);
    EXPECT_EQ(file_bytes("zcgl.edb"), before);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_NE(box_texts()[0].find("U+2615"), Text::npos) << box_texts()[0];
}

TEST_F(EditTest, TheDialogShowsTheEntryAndTheKindsPresetWays) {
    start_with_entries(income_kind(), {{noon, "工资", 5000, "三月"}});
    show_list(income_kind());
    combo_add_item(main_widget("组合框1"), "工资");
    combo_add_item(main_widget("组合框1"), "奖金");
    shown_in_next_dialog();
    select_row("超级列表支入", 0);
    choose_in_menu("超级列表支入", 0, "修改…");
    ASSERT_TRUE(last_shown_);
    EXPECT_EQ(last_shown_->title, "修改支入");
    EXPECT_EQ(last_shown_->moment, "2012年4月17日12时30分5秒");
    EXPECT_EQ(last_shown_->way, "工资");
    EXPECT_EQ(last_shown_->amount, "5000");
    EXPECT_EQ(last_shown_->memo, "三月");
    EXPECT_EQ(last_shown_->ways, (std::vector<Text>{"工资", "奖金"}));
}

// A record whose moment was never written holds the zero moment
// (1899-12-30): the dialog shows it as it is, and an edit of the amount
// keeps it rather than taking the present moment for it.
TEST_F(EditTest, AZeroMomentIsShownAndKeptByAnEditOfTheAmount) {
    const DateTime zero = make_date_time(1899, 12, 30);
    start_with_entries(expense_kind(), {{zero, "午饭", 12, "无"}});
    show_list(expense_kind());
    Text shown;
    in_next_dialog([&] {
        shown = read_text(edit_widget("编辑框时间"));
        write_text(edit_widget("编辑框金额"), "15");
        click(edit_widget("按钮确定"));
    });
    select_row("超级列表支出", 0);
    choose_in_menu("超级列表支出", 0, "修改…");
    EXPECT_EQ(shown, format_date_time(zero));
    EXPECT_EQ(stored_entries(expense_kind()), (std::vector<LedgerEntry>{{zero, "午饭", 15, "无"}}));
}

// Every input of the edit dialog and of the bin window has a name of its own
// for assistive technology, and each is a tab stop.
TEST_F(EditTest, TheInputsOfTheNewWindowsHaveNamesOfTheirOwn) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}});
    show_list(expense_kind());
    const struct {
        WindowId window;
        const char* menu_entry;
    } windows[] = {{WindowId::edit_entry, "修改…"}, {WindowId::recycle_bin, "最近删除…"}};
    for (const auto& w : windows) {
        std::vector<std::string> names;
        in_next_dialog([&] {
            for (const WidgetRow& row : window_layout(w.window).widgets) {
                if (row.kind == WidgetKind::Label) continue;
                QWidget* input = qt_widget(Widget{w.window, row.name});
                ASSERT_NE(input, nullptr) << row.name;
                const QString name = QAccessible::queryAccessibleInterface(input)->text(QAccessible::Name);
                EXPECT_FALSE(name.isEmpty()) << row.name;
                EXPECT_NE(input->focusPolicy() & Qt::TabFocus, 0) << row.name;
                names.push_back(name.toStdString());
            }
        });
        select_row("超级列表支出", 0);
        choose_in_menu("超级列表支出", 0, w.menu_entry);
        ASSERT_FALSE(names.empty()) << w.menu_entry;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << w.menu_entry;
    }
}

// Double-click on a row, Enter on the selected row and F2 open the dialog as
// the menu's "修改…" does.
struct OpeningCase {
    const EntryKind* kind;
    const char* title;
};

class EditOpeningTest : public EditTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(EditOpeningTest, DoubleClickEnterAndF2OpenTheDialog) {
    const EntryKind& kind = *GetParam().kind;
    start_with_entries(kind, {{noon, "午饭", 12, "无"}});
    show_list(kind);
    std::vector<Text> titles;
    for (int i = 0; i < 3; ++i) in_next_dialog([&] { titles.push_back(read_text(window_widget(WindowId::edit_entry))); });
    select_row(kind.list, 0);
    auto* view = qobject_cast<QAbstractItemView*>(qt_widget(main_widget(kind.list)));
    ASSERT_NE(view, nullptr);
    const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
    // A double-click is a click, then the second press.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(dialogs().size(), 1u);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(dialogs().size(), 2u);
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(dialogs().size(), 3u);
    for (WindowId dialog : dialogs()) EXPECT_EQ(dialog, WindowId::edit_entry);
    EXPECT_EQ(titles, std::vector<Text>(3, GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EditOpeningTest,
                         ::testing::Values(OpeningCase{&expense_kind(), "修改支出"}, OpeningCase{&income_kind(), "修改支入"}));

// Of two rows that show the same four cells, the lower one edits the later
// record: the rank among alike rows tells them apart.
TEST_F(EditTest, TheLowerOfTwoAlikeRowsEditsTheLaterRecord) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}, {noon, "午饭", 12, "无"}, {noon, "三", 3, "无"}});
    show_list(expense_kind());
    edit_row(expense_kind(), 1, {{}, {}, "20", {}});
    EXPECT_EQ(stored_entries(expense_kind()),
              (std::vector<LedgerEntry>{{noon, "午饭", 12, "无"}, {noon, "午饭", 20, "无"}, {noon, "三", 3, "无"}}));
}

// The menu key opens the list's menu on the selected row (a row off by the
// header's height would be its neighbour), and its "修改…" edits that row's
// entry: the whole way by keys.
TEST_F(EditTest, TheMenuKeyOpensTheMenuOfTheSelectedRow) {
    start_with_entries(income_kind(), {{noon, "一", 1, "无"}, {noon, "二", 2, "无"}, {noon, "三", 3, "无"}});
    show_list(income_kind());
    select_row("超级列表支入", 1);
    Text way_shown;
    in_next_dialog([&] { way_shown = read_text(edit_widget("组合框方式")); });
    QWidget* list = qt_widget(main_widget("超级列表支入"));
    bool chosen = false;
    // The menu runs its own loop: the keys reach it from inside that loop.
    QTimer waiting_for_menu;
    QObject::connect(&waiting_for_menu, &QTimer::timeout, list, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        waiting_for_menu.stop();
        QTest::keyClick(menu, Qt::Key_Down);  // the first entry, "修改…"
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
    });
    waiting_for_menu.start(5);
    // The menu key as Qt delivers it from the window system: a keyboard
    // context-menu event at the focused widget's input cursor, which a list
    // places on its current row.
    list->setFocus();
    const QPoint at = list->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu_key(QContextMenuEvent::Keyboard, at, list->mapToGlobal(at));
    QApplication::sendEvent(list, &menu_key);
    waiting_for_menu.stop();
    process_events();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(dialogs(), std::vector<WindowId>{WindowId::edit_entry});
    EXPECT_EQ(way_shown, "二");
}

// What a user can find in the open dialog: each widget's place, visibility,
// text and more, and where the keyboard focus is.
std::vector<std::string> dialog_state() {
    std::vector<std::string> state;
    QWidget* dialog = qt_widget(window_widget(WindowId::edit_entry));
    state.push_back("title " + from_qt(dialog->windowTitle()) + " size " + std::to_string(dialog->width()) + "x" +
                    std::to_string(dialog->height()));
    for (const WidgetRow& row : edit_entry_window_layout().widgets) {
        QWidget* widget = qt_widget(edit_widget(row.name));
        const QRect r = widget->geometry();
        std::string line = std::string(row.name) + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                           std::to_string(r.width()) + "x" + std::to_string(r.height()) +
                           (widget->isVisibleTo(dialog) ? " shown" : " hidden");
        if (row.kind != WidgetKind::MomentEdit) line.append(" text ").append(read_text(edit_widget(row.name)));
        if (auto* box = qobject_cast<QLineEdit*>(widget))
            line += box->isUndoAvailable() ? " can undo" : " no undo";
        if (auto* box = qobject_cast<QComboBox*>(widget)) {
            line += " items";
            for (int i = 0; i < box->count(); ++i) line.append(" ").append(from_qt(box->itemText(i)));
            line += box->lineEdit()->isUndoAvailable() ? " can undo" : " no undo";
        }
        if (auto* moment = qobject_cast<QDateTimeEdit*>(widget))
            line += " moment " + read_text(edit_widget(row.name)) + " section " +
                    std::to_string(int(moment->currentSection()));
        state.push_back(line);
    }
    QWidget* focused = dialog->focusWidget();
    state.push_back("focus " + (focused ? from_qt(focused->accessibleDescription()) : std::string("none")));
    return state;
}

// The dialog is kept between edits rather than built again: a second
// opening shows exactly what a fresh one does, nothing of what was typed,
// added or moved to in the last one (its undo steps included).
TEST_F(EditTest, ADialogOpenedAgainIsAsFreshAsANewOne) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}, {earlier, "早饭", 5, "包子"}});
    show_list(expense_kind());
    combo_add_item(main_widget("组合框3"), "午饭");
    std::vector<std::string> fresh, again;
    QPointer<QWidget> first_dialog;
    in_next_dialog([&] {
        fresh = dialog_state();
        first_dialog = qt_widget(window_widget(WindowId::edit_entry));
        QTest::keyClicks(qt_widget(edit_widget("编辑框金额")), "77");
        QTest::keyClicks(qt_widget(edit_widget("编辑框备注")), "x");
        auto* ways = qobject_cast<QComboBox*>(qt_widget(edit_widget("组合框方式")));
        ways->addItem(QStringLiteral(u"多余的"));
        QTest::keyClicks(ways->lineEdit(), "y");
        auto* moment = qobject_cast<QDateTimeEdit*>(qt_widget(edit_widget("编辑框时间")));
        moment->setCurrentSection(QDateTimeEdit::HourSection);
        write_property(edit_widget("编辑框时间"), prop::moment, TypedValue::of_date_time(earlier));
        set_focus(edit_widget("编辑框备注"));
        click(edit_widget("按钮取消"));
    });
    select_row("超级列表支出", 1);
    choose_in_menu("超级列表支出", 1, "修改…");
    process_events();
    in_next_dialog([&] {
        ASSERT_EQ(qt_widget(window_widget(WindowId::edit_entry)), first_dialog.data()) << "kept, not built again";
        again = dialog_state();
    });
    select_row("超级列表支出", 1);
    choose_in_menu("超级列表支出", 1, "修改…");
    process_events();
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(again, fresh);
    EXPECT_EQ(stored_entries(expense_kind()),
              (std::vector<LedgerEntry>{{noon, "午饭", 12, "无"}, {earlier, "早饭", 5, "包子"}}));
}

TEST_F(EditTest, WithoutASelectedRowItSaysSo) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}});
    show_list(expense_kind());
    QTest::keyClick(qt_widget(main_widget("超级列表支出")), Qt::Key_F2);
    EXPECT_EQ(box_texts(), std::vector<Text>{"请选择要修改的支出！"});
    EXPECT_TRUE(dialogs().empty());
}

struct RefusedCase {
    int32_t balance_before;  // an income of 10 stands in it
    const char* amount;
    const char* box;
};

class EditRefusedTest : public EditTest, public ::testing::WithParamInterface<RefusedCase> {};

// Refused as recording refuses: nothing is written and the dialog stays
// open for a better amount; 取消 then closes it.
TEST_P(EditRefusedTest, AnAmountOrBalanceOutOfRangeWritesNothing) {
    create_entry_file(expense_kind());
    create_entry_file(income_kind());
    add_stored_entry(income_kind(), {noon, "工资", 10, "无"});
    create_balance_file(GetParam().balance_before);
    for (std::string_view preset : preset_files) write_file(preset, fresh_preset_content);
    start();  // the balance above, not the entries' sum
    show_list(income_kind());
    const std::string entries = file_bytes("zrgl.edb"), balance = file_bytes("ye.edb");
    bool still_open = false;
    in_next_dialog([&] {
        write_text(edit_widget("编辑框金额"), GetParam().amount);
        click(edit_widget("按钮确定"));
        still_open = is_window_loaded(WindowId::edit_entry) && read_bool(window_widget(WindowId::edit_entry), prop::visible);
        click(edit_widget("按钮取消"));
    });
    select_row("超级列表支入", 0);
    choose_in_menu("超级列表支入", 0, "修改…");
    EXPECT_EQ(box_texts(), std::vector<Text>{GetParam().box});
    EXPECT_TRUE(still_open);
    EXPECT_EQ(file_bytes("zrgl.edb"), entries);
    EXPECT_EQ(file_bytes("ye.edb"), balance);
    EXPECT_EQ(log(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, EditRefusedTest,
    ::testing::Values(RefusedCase{2147483600, "100", "修改后的余额将超出可记录的范围，未修改支入"},
                      RefusedCase{-2147483600, "-2147483000", "修改后的余额将超出可记录的范围，未修改支入"},
                      RefusedCase{10, "2147483648", "金额超出可记录的范围，未修改支入"}));

// Another copy changes the entry (or deletes it) while this copy's dialog is
// open: 确定 then writes nothing and says so. The other copy's change is made
// here through the store, as that copy's own code writes it.
struct MeanwhileCase {
    const char* what;
    bool deleted;  // else its amount became 15
};

class EditMeanwhileTest : public EditTest, public ::testing::WithParamInterface<MeanwhileCase> {};

TEST_P(EditMeanwhileTest, AnEntryChangedOrGoneMeanwhileIsNotWritten) {
    start_with_entries(expense_kind(), {{noon, "午饭", 12, "无"}, {noon, "午饭", 12, "加餐"}});
    show_list(expense_kind());
    std::string between;
    in_next_dialog([&] {
        ASSERT_TRUE(open_record_file(path("zcgl.edb")));
        if (GetParam().deleted) {
            EXPECT_TRUE(delete_record() && purge_deleted_records());
        } else {
            EXPECT_TRUE(write_field("支出金额", TypedValue::of_integer(15)));
        }
        close_record_file();
        between = file_bytes("zcgl.edb");
        write_text(edit_widget("编辑框金额"), "99");
        click(edit_widget("按钮确定"));
    });
    select_row("超级列表支出", 0);
    choose_in_menu("超级列表支出", 0, "修改…");
    ASSERT_NE(between, "");
    EXPECT_EQ(file_bytes("zcgl.edb"), between) << GetParam().what;
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(box_texts().back(), "这条记录已被修改或删除，没有修改任何数据");
    EXPECT_FALSE(is_window_loaded(WindowId::edit_entry));
    EXPECT_EQ(stored_entries(expense_kind()).back(), (LedgerEntry{noon, "午饭", 12, "加餐"}));  // never taken instead
    EXPECT_EQ(log(), "");
}

INSTANTIATE_TEST_SUITE_P(Other, EditMeanwhileTest,
                         ::testing::Values(MeanwhileCase{"edited", false}, MeanwhileCase{"deleted", true}));

}  // namespace
}  // namespace morvane::testing
