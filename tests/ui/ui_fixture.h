// A loaded main window with no handlers of the program, for each test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWindow>
#include <QWidget>
#include <map>
#include <functional>

#include "ui/desktop_services.h"
#include "ui/handlers.h"
#include "ui/properties.h"
#include "ui/test_seam.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"

namespace morvane::testing {

// Lets queued work (posted events, deferred deletes) run.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline void close_all_windows() {
    for (WindowId id : {WindowId::about, WindowId::main}) {
        if (QWidget* window = qt_widget(window_widget(id))) window->close();
    }
    settle();
}

// Input as the platform delivers it, through the widget's window, so that
// modality and shortcuts apply as they do for the user.
inline void user_click(QWidget* target, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* top = target->window();
    QTest::mouseClick(top->windowHandle(), button, {}, target->mapTo(top, target->rect().center()));
}

inline void user_double_click(QWidget* target, QPoint at) {
    QWidget* top = target->window();
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, target->mapTo(top, at));
}

inline void user_key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* top = target->window();
    if (target != top) target->setFocus();
    top->activateWindow();
    (void)QTest::qWaitForWindowActive(top, 1000);
    QTest::keyClick(top->windowHandle(), key, modifiers);
}

inline QString utf16(const char16_t* text) { return QString::fromUtf16(text); }

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_handlers();
        set_modal_responder({});
        ASSERT_TRUE(load_window(WindowId::main));
    }
    void TearDown() override {
        set_modal_responder({});
        close_all_windows();
        reset_handlers();
    }

    // Counts the runs of a handler name, with a hook for what it should do.
    int& count_runs(const std::string& name, std::function<void(const EventInfo&)> also = {}) {
        int& runs = runs_[name];
        register_handler(name, [&runs, also](const EventInfo& info) {
            ++runs;
            if (also) also(info);
        });
        return runs;
    }

    QWidget* widget(const char* name) { return qt_widget(main_widget(name)); }

private:
    std::map<std::string, int> runs_;
};

}  // namespace morvane::testing
