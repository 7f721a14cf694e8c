// A list whose focus or window activation changes repaints only the rows
// that look different, and what its window shows afterwards is what a
// repaint of the whole list would show, with the cell pictures on.
#include <QAbstractItemView>
#include <QHeaderView>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <functional>
#include <iterator>
#include <vector>

#include "ui/cell_pictures.h"
#include "ui/list_focus_repaints.h"
#include "ui/list_view.h"
#include "painted_region.h"
#include "ui_fixture.h"

namespace morvane::testing {
namespace {

// What the window shows: its backing store, as last painted.
QImage shown(QWidget* window) { return window->screen()->grabWindow(window->winId()).toImage(); }

void fill(const Widget& list, int rows, int columns) {
    for (int row = 0; row < rows; ++row) {
        list_insert_row(list);
        for (int column = 0; column < columns; ++column)
            list_set_cell_text(list, row, column, "r" + std::to_string(row) + "c" + std::to_string(column));
    }
}

void wait_until_active(QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 5000));
    settle();
}

struct ListCase {
    const char* name;
    Widget list;
    int columns;
    int current;
    std::vector<int> selected;
    bool selection_shows_only_with_focus;
};

class ListFocusRepaintsTest : public MainWindowTest, public ::testing::WithParamInterface<ListCase> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        const ListCase& c = GetParam();
        if (c.list.window != WindowId::main) {
            ASSERT_TRUE(load_window(c.list.window));
        }
        write_integer(main_widget("高级选择夹1"), prop::current_page, 2);
        fill(c.list, 40, c.columns);
        view_ = qobject_cast<QAbstractItemView*>(qt_widget(c.list));
        ASSERT_NE(view_, nullptr);
        window_ = view_->window();
        // A second place for the focus, clear of the list.
        elsewhere_ = new QLineEdit(window_);
        elsewhere_->setGeometry(0, window_->height() - 4, 4, 4);
        elsewhere_->show();
        window_->show();
        wait_until_active(window_);
        QItemSelectionModel* selection = view_->selectionModel();
        selection->clearSelection();
        for (int row : c.selected)
            selection->select(view_->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(view_->model()->index(c.current, 0), QItemSelectionModel::NoUpdate);
        view_->setFocus();
        settle();
    }
    void TearDown() override {
        delete elsewhere_;
        if (GetParam().list.window != WindowId::main) destroy_window(GetParam().list.window);
        MainWindowTest::TearDown();
    }

    // The window after a repaint of the whole list in which Qt draws every
    // cell itself.
    QImage whole_list_drawn_by_qt() {
        set_cell_pictures_on(false);
        view_->viewport()->repaint();
        header_viewport()->repaint();
        QImage image = shown(window_);
        set_cell_pictures_on(true);
        return image;
    }

    // The rows that may look different: the current one and the selected ones.
    QRegion rows_that_change() const {
        QRegion rows;
        std::vector<int> changing = GetParam().selected;
        changing.push_back(GetParam().current);
        for (int row : changing) {
            const QRect cell = view_->visualRect(view_->model()->index(row, 0));
            rows += QRect(0, cell.top(), view_->viewport()->width(), cell.height());
        }
        return rows;
    }

    // The column header's.
    QWidget* header_viewport() const {
        for (QHeaderView* header : view_->findChildren<QHeaderView*>())
            if (header->orientation() == Qt::Horizontal) return header->viewport();
        return nullptr;
    }

    QAbstractItemView* view_ = nullptr;
    QWidget* window_ = nullptr;
    QLineEdit* elsewhere_ = nullptr;
};

TEST_P(ListFocusRepaintsTest, OnlyTheRowsThatLookDifferentAreRepainted) {
    QWidget other_window;
    other_window.resize(120, 80);
    // Each change in turn; the last brings the list back to where it began.
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"the focus leaves the list", [this] { elsewhere_->setFocus(); }},
        {"the focus comes back", [this] { view_->setFocus(); }},
        {"another window becomes active", [&other_window] {
             other_window.show();
             wait_until_active(&other_window);
         }},
        {"the list's window is active again", [this] { wait_until_active(window_); }},
    };
    // With the cell pictures on, what each change leaves on the window when
    // only its repaints have painted.
    std::vector<QImage> left_by_change;
    const int64_t put_back_before = cell_picture_counts().put_back;
    for (const auto& change : changes) {
        const QImage before = shown(window_);
        PaintedRegion repainted(view_->viewport());
        PaintedRegion header_repainted(header_viewport());
        change.make();
        settle();
        EXPECT_TRUE(repainted.painted.subtracted(rows_that_change()).isEmpty())
            << change.change << ": repainted " << repainted.painted.boundingRect().height() << " px high";
        EXPECT_TRUE(header_repainted.painted.isEmpty()) << change.change << ": the header looks the same";
        left_by_change.push_back(shown(window_));
        if (change.change == changes[0].change && GetParam().selection_shows_only_with_focus) {
            EXPECT_NE(before, left_by_change.back()) << "the selection's look changes with the focus";
        }
    }
    if (window_->devicePixelRatio() == 1.0) {
        EXPECT_GT(cell_picture_counts().put_back, put_back_before) << "rows looking as before are put back";
    }
    // The same changes again, each followed by a repaint of the whole list
    // in which Qt draws every cell itself: a row whose look changed must not
    // have been put back from a picture of its old look.
    for (size_t i = 0; i < std::size(changes); ++i) {
        changes[i].make();
        settle();
        EXPECT_EQ(left_by_change[i], whole_list_drawn_by_qt()) << changes[i].change;
    }
}

// A palette whose inactive colours differ beyond the selection's changes
// every row's look: the whole list is repainted, as Qt does.
TEST_P(ListFocusRepaintsTest, APaletteThatChangesEveryRowRepaintsThemAll) {
    QPalette colours = view_->palette();
    colours.setColor(QPalette::Inactive, QPalette::Text, Qt::red);
    view_->setPalette(colours);
    settle();
    PaintedRegion repainted(view_->viewport());
    elsewhere_->setFocus();
    settle();
    EXPECT_EQ(repainted.painted.boundingRect(), view_->viewport()->rect());
    const QImage after = shown(window_);
    EXPECT_EQ(after, whole_list_drawn_by_qt());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListFocusRepaintsTest,
    ::testing::Values(
        // Its selection shows only while it has the focus; here the
        // current row (moved by a key with Ctrl held) is not the selected one.
        ListCase{"entries", main_widget("超级列表支出"), 4, 8, {5}, true},
        // Several rows selected, shown whatever has the focus.
        ListCase{"bin", Widget{WindowId::recycle_bin, "超级列表最近删除"}, 5, 7, {2, 7, 9}, false}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// Selected rows change colour with the window's activation wherever their
// cells stand: here right to left in columns narrower than the list, which
// leave its left edge empty.
TEST(ListFocusRepaints, SelectedRowsOfAListRightToLeftFollowTheActivation) {
    QWidget window;
    window.resize(300, 160);
    auto* list = new ListView(&window);
    list->setGeometry(0, 0, 300, 120);
    list->setLayoutDirection(Qt::RightToLeft);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->set_columns({{"时间", 100}, {"金额", 60}});
    for (int row = 0; row < 5; ++row) list->rows().set_cell(list->rows().insert_row(), 0, "r" + std::to_string(row));
    list->rows().publish();
    repaint_only_rows_focus_changes(list);
    window.show();
    wait_until_active(&window);
    list->setFocus();
    for (int row : {1, 3})
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    settle();
    QWidget other_window;
    other_window.resize(120, 80);
    other_window.show();
    wait_until_active(&other_window);
    const QImage after = shown(&window);
    set_cell_pictures_on(false);
    list->viewport()->repaint();
    set_cell_pictures_on(true);
    EXPECT_EQ(after, shown(&window));
}

// A list deleted while it has the focus: QWidget's destructor takes the
// focus from what is left of it, past the repaint filter.
TEST(ListFocusRepaints, AListDeletedWhileItHasTheFocus) {
    QWidget window;
    window.resize(200, 160);
    auto* list = new ListView(&window);
    list->setGeometry(0, 0, 200, 120);
    list->set_columns({{"时间", 100}, {"金额", 60}});
    for (int row = 0; row < 5; ++row) {
        list->rows().set_cell(list->rows().insert_row(), 0, "r" + std::to_string(row));
    }
    list->rows().publish();
    repaint_only_rows_focus_changes(list);
    QLineEdit elsewhere(&window);
    elsewhere.setGeometry(0, 130, 100, 20);
    window.show();
    wait_until_active(&window);
    list->setFocus();
    settle();
    ASSERT_TRUE(list->hasFocus());
    const QPointer<ListView> watched(list);
    delete list;
    settle();
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace morvane::testing
