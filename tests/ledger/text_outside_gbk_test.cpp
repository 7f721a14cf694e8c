// Text that GBK cannot hold, typed or pasted into the real widgets, is
// refused with a box that names its characters, in entries, presets and the
// suggestion alike; nothing is stored or sent and the form keeps what was
// typed.
#include <QLineEdit>
#include <QTextEdit>

#include "ledger/entry_kinds.h"
#include "ledger_fixture.h"
#include "ui/properties.h"
#include "ui/test_seam.h"
#include "ui/text_guard.h"

namespace morvane::testing {
namespace {

// Puts characters that GBK lacks into the entry form, the preset box and the suggestion box, and
// checks that they are refused by name while the typed text stays. type_unicode writes to the Qt
// widget directly and unicode_of reads it back the same way, so the comparison is made on the
// widget's own Unicode text. The refusal is read from boxes(), in the order the boxes came up.
QString utf16(const char16_t* text) { return QString::fromUtf16(text); }

void type_unicode(const char* box, const QString& text) {
    QWidget* widget = qt_widget(main_widget(box));
    if (auto* line = qobject_cast<QLineEdit*>(widget)) line->setText(text);
    if (auto* area = qobject_cast<QTextEdit*>(widget)) area->setPlainText(text);
}

QString unicode_of(const char* box) {
    QWidget* widget = qt_widget(main_widget(box));
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
    return static_cast<QTextEdit*>(widget)->toPlainText();
}

TEST(CharactersOutsideGbk, EachOnceInOrderOutsideTheBasicPlaneToo) {
    // ☕ occurs twice and is named once; 😀 takes two UTF-16 units and has to come back whole. The
    // ASCII question mark is not reported.
    EXPECT_EQ(characters_outside_gbk(utf16(u"拿铁☕和☕、😀?")), utf16(u"☕😀"));
    EXPECT_EQ(characters_outside_gbk(utf16(u"午饭 12.5 —【】①㈢⑸")), QString());
}

struct FormCase {
    const EntryKind* kind;
    const char* box;  // the box that gets the text
    const char16_t* typed;
    const char* named;  // as the box names the character
};

class EntryOutsideGbkTest : public LedgerTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(EntryOutsideGbkTest, IsRefusedNamingTheCharactersAndTheFormStays) {
    const FormCase& c = GetParam();
    const EntryKind& kind = *c.kind;
    start_configured();
    // Way and amount are valid at first, so the only cause for refusal is the text typed next,
    // which replaces one of them when c.box is that box.
    set_text(kind.way_box, "饮料");
    set_text(kind.amount_box, "18");
    type_unicode(c.box, utf16(c.typed));
    click(kind.balance_sign > 0 ? "按钮支入" : "按钮支出");

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].text.find(c.named), Text::npos) << boxes()[0].text;
    EXPECT_EQ(boxes()[0].flags, 64);
    EXPECT_TRUE(stored_entries(kind).empty());
    EXPECT_EQ(text_of("编辑框当前操作"), "");
    EXPECT_EQ(unicode_of(c.box), utf16(c.typed)) << "kept as typed";
    // Looks at a box the case did not type into: the way if the amount was tested, otherwise the
    // amount. Comparing pointers works because the cases take box from the same kind object.
    EXPECT_EQ(text_of(c.box == kind.amount_box ? kind.way_box : kind.amount_box), c.box == kind.amount_box ? "饮料" : "18");
}

// Memo, way and amount are tested once each, over both kinds. U+2615 fits one UTF-16 unit; the
// other two characters need a pair.
INSTANTIATE_TEST_SUITE_P(Forms, EntryOutsideGbkTest,
                         ::testing::Values(FormCase{&expense_kind(), expense_kind().memo_box, u"拿铁☕", "U+2615"},
                                           FormCase{&income_kind(), income_kind().way_box, u"红包🧧", "U+1F9E7"},
                                           FormCase{&expense_kind(), expense_kind().amount_box, u"18💰", "U+1F4B0"}));

TEST_F(LedgerTest, APresetOutsideGbkIsNotAdded) {
    start_configured();
    click_toolbar(toolbar_entry_page);
    const std::vector<Text> before = combo_items("组合框3");
    pick("组合框3", 0);
    type_unicode("编辑框支出方式自定义", utf16(u"面包🍞"));
    answer_next(0);  // OK: add
    double_click("编辑框支出方式自定义");
    process_events();
    EXPECT_EQ(combo_items("组合框3"), before);
    // The first box is the question answered with OK above, the second the refusal.
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_NE(boxes()[1].text.find("U+1F35E"), Text::npos) << boxes()[1].text;
    EXPECT_EQ(unicode_of("编辑框支出方式自定义"), utf16(u"面包🍞"));
}

TEST_F(LedgerTest, ASuggestionOutsideGbkIsNotSent) {
    start_configured();
    click_toolbar(toolbar_feedback_page);
    type_unicode("编辑框建议", utf16(u"按钮颜色☕太淡"));
    set_text("编辑框1", "qq 12345");
    click("按钮1");
    ASSERT_EQ(boxes().size(), 1u) << "no delivery was tried, so no word about the missing settings";
    EXPECT_EQ(boxes()[0].caption, "发送错误");
    EXPECT_NE(boxes()[0].text.find("U+2615"), Text::npos);
    EXPECT_EQ(unicode_of("编辑框建议"), utf16(u"按钮颜色☕太淡"));
}

}  // namespace
}  // namespace morvane::testing
