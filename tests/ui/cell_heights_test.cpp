// A list takes its first row's height from the heights kept for texts of the
// same shape (alike but for their digits) instead of laying the texts out
// again. With the fonts Qt draws in here: texts alike but for their digits
// ask the same height; a list whose first row goes comes out exactly as a
// list made afresh of the rows left; and a new first row alike but for its
// digits to one measured before is not measured.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "ui/cell_heights.h"
#include "ui/list_view.h"

namespace morvane::testing {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

using Row = std::vector<Text>;

class CellHeightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(700, 200);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // A shown list of the rows, three columns.
    std::unique_ptr<ListView> list_of(const std::vector<Row>& rows, int left = 0) {
        auto view = std::make_unique<ListView>(&window_);
        view->setGeometry(left, 0, 330, 190);
        view->set_columns({{"时间", 120}, {"方式", 70}, {"金额", 60}});
        for (const Row& cells : rows) {
            const int row = view->rows().insert_row();
            for (size_t column = 0; column < cells.size(); ++column)
                view->rows().set_cell(row, int(column), cells[column]);
        }
        view->rows().publish();
        view->show();
        settle();
        return view;
    }

    // Its first row's height, laid out afresh.
    int measured_height(const std::vector<Row>& rows, const QFont& font) {
        forget_text_cell_heights();
        auto view = list_of({});
        view->setFont(font);
        const int row = view->rows().insert_row();
        for (size_t column = 0; column < rows[0].size(); ++column) view->rows().set_cell(row, int(column), rows[0][column]);
        view->rows().publish();
        settle();
        return view->rowHeight(0);
    }

    QWidget window_;
};

TEST_F(CellHeightsTest, TextsAlikeButForTheirDigitsAskTheSameHeight) {
    const std::vector<std::vector<Text>> alike = {
        {"0", "12", "9876543210"},
        {"2026年1月5日", "1999年12月31日", "2027年10月1日18时8分3秒"},
        {"金额12.50元", "金额3.0元"},
        {"abc7", "abc12345"},
    };
    QFont larger = QApplication::font();
    larger.setPixelSize(23);
    for (const QFont& font : {QApplication::font(), larger}) {
        for (const std::vector<Text>& texts : alike) {
            SCOPED_TRACE(texts[0]);
            const int height = measured_height({{texts[0]}}, font);
            for (const Text& text : texts) EXPECT_EQ(measured_height({{text}}, font), height) << text;
        }
    }
}

TEST_F(CellHeightsTest, AListWhoseFirstRowGoesLooksAsOneMadeOfTheRowsLeft) {
    const struct {
        const char* name;
        std::vector<Row> rows;
        bool measured;  // whether the new first row is laid out
    } cases[] = {
        {"a date and an amount of other digits", {{"2026年1月5日", "早饭", "8"}, {"2015年11月23日", "早饭", "125"}}, false},
        {"another way", {{"2026年1月5日", "早饭", "8"}, {"2026年1月5日", "交通", "8"}}, true},
        {"a Latin row after a Chinese one", {{"2026年1月5日", "早饭", "8"}, {"abc", "x", "1"}}, true},
        {"a Chinese row after a Latin one", {{"abc", "x", "1"}, {"2026年1月5日", "早饭", "8"}}, true},
        {"an empty cell", {{"a", "b", "1"}, {"a", "", "1"}}, true},
        {"two lines after one", {{"a", "b", "1"}, {"a\nb", "b", "1"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forget_text_cell_heights();
        auto list = list_of(c.rows);
        const int64_t measured_before = text_cell_height_counts().measured;
        list->rows().delete_row(0);
        settle();
        EXPECT_EQ(text_cell_height_counts().measured > measured_before, c.measured);
        const QImage after = list->grab().toImage();
        forget_text_cell_heights();
        auto afresh = list_of(std::vector<Row>(c.rows.begin() + 1, c.rows.end()), 340);
        EXPECT_EQ(list->rowHeight(0), afresh->rowHeight(0));
        EXPECT_TRUE(after == afresh->grab().toImage()) << "the lists look different";
    }
}

}  // namespace
}  // namespace morvane::testing
