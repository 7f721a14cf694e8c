// The kept cell heights, cell pictures, focus frame pictures and cell text
// layouts hold fonts and palettes that must go with the application that
// made them: here two applications, one after the other in one process (the
// second made where the first was, as an application made after another
// usually is), each painting a list, and every cache empty at each one's end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "ui/cell_heights.h"
#include "ui/cell_pictures.h"
#include "ui/focus_frame_pictures.h"
#include "ui/list_view.h"
#include "ui/plain_cells.h"

namespace morvane::testing {
namespace {

struct Kept {
    int64_t heights = 0;
    int64_t cell_picture_bytes = 0;
    int64_t frame_picture_bytes = 0;
    int64_t cell_layouts = 0;
};

Kept kept_now() {
    return {text_cell_height_counts().kept, cell_picture_counts().bytes, focus_frame_picture_counts().bytes,
            cell_layout_counts().kept};
}

// A focused list in an active window, its current row framed, painted
// twice (the frame's pictures are taken at its second paint).
void paint_a_framed_list() {
    QWidget window;
    window.resize(360, 220);
    auto* view = new ListView(&window);
    view->setGeometry(6, 6, 340, 200);
    view->set_columns({{"时间", 120}, {"方式", 70}, {"金额", 60}});
    for (int n = 0; n < 10; ++n) {
        const int row = view->rows().insert_row();
        view->rows().set_cell(row, 0, "2026年12月" + std::to_string(1 + n) + "日");
        view->rows().set_cell(row, 1, n % 2 ? "早饭" : "交通");
        view->rows().set_cell(row, 2, std::to_string(n));
    }
    view->rows().publish();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    view->selectionModel()->setCurrentIndex(view->model()->index(2, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    view->viewport()->repaint();
    view->viewport()->repaint();
}

TEST(ApplicationEnd, EveryKeptPictureAndHeightGoesAtEachApplicationsEnd) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "application_end_tests";
    char* argv[] = {name, nullptr};
    std::optional<QApplication> application;
    const QCoreApplication* first = nullptr;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("application " + std::to_string(round));
        application.emplace(argc, argv);
        if (round == 1) first = &*application;
        ASSERT_EQ(&*application, first);  // the second where the first was
        paint_a_framed_list();
        const Kept painted = kept_now();
        EXPECT_GT(painted.heights, 0);
        EXPECT_GT(painted.cell_picture_bytes, 0);
        EXPECT_GT(painted.frame_picture_bytes, 0);
        EXPECT_GT(painted.cell_layouts, 0);
        application.reset();
        const Kept ended = kept_now();
        EXPECT_EQ(ended.heights, 0);
        EXPECT_EQ(ended.cell_picture_bytes, 0);
        EXPECT_EQ(ended.frame_picture_bytes, 0);
        EXPECT_EQ(ended.cell_layouts, 0);
    }
}

}  // namespace
}  // namespace morvane::testing
