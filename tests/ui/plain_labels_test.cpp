// Plain labels drawn from their kept text layouts are exactly the labels
// QLabel draws itself in the Fusion style, over a table of looks, each drawn
// twice (the second time from the kept layout) and in the window's active
// and inactive colours; a text's layout serves every later paint of it; the
// labels QLabel must draw are left to it.
#include "ui/plain_labels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <functional>
#include <memory>

#include "active_window.h"

namespace morvane::testing {
namespace {

// Handling one event can post others, so the queue is run three times rather than once.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The looks below are written as brace lists in this member order, so a new member belongs at the
// end with a default. A look that sets plain to false must also spell out alignment and dress,
// with nullptr where it has nothing to dress.
struct Look {
    const char* name;
    const char16_t* text;
    QSize size;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    std::function<void(QLabel&)> dress = nullptr;
    bool plain = true;  // drawn from a kept layout; else left to QLabel
};

// GoogleTest finds this by argument-dependent lookup and prints a parameter by its name instead of
// dumping the bytes of the struct.
void PrintTo(const Look& look, std::ostream* out) { *out << look.name; }

class PlainLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // setStyle does not take ownership of the style, so the fixture holds it and it must
        // outlive the label.
        fusion_.reset(QStyleFactory::create(QStringLiteral("Fusion")));
        window_ = std::make_unique<QWidget>();
        window_->resize(460, 80);
        // The window owns the label as its parent; label_ dangles once window_ is reset.
        label_ = new PlainLabel(window_.get());
        label_->setStyle(fusion_.get());
        label_->setTextFormat(Qt::PlainText);
        label_->move(7, 5);
        // A fatal failure in a helper returns only from that helper; this wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(show_active_with_focus(window_.get(), window_.get()));
        settle();
    }
    // The switch is a free function's state shared by all tests, so it is turned back on even if a
    // test ended early. The windows go while fusion_ is still alive.
    void TearDown() override {
        set_plain_labels_on(true);
        window_.reset();
        other_.reset();
        settle();
    }

    // Resets only what is listed here. Word wrap, frame, indent, margin, text format and
    // interaction flags stay as a look set them, which does no harm while each look gets a fixture
    // of its own. The palette is also kept, and the inactive window test relies on that.
    void dress(const Look& look) {
        label_->setFont(QFont());
        label_->setContentsMargins(0, 0, 0, 0);
        label_->setEnabled(true);
        label_->setLayoutDirection(Qt::LeftToRight);
        label_->setText(QString::fromUtf16(look.text));
        label_->resize(look.size);
        label_->setAlignment(look.alignment);
        // Runs last so that a look can override the defaults set above, such as the font or the
        // margins.
        if (look.dress) look.dress(*label_);
    }

    // The label's pixels at the scale given, drawn over the window's own.
    QImage drawn(qreal scale) {
        // A 160 by 24 label at scale 2 gives an image of 320 by 48 pixels; the device pixel ratio
        // then lets the label paint in its own units.
        QImage image((QSizeF(label_->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // The render flags leave out the window background, so glyph edges blend with this colour.
        // Both ways of drawing start from the same pixels and can be compared exactly.
        image.fill(QColor(236, 233, 216));
        label_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // QLabel's own drawing, then the kept layout's first paint and a later one.
    void expect_drawn_alike(const Look& look) {
        dress(look);
        for (qreal scale : {1.0, 2.0}) {
            set_plain_labels_on(false);
            const QImage expected = drawn(scale);
            set_plain_labels_on(true);
            // Read after QLabel's own drawing, so that the difference below covers just the two
            // paints that follow.
            const LabelLayoutCounts before = label_layout_counts();
            EXPECT_EQ(drawn(scale), expected) << look.name << " at " << scale << "x, laid out";
            EXPECT_EQ(drawn(scale), expected) << look.name << " at " << scale << "x, kept";
            const LabelLayoutCounts after = label_layout_counts();
            const bool laid_out_once = look.plain && !label_->text().isEmpty();  // turning them off forgot it
            // Two paints must add one layout; a layout not kept would add 2. The second scale
            // expects 1 again because its own switch off dropped the first one's layout. The empty
            // look expects 0 although it is plain.
            EXPECT_EQ(after.laid_out - before.laid_out, laid_out_once ? 1 : 0) << look.name << " at " << scale << "x";
        }
    }

    std::unique_ptr<QStyle> fusion_;
    // Declared after fusion_, so destroyed before it even without TearDown, members being
    // destroyed in reverse order.
    std::unique_ptr<QWidget> window_, other_;
    PlainLabel* label_ = nullptr;
};

const char16_t* const bin_line = u"共 999 条。保留最近 1000 次删除及 180 天内的全部删除。";
const char16_t* const balance = u"当前余额：12345 元";

class PlainLabelLooks : public PlainLabelTest, public ::testing::WithParamInterface<Look> {};

TEST_P(PlainLabelLooks, AreDrawnAsQLabelDrawsThem) { expect_drawn_alike(GetParam()); }

// The last argument builds each test's name from the look's name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Looks, PlainLabelLooks,
    ::testing::Values(
        Look{"chinese", bin_line, {400, 24}}, Look{"latin", u"Balance 12,345.50 yuan", {160, 24}},
        Look{"right", balance, {300, 24}, Qt::AlignRight | Qt::AlignVCenter},
        Look{"centred", balance, {301, 25}, Qt::AlignCenter}, Look{"top", balance, {200, 31}, Qt::AlignLeft | Qt::AlignTop},
        Look{"bottom", balance, {200, 31}, Qt::AlignRight | Qt::AlignBottom},
        Look{"too_narrow", bin_line, {120, 24}}, Look{"too_narrow_centred", bin_line, {121, 24}, Qt::AlignCenter},
        Look{"too_low", balance, {200, 9}},
        Look{"small_font", balance, {160, 24}, Qt::AlignLeft | Qt::AlignVCenter,
             [](QLabel& l) {
                 // Starts from the label's current font so that just the pixel size differs.
                 QFont small = l.font();
                 small.setPixelSize(10);
                 l.setFont(small);
             }},
        Look{"bold", balance, {160, 24}, Qt::AlignLeft | Qt::AlignVCenter,
             [](QLabel& l) {
                 QFont bold = l.font();
                 bold.setBold(true);
                 l.setFont(bold);
             }},
        Look{"margins", balance, {160, 24}, Qt::AlignLeft | Qt::AlignVCenter,
             [](QLabel& l) { l.setContentsMargins(3, 0, 0, 0); }},
        Look{"disabled", balance, {160, 24}, Qt::AlignLeft | Qt::AlignVCenter, [](QLabel& l) { l.setEnabled(false); }},
        Look{"right_to_left_text", u"שלום עולם 12", {160, 24}},
        Look{"right_to_left_widget", balance, {200, 24}, Qt::AlignLeft | Qt::AlignVCenter,
             [](QLabel& l) { l.setLayoutDirection(Qt::RightToLeft); }},
        Look{"trailing_spaces", u"余额  ", {160, 24}, Qt::AlignRight | Qt::AlignVCenter},
        Look{"empty", u"", {160, 24}},
        Look{"mnemonic", u"余额&A", {160, 24}, Qt::AlignLeft | Qt::AlignVCenter, nullptr, false},
        Look{"two_lines", u"余额\n12", {160, 40}, Qt::AlignLeft | Qt::AlignVCenter, nullptr, false},
        Look{"word_wrap", bin_line, {160, 50}, Qt::AlignLeft | Qt::AlignVCenter, [](QLabel& l) { l.setWordWrap(true); },
             false},
        Look{"frame", balance, {160, 24}, Qt::AlignLeft | Qt::AlignVCenter,
             [](QLabel& l) { l.setFrameShape(QFrame::Box); }, false},
        Look{"indent", balance, {160, 24}, Qt::AlignLeft | Qt::AlignVCenter, [](QLabel& l) { l.setIndent(6); }, false},
        Look{"margin", balance, {160, 24}, Qt::AlignLeft | Qt::AlignVCenter, [](QLabel& l) { l.setMargin(2); }, false},
        Look{"selectable", balance, {160, 24}, Qt::AlignLeft | Qt::AlignVCenter,
             [](QLabel& l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }, false},
        Look{"underlined", balance, {160, 24}, Qt::AlignLeft | Qt::AlignVCenter,
             [](QLabel& l) {
                 QFont underlined = l.font();
                 underlined.setUnderline(true);
                 l.setFont(underlined);
             },
             false},
        Look{"justified", balance, {300, 24}, Qt::AlignJustify | Qt::AlignVCenter, nullptr, false},
        Look{"rich_text", u"<b>余额</b>", {160, 24}, Qt::AlignLeft | Qt::AlignVCenter,
             [](QLabel& l) { l.setTextFormat(Qt::RichText); }, false}),
    [](const ::testing::TestParamInfo<Look>& info) { return std::string(info.param.name); });

// The window's inactive colours differ from its active ones here.
TEST_F(PlainLabelTest, AnInactiveWindowsLabelsAreDrawnAsQLabelDrawsThem) {
    QPalette palette = label_->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::darkBlue);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::darkRed);
    label_->setPalette(palette);
    ASSERT_NO_FATAL_FAILURE(activate_another_window(other_));
    // Without this check the comparison could run in the active colours and pass without testing
    // the inactive ones.
    ASSERT_FALSE(label_->isActiveWindow());
    expect_drawn_alike(Look{"inactive", balance, {160, 24}});
}

// One layout of a text serves the label whatever its size and alignment;
// another text or font is laid out anew.
TEST_F(PlainLabelTest, ALayoutServesEveryPaintOfItsTextAndFont) {
    dress(Look{"kept", balance, {160, 24}});
    drawn(1.0);
    // No events are processed from here to the end, so the window's own paints cannot add to the
    // counts; each drawn call is one paint.
    const LabelLayoutCounts first = label_layout_counts();
    label_->resize(220, 30);
    label_->setAlignment(Qt::AlignCenter);
    drawn(1.0);
    EXPECT_EQ(label_layout_counts().laid_out, first.laid_out);
    EXPECT_EQ(label_layout_counts().reused, first.reused + 1);
    label_->setText(QString::fromUtf16(bin_line));
    drawn(1.0);
    QFont bold = label_->font();
    bold.setBold(true);
    label_->setFont(bold);
    drawn(1.0);
    // One layout for the new text and one for the bold font, counted from the first paint; the
    // resize and the new alignment added none.
    EXPECT_EQ(label_layout_counts().laid_out, first.laid_out + 2);
}

}  // namespace
}  // namespace morvane::testing
