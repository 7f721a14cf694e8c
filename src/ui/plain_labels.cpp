#include "ui/plain_labels.h"

#include <QCache>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <cmath>
#include <cstring>
#include <memory>

#include "ui/application_end.h"

namespace morvane {
namespace {

// A window holds a few dozen labels; the clock's text changes every second.
constexpr int layouts_kept_most = 256;

// Everything the layout of a label's text follows.
struct LayoutKey {
    QString text;
    QFont font;
    int direction = 0;

    bool operator==(const LayoutKey&) const = default;
};

size_t qHash(const LayoutKey& key, size_t seed) { return qHashMulti(seed, key.text, key.font, key.direction); }

// The text on one line as QPainter::drawText lays it out, with the measures
// that place it in the label.
struct KeptLayout {
    std::unique_ptr<QTextLayout> layout;
    qreal width = 0;    // the line's natural width
    qreal height = 0;   // its ascent and descent, unrounded
    qreal advance = 0;  // what right and centred alignment go by
};

struct Layouts {
    bool on = true;
    QCache<LayoutKey, KeptLayout> cache{layouts_kept_most};
    LabelLayoutCounts counts;
};

// The keys hold fonts.
Layouts& layouts() { return held_for_application<Layouts>(forget_label_layouts); }

bool is_fusion(const QStyle* style) { return std::strcmp(style->metaObject()->className(), "QFusionStyle") == 0; }

// Characters that drawText turns into something else first (line breaks,
// tabs, mnemonics, length variants).
bool drawn_as_written(const QString& text) {
    for (QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == u'&' || c == QChar(0x9c)) return false;
    return true;
}

// A label whose paint is only its text on one line: what QLabel draws with
// QStyle::drawItemText alone.
bool is_plain(const QLabel& label) {
    if (label.textFormat() != Qt::PlainText || label.wordWrap() || label.hasSelectedText()) return false;
    if (label.textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
        return false;
    if (label.frameShape() != QFrame::NoFrame || label.indent() >= 0 || label.margin() != 0) return false;
    if (label.alignment() & Qt::AlignJustify) return false;  // drawText justifies a line of its own
    if (!label.pixmap().isNull() || label.picture().width() > 0 || label.movie()) return false;
    const QFont& font = label.font();
    if (font.underline() || font.strikeOut() || font.overline()) return false;
    return drawn_as_written(label.text()) && is_fusion(label.style());
}

std::unique_ptr<KeptLayout> lay_out(const QString& text, const QFont& font, Qt::LayoutDirection direction,
                                    const QPaintDevice* device) {
    auto kept = std::make_unique<KeptLayout>();
    kept->layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);  // the label aligns the line itself
    kept->layout->setTextOption(option);
    kept->layout->setCacheEnabled(true);
    kept->layout->beginLayout();
    QTextLine line = kept->layout->createLine();
    line.setLineWidth(0x01000000);  // drawText's width for text that is not wrapped
    line.setPosition(QPointF(0, 0));
    kept->layout->endLayout();
    kept->width = line.naturalTextWidth();
    kept->height = line.ascent() + line.descent();
    kept->advance = line.horizontalAdvance();
    return kept;
}

const KeptLayout& layout_of(const QLabel& label, Qt::LayoutDirection direction) {
    Layouts& kept = layouts();
    LayoutKey key{label.text(), label.font(), int(direction)};
    if (const KeptLayout* found = kept.cache.object(key)) {
        ++kept.counts.reused;
        return *found;
    }
    KeptLayout* made = lay_out(label.text(), label.font(), direction, &label).release();
    ++kept.counts.laid_out;
    kept.cache.insert(key, made);
    return *made;
}

// The line's top left in `area`, as drawText places a line it was given in
// a rectangle with these flags.
QPointF line_start(const KeptLayout& text, const QRect& area, int alignment) {
    qreal x = 0, y = 0;
    if (alignment & Qt::AlignBottom) y = area.height() - text.height;
    else if (alignment & Qt::AlignVCenter) y = (area.height() - text.height) / 2;
    if (alignment & Qt::AlignRight) x = area.width() - text.advance;
    else if (alignment & Qt::AlignHCenter) x = (area.width() - text.advance) / 2;
    return QPointF(area.x() + x, area.y() + y);
}

// The rectangle drawText measures the line by, to know whether it clips.
QRectF line_bounds(const KeptLayout& text, const QRect& area, int alignment) {
    qreal x = 0, y = line_start(text, area, alignment).y() - area.y();
    if (alignment & Qt::AlignRight) x = area.width() - text.width;
    else if (alignment & Qt::AlignHCenter) x = (area.width() - text.width) / 2;
    return QRectF(area.x() + x, area.y() + y, text.width, text.height);
}

void draw_text(QLabel& label, QPainter& painter) {
    const Qt::LayoutDirection direction = label.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int alignment = QStyle::visualAlignment(direction, label.alignment());
    const KeptLayout& text = layout_of(label, direction);
    const QRect area = label.contentsRect();
    QStyleOption option;
    option.initFrom(&label);
    painter.setPen(QPen(option.palette.brush(label.foregroundRole()), painter.pen().widthF()));
    const bool clip = !QRectF(area).contains(line_bounds(text, area, alignment));
    if (clip) painter.setClipRect(area, Qt::IntersectClip);
    text.layout->draw(&painter, line_start(text, area, alignment));
}

}  // namespace

void PlainLabel::paintEvent(QPaintEvent* event) {
    if (!layouts().on || !is_plain(*this)) return QLabel::paintEvent(event);
    if (text().isEmpty()) return;  // the style draws nothing for it
    QPainter painter(this);
    draw_text(*this, painter);
}

void set_plain_labels_on(bool on) {
    layouts().on = on;
    if (!on) forget_label_layouts();
}

void forget_label_layouts() { layouts().cache.clear(); }

LabelLayoutCounts label_layout_counts() {
    LabelLayoutCounts counts = layouts().counts;
    counts.kept = layouts().cache.count();
    return counts;
}

}  // namespace morvane
