// Stored rows of a ListView: rows kept as bytes whose cell texts are made
// only when they are painted, read by a handler or asked for by assistive
// technology, under the same list operations as rows of texts.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <functional>
#include <string>

#include "ui/list_view.h"
#include "ui/qt_text.h"
#include "ui_fixture.h"

namespace morvane::testing {
namespace {

const Widget list = main_widget("超级列表支出");

// Rows of 6 bytes: "r" and five digits; a cell is "<column>:<the digits>".
std::string numbered_rows(int count) {
    std::string bytes;
    for (int row = 0; row < count; ++row) {
        char text[16];
        std::snprintf(text, sizeof text, "r%05d", row);
        bytes.append(text, 6);
    }
    return bytes;
}

class StoredRowsTest : public MainWindowTest {
protected:
    void show(int count) {
        list_show_stored_rows(list, numbered_rows(count), 6, [this](std::string_view row, int column) {
            ++formatted_;
            return std::to_string(column) + ":" + std::string(row.substr(1));
        });
    }
    ListView* view() { return static_cast<ListView*>(widget("超级列表支出")); }
    int formatted_ = 0;
};

TEST_F(StoredRowsTest, CellsComeFromTheBytesUnderTheListOperations) {
    list_insert_row(list);  // replaced with every other row
    show(4);
    EXPECT_EQ(list_row_count(list), 4);
    const struct {
        int row, column;
        Text text;
    } cells[] = {{0, 0, "0:00000"}, {3, 3, "3:00003"}, {4, 0, ""}, {-1, 0, ""}, {1, 4, ""}, {1, -1, ""}};
    for (const auto& c : cells) EXPECT_EQ(list_cell_text(list, c.row, c.column), c.text) << c.row << "," << c.column;
    EXPECT_EQ(list_stored_row(list, 2), "r00002");
    EXPECT_TRUE(list_holds_only_stored_rows(list));

    list_set_cell_text(list, 1, 2, "改");  // the row becomes a row of texts, its other cells kept
    EXPECT_EQ(list_cell_text(list, 1, 2), "改");
    EXPECT_EQ(list_cell_text(list, 1, 3), "3:00001");
    EXPECT_EQ(list_stored_row(list, 1), "");
    EXPECT_FALSE(list_holds_only_stored_rows(list));

    EXPECT_EQ(list_append_stored_row(list, "r00009"), 4);
    EXPECT_EQ(list_append_stored_row(list, "r0001"), -1) << "a row of another width";
    EXPECT_EQ(list_insert_row(list), 5);
    list_delete_row(list, 1);
    EXPECT_TRUE(list_holds_only_stored_rows(list) == false);  // the inserted row is a row of texts
    list_delete_row(list, 4);
    EXPECT_TRUE(list_holds_only_stored_rows(list));
    EXPECT_EQ(list_row_count(list), 4);
    EXPECT_EQ(list_cell_text(list, 1, 0), "0:00002");
    EXPECT_EQ(list_cell_text(list, 3, 1), "1:00009");

    settle();
    ASSERT_EQ(view()->model()->rowCount(), 4);
    EXPECT_EQ(view()->model()->index(3, 1).data().toString(), QString("1:00009"));
    list_delete_all(list);
    EXPECT_EQ(list_row_count(list), 0);
    EXPECT_EQ(list_append_stored_row(list, "r00010"), 0) << "an emptied list still knows its rows' form";
}

TEST_F(StoredRowsTest, OnlyTheCellsOnScreenAreFormatted) {
    show(100000);
    EXPECT_EQ(formatted_, 0);
    EXPECT_EQ(list_row_count(list), 100000);
    write_integer(main_widget("高级选择夹1"), prop::current_page, 2);
    settle();
    view()->viewport()->grab();
    const int on_screen = view()->viewport()->height() / view()->rowHeight(0) + 2;
    EXPECT_GT(formatted_, 0);
    // Each painted cell may be asked more than once (text, then elision).
    EXPECT_LE(formatted_, on_screen * 4 * 4 + 8) << "rows on screen: " << on_screen;
    view()->scrollToBottom();
    view()->viewport()->grab();
    EXPECT_EQ(list_cell_text(list, 99999, 2), "2:99999");
}

// Rows alike in their first columns, among stored rows (compared by their
// bytes when every cell counts) and rows of texts: counted over any range,
// the same as comparing their cell texts would count them.
TEST_F(StoredRowsTest, AlikeRowsAreCountedOverAnyRangeAndColumns) {
    // A cell is one byte of the row; the fifth byte shows nowhere.
    int compared = 0;
    list_show_stored_rows(
        list, 5, [this](std::string_view row, int column) { return ++formatted_, Text(1, row[size_t(column)]); },
        [&compared](std::string_view a, std::string_view b) { return ++compared, a.substr(0, 4) == b.substr(0, 4); },
        [](const StoredRowsSink& sink) { sink("aaaa0aaab1aaaa2"); });
    const int texts_row = list_insert_row(list);  // shows "aaaa" too
    for (int column = 0; column < 4; ++column) list_set_cell_text(list, texts_row, column, "a");
    list_append_stored_row(list, "aaaa3");
    const int other_texts_row = list_insert_row(list);  // shows "aaab"
    for (int column = 0; column < 4; ++column) list_set_cell_text(list, other_texts_row, column, column < 3 ? "a" : "b");
    ASSERT_EQ(list_row_count(list), 6);
    // Rows: 0 aaaa, 1 aaab, 2 aaaa, 3 aaaa (texts), 4 aaaa, 5 aaab (texts).

    const struct {
        int row, first, end, columns;
        int alike;
    } cases[] = {
        {0, 0, 6, 4, 4},     // itself among them
        {2, 0, 2, 4, 1},     // stored rows by their bytes
        {3, 0, 3, 4, 2},     // a row of texts against stored rows
        {4, 5, 6, 4, 0},     // a stored row against a row of texts unlike it
        {5, 0, 5, 4, 1},     // a row of texts against stored rows, one alike
        {1, 0, 6, 3, 6},     // the first three columns alone: all alike
        {5, 0, 5, 3, 5},
        {0, -3, 99, 4, 4},   // the range cut to the rows
        {3, 0, 6, 9, 4},     // no more columns than the list has
        {0, 3, 1, 4, 0},     // an empty range
        {6, 0, 6, 4, 0},     // no such row
        {-1, 0, 6, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list_count_alike_rows(list, c.row, c.first, c.end, c.columns), c.alike)
            << "row " << c.row << " in [" << c.first << ", " << c.end << ") over " << c.columns << " columns";
    EXPECT_EQ(list_count_alike_rows_above(list, 4), 3);

    formatted_ = compared = 0;
    EXPECT_EQ(list_count_alike_rows(list, 2, 0, 3, 4), 2);
    EXPECT_EQ(formatted_, 0) << "stored rows compared by their bytes make no text";
    EXPECT_EQ(compared, 3) << "each row of the range compared once";
}

// Counts the paints of a widget and the region they cover.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
    ~PaintCounter() override { watched_->removeEventFilter(this); }
    int paints = 0;
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        ++paints;
        region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* watched_;
};

// Turning to the list's page and rebuilding it, as its toolbar button does,
// costs one paint of the list, not two; so does a rebuild of the list on show.
TEST_F(StoredRowsTest, AListIsPaintedOnceAfterARebuild) {
    show(50);
    view()->window()->show();
    const Widget pages = main_widget("高级选择夹1");
    const struct {
        int page_before;
        std::function<void()> rebuild;
    } cases[] = {{4, [this] { show(3000); }}, {4, [] { list_delete_all(list); }}, {2, [this] { show(20); }}};
    for (const auto& c : cases) {
        write_integer(pages, prop::current_page, c.page_before);
        QTest::qWait(50);
        PaintCounter counter(view()->viewport());
        write_integer(pages, prop::current_page, 2);
        c.rebuild();
        for (int i = 0; i < 100 && counter.paints == 0; ++i) QTest::qWait(10);
        QTest::qWait(100);  // time for a second paint to come
        EXPECT_EQ(counter.paints, 1) << "from page " << c.page_before;
    }
}

// A row given its record's new bytes repaints only the cells whose texts
// changed, or the whole row when none did (the bytes differ in a value no
// cell shows, which the rows' filter may still read); the window then shows
// what a paint of the whole list shows, the current row's focus frame
// included.
TEST_F(StoredRowsTest, AReplacedRowRepaintsTheCellsWhoseTextsChanged) {
    const struct {
        const char* bytes;
        int first_column, last_column;
        bool current;
    } cases[] = {{"abaa1", 1, 1, false}, {"aabb1", 2, 3, false}, {"baab1", 0, 3, false},
                 {"aaaa9", 0, 3, false}, {"abaa1", 1, 1, true},  {"aaab1", 3, 3, true}};
    QWidget* window = view()->window();
    auto shown = [window] { return window->screen()->grabWindow(window->winId()).toImage(); };
    for (const auto& c : cases) {
        // A cell is one byte of the row; the fifth byte shows nowhere.
        list_show_stored_rows(
            list, 5, [](std::string_view row, int column) { return Text(1, row[size_t(column)]); }, {},
            [](const StoredRowsSink& sink) { sink("aaaa0aaaa1aaaa2"); });
        write_integer(main_widget("高级选择夹1"), prop::current_page, 2);
        settle();
        const QAbstractItemModel* rows = view()->model();
        if (c.current) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            view()->setFocus();
            view()->setCurrentIndex(rows->index(1, 0));
            settle();
            ASSERT_TRUE(view()->hasFocus());
        }
        PaintCounter repaints(view()->viewport());
        ASSERT_TRUE(list_replace_stored_row(list, 1, c.bytes));
        settle();
        const QRect cells = (view()->visualRect(rows->index(1, c.first_column)) |
                             view()->visualRect(rows->index(1, c.last_column))) &
                            view()->viewport()->rect();
        EXPECT_TRUE(QRegion(cells).subtracted(repaints.region).isEmpty()) << c.bytes;
        // Qt's update of cells reaches one pixel past them, where a grid would lie.
        EXPECT_TRUE(repaints.region.subtracted(QRegion(cells.adjusted(0, 0, 1, 1))).isEmpty()) << c.bytes;
        const QImage after = shown();
        view()->viewport()->repaint();
        EXPECT_EQ(shown(), after) << c.bytes << (c.current ? " (current)" : "");
    }
}

// A row's bytes changed, or a row deleted and another added, take the
// memory of the bytes they replace: a session of many edits, or of
// deletions and restores, keeps the list's memory where it was (past 4,096
// rows more, the blocks would have grown by one).
TEST_F(StoredRowsTest, EditsDeletionsAndAdditionsKeepTheMemoryOfTheRowsShown) {
    const struct {
        const char* churn;
        int row;  // the row that ends with the newest bytes
        std::function<void(int row, const std::string& bytes)> once;
    } churns[] = {
        {"one row edited again and again", 2,
         [](int row, const std::string& bytes) { ASSERT_TRUE(list_replace_stored_row(list, row, bytes)); }},
        {"the last row deleted and another added", 3,
         [](int row, const std::string& bytes) {
             list_delete_row(list, row);
             ASSERT_EQ(list_append_stored_row(list, bytes), row);
         }},
    };
    const std::string shown = numbered_rows(4);
    for (const auto& c : churns) {
        SCOPED_TRACE(c.churn);
        show(4);
        std::string newest;
        auto churn = [&](int times) {
            for (int n = 0; n < times; ++n) {
                newest = "x" + std::to_string(10000 + n);
                c.once(c.row, newest);
            }
        };
        churn(1);  // what the churn itself keeps (a slot let go is noted)
        const size_t held = view()->rows().stored_bytes();
        churn(10000);
        settle();
        EXPECT_EQ(view()->rows().stored_bytes(), held);
        ASSERT_EQ(list_row_count(list), 4);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(list_stored_row(list, row), row == c.row ? newest : shown.substr(size_t(row) * 6, 6)) << row;
    }
}

TEST_F(StoredRowsTest, AssistiveTechnologyReadsTheCellTexts) {
    show(50);
    write_integer(main_widget("高级选择夹1"), prop::current_page, 2);
    settle();
    QAccessible::setActive(true);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view());
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);
    EXPECT_EQ(table->tableInterface()->rowCount(), 50);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(7, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QString("1:00007"));
}

// A proxy that shows the rows in another order: the selected row is still
// reported by the list's own row number.
TEST_F(StoredRowsTest, TheSelectedRowIsTheListsOwnThroughAProxy) {
    show(5);
    settle();
    auto* proxy = new QSortFilterProxyModel(view());
    proxy->setSourceModel(view()->model());
    view()->setModel(proxy);
    proxy->sort(0, Qt::DescendingOrder);
    view()->selectionModel()->select(proxy->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(read_integer(list, prop::current_row), 4);
    view()->setModel(&view()->rows());
}

// The model answers index() and hasChildren() itself, for speed: exactly as
// the table model it is would (its hasChildren is the item model's, which
// the table's private one equals for rows without children), rows not yet
// shown to the view included.
TEST_F(StoredRowsTest, IndexesAreThoseOfATableModel) {
    ListRowsModel& rows = view()->rows();
    QStandardItemModel other(2, 2);
    const auto same_answers = [&rows, &other](const char* state) {
        const QModelIndex parents[] = {QModelIndex(), rows.QAbstractTableModel::index(0, 0), other.index(0, 0)};
        for (const QModelIndex& parent : parents) {
            EXPECT_EQ(rows.hasChildren(parent), rows.QAbstractItemModel::hasChildren(parent)) << state;
            for (int row : {-1, 0, 2, 3, 4, 5})
                for (int column : {-1, 0, 3, 4})
                    EXPECT_EQ(rows.index(row, column, parent), rows.QAbstractTableModel::index(row, column, parent))
                        << state << " row " << row << " column " << column << " parent " << parent.row();
        }
    };
    list_delete_all(list);
    settle();
    same_answers("empty");
    show(4);
    same_answers("four rows");
    list_append_stored_row(list, "r00009");  // the view hears of it only in the event loop
    same_answers("one row not yet shown");
    settle();
    same_answers("five rows");
}

}  // namespace
}  // namespace morvane::testing
