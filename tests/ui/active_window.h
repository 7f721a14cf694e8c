// A window of a list test shown as the user would have it: on the screen,
// active, and the keyboard focus in the widget under test (the focus frame,
// the selection's colours and the repaints at a change of focus depend on it).
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

namespace morvane::testing {

// Call through ASSERT_NO_FATAL_FAILURE: a window never shown or activated stops the test.
inline void show_active_with_focus(QWidget* window, QWidget* focus) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    focus->setFocus();
}

}  // namespace morvane::testing
