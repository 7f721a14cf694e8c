/*
 * Works a combo box and a four-column list through the program's own calls and checks two sides:
 * the values those calls read back, and what the Qt widgets behind them hold or show. The tests
 * share only the two widget handles and count on starting with both widgets empty. Qt is looked at
 * after settle() wherever a change arrives through the event loop, as appended rows, changed cells
 * and the event for a user's pick do.
 */
#include <QHelpEvent>
#include <QScrollBar>
#include <QHeaderView>
#include <QToolTip>
#include <QComboBox>
#include <QTest>

#include "ui/list_view.h"
#include "ui_fixture.h"

namespace morvane::testing {
namespace {

const Widget combo = main_widget("组合框3");
const Widget list = main_widget("超级列表支出");

TEST_F(MainWindowTest, ComboItemsAndTheirOutOfRangeRules) {
    EXPECT_EQ(combo_item_count(combo), 0);
    EXPECT_EQ(read_integer(combo, prop::current_item), -1);
    for (const char* item : {"自定义", "午饭", "房租"}) combo_add_item(combo, item);
    EXPECT_EQ(combo_add_item(combo, ""), 3) << "an empty item is an item too";
    EXPECT_EQ(read_integer(combo, prop::current_item), -1) << "adding selects nothing";

    // Index 3 is the empty item just added and 4 is past the end. Both read as an empty text, so
    // only the count of 4 checked below tells them apart.
    const struct {
        int index;
        Text text;
    } texts[] = {{-1, ""}, {0, "自定义"}, {2, "房租"}, {3, ""}, {4, ""}};
    for (const auto& t : texts) EXPECT_EQ(combo_item_text(combo, t.index), t.text) << t.index;

    // The order matters, as each write starts from the selection the one before left. With four
    // items 99 lands on the last, 3, and -5 becomes -1. Selecting 2 before the final -1 gives the
    // check of the shown text something to clear.
    const struct {
        int write, read;
    } selections[] = {{1, 1}, {99, 3}, {-5, -1}, {2, 2}, {-1, -1}};
    for (const auto& s : selections) {
        write_integer(combo, prop::current_item, s.write);
        EXPECT_EQ(read_integer(combo, prop::current_item), s.read) << s.write;
    }
    EXPECT_EQ(static_cast<QComboBox*>(widget("组合框3"))->currentText(), QString()) << "-1 clears the shown item";

    EXPECT_FALSE(combo_delete_item(combo, -1));
    EXPECT_FALSE(combo_delete_item(combo, 4));
    EXPECT_EQ(combo_item_count(combo), 4);
    // The items behind the deleted one move up: "房租" goes from 2 to 1.
    EXPECT_TRUE(combo_delete_item(combo, 1));
    EXPECT_EQ(combo_item_text(combo, 1), "房租");
    EXPECT_EQ(combo_item_count(combo), 3);
}

TEST_F(MainWindowTest, ListItemSelectedIsQueuedAndOnlyForTheUsersPick) {
    // The count is held by reference, so later runs of the handler show in it.
    int& picks = count_runs("select_preset", [](const EventInfo& info) { EXPECT_EQ(info.source, combo); });
    for (const char* item : {"自定义", "午饭", "房租"}) combo_add_item(combo, item);
    write_integer(combo, prop::current_item, 2);
    settle();
    EXPECT_EQ(picks, 0) << "a selection by the program raises nothing";

    write_integer(main_widget("高级选择夹1"), prop::current_page, 4);
    // This write is not settled before the key press. Had it raised an event too, the count at the
    // end would be 2 instead of 1.
    write_integer(combo, prop::current_item, 0);
    QTest::keyClick(widget("组合框3"), Qt::Key_Down);
    EXPECT_EQ(picks, 0) << "queued: it runs after the box's own handling";
    settle();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(read_integer(combo, prop::current_item), 1);
}

TEST_F(MainWindowTest, ListRowsAndTheirOutOfRangeRules) {
    EXPECT_EQ(list_row_count(list), 0);
    EXPECT_EQ(list_cell_text(list, 0, 0), "") << "any cell of an empty list";
    for (int row = 0; row < 3; ++row) {
        // The returned index is that of the new row, so rows go in at the end. Each text carries
        // its row and column, as "格23" for row 2, column 3, so a mixed-up cell would show.
        EXPECT_EQ(list_insert_row(list), row);
        for (int column = 0; column < 4; ++column) {
            list_set_cell_text(list, row, column, "格" + std::to_string(row) + std::to_string(column));
        }
    }
    // Row 3 and column 4 are each one past the end, the nearest wrong index on that side.
    const struct {
        int row, column;
        Text text;
    } cells[] = {{0, 0, "格00"}, {2, 3, "格23"}, {3, 0, ""}, {-1, 0, ""}, {1, 4, ""}, {1, -1, ""}};
    for (const auto& c : cells) EXPECT_EQ(list_cell_text(list, c.row, c.column), c.text) << c.row << "," << c.column;

    // Writing to a row that does not exist must not create it, and deleting at 3 or -1 must not
    // take a neighbouring row: the count stays 3.
    list_set_cell_text(list, 5, 0, "无此行");
    list_delete_row(list, 3);
    list_delete_row(list, -1);
    EXPECT_EQ(list_row_count(list), 3);
    list_delete_row(list, 1);
    EXPECT_EQ(list_row_count(list), 2);
    EXPECT_EQ(list_cell_text(list, 1, 0), "格20");
    list_delete_all(list);
    EXPECT_EQ(list_row_count(list), 0);
}

TEST_F(MainWindowTest, ListViewShowsAppendedRowsOnceBackInTheLoopAndReportsTheSelectedRow) {
    auto* view = static_cast<ListView*>(widget("超级列表支出"));
    for (int row = 0; row < 5; ++row) {
        list_insert_row(list);
        list_set_cell_text(list, row, 1, "午饭");
    }
    settle();
    ASSERT_EQ(view->model()->rowCount(), 5);
    EXPECT_EQ(view->model()->index(4, 1).data().toString(), utf16(u"午饭"));
    // A cell the view already has must follow a later write too, not just rows newly appended.
    list_set_cell_text(list, 4, 1, "房租");
    settle();
    EXPECT_EQ(view->model()->index(4, 1).data().toString(), utf16(u"房租"));

    EXPECT_EQ(read_integer(list, prop::current_row), -1);
    // select() leaves Qt's current index alone, so the 3 read next comes from the selected row.
    view->selectionModel()->select(view->model()->index(3, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(read_integer(list, prop::current_row), 3);
    // Nothing settles here: the deletion must reach the model at once. The selection goes with its
    // row and does not pass to the one that moves up into place 3.
    list_delete_row(list, 3);
    EXPECT_EQ(read_integer(list, prop::current_row), -1);
    EXPECT_EQ(view->model()->rowCount(), 4);
}

// The layout's widths stay; a moment cut at 105 pixels shows whole as a
// tooltip, a cell that fits shows none; a one-pixel overflow brings no
// scroll bar; a double-click on the edge of the moment column fits it.
TEST_F(MainWindowTest, ListColumnsKeepTheirWidthsAndShowCutTexts) {
    // Qt reports a scroll bar on a hidden page as not visible, whatever its state, so the page is
    // chosen first.
    write_integer(main_widget("高级选择夹1"), prop::current_page, 2);
    const Widget list = main_widget("超级列表支出");
    for (int i = 0; i < 3; ++i) {
        const int32_t row = list_insert_row(list);
        list_set_cell_text(list, row, 0, "2026年12月21日12时30分4" + std::to_string(i) + "秒");
        list_set_cell_text(list, row, 1, "午饭");
        list_set_cell_text(list, row, 2, "12");
        list_set_cell_text(list, row, 3, "无");
    }
    settle();
    auto* view = static_cast<ListView*>(widget("超级列表支出"));
    const int widths[] = {105, 100, 100, 200};
    for (int column = 0; column < 4; ++column) EXPECT_EQ(view->header()->sectionSize(column), widths[column]);
    EXPECT_LT(view->viewport()->width(), view->header()->length()) << "the columns overflow the view";
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << "yet by less than a column: no scroll bar";

    // Hides the last tip first, or its text could be taken for this cell's. sendEvent() returns
    // after the view has handled the event, so the answer can be read without waiting for a hover.
    // An empty string means no tip.
    const auto tooltip_at = [&](int row, int column) {
        QToolTip::hideText();
        settle();
        const QRect cell = view->visualRect(view->model()->index(row, column));
        QHelpEvent ask(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &ask);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltip_at(1, 2), QString()) << "12 fits";
    EXPECT_EQ(tooltip_at(1, 0), utf16(u"2026年12月21日12时30分41秒"));
    QToolTip::hideText();

    QHeaderView* header = view->header();
    // The last pixel of the first column, halfway down: x is 104 for a width of 105 in an
    // unscrolled header. The double-click must land on this edge, where Qt takes it for the resize
    // handle.
    const QPoint edge(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, edge);
    settle();
    const int text_width = view->fontMetrics().horizontalAdvance(utf16(u"2026年12月21日12时30分41秒"));
    EXPECT_GT(header->sectionSize(0), text_width) << "fitted to its texts";
    EXPECT_EQ(tooltip_at(1, 0), QString()) << "nothing is cut any more";

    // The memo column now reaches past the view's edge: cut there, it shows its text too.
    list_set_cell_text(list, 2, 3, "十二月的房租，已转账给房东，收据在抽屉里");
    settle();
    // The fitted width depends on the font, so either outcome can be right. The bar is due from an
    // overflow of 100 pixels: 99 brings none.
    EXPECT_EQ(view->horizontalScrollBar()->isVisible(), header->length() - view->viewport()->width() >= 100);
    EXPECT_EQ(tooltip_at(2, 3), utf16(u"十二月的房租，已转账给房东，收据在抽屉里"));
    // Going from 100 to 300 adds 200 pixels to an overflow that was already there, which passes
    // the limit with any font.
    header->resizeSection(1, 300);
    settle();
    EXPECT_TRUE(view->horizontalScrollBar()->isVisible()) << "an overflow wider than a column brings the bar";
}

}  // namespace
}  // namespace morvane::testing
