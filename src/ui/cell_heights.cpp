#include "ui/cell_heights.h"

#include <QFont>
#include <QHash>
#include <QStyle>
#include <QWidget>

#include "ui/application_end.h"

namespace morvane {
namespace {

// Beyond this many shapes the heights are forgotten and kept anew: a list's
// columns show a few dozen shapes, free texts one each.
constexpr qsizetype most_kept = 4096;

// Everything a cell's height follows besides the digits of its text.
struct HeightLook {
    QString shape;
    bool null_text = false;
    QFont font;
    // The style's class too: a style made after another was deleted may
    // take its address.
    const QStyle* style = nullptr;
    const QMetaObject* style_class = nullptr;
    int state = 0;
    int features = 0;
    int direction = 0;
    QSize decoration;

    bool operator==(const HeightLook&) const = default;
};

size_t qHash(const HeightLook& look, size_t seed) {
    return qHashMulti(seed, look.shape, look.font, look.state, look.features, look.direction);
}

// Every run of ASCII digits as one 0.
QString shape_of(const QString& text) {
    QString shape;
    shape.reserve(text.size());
    bool in_digits = false;
    for (const QChar character : text) {
        const bool digit = character >= u'0' && character <= u'9';
        if (!digit || !in_digits) shape.append(digit ? QChar(u'0') : character);
        in_digits = digit;
    }
    return shape;
}

struct Heights {
    QHash<HeightLook, int> kept;
    TextCellHeightCounts counts;
};

// The looks hold fonts.
Heights& heights() { return held_for_application<Heights>(forget_text_cell_heights); }

}  // namespace

int text_cell_height(const QStyleOptionViewItem& option, const QString& text, const std::function<int()>& measure) {
    const QStyle* style = option.widget ? option.widget->style() : nullptr;
    // A style sheet's rules can change while its style and widget stay.
    if (!style || option.widget->testAttribute(Qt::WA_StyleSheet)) return measure();
    Heights& known = heights();
    HeightLook look{shape_of(text),  text.isNull(),       option.font,           style,
                    style->metaObject(), int(option.state), int(option.features), int(option.direction),
                    option.decorationSize};
    if (const auto found = known.kept.constFind(look); found != known.kept.cend()) {
        ++known.counts.known;
        return found.value();
    }
    const int height = measure();
    if (known.kept.size() >= most_kept) known.kept.clear();
    known.kept.insert(std::move(look), height);
    ++known.counts.measured;
    return height;
}

void forget_text_cell_heights() { heights().kept.clear(); }

TextCellHeightCounts text_cell_height_counts() {
    TextCellHeightCounts counts = heights().counts;
    counts.kept = heights().kept.size();
    return counts;
}

}  // namespace morvane
