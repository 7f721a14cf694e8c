#include "ui/plain_cells.h"

#include <QCache>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <cstring>
#include <memory>

#include "ui/application_end.h"

namespace morvane {
namespace {

// The cells on screen at once number a few hundred; a layout of a short
// text with its glyphs is a few kilobytes.
constexpr int layouts_kept_most = 1024;

// Everything the style's layout of a cell's text follows.
struct LayoutKey {
    QString text;
    QFont font;
    int line_width = 0;
    int alignment = 0;  // as laid out: left and right swapped for right to left
    int direction = 0;
    int elide = 0;

    bool operator==(const LayoutKey&) const = default;
};

size_t qHash(const LayoutKey& key, size_t seed) {
    return qHashMulti(seed, key.text, key.font, key.line_width, key.alignment, key.direction, key.elide);
}

// A cell's text as the style draws it: the layout it draws (of the text, or
// of the text elided to the width) and the measures of the whole text's
// layout that place it.
struct KeptLayout {
    bool drawn_here = false;  // one line of text, whole or elided
    std::unique_ptr<QTextLayout> drawn;
    QSize bounds;
    qreal line_height = 0;
};

struct Layouts {
    bool on = true;
    QCache<LayoutKey, KeptLayout> cache{layouts_kept_most};
    CellLayoutCounts counts;
};

// The keys hold fonts.
Layouts& layouts() { return held_for_application<Layouts>(forget_cell_layouts); }

// The cells whose item is only their background and their text, laid out
// in the cell's whole rectangle (no decoration, no check box beside it).
bool is_plain(const QStyleOptionViewItem& cell) {
    constexpr auto drawn_besides =
        QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::WrapText;
    if (cell.features & drawn_besides) return false;
    if (cell.state & (QStyle::State_HasFocus | QStyle::State_Editing)) return false;
    if (!cell.icon.isNull()) return false;  // the style paints any icon it is given
    // With only the text shown selected the style narrows the text's
    // rectangle to the text and centres that on whole pixels, which a
    // centred line in the whole cell does not follow.
    if (!cell.showDecorationSelected && (cell.displayAlignment & Qt::AlignHCenter)) return false;
    return cell.decorationPosition == QStyleOptionViewItem::Left ||
           cell.decorationPosition == QStyleOptionViewItem::Right;
}

// Fusion itself, not a style that may draw items its own way (a subclass,
// a proxy, a style sheet's style).
bool is_fusion(const QStyle* style) { return std::strcmp(style->metaObject()->className(), "QFusionStyle") == 0; }

// A text laid out as the style lays it out, on lines of one width one below
// the other, its glyphs kept for every later drawing.
std::unique_ptr<QTextLayout> laid_out(const QString& text, const QFont& font, const QTextOption& option,
                                      int line_width) {
    auto layout = std::make_unique<QTextLayout>(text, font);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal height = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(line_width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout->endLayout();
    return layout;
}

// The style draws a text of one line whole when it fits the width, else
// elided as the font's metrics elide it (a text of length variants, which
// the metrics would choose among, is left to the style).
std::unique_ptr<KeptLayout> lay_out(const QStyleOptionViewItem& cell, const QTextOption& option, int line_width) {
    auto kept = std::make_unique<KeptLayout>();
    std::unique_ptr<QTextLayout> whole = laid_out(cell.text, cell.font, option, line_width);
    kept->bounds = whole->boundingRect().size().toSize();
    const QTextLine line = whole->lineAt(0);
    kept->line_height = line.height();
    if (whole->lineCount() != 1 || line.textStart() != 0 || line.textLength() != cell.text.size()) return kept;
    if (!(line.naturalTextWidth() > line_width)) {
        kept->drawn = std::move(whole);
    } else {
        constexpr QChar variants_separator(0x9c);
        if (cell.text.contains(variants_separator)) return kept;
        const QString elided = QFontMetrics(cell.font).elidedText(cell.text, cell.textElideMode, line_width);
        kept->drawn = laid_out(elided, cell.font, option, line_width);
    }
    kept->drawn_here = true;
    return kept;
}

const KeptLayout& layout_of(const QStyleOptionViewItem& cell, int line_width) {
    Layouts& kept = layouts();
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(cell.direction);
    option.setAlignment(QStyle::visualAlignment(cell.direction, cell.displayAlignment));
    LayoutKey key{
        cell.text, cell.font, line_width, int(option.alignment()), int(cell.direction), int(cell.textElideMode)};
    if (const KeptLayout* found = kept.cache.object(key)) {
        ++kept.counts.reused;
        return *found;
    }
    KeptLayout* made = lay_out(cell, option, line_width).release();
    ++kept.counts.laid_out;
    kept.cache.insert(key, made);
    return *made;
}

// Where the style starts drawing the text's lines: at the text rectangle's
// left, the whole text's bounds aligned in it.
QPointF text_start(const QStyleOptionViewItem& cell, const KeptLayout& text, const QRect& text_rect) {
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, cell.displayAlignment, text.bounds, text_rect);
    return QPointF(text_rect.x(), placed.top());
}

QPalette::ColorGroup text_colour_group(const QStyleOptionViewItem& cell) {
    if (!(cell.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return cell.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

}  // namespace

bool draw_plain_cell(QPainter* painter, const QStyleOptionViewItem& cell, const QStyle* style) {
    Layouts& kept = layouts();
    if (!kept.on || !is_plain(cell) || !is_fusion(style)) return false;
    const QTextLayout* text = nullptr;
    QPointF start;
    if (!cell.text.isEmpty()) {
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
        const QRect text_rect = cell.rect.adjusted(margin, 0, -margin, 0);
        const KeptLayout& laid_out = layout_of(cell, text_rect.width());
        if (!laid_out.drawn_here) return false;
        text = laid_out.drawn.get();
        start = text_start(cell, laid_out, text_rect);
        // A line wholly above the rectangle the style leaves out.
        if (laid_out.line_height + start.y() <= text_rect.top()) return false;
    }
    painter->save();
    painter->setClipRegion(painter->hasClipping() ? painter->clipRegion() & cell.rect : QRegion(cell.rect));
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, cell.widget);
    if (text) {
        const QPalette::ColorRole role =
            cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
        painter->setPen(cell.palette.color(text_colour_group(cell), role));
        text->draw(painter, start);
    }
    painter->restore();
    return true;
}

void set_plain_cells_on(bool on) {
    layouts().on = on;
    if (!on) forget_cell_layouts();
}

void forget_cell_layouts() { layouts().cache.clear(); }

CellLayoutCounts cell_layout_counts() {
    CellLayoutCounts counts = layouts().counts;
    counts.kept = layouts().cache.count();
    return counts;
}

}  // namespace morvane
