// Runs the real program over a sample household ledger (sample_ledger.h) in
// a folder of its own and saves PNG pictures of what a user sees once the
// books hold a year of entries, into the folder given:
//   list_menu.png    the expense list, newest first, with its context menu
//   edit_entry.png   the "修改支出" dialog on a listed purchase
//   moment_calendar.png  the same with the calendar of its 时间 field open
//   find_bar.png     the find bar over the list with "超市" typed, and the totals line
//   recycle_bin.png  the "最近删除的支出" window with three deleted expenses
//   statistics.png   the "统计" window: the year's months and ways
//   statistics_month.png  the same with 12月 chosen: the month's figures and ways
//   statistics_empty.png  the same over a ledger without entries
//   custom_period.png, save_picture.png  the find bar's "自定义…" period
//                    dialog and the file dialog of "保存图片…"
// Dialogs are caught by the test responder while they are open, pictured,
// and closed, so the run needs no clicks.
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QMouseEvent>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ledger/entry_edit.h"
#include "ledger/entry_kinds.h"
#include "ledger/list_finder.h"
#include "ledger/program_entry.h"
#include "ledger/recycle_bin_actions.h"
#include "ledger/statistics_window.h"
#include "sample_ledger.h"
#include "store/record_store.h"
#include "ui/list_view.h"
#include "ui/qt_text.h"
#include "ui/test_seam.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/program_directory.h"
#include "window_picture.h"

using namespace morvane;

namespace {

QDir out;
bool all_saved = true;

void save(QWidget* window, const char* name) {
    all_saved &= save_window_picture(window, out, QString::fromLatin1(name));
}

QWidget* main_window() { return qt_widget(main_widget("")); }
QAbstractItemView* expense_list() {
    return qobject_cast<QAbstractItemView*>(qt_widget(main_widget(expense_kind().list)));
}

void show_expense_list() {
    auto* bar = qobject_cast<QToolBar*>(qt_widget(main_widget("工具条1")));
    for (QAction* action : bar->actions())
        if (!action->isSeparator() && action->data().toInt() == expense_kind().list_page) action->trigger();
    settle();
}

// Newest first, as after two clicks on the time column's header.
void sort_newest_first() {
    QHeaderView* header = static_cast<ListView*>(expense_list())->header();
    for (int click = 0; click < 2; ++click) emit header->sectionClicked(0);
    settle();
}

void select_row(int row) {
    QAbstractItemView* list = expense_list();
    list->setCurrentIndex(list->model()->index(row, 0));
}

void save_list_menu() {
    select_row(2);
    QAbstractItemView* list = expense_list();
    // As after a right click: the window active and the list focused, so the
    // row the menu acts on shows selected.
    main_window()->activateWindow();
    list->setFocus();
    settle(200);
    const QPoint at = list->visualRect(list->model()->index(2, 1)).center();
    // The menu runs its own loop: the picture is taken from inside it.
    QTimer::singleShot(500, list, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const QRect area = main_window()->frameGeometry();
        all_saved &= menu && save_screen_picture(area.united(menu->geometry()), out, QStringLiteral("list_menu.png"));
        if (!menu) std::fprintf(stderr, "no context menu for list_menu.png\n");
        if (!menu) return;
        menu->hide();
    });
    emit list->customContextMenuRequested(at);
    settle(100);
}

void save_find_bar() {
    open_find_bar(expense_kind());
    find_bar(expense_kind())->findChild<QLineEdit*>(QStringLiteral("search"))->setText(to_qt("超市"));
    settle();
    save(main_window(), "find_bar.png");
    close_find_bar(expense_kind());
}

// A dialog that runs its own loop (Qt's file dialog, the period dialog) is
// pictured from inside it, then cancelled.
void picture_next_modal_dialog(const char* name) {
    QTimer::singleShot(800, [name] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            std::fprintf(stderr, "no dialog for %s\n", name);
            all_saved = false;
            return;
        }
        save(dialog, name);
        dialog->close();
    });
}

void save_custom_period_dialog() {
    open_find_bar(expense_kind());
    auto* period = find_bar(expense_kind())->findChild<QComboBox*>(QStringLiteral("period"));
    picture_next_modal_dialog("custom_period.png");
    const int custom = period->count() - 1;
    period->setCurrentIndex(custom);
    emit period->activated(custom);
    close_find_bar(expense_kind());
    settle(100);
}

void save_statistics() {
    StatisticsWindow* window = open_statistics_window();
    window->show_period(2026, 0);
    settle(800);
    save(window, "statistics.png");
    window->show_period(2026, 12);
    settle(500);
    save(window, "statistics_month.png");
    picture_next_modal_dialog("save_picture.png");
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == to_qt("保存图片…")) button->click();
    window->close();
    settle(100);
}

// The moment field's calendar, as a click on its arrow opens it.
void save_calendar_popup(QDateTimeEdit* field) {
    const QPointF arrow(field->width() - 8, field->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, arrow, field->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    settle();
    QWidget* popup = field->calendarWidget() ? field->calendarWidget()->window() : nullptr;
    if (!popup || !popup->isVisible()) {
        std::fprintf(stderr, "no calendar for moment_calendar.png\n");
        all_saved = false;
        return;
    }
    all_saved &= save_screen_picture(field->window()->frameGeometry().united(popup->geometry()), out,
                                     QStringLiteral("moment_calendar.png"));
    popup->hide();
}

// The dialogs are pictured while open, then closed as by their Esc.
std::optional<int32_t> picture_dialogs(const ModalRequest& request) {
    if (request.kind == ModalRequest::Kind::message_box) {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(to_qt(request.text)));
        return 0;
    }
    settle();
    QWidget* window = qt_widget(window_widget(request.window));
    if (request.window == WindowId::recycle_bin) {
        save(window, "recycle_bin.png");
        return 0;
    }
    save(window, "edit_entry.png");
    save_calendar_popup(qobject_cast<QDateTimeEdit*>(qt_widget(edit_widget("编辑框时间"))));
    return 0;
}

void take_pictures() {
    show_expense_list();
    sort_newest_first();
    save_list_menu();
    select_row(2);
    edit_selected_entry();
    save_find_bar();
    save_custom_period_dialog();
    open_recycle_bin();
    save_statistics();
    // The same window as a new user first sees it.
    all_saved &= empty_entry_files();
    open_statistics_window();
    settle(800);
    save(statistics_window(), "statistics_empty.png");
    statistics_window()->close();
    destroy_window(WindowId::main);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    out = QDir(QString::fromLocal8Bit(argv[1]));
    char folder[] = "/tmp/morvane_sample_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    set_program_directory(folder);
    // Qt's file dialog opens in the home folder: the sample folder, not the user's.
    setenv("HOME", folder, 1);
    if (!write_sample_ledger()) {
        std::fprintf(stderr, "cannot write the sample ledger in %s: %s\n", folder,
                     qPrintable(to_qt(store_error_message(store_error_code()))));
        return 1;
    }
    install_chinese_qt_texts();
    set_modal_responder(picture_dialogs);
    start_morvane();
    QTimer::singleShot(800, [] { take_pictures(); });
    run_message_loop();
    std::filesystem::remove_all(folder);
    return all_saved ? 0 : 1;
}
