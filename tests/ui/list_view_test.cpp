// The lists were flat tree views of whole rows and are table views now (a
// row added costs a row, not a layout of all of them). Users must see and
// work them as before: here each state is shown by a ListView and by a tree
// view set up as the lists were, over the same rows, and their pictures are
// compared pixel by pixel; each key and click goes to both, and where it
// leaves them is compared.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

#include "ui/cell_pictures.h"
#include "ui/grid_delegate.h"
#include "ui/list_columns.h"
#include "ui/list_view.h"
#include "ui/plain_cells.h"
#include "ui_fixture.h"

namespace morvane::testing {
namespace {

// The lists as they were: a tree view of flat rows.
class TreeList : public QTreeView {
public:
    // reserved_bottom_ has its initial 0 before this body runs, so a call here that leads to
    // updateGeometries() reserves nothing.
    explicit TreeList(QWidget* parent) : QTreeView(parent) {
        setRootIsDecorated(false);
        setItemsExpandable(false);
        // The tree takes the first row's height for all rows. Without this it would measure row by
        // row, and a row of other characters could come out taller than its neighbours.
        setUniformRowHeights(true);
        setSortingEnabled(false);
        // The focus is shown along the whole current row and not on its current cell alone.
        setAllColumnsShowFocus(true);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        // A view does not own its delegate; the parent given here is what deletes it.
        setItemDelegate(new GridDelegate(this));
        setFrameShape(QFrame::Box);
        setLineWidth(1);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette colours = palette();
        // An item view without the focus paints with the Inactive colours. Giving them the
        // ordinary background here, and the ordinary text colour below, makes a selected row look
        // unselected once the focus is elsewhere.
        colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Base));
        colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Active, QPalette::Text));
        setPalette(colours);
    }
    // Takes back what the constructor did to the Inactive colours. The Active ones were never
    // changed, so the pair to copy is still there.
    void keep_selection_shown() {
        QPalette colours = palette();
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
        setPalette(colours);
    }
    void reserve_bottom(int pixels) {
        reserved_bottom_ = pixels;
        // Applies the strip at once; otherwise it would show only at the next layout.
        updateGeometries();
    }

protected:
    // QTreeView sets the viewport margins for its header and leaves no bottom one, so the strip is
    // put back after the base call. Margins that already fit are left alone: setting them resizes
    // the viewport, which leads back here, and the check is what ends that round.
    void updateGeometries() override {
        QTreeView::updateGeometries();
        const QMargins margins = viewportMargins();
        if (margins.bottom() != reserved_bottom_)
            setViewportMargins(margins.left(), margins.top(), margins.right(), reserved_bottom_);
    }

private:
    int reserved_bottom_ = 0;
};

// fill() picks from these by n % 6, so the count here and that 6 must stay equal. 晚饭 stands twice,
// at 1 and 5, which puts it in rows 1, 5, 7, 11 and so on: a repeated search has unevenly spaced
// rows to step through.
const char* const ways[] = {"午饭", "晚饭", "公交", "书", "水果", "晚饭"};

// A ListView whose selection's region can be asked for, its own and the table's.
class OpenList : public ListView {
public:
    using ListView::ListView;
    QRegion region_of(const QItemSelection& selection) const { return visualRegionForSelection(selection); }
    // The qualified name turns virtual dispatch off, so QTableView's own code runs on this very
    // object, with the same rows, scroll place and selection as region_of().
    QRegion tables_region_of(const QItemSelection& selection) const {
        return QTableView::visualRegionForSelection(selection);
    }
};

// A ListView and a tree over its rows, side by side in one window, with
// an edit box to take the focus from both.
class ListViewTest : public ::testing::Test {
public:
    // The focus works only in an active window, so the window is shown and active before a view is
    // made. If it does not become active, the assertion ends the test before its body.
    void SetUp() override {
        window_.resize(1100, 320);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        make_views();
    }
    void TearDown() override { drop_views(); }

    // Builds a fresh pair. A test that goes through many cases calls drop_views() and then this
    // for each, so that no selection mode, style, palette or scroll place carries over from one
    // case to the next.
    void make_views() {
        list_ = new OpenList(&window_);
        tree_ = new TreeList(&window_);
        // The tree has no rows of its own but reads the list's model. A change made through
        // list_->rows() therefore reaches both views and must be made once, not once for each
        // view.
        tree_->setModel(&list_->rows());
        // As given, the widths add up to 570, more than the 506 pixels of a view, so there is
        // something to scroll sideways.
        list_->set_columns({{"时间", 180}, {"方式", 100}, {"金额", 90}, {"备注", 200}});
        // This has to follow set_columns(): the widths are read back from the list, and the tree's
        // header has sections to resize only once the shared model has columns.
        for (int column = 0; column < 4; ++column) tree_->header()->resizeSection(column, list_->header()->sectionSize(column));
        list_->setGeometry(6, 6, 506, 272);
        // The size must equal the list's, or the pictures differ in size and no pixel is compared.
        tree_->setGeometry(540, 6, 506, 272);
        keep_columns_readable(list_, list_->header());
        keep_columns_readable(tree_, tree_->header());
        elsewhere_ = new QLineEdit(&window_);
        elsewhere_->setGeometry(6, 290, 100, 22);
        // Widgets added to a window already on show stay hidden until shown themselves.
        for (QWidget* widget : {static_cast<QWidget*>(list_), static_cast<QWidget*>(tree_), static_cast<QWidget*>(elsewhere_)})
            widget->show();
        settle();
    }
    // The pointers are cleared because this runs again: a test drops the pair SetUp() made before
    // making its own, and TearDown() drops the last pair. Deleting a null pointer does nothing.
    void drop_views() {
        delete list_;
        delete tree_;
        delete elsewhere_;
        list_ = nullptr;
        tree_ = nullptr;
        elsewhere_ = nullptr;
    }

    // Each stored row carries its number n in its first two bytes, high byte first, and the reader
    // passed first turns that back into the cell texts. Row 299 is stored as 1 and 43, and 1 * 256
    // + 43 gives 299 again. Two bytes hold numbers up to 65535.
    void fill(int count) {
        list_->rows().show_stored_rows(
            3, [](std::string_view row, int column) -> Text {
                // Without the casts a byte above 127 could be read as negative where char is
                // signed, and a row such as 200 would get a wrong number.
                const int n = (static_cast<unsigned char>(row[0]) << 8) | static_cast<unsigned char>(row[1]);
                switch (column) {
                // The day stays within 1 to 28. Row 30 reads 2026年12月3日12时30分30秒. All texts here
                // start with 2, which the typing of digits relies on.
                case 0: return "2026年12月" + std::to_string(1 + n % 28) + "日12时30分" + std::to_string(n % 60) + "秒";
                case 1: return ways[n % 6];
                // Row 150 gives 1050 % 1000, so 50: the amounts have one to three digits and do
                // not rise steadily.
                case 2: return std::to_string(n * 7 % 1000);
                // Rows 0, 3, 6 and so on have an empty last cell, so empty cells are compared too.
                default: return n % 3 ? "备注" + std::to_string(n) : "";
                }
            },
            {}, [count](const StoredRowsSink& add) {
                for (int n = 0; n < count; ++n) add(std::string{char(n >> 8), char(n & 0xff), 'x'});
            });
        list_->lay_out_replaced_rows();
        settle();
    }

    // Both views, so that each step is taken on both alike.
    std::vector<QAbstractItemView*> both() { return {list_, tree_}; }

    // Parent of the views and the edit box. TearDown() deletes those first, so they are gone when
    // this member is destroyed.
    QWidget window_;
    OpenList* list_ = nullptr;
    TreeList* tree_ = nullptr;
    QLineEdit* elsewhere_ = nullptr;
};

// Makes column 0 of the row current and, through the Rows flag, selects the whole row. With plain
// Select the rows selected before stay so.
void select_row(QAbstractItemView* view, int row, QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect) {
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0), how | QItemSelectionModel::Rows);
}

// Only one widget has the focus at a time, so each view is pictured in turn, after the focus has
// gone where the state wants it. Settling first lets the repaint that follows a focus change
// happen.
QImage picture_of(QWidget* view, QWidget* focus) {
    focus->setFocus();
    settle();
    return view->grab().toImage();
}

// Where two pictures first differ, for the failure message.
std::string first_difference(const QImage& a, const QImage& b) {
    // Also keeps the loops below from asking b for pixels outside it.
    if (a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return "first at " + std::to_string(x) + "," + std::to_string(y);
    return "none";
}

// Fusion with a mark where a style draws under each cell of a row, as
// another style may.
class RowPanelMarkingStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style it wraps.
    RowPanelMarkingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Drawn after the base style, so the mark lies on top. A view that skips this primitive
        // for a cell, or gives it another rectangle, has its red square missing or moved in the
        // picture.
        if (element == PE_PanelItemViewRow) painter->fillRect(QRect(option->rect.topLeft(), QSize(3, 3)), Qt::red);
    }
};

QStyle* row_panel_marking_style() {
    static auto* style = new RowPanelMarkingStyle;  // kept: the views of every test may use it
    return style;
}

TEST_F(ListViewTest, EveryStateLooksAsTheTreeViewListsDid) {
    // make runs for each view, the list first. A state that changes rows does so only when given
    // the list, since the tree reads the same model.
    struct State {
        const char* name;
        int rows;
        bool focused;
        std::function<void(ListViewTest&, QAbstractItemView*)> make;
    };
    const State states[] = {
        {"empty", 0, true, [](ListViewTest&, QAbstractItemView*) {}},
        {"rows, none selected", 40, false, [](ListViewTest&, QAbstractItemView*) {}},
        {"a row selected, focused", 40, true, [](ListViewTest&, QAbstractItemView* v) { select_row(v, 3); }},
        {"a row selected, unfocused", 40, false, [](ListViewTest&, QAbstractItemView* v) { select_row(v, 3); }},
        {"selection kept shown, unfocused", 40, false,
         [](ListViewTest& t, QAbstractItemView* v) {
             if (v == t.list_) t.list_->keep_selection_shown();
             else t.tree_->keep_selection_shown();
             select_row(v, 5);
         }},
        {"scrolled to the end, last row current", 300, true,
         [](ListViewTest&, QAbstractItemView* v) {
             select_row(v, 299);
             v->scrollTo(v->model()->index(299, 0));
         }},
        {"scrolled down and right", 300, true,
         [](ListViewTest&, QAbstractItemView* v) {
             select_row(v, 150);
             v->scrollTo(v->model()->index(150, 0), QAbstractItemView::PositionAtCenter);
             v->horizontalScrollBar()->setValue(40);
         }},
        {"several rows selected", 40, true,
         [](ListViewTest&, QAbstractItemView* v) {
             v->setSelectionMode(QAbstractItemView::ExtendedSelection);
             select_row(v, 2);
             // Select does not clear, so rows 2, 4 and 7 end up selected, with 7 the current one.
             select_row(v, 4, QItemSelectionModel::Select);
             select_row(v, 7, QItemSelectionModel::Select);
         }},
        {"bottom strip reserved, scrolled to the end", 300, true,
         [](ListViewTest& t, QAbstractItemView* v) {
             if (v == t.list_) t.list_->reserve_bottom(27);
             else t.tree_->reserve_bottom(27);
             select_row(v, 299);
             v->scrollToBottom();
         }},
        {"rows of texts added to an empty list, the first one Latin", 0, true,
         [](ListViewTest& t, QAbstractItemView* v) {
             // The list's turn adds the rows and selects in both views, so nothing is left to do
             // on the tree's.
             if (v != t.list_) return;
             for (int i = 0; i < 6; ++i) {
                 const int row = t.list_->rows().insert_row();
                 t.list_->rows().set_cell(row, 0, i == 0 ? "abc" : "2026年12月21日");
                 t.list_->rows().set_cell(row, 1, i == 0 ? "x" : "晚饭");
             }
             t.list_->rows().publish();
             select_row(t.list_, 2);
             select_row(t.tree_, 2);
         }},
        {"the first row deleted", 40, true,
         [](ListViewTest& t, QAbstractItemView* v) {
             // Deleted once, on the list's turn; both views then select row 1 of the 39 rows left.
             if (v == t.list_) t.list_->rows().delete_row(0);
             select_row(v, 1);
         }},
        {"a style that draws under every cell, cells drawn by the style", 40, true,
         [](ListViewTest&, QAbstractItemView* v) {
             // Kept cell pictures and plain cells would cover what it draws there.
             set_cell_pictures_on(false);
             set_plain_cells_on(false);
             v->setStyle(row_panel_marking_style());
             select_row(v, 3);
         }},
        {"current row edited to a shorter text", 40, true,
         [](ListViewTest& t, QAbstractItemView* v) {
             select_row(v, 0);
             // The list has the row current when its text changes; the tree selects it after the
             // edit.
             if (v == t.list_) t.list_->rows().set_cell(0, 0, "改");
         }},
    };
    for (const State& state : states) {
        drop_views();
        make_views();
        fill(state.rows);
        for (QAbstractItemView* view : both()) state.make(*this, view);
        settle();
        // The cast gives both branches of the choice one type, as elsewhere_ is a QLineEdit.
        const QImage list = picture_of(list_, state.focused ? static_cast<QWidget*>(list_) : elsewhere_);
        const QImage tree = picture_of(tree_, state.focused ? static_cast<QWidget*>(tree_) : elsewhere_);
        // The views paint while they are grabbed, so the switches go back on only after both
        // pictures are taken. Doing it after every state keeps one state's switches out of the
        // next.
        set_cell_pictures_on(true);
        set_plain_cells_on(true);
        EXPECT_TRUE(list == tree) << state.name << ": " << first_difference(list, tree);
        if (list != tree) {
            // The number is the state's index, found from its address, so the loop variable must
            // stay a reference. The state "a row selected, focused" is saved under 2.
            list.save(QString("/tmp/list_view_test_list_%1.png").arg(&state - states));
            tree.save(QString("/tmp/list_view_test_tree_%1.png").arg(&state - states));
        }
    }
}

// Where a view stands: its current cell, selected rows and scroll places.
struct Standing {
    int row, column, top, sideways;
    std::vector<int> selected;
    bool operator==(const Standing&) const = default;
};

// With no current cell, row and column are both -1.
Standing standing_of(QAbstractItemView* view) {
    Standing s{view->currentIndex().row(), view->currentIndex().column(), view->verticalScrollBar()->value(),
               view->horizontalScrollBar()->value(), {}};
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) s.selected.push_back(index.row());
    // selectedRows() gives rows in the order of the selection's ranges, which depends on how they
    // were made. Sorted, equal selections compare equal.
    std::sort(s.selected.begin(), s.selected.end());
    return s;
}

std::string told(const Standing& s) {
    std::string text = "row " + std::to_string(s.row) + " column " + std::to_string(s.column) + " top " +
                       std::to_string(s.top) + " sideways " + std::to_string(s.sideways) + " selected";
    for (int row : s.selected) text += " " + std::to_string(row);
    return text;
}

// The list finds the cell at a point, a cell's place and a selection's by the
// rows' one height; the table's own ways through its row places find the
// same everywhere.
TEST_F(ListViewTest, CellsAndPlacesAreFoundAsTheTableFindsThem) {
    const struct {
        const char* name;
        int rows;
        std::function<void(ListView*)> place;
    } placings[] = {
        {"at the top", 300, [](ListView*) {}},
        {"a few rows only", 5, [](ListView*) {}},
        {"scrolled down and sideways", 300,
         [](ListView* v) {
             v->verticalScrollBar()->setValue(137);
             v->horizontalScrollBar()->setValue(40);
         }},
        {"scrolled to the end", 300, [](ListView* v) { v->scrollToBottom(); }},
        {"scrolled by pixels into a row", 300,
         [](ListView* v) {
             v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
             // The value now counts pixels, so the top row is cut off unless its height divides
             // 1007.
             v->verticalScrollBar()->setValue(1007);
         }},
        {"no rows", 0, [](ListView*) {}},
        {"right to left, scrolled sideways", 300,
         [](ListView* v) {
             v->setLayoutDirection(Qt::RightToLeft);
             v->horizontalScrollBar()->setValue(40);
         }},
        {"rows added and removed since the last layout", 300,
         [](ListView* v) {
             v->verticalScrollBar()->setValue(20);
             // One row goes and one comes, so there are 300 again: the count alone does not tell
             // that rows have changed.
             v->rows().delete_row(3);
             v->rows().insert_row();
             v->rows().publish();
         }},
    };
    for (const auto& placing : placings) {
        SCOPED_TRACE(placing.name);
        drop_views();
        make_views();
        fill(placing.rows);
        placing.place(list_);
        settle();
        // Four pixels more on each side take in points just outside the viewport. The steps, 2
        // down and 9 across, are finer than a row or a column, so none on show is skipped.
        const QRect area = list_->viewport()->rect().adjusted(-4, -4, 4, 4);
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 9) {
                const QPoint point(x, y);
                // The qualified call runs the table's own search on the same view. The assertion
                // stops at the first point that differs, not after thousands of messages.
                ASSERT_EQ(list_->indexAt(point), list_->QTableView::indexAt(point)) << x << "," << y;
            }
        const QAbstractItemModel* rows = list_->model();
        const int last = rows->rowCount() - 1;
        // In a short list some of these do not exist: with 5 rows last - 20 is -16, and with none
        // last itself is -1. Both ways must give the same answer for those as well.
        for (int row : {0, 1, last / 2, last - 20, last - 1, last})
            for (int column = 0; column < rows->columnCount(); ++column) {
                const QModelIndex cell = rows->index(row, column);
                ASSERT_EQ(list_->visualRect(cell), list_->QTableView::visualRect(cell)) << row << "," << column;
            }
        ASSERT_EQ(list_->visualRect(QModelIndex()), list_->QTableView::visualRect(QModelIndex()));
        // Makes a range of whole rows. Ends below 0 are raised to 0, so an empty list, where last
        // - 3 is -4, asks for row 0 and gets an invalid range.
        const auto rows_from = [rows](int top, int bottom) {
            return QItemSelectionRange(rows->index(std::max(top, 0), 0), rows->index(std::max(bottom, 0), rows->columnCount() - 1));
        };
        for (QItemSelection selection :
             {QItemSelection(), QItemSelection(rows->index(last, 1), rows->index(last, 1)),
              QItemSelection(rows->index(0, 0), rows->index(last, 3))}) {
            // append() does not merge ranges. With 5 rows they are 0 to 2, 2 to 4 twice and 1 to
            // 3, so overlapping and repeated ranges are covered too.
            for (int top : {0, 2, last / 2, last - 3}) selection.append(rows_from(top, top + 2));
            ASSERT_EQ(list_->region_of(selection), list_->tables_region_of(selection));
            list_->setLayoutDirection(Qt::RightToLeft);
            ASSERT_EQ(list_->region_of(selection), list_->tables_region_of(selection)) << "right to left";
            list_->setLayoutDirection(Qt::LeftToRight);
        }
    }
}

TEST_F(ListViewTest, KeysAndClicksMoveAsInTheTreeViewLists) {
    using Step = std::function<void(QAbstractItemView*)>;
    const auto keys = [](std::vector<std::pair<int, Qt::KeyboardModifiers>> presses) {
        // The presses are copied into the step, which runs long after keys() has returned.
        return [presses](QAbstractItemView* v) {
            for (auto [key, modifiers] : presses) QTest::keyClick(v, Qt::Key(key), modifiers);
        };
    };
    const auto typed = [](const char* text) {
        return [text](QAbstractItemView* v) {
            for (QChar character : QString::fromUtf8(text)) {
                // These characters have no key code, so the event carries key 0 and only its text,
                // which is what a view's search by typing reads.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
                QApplication::sendEvent(v, &press);
            }
        };
    };
    const auto click = [](int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [=](QAbstractItemView* v) {
            // visualRect() is in the viewport's coordinates, so the click below goes to the
            // viewport and not to the view. The cell must be in view, or the point falls outside.
            const QPoint at = v->visualRect(v->model()->index(row, column)).center();
            QTest::mouseClick(v->viewport(), Qt::LeftButton, modifiers, at);
        };
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const struct {
        const char* name;
        // A from_row of -1 leaves the view without a current row.
        int rows, from_row;
        bool several;
        Step steps;
    } cases[] = {
        {"down from the first row", 60, 0, false, keys({{Qt::Key_Down, none}, {Qt::Key_Down, none}})},
        {"up past the first row", 60, 1, false, keys({{Qt::Key_Up, none}, {Qt::Key_Up, none}})},
        {"down past the bottom of the view", 60, 10, false, keys({{Qt::Key_Down, none}, {Qt::Key_Down, none}, {Qt::Key_Down, none}, {Qt::Key_Down, none}, {Qt::Key_Down, none}, {Qt::Key_Down, none}})},
        {"page down twice", 60, 3, false, keys({{Qt::Key_PageDown, none}, {Qt::Key_PageDown, none}})},
        {"page down near the end", 60, 50, false, keys({{Qt::Key_PageDown, none}, {Qt::Key_PageDown, none}})},
        {"page up from the end", 60, 59, false, keys({{Qt::Key_End, none}, {Qt::Key_PageUp, none}, {Qt::Key_PageUp, none}})},
        {"home and end", 60, 30, false, keys({{Qt::Key_End, none}, {Qt::Key_Home, none}, {Qt::Key_End, none}})},
        {"right and left scroll sideways", 60, 4, false, keys({{Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Left, none}})},
        {"with no current row, down takes the first", 60, -1, false, keys({{Qt::Key_Down, none}})},
        {"an empty list", 0, -1, false, keys({{Qt::Key_Down, none}, {Qt::Key_End, none}, {Qt::Key_Right, none}})},
        {"typing a digit steps through the rows starting with it", 60, 2, false, typed("222")},
        {"typing a way in its column", 60, 0, false,
         [&](QAbstractItemView* v) {
             // The search looks in the current column, which this click makes column 1. The
             // nearest rows with 晚饭 are then 1 and 5.
             click(0, 1)(v);
             typed("晚")(v);
             typed("晚")(v);
         }},
        {"typing a longer text", 60, 0, false,
         [&](QAbstractItemView* v) {
             click(3, 1)(v);
             // From row 3 the next 水果 is row 4. The second character lengthens the search text, so
             // it must not move on to row 10.
             typed("水果")(v);
         }},
        {"shift and down in a multi-select list", 60, 5, true, keys({{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Down, Qt::ShiftModifier}})},
        {"ctrl clicks add and take rows", 60, 5, true,
         [&](QAbstractItemView* v) {
             // Row 5 is selected at the start. The first two clicks add 2 and 8 and the last takes
             // 5 away, leaving 2 and 8.
             click(2, 0, Qt::ControlModifier)(v);
             click(8, 3, Qt::ControlModifier)(v);
             click(5, 1, Qt::ControlModifier)(v);
         }},
        {"a shift click takes a range", 60, 5, true, [&](QAbstractItemView* v) { click(9, 2, Qt::ShiftModifier)(v); }},
        {"a drag past the last row selects up to it", 8, -1, true,
         [&](QAbstractItemView* v) {
             const QPoint from = v->visualRect(v->model()->index(5, 1)).center();
             const QPoint below(from.x(), v->viewport()->height() - 4);
             QTest::mousePress(v->viewport(), Qt::LeftButton, Qt::NoModifier, from);
             // One move straight to a point 4 pixels above the viewport's bottom edge, with no
             // stops on the way.
             QTest::mouseMove(v->viewport(), below);
             QTest::mouseRelease(v->viewport(), Qt::LeftButton, Qt::NoModifier, below);
         }},
        {"a click in the last column scrolls it into sight", 60, 5, false, [&](QAbstractItemView* v) { click(6, 3)(v); }},
    };
    for (const auto& c : cases) {
        drop_views();
        make_views();
        fill(c.rows);
        std::vector<Standing> after;
        for (QAbstractItemView* view : both()) {
            if (c.several) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            if (c.from_row >= 0) select_row(view, c.from_row);
            view->setFocus();
            // Scrolling and layout due to the selection must be over before the steps, as clicks
            // work out their points from where the cells are then.
            settle();
            c.steps(view);
            settle();
            after.push_back(standing_of(view));
        }
        // both() gives the list first, so after[0] is the list's standing and after[1] the tree's.
        EXPECT_EQ(after[0], after[1]) << c.name << "\n  list: " << told(after[0]) << "\n  tree: " << told(after[1]);
    }
}

// Whether a key is taken by the list or goes on to the window around it.
TEST_F(ListViewTest, KeysAreTakenOrPassedOnAsByTheTreeViewLists) {
    fill(60);
    for (QAbstractItemView* view : both()) select_row(view, 0);
    // The scroll place and current row carry over from key to key. Left thus comes first at the
    // left edge and later after two Rights, and Up comes at row 0, where there is no row above.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down,
                    Qt::Key_Escape, Qt::Key_Tab}) {
        std::vector<bool> taken;
        for (QAbstractItemView* view : both()) {
            // Set again for every key, since the other view had the focus last and Tab moves it
            // away.
            view->setFocus();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            // The event is sent by hand because its accepted flag is read afterwards. A key the
            // view ignores goes on to the window, a plain QWidget that ignores it too, so the flag
            // ends up false.
            QApplication::sendEvent(view, &press);
            taken.push_back(press.isAccepted());
        }
        EXPECT_EQ(taken[0], taken[1]) << "key " << std::hex << key;
    }
}

// Double-click and Enter raise the row's activation as before.
TEST_F(ListViewTest, ADoubleClickAndEnterActivateTheRow) {
    fill(20);
    std::vector<int> activated;
    for (QAbstractItemView* view : both())
        QObject::connect(view, &QAbstractItemView::activated, view, [&](const QModelIndex& i) { activated.push_back(i.row()); });
    for (QAbstractItemView* view : both()) {
        const QPoint at = view->visualRect(view->model()->index(4, 1)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // A real double-click arrives after a first whole click, which the line before supplies.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
    }
    // For each view the double-click activates row 4, Down moves to row 5 and Enter activates
    // that. A single click that also activated would add entries and fail here.
    EXPECT_EQ(activated, (std::vector<int>{4, 5, 4, 5}));
}

// What a screen reader reads of a view: its name, the column headers, the
// cells' texts by row and column, the selected rows and the cell it is on.
struct ReadAloud {
    QString name;
    int rows, columns;
    QStringList headers, cells;
    QList<int> selected;
    QString focused;
    bool operator==(const ReadAloud&) const = default;
};

ReadAloud read_aloud(QAbstractItemView* view) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = list->tableInterface();
    // Headers and cells start empty and are filled below, once the counts that bound the loops are
    // known.
    ReadAloud read{list->text(QAccessible::Name), table->rowCount(), table->columnCount(), {}, {}, table->selectedRows(), {}};
    for (int column = 0; column < read.columns; ++column) read.headers.append(table->columnDescription(column));
    // Cells are listed row by row: with 4 columns, row 2 column 1 is entry 9.
    for (int row = 0; row < read.rows; ++row)
        for (int column = 0; column < read.columns; ++column)
            read.cells.append(table->cellAt(row, column)->text(QAccessible::Name));
    if (QAccessibleInterface* focus = list->focusChild()) read.focused = focus->text(QAccessible::Name);
    return read;
}

TEST_F(ListViewTest, AScreenReaderReadsTheSameNamesAsInTheTreeViewLists) {
    fill(12);
    std::vector<ReadAloud> read;
    for (QAbstractItemView* view : both()) {
        view->setAccessibleName(QStringLiteral("支出明细"));
        select_row(view, 3);
        view->setFocus();
        // A real key press moves from row 3 to row 4, so what is read is the state after a move by
        // the user.
        QTest::keyClick(view, Qt::Key_Down);
        settle();
        read.push_back(read_aloud(view));
    }
    EXPECT_EQ(read[0].name, read[1].name);
    EXPECT_EQ(read[0].headers, read[1].headers);
    EXPECT_EQ(read[0].cells, read[1].cells);
    // Compared with a fixed row, so two views that are wrong in the same way do not pass.
    EXPECT_EQ(read[0].selected, (QList<int>{4}));
    // The checks above tell which part differs; this one adds the counts and the focused cell.
    EXPECT_EQ(read[0], read[1]);
}

}  // namespace
}  // namespace morvane::testing
