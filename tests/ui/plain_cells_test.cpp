// Plain cells drawn with their kept text layouts are exactly the cells the
// Fusion style draws itself: cell by cell over a table of looks (each drawn
// twice, the second time from the kept layout), and a whole list in each of
// its states; a text's layout serves its row's other states; the cells the
// style must draw are left to it.
#include "ui/plain_cells.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <functional>
#include <memory>

#include "active_window.h"
#include "ui/cell_pictures.h"
#include "ui/list_view.h"

namespace morvane::testing {
namespace {

// Goes round three times so that events posted while one round is being handled get a later round
// of their own.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Gives each test a shown, focused list of sixteen rows in the Fusion style, and helpers that
// paint one cell or the whole list, so that the pixels of the two ways of drawing can be compared
// for equality.
class PlainCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A widget does not take ownership of a style set on it, so the fixture has to keep this
        // one alive for as long as the list uses it.
        fusion_.reset(QStyleFactory::create(QStringLiteral("Fusion")));
        window_ = std::make_unique<QWidget>();
        window_->resize(360, 220);
        view_ = new ListView(window_.get());
        view_->setStyle(fusion_.get());
        view_->setGeometry(6, 6, 340, 200);
        view_->set_columns({{"时间", 120}, {"方式", 70}, {"金额", 60}, {"备注", 80}});
        // The rows repeat some texts, leave one cell empty and have a memo wider than its 80 pixel
        // column, so a paint of the whole list meets shared, empty and elided texts.
        const char* rows[][4] = {{"2026年12月21日18时40分22秒", "早饭", "8", "豆浆油条"},
                                 {"2026年12月21日", "午饭", "25", ""},
                                 {"2026年12月20日", "交通", "4", "a memo far too long for its column"},
                                 {"2026年12月20日", "早饭", "8", "豆浆油条"}};
        for (int copy = 0; copy < 4; ++copy)
            for (const auto& row : rows) add_row(row);
        // A fatal failure in the helper returns from here at once, before the events are settled.
        ASSERT_NO_FATAL_FAILURE(show_active_with_focus(window_.get(), view_));
        settle();
    }
    void TearDown() override {
        // Both switches are set through free functions and outlast a test that turns them off,
        // even one that stops early, so they are turned on again for the next.
        set_plain_cells_on(true);
        set_cell_pictures_on(true);
        // Deletes the list along with its window, while the style it was given still exists; view_
        // must not be used after this.
        window_.reset();
        other_.reset();
        settle();
    }

    // Taking a reference to an array of exactly four makes a row of any other length fail to
    // compile. The row is published once all its cells are set.
    void add_row(const char* const (&cells)[4]) {
        ListRowsModel& rows = view_->rows();
        const int row = rows.insert_row();
        for (int column = 0; column < 4; ++column) rows.set_cell(row, column, cells[column]);
        rows.publish();
    }

    // A cell of the list as its delegate would be handed it.
    QStyleOptionViewItem cell(const QString& text, QSize size) const {
        QStyleOptionViewItem cell;
        // Takes the state, palette, direction and metrics from the live list, so a cell starts out
        // enabled and active when the list is. The lines below then override what a test needs
        // fixed.
        cell.initFrom(view_);
        cell.widget = view_;
        cell.state &= ~QStyle::State_HasFocus;  // the list draws its own focus frame
        cell.font = view_->font();
        cell.fontMetrics = QFontMetrics(cell.font);
        cell.text = text;
        cell.features = QStyleOptionViewItem::HasDisplay;
        cell.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        cell.textElideMode = Qt::ElideRight;
        cell.decorationPosition = QStyleOptionViewItem::Left;
        // Set in from the corner by 3 and 2, half of the 6 and 4 that the image is larger by, so
        // paint that strays outside the cell shows up as a difference.
        cell.rect = QRect(QPoint(3, 2), size);
        return cell;
    }

    // The cell on a white image, drawn here (nothing when it is left to the
    // style) or by the style itself.
    QImage drawn(const QStyleOptionViewItem& cell, bool by_style, bool* drawn_here = nullptr) const {
        QImage image(cell.rect.size() + QSize(6, 4), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // For a cell 15 high the image is 19 high and the clip keeps rows 0 to 15, while the cell
        // covers rows 2 to 16. Both ways of drawing must therefore respect a clip already set on
        // the painter.
        painter.setClipRect(QRect(0, 0, image.width(), image.height() - 3));  // cuts the cell's bottom row
        if (by_style) {
            fusion_->drawControl(QStyle::CE_ItemViewItem, &cell, &painter, cell.widget);
        } else {
            // A false result leaves the image white, apart from anything drawn before declining;
            // callers that care pass drawn_here to tell the cases apart.
            const bool here = draw_plain_cell(&painter, cell, fusion_.get());
            if (drawn_here) *drawn_here = here;
        }
        return image;
    }

    // The list's pixels in its window's backing store after a paint.
    QImage painted() { return repainted_list_pixels(window_.get(), view_); }

    void select_row(int row) { select_only_row(view_, row); }

    void activate_another_window() {
        // The qualified name is needed because this member hides the free function of the same
        // name. A fatal failure ends only this helper, not the test that called it.
        ASSERT_NO_FATAL_FAILURE(morvane::testing::activate_another_window(other_));
        settle();
    }

    // Declared first, so it is also destroyed last if the windows are still there when the fixture
    // goes.
    std::unique_ptr<QStyle> fusion_;  // outlives the windows it styles
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QWidget> other_;
    // Owned by window_ as its child.
    ListView* view_ = nullptr;
};

// Each look changes one base cell; the style's picture of it is taken once, and both the first and
// the second drawing must equal it pixel for pixel.
TEST_F(PlainCellTest, CellsAreDrawnAsTheStyleDrawsThem) {
    const QString date = QStringLiteral("2026年12月21日18时40分22秒");
    const QString memo = QStringLiteral("a memo far too long for its column");
    // The entries are std::function because some of the lambdas capture a text, which a plain
    // function pointer could not hold.
    const struct {
        const char* look;
        std::function<void(QStyleOptionViewItem&)> make;
    } looks[] = {
        {"text that fits", [](QStyleOptionViewItem&) {}},
        {"selected, active", [](QStyleOptionViewItem& c) { c.state |= QStyle::State_Selected | QStyle::State_Active; }},
        {"selected, inactive",
         [](QStyleOptionViewItem& c) {
             // The state copied from the list may already include State_Active, so it is cleared
             // here explicitly.
             c.state |= QStyle::State_Selected;
             c.state &= ~QStyle::State_Active;
         }},
        {"disabled", [](QStyleOptionViewItem& c) { c.state &= ~QStyle::State_Enabled; }},
        {"alternate row", [](QStyleOptionViewItem& c) { c.features |= QStyleOptionViewItem::Alternate; }},
        {"item background", [](QStyleOptionViewItem& c) { c.backgroundBrush = QColor(250, 230, 200); }},
        {"right aligned", [](QStyleOptionViewItem& c) { c.displayAlignment = Qt::AlignRight | Qt::AlignVCenter; }},
        {"centred, the whole cell shown selected (as in the lists)",
         [](QStyleOptionViewItem& c) {
             c.displayAlignment = Qt::AlignCenter;
             c.showDecorationSelected = true;
         }},
        {"top, right to left",
         [](QStyleOptionViewItem& c) {
             // Without AlignAbsolute, left is mirrored in a right to left cell, so this text
             // belongs at the right edge.
             c.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
             c.direction = Qt::RightToLeft;
         }},
        {"bottom", [](QStyleOptionViewItem& c) { c.displayAlignment = Qt::AlignLeft | Qt::AlignBottom; }},
        {"lower than its text", [](QStyleOptionViewItem& c) { c.rect.setHeight(6); }},
        {"decoration on the right",
         [](QStyleOptionViewItem& c) { c.decorationPosition = QStyleOptionViewItem::Right; }},
        {"Chinese elided", [date](QStyleOptionViewItem& c) { c.text = date; }},
        {"Chinese elided, selected",
         [date](QStyleOptionViewItem& c) {
             c.text = date;
             c.state |= QStyle::State_Selected | QStyle::State_Active;
         }},
        {"elided on the left",
         [memo](QStyleOptionViewItem& c) {
             c.text = memo;
             c.textElideMode = Qt::ElideLeft;
         }},
        {"elided in the middle",
         [memo](QStyleOptionViewItem& c) {
             c.text = memo;
             c.textElideMode = Qt::ElideMiddle;
         }},
        {"not elided",
         [memo](QStyleOptionViewItem& c) {
             c.text = memo;
             c.textElideMode = Qt::ElideNone;
         }},
        {"empty", [](QStyleOptionViewItem& c) { c.text.clear(); }},
        {"bigger font",
         [](QStyleOptionViewItem& c) {
             c.font.setPixelSize(19);
             // The metrics are a field of their own and do not follow the font, so they are
             // rebuilt whenever it changes.
             c.fontMetrics = QFontMetrics(c.font);
         }},
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.look);
        QStyleOptionViewItem look = cell(QStringLiteral("早饭 8 豆浆"), QSize(110, 15));
        l.make(look);
        const QImage expected = drawn(look, true);
        for (int paint = 0; paint < 2; ++paint) {  // laid out, then from the kept layout
            bool drawn_here = false;
            EXPECT_EQ(drawn(look, false, &drawn_here), expected) << "paint " << paint;
            // Equal pixels alone could not show this for a look where the style itself paints
            // nothing on the white image.
            EXPECT_TRUE(drawn_here);
        }
    }
}

// With only its text shown selected, the style narrows a cell's text
// rectangle to the text and centres that on whole pixels: in a cell of odd
// width a centred text lands half a pixel off the centre of the whole cell.
TEST_F(PlainCellTest, CentredTextsLandWhereTheStylePutsThem) {
    for (const bool whole_cell_selected : {true, false}) {
        // One even and one odd width: a text 60 wide would start at 25 in a cell of 110, but at
        // 25.5 in one of 111, where rounding decides its place.
        for (const int width : {110, 111}) {
            SCOPED_TRACE(::testing::Message() << (whole_cell_selected ? "whole cell" : "text only") << " selected, "
                                              << width << " wide");
            QStyleOptionViewItem look = cell(QStringLiteral("早饭 8 豆浆"), QSize(width, 15));
            look.displayAlignment = Qt::AlignCenter;
            look.showDecorationSelected = whole_cell_selected;
            look.state |= QStyle::State_Selected | QStyle::State_Active;
            const QImage expected = drawn(look, true);
            // As the list's delegate draws it: here, or else by the style.
            bool drawn_here = false;
            QImage image = drawn(look, false, &drawn_here);
            // Declining is allowed when only the text is shown selected, and the style's drawing
            // then stands in. The check below rules it out for whole cell selection.
            if (!drawn_here) image = drawn(look, true);
            EXPECT_EQ(image, expected);
            if (whole_cell_selected) {
                EXPECT_TRUE(drawn_here) << "as the lists draw their cells";
            }
        }
    }
}

// Each look adds one thing that makes draw_plain_cell return false, and it must do so before
// touching the image, since the style then draws the cell from the start. A null style in the
// table means the Fusion one.
TEST_F(PlainCellTest, CellsTheStyleMustDrawAreLeftToIt) {
    // The table holds only a raw pointer to this style, so it is kept here until the test ends.
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    const struct {
        const char* look;
        std::function<void(QStyleOptionViewItem&)> make;
        const QStyle* style;
    } looks[] = {
        {"focus frame", [](QStyleOptionViewItem& c) { c.state |= QStyle::State_HasFocus; }, nullptr},
        {"being edited", [](QStyleOptionViewItem& c) { c.state |= QStyle::State_Editing; }, nullptr},
        {"icon",
         [](QStyleOptionViewItem& c) {
             c.features |= QStyleOptionViewItem::HasDecoration;
             c.icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
         },
         nullptr},
        {"check box", [](QStyleOptionViewItem& c) { c.features |= QStyleOptionViewItem::HasCheckIndicator; }, nullptr},
        {"wrapped", [](QStyleOptionViewItem& c) { c.features |= QStyleOptionViewItem::WrapText; }, nullptr},
        {"two lines", [](QStyleOptionViewItem& c) { c.text = QStringLiteral("早饭") + QChar::LineSeparator + "8"; },
         nullptr},
        {"length variants", [](QStyleOptionViewItem& c) { c.text = c.text + QChar(0x9c) + "早饭"; }, nullptr},
        {"another style", [](QStyleOptionViewItem&) {}, windows.get()},
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.look);
        QStyleOptionViewItem look = cell(QStringLiteral("早饭 8 豆浆油条油条油条"), QSize(60, 15));
        l.make(look);
        QImage image(80, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // The copy shares its pixels with the image until painting detaches them, so this one
        // stays white.
        const QImage blank = image;
        QPainter painter(&image);
        EXPECT_FALSE(draw_plain_cell(&painter, look, l.style ? l.style : fusion_.get()));
        // Ends the painting before the image is compared.
        painter.end();
        EXPECT_EQ(image, blank) << "nothing drawn";
    }
}

// The states build on one another, as nothing is undone between them: the alternating rows are
// painted with row 2 selected in an inactive window, and the disabled list still has alternating
// rows.
TEST_F(PlainCellTest, AListsCellsAreTheStylesInEveryState) {
    const struct {
        const char* state;
        std::function<void()> make;
    } states[] = {
        {"a row selected, list focused", [this] { select_row(1); }},
        {"a row selected, window inactive",
         [this] {
             select_row(2);
             activate_another_window();
         }},
        {"alternating rows", [this] { view_->setAlternatingRowColors(true); }},
        {"list disabled",
         [this] {
             select_row(0);
             view_->setEnabled(false);
         }},
    };
    set_cell_pictures_on(false);  // every cell drawn, each paint
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        s.make();
        settle();
        // The list is painted first with plain cells off, which gives the style's own picture of
        // this state to compare with.
        set_plain_cells_on(false);
        const QImage expected = painted();
        set_plain_cells_on(true);
        // The counter keeps running across states, so its value is noted here and only the growth
        // over the next two paints is checked.
        const int64_t reused = cell_layout_counts().reused;
        EXPECT_EQ(painted(), expected);
        EXPECT_EQ(painted(), expected) << "from the kept layouts";
        EXPECT_GT(cell_layout_counts().reused, reused);
    }
}

// Selecting a row and then losing the active window changes how its texts are painted but not
// their layouts, so neither paint may add to the laid out count.
TEST_F(PlainCellTest, ATextsLayoutServesItsRowsOtherStates) {
    set_cell_pictures_on(false);
    // Painted only to have the visible texts laid out before the counts are taken; the picture
    // itself is dropped.
    painted();
    const CellLayoutCounts before = cell_layout_counts();
    select_row(3);  // a row painted unselected, now selected
    settle();
    painted();
    activate_another_window();  // and inactive
    painted();
    const CellLayoutCounts after = cell_layout_counts();
    EXPECT_EQ(after.laid_out, before.laid_out) << "no text laid out again";
    // Shows that the later paints did go through kept layouts, as an unchanged laid out count
    // would also result from drawing no plain cells at all.
    EXPECT_GT(after.reused, before.reused);
}

}  // namespace
}  // namespace morvane::testing
