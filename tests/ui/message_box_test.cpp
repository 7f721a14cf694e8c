/*
 * Checks what message_box returns and how the rest of the window behaves while a box is open. One
 * test installs a responder, which answers in place of a box; the others open the real modal box.
 * There message_box comes back only once the box is closed, so each test first queues a
 * single-shot timer that acts on the box from inside its event loop.
 */
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui_fixture.h"

namespace morvane::testing {
namespace {

TEST_F(MainWindowTest, ResponderAnswersBeforeAnyBoxIsShown) {
    std::vector<ModalRequest> asked;
    set_modal_responder([&](const ModalRequest& request) -> std::optional<int32_t> {
        asked.push_back(request);
        // Flags 65 get 1 and the others 0, so the expected 0, 1, 0 show that the responder's value
        // is passed back as it is.
        return request.flags == 65 ? 1 : 0;
    });
    EXPECT_EQ(message_box("成功新增支出", 64, "提示"), 0);
    EXPECT_EQ(message_box("确定要删除这个数据吗？", 65, "提示"), 1);
    EXPECT_EQ(message_box("无标题"), 0);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, ModalRequest::Kind::message_box);
    EXPECT_EQ(asked[0].text, "成功新增支出");
    EXPECT_EQ(asked[1].caption, "提示");
    EXPECT_EQ(asked[2].caption, "信息：") << "the default caption";
    EXPECT_EQ(asked[2].flags, 64);
}

// How the user leaves the real box, from inside its own loop.
enum class Leave { escape, close_box, ok_button, cancel_button };

void leave_box_soon(Leave how, QString* title, bool* main_blocked) {
    // Captures by value because this function returns before the timer fires. The copied pointers
    // refer to the caller's locals, which must live until the box has closed.
    QTimer::singleShot(30, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        *title = box->windowTitle();
        *main_blocked = box->parentWidget() == nullptr && box->windowModality() == Qt::ApplicationModal;
        switch (how) {
        case Leave::escape: user_key(box, Qt::Key_Escape); break;
        case Leave::close_box: box->close(); break;
        case Leave::ok_button: box->button(QMessageBox::Ok)->click(); break;
        // button() gives null for a button the box lacks, so this way out is listed only with
        // flags 65.
        case Leave::cancel_button: box->button(QMessageBox::Cancel)->click(); break;
        }
    });
}

TEST_F(MainWindowTest, RealBoxResultsByKindAndWayOfClosing) {
    // With flags 65, Escape and closing give the same 1 as Cancel; with 64 each way listed gives
    // 0.
    const struct {
        int32_t flags;
        Leave how;
        int32_t result;
    } cases[] = {
        {65, Leave::escape, 1},    {65, Leave::close_box, 1}, {65, Leave::ok_button, 0},
        {65, Leave::cancel_button, 1}, {64, Leave::escape, 0}, {64, Leave::close_box, 0},
        {64, Leave::ok_button, 0},
    };
    for (const auto& c : cases) {
        QString title;
        bool blocked = false;
        leave_box_soon(c.how, &title, &blocked);
        EXPECT_EQ(message_box("请选择：\r\n选择“确定”将增加\r\n选择“取消”将删除", c.flags), c.result)
            << c.flags << " " << static_cast<int>(c.how);
        EXPECT_EQ(title, utf16(u"信息："));
        EXPECT_TRUE(blocked) << "a box with no owner that keeps the other windows from input";
    }
}

// The texts speak of "确定" and "取消", so the buttons carry those words in
// every locale; a button box built anywhere later gets them as well.
TEST_F(MainWindowTest, StandardButtonsReadChineseWhateverTheLocale) {
    // The default locale is shared by the whole process, so it is put back at the end; otherwise
    // later tests would run under the English one.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QString ok, cancel;
    QTimer::singleShot(30, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ok = box->button(QMessageBox::Ok)->text();
        cancel = box->button(QMessageBox::Cancel)->text();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(message_box("确定要删除这个数据吗？", 65, "提示"), 0);
    EXPECT_EQ(ok, utf16(u"确定"));
    EXPECT_EQ(cancel, utf16(u"取消"));
    QDialogButtonBox later(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(later.button(QDialogButtonBox::Ok)->text(), utf16(u"确定"));
    EXPECT_EQ(later.button(QDialogButtonBox::Cancel)->text(), utf16(u"取消"));
    QLocale::setDefault(before);
}

TEST_F(MainWindowTest, TimersKeepRunningWhileABoxIsOpen) {
    int& ticks = count_runs("on_ticker_tick");
    write_integer(main_widget("时钟1"), prop::interval, 5);
    // At 5 ms per tick about 30 ticks fall due before Escape is sent; one is enough to pass.
    QTimer::singleShot(150, [] { user_key(QApplication::activeModalWidget(), Qt::Key_Escape); });
    message_box("等待", 64, "提示");
    EXPECT_GT(ticks, 0);
}

TEST_F(MainWindowTest, MainWindowTakesNoInputWhileABoxIsOpen) {
    int& clicks = count_runs("record_expense");
    write_integer(main_widget("高级选择夹1"), prop::current_page, 4);
    QWidget* button = widget("按钮支出");
    QTimer::singleShot(30, [&] {
        user_click(button);
        user_key(QApplication::activeModalWidget(), Qt::Key_Escape);
    });
    message_box("等待", 64, "提示");
    EXPECT_EQ(clicks, 0);
    // The same click now counts, so the 0 above came from the open box and not from a button out
    // of reach.
    user_click(button);
    EXPECT_EQ(clicks, 1) << "input comes back once the box is closed";
}

}  // namespace
}  // namespace morvane::testing
