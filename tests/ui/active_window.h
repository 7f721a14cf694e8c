// A window of a list test shown as the user would have it: on the screen,
// active, and the keyboard focus in the widget under test (the focus frame,
// the selection's colours and the repaints at a change of focus depend on it).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>

namespace morvane::testing {

// Call through ASSERT_NO_FATAL_FAILURE: a window never shown or activated stops the test.
inline void show_active_with_focus(QWidget* window, QWidget* focus) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    focus->setFocus();
}

// Shows a small window of its own in `other` and waits until it has taken
// the activation from the window under test. Call through ASSERT_NO_FATAL_FAILURE.
inline void activate_another_window(std::unique_ptr<QWidget>& other) {
    other = std::make_unique<QWidget>();
    other->resize(50, 50);
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
}

// The row alone selected, and current, as a click on it leaves it.
inline void select_only_row(QAbstractItemView* view, int row) {
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->setCurrentIndex(view->model()->index(row, 0));
}

// The list's pixels in its window's backing store after a paint of its
// viewport, in device pixels.
inline QImage repainted_list_pixels(QWidget* window, QAbstractItemView* view) {
    view->viewport()->repaint();
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    const qreal scale = shot.devicePixelRatio();
    return shot.toImage().copy(QRect(view->pos() * scale, view->size() * scale));
}

}  // namespace morvane::testing
