// The heights that list cells of plain text ask for, kept by what decides
// them, so that a list can take another first row's height (every row is as
// tall as its first row's cells ask) without laying its texts out again.
//
// Measuring a cell lays its text out as the style does, shaping it with the
// fallback fonts Chinese text needs: about 40,000 instructions a cell, and a
// list measures its first row again each time another row becomes the
// first (the recycle bin's list at each restore of its newest deletion).
//
// A line of text is as tall as the fonts its characters are drawn in ask
// (their ascent, descent and leading), and which digits it holds, or how
// many, changes none of those: every digit comes from the same font. So
// texts that differ only in their digits, as most of a list's dates, times
// and amounts do, are kept as one: "2026年1月5日" as "0年0月0日".
#pragma once

#include <QString>
#include <QStyleOptionViewItem>
#include <functional>

namespace morvane {

// The height a cell showing `text` (and nothing else: no icon, check box or
// roles of its own) asks for in a view item drawn with `option`: kept from
// an earlier measure of a text of the same shape, else `measure`d and kept.
int text_cell_height(const QStyleOptionViewItem& option, const QString& text, const std::function<int()>& measure);

// Forgets every kept height (they also go when the application ends).
void forget_text_cell_heights();

struct TextCellHeightCounts {
    int64_t measured = 0;
    int64_t known = 0;
    int64_t kept = 0;  // heights kept now
};
TextCellHeightCounts text_cell_height_counts();

}  // namespace morvane
