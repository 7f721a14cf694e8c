// A list whose focus or window activation changes repaints only the rows
// that look different, and what its window shows afterwards is what a
// repaint of the whole list would show.
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QTreeView>
#include <functional>

#include "ui_fixture.h"

namespace morvane::testing {
namespace {

// The region a widget has repainted since it was watched.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
    ~PaintedRegion() override { watched_->removeEventFilter(this); }
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* watched_;
};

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
        view_ = static_cast<QTreeView*>(qt_widget(c.list));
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

    QTreeView* view_ = nullptr;
    QWidget* window_ = nullptr;
    QLineEdit* elsewhere_ = nullptr;
};

TEST_P(ListFocusRepaintsTest, OnlyTheRowsThatLookDifferentAreRepainted) {
    QWidget other_window;
    other_window.resize(120, 80);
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
    for (const auto& change : changes) {
        const QImage before = shown(window_);
        PaintedRegion repainted(view_->viewport());
        change.make();
        settle();
        EXPECT_TRUE(repainted.painted.subtracted(rows_that_change()).isEmpty())
            << change.change << ": repainted " << repainted.painted.boundingRect().height() << " px high";
        const QImage after = shown(window_);
        view_->viewport()->repaint();
        EXPECT_EQ(after, shown(window_)) << change.change << ": the window shows what a whole repaint shows";
        if (change.change == changes[0].change && GetParam().selection_shows_only_with_focus) {
            EXPECT_NE(before, after) << "the selection's look changes with the focus";
        }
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
    view_->viewport()->repaint();
    EXPECT_EQ(after, shown(window_));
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

}  // namespace
}  // namespace morvane::testing
