/*
 * Checks the about window while it is open and the state left after it closes. One test inspects
 * it from a modal responder; another lets open_about_window block and closes the window from a
 * timer that fires meanwhile. The checks sit in those callbacks because the window is already
 * unloaded when open_about_window returns. The last test loads the main window a second time.
 */
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include "ui_fixture.h"

namespace morvane::testing {
namespace {

const Text release_notes =
    "\r\n       【Morvane2.0】\r\n************更新内容************\r\n 【新增】\r\n"
    "—①、增加“建议\\BUG”报告功能，能更好的反应客户的需求\r\n"
    "—②、增加“关于”按钮，显示更新内容以及各种相关内容\r\n 【删减】\r\n"
    "—㈢、删除“登陆”按钮，简化操作\r\n—㈣、删除“统计收支”按钮\r\n 【修正】\r\n"
    "—⑸、优化新增界面操作，可以自定义添加支入支出方式\r\n—⑹、优化滚动历史记录\r\n—⑺、修复已知细小BUG\r\n"
    " 【关于】\r\nMorvane是本人发布的第一个正式软件，希望大家多多支持，给予建议\r\n"
    "可以在提交建议\\BUG处给予我建议。\r\n也可以直接与我本人联系QQ000000000\r\n感谢大家的支持！~\r\n\r\n\r\n"
    "小提示：双击可以销毁这个窗口哦~";

// Only a handle, made before the window exists and valid again at each opening; reading through it
// needs the window loaded. The main window has a box of the same name, so about_widget matters
// here.
const Widget about_box = about_widget("编辑框1");

TEST_F(MainWindowTest, AboutWindowShowsTheNotesInABoxAsLargeAsTheWindow) {
    // The second opening proves that the text written during the first is gone.
    for (int opening = 0; opening < 2; ++opening) {
        set_modal_responder([&](const ModalRequest& request) -> std::optional<int32_t> {
            EXPECT_EQ(request.kind, ModalRequest::Kind::dialog);
            EXPECT_EQ(read_text(window_widget(WindowId::about)), "Morvane2.0更新内容");
            EXPECT_EQ(read_text(about_box), release_notes) << "opening " << opening;
            EXPECT_EQ(read_integer(about_box, prop::width), read_integer(window_widget(WindowId::about), prop::width));
            EXPECT_EQ(read_integer(about_box, prop::height), read_integer(window_widget(WindowId::about), prop::height));
            EXPECT_EQ(read_integer(window_widget(WindowId::about), prop::width), 432);
            EXPECT_EQ(read_integer(window_widget(WindowId::about), prop::height), 315);
            // Typed text does not survive the opening.
            write_text(about_box, "随便写点什么");
            return 0;
        });
        open_about_window();
        EXPECT_FALSE(is_window_loaded(WindowId::about));
    }
}

// Closes the about window from inside its loop, after checking that it is
// still open and the main window takes no input.
struct CloseAbout {
    const char* how;
    std::function<void(QWidget* about)> close;
};

TEST_F(MainWindowTest, DialogModeReturnsOnlyAfterTheWindowIsClosed) {
    const CloseAbout ways[] = {
        {"double click", [](QWidget*) {
             auto* box = static_cast<QTextEdit*>(qt_widget(about_box));
             user_double_click(box->viewport(), QPoint(20, 20));
         }},
        {"escape", [](QWidget*) { user_key(qt_widget(about_box), Qt::Key_Escape); }},
        {"close box", [](QWidget* about) { about->close(); }},
    };
    int& main_clicks = count_runs("record_expense");
    int& ticks = count_runs("on_ticker_tick");
    // Shows the page that holds the button clicked below. On another page the click count would be
    // 0 even if the main window still took input.
    write_integer(main_widget("高级选择夹1"), prop::current_page, 4);
    write_integer(main_widget("时钟1"), prop::interval, 5);
    for (const CloseAbout& way : ways) {
        bool open_inside = false;
        // The tick count runs on across the three ways, so each is measured from its own start. At
        // 5 ms an interval, the 120 ms before closing leave ample room for a tick.
        const int ticks_before = ticks;
        // Queued before the blocking call, so it runs inside the about window's loop. The locals
        // it captures by reference are still alive then.
        QTimer::singleShot(120, [&] {
            QWidget* about = qt_widget(window_widget(WindowId::about));
            open_inside = about && about->isVisible() && is_window_loaded(WindowId::about);
            user_click(qt_widget(main_widget("按钮支出")));
            if (about) way.close(about);
        });
        open_about_window();
        EXPECT_TRUE(open_inside) << way.how;
        EXPECT_FALSE(is_window_loaded(WindowId::about)) << way.how;
        EXPECT_TRUE(is_window_loaded(WindowId::main)) << way.how;
        EXPECT_EQ(main_clicks, 0) << way.how << ": the main window took a click";
        EXPECT_GT(ticks, ticks_before) << way.how << ": the main window's timers stopped";
        settle();
    }
}

TEST_F(MainWindowTest, LoadingAnOpenWindowCreatesNothing) {
    // Counting starts after the fixture has loaded the window, so a second creation would show as
    // 1.
    int& created = count_runs("on_main_created");
    QWidget* before = qt_widget(window_widget(WindowId::main));
    EXPECT_TRUE(load_window(WindowId::main));
    EXPECT_EQ(qt_widget(window_widget(WindowId::main)), before);
    EXPECT_EQ(created, 0);
}

}  // namespace
}  // namespace morvane::testing
