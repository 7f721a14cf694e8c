#include "ui/cell_pictures.h"

#include <QAbstractItemView>
#include <QCache>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "ui/application_end.h"

namespace morvane {
namespace {

// 4 MiB. The lists on screen at once (both entry lists and a bin's list)
// show about 2 MB of cells (4 bytes a pixel), so this keeps every one of
// them and a page of each scrolled back and forth; past it the least
// recently painted go first.
constexpr qsizetype picture_budget = qsizetype(4) << 20;

// A palette compared by its colours, as QPalette compares: brush by brush
// (63 of them) unless the two share their colours' data. A kept picture's
// palette and a list's come from separate windows (a bin's list is made
// anew each time the window opens), so a list's every cell would compare
// them brush by brush. Two palettes once found alike are known by their
// cache keys, which change whenever either palette changes.
struct Colours {
    QPalette palette;
    bool operator==(const Colours& other) const;
};

bool Colours::operator==(const Colours& other) const {
    const qint64 mine = palette.cacheKey(), theirs = other.palette.cacheKey();
    if (mine == theirs) return true;
    static std::array<std::pair<qint64, qint64>, 8> alike{};
    static size_t next = 0;
    for (const auto& [a, b] : alike)
        if ((a == mine && b == theirs) || (a == theirs && b == mine)) return true;
    if (!(palette == other.palette)) return false;
    alike[next] = {mine, theirs};
    next = (next + 1) % alike.size();
    return true;
}

// Everything a cell's pixels follow besides its place.
struct CellLook {
    QString text;
    QFont font;
    Colours colours;
    int colour_group = 0;
    QSize size;
    // The part inside the viewport, from the cell's corner: a column cut by
    // the view's edge is kept as far as it shows.
    QRect shown;
    // The style's class too: a style made after another was deleted may
    // take its address.
    const QStyle* style = nullptr;
    const QMetaObject* style_class = nullptr;
    QRgb background = 0;       // of the view's viewport, under the cell
    QRgb item_background = 0;  // the item's own, when it has one
    bool has_item_background = false;
    int state = 0;
    int features = 0;
    int position = 0;
    int alignment = 0;
    int elide = 0;
    int direction = 0;
    bool decoration_selected = false;
    int image_format = 0;
    int device_type = 0;  // Qt draws text for a window unlike text for an image

    bool operator==(const CellLook&) const = default;
};

size_t qHash(const CellLook& look, size_t seed) {
    const QPalette& colours = look.colours.palette;
    return qHashMulti(seed, look.text, look.font, look.size.width(), look.size.height(), look.state, look.features,
                      look.position, look.background, look.colour_group,
                      colours.color(QPalette::Active, QPalette::Text).rgba(),
                      colours.color(QPalette::Active, QPalette::Highlight).rgba());
}

struct Pictures {
    bool on = true;
    QCache<CellLook, QImage> cache{picture_budget};
    CellPictureCounts counts;
};

// The looks hold fonts and palettes.
Pictures& pictures() { return held_for_application<Pictures>(forget_cell_pictures); }

bool is_plain(const QBrush& brush) { return brush.style() == Qt::SolidPattern; }

// Brushes with a pattern or gradient paint by the place on the window.
bool palette_is_plain(const QPalette& colours) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::Highlight, QPalette::HighlightedText,
                          QPalette::Text, QPalette::Midlight})
            if (!is_plain(colours.brush(group, role))) return false;
    return true;
}

const QWidget* viewport_of(const QWidget* widget) {
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    return view ? view->viewport() : nullptr;
}

// The colour the view's viewport fills the cell with before the cell is
// drawn, when it fills it with one opaque colour.
std::optional<QRgb> viewport_background(const QWidget* viewport) {
    if (!viewport->autoFillBackground() || viewport->testAttribute(Qt::WA_OpaquePaintEvent) ||
        viewport->testAttribute(Qt::WA_NoSystemBackground))
        return std::nullopt;
    const QBrush& fill = viewport->palette().brush(viewport->backgroundRole());
    if (!is_plain(fill) || !fill.isOpaque()) return std::nullopt;
    return fill.color().rgba();
}

// The place on the image the painter draws on of the part of a cell that
// shows, when its pixels can be taken from there and put back exactly: the
// raster engine on an image (a window's backing store), opaque drawing, one
// device pixel per point. At two or more the grid lines, as wide as a
// point, reach a device pixel into the next cell, which a picture of one
// cell would not carry.
struct Landing {
    const QImage* image = nullptr;
    QRect pixels;
};

std::optional<Landing> landing(QPainter* painter, const QRect& rect) {
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return std::nullopt;
    if (painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QTransform& to_device = painter->deviceTransform();
    if (to_device.type() > QTransform::TxTranslate) return std::nullopt;
    const QRectF mapped = to_device.mapRect(QRectF(rect));
    const QRect pixels = mapped.toAlignedRect();
    if (QRectF(pixels) != mapped) return std::nullopt;
    return Landing{static_cast<const QImage*>(engine->paintDevice()), pixels};
}

std::optional<CellLook> look_of(QPainter* painter, const QStyleOptionViewItem& cell, const QWidget* viewport,
                                const QRect& shown, const Landing& place) {
    if (cell.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator))
        return std::nullopt;
    const bool item_background = cell.backgroundBrush.style() != Qt::NoBrush;
    if (item_background && !is_plain(cell.backgroundBrush)) return std::nullopt;
    const std::optional<QRgb> background = viewport_background(viewport);
    if (!background || !palette_is_plain(cell.palette)) return std::nullopt;
    // A style sheet's rules can change while its style and widget stay.
    if (cell.widget->testAttribute(Qt::WA_StyleSheet)) return std::nullopt;
    CellLook look;
    look.text = cell.text;
    look.font = cell.font;
    look.colours.palette = cell.palette;
    look.colour_group = cell.palette.currentColorGroup();
    look.size = cell.rect.size();
    look.shown = shown.translated(-cell.rect.topLeft());
    look.style = cell.widget->style();
    look.style_class = look.style->metaObject();
    look.background = *background;
    look.has_item_background = item_background;
    look.item_background = item_background ? cell.backgroundBrush.color().rgba() : 0;
    look.state = int(cell.state);
    look.features = int(cell.features);
    look.position = int(cell.viewItemPosition);
    look.alignment = int(cell.displayAlignment);
    look.elide = int(cell.textElideMode);
    look.direction = int(cell.direction);
    look.decoration_selected = cell.showDecorationSelected;
    look.image_format = int(place.image->format());
    look.device_type = painter->device()->devType();
    return look;
}

bool covers(const QRegion& region, const QRect& rect) {
    if (region.rectCount() == 1) return region.boundingRect().contains(rect);
    return QRegion(rect).subtracted(region).isEmpty();
}

// Whether the pixels of the part shown are all the cell's own, drawn in this
// paint: inside the image and inside what this paint may change (outside it
// the image holds older pixels).
bool drawn_whole(QPainter* painter, const QRect& shown, const Landing& place) {
    if (!place.image->rect().contains(place.pixels)) return false;
    const QRegion painted = painter->paintEngine()->systemClip();
    if (!painted.isEmpty() && !covers(painted, place.pixels)) return false;
    return !painter->hasClipping() || covers(painter->clipRegion(), shown);
}

}  // namespace

void paint_cell(QPainter* painter, const QStyleOptionViewItem& cell, CellDrawing draw) {
    Pictures& kept = pictures();
    const QWidget* viewport = kept.on ? viewport_of(cell.widget) : nullptr;
    const QRect shown = viewport ? cell.rect.intersected(viewport->rect()) : QRect();
    const std::optional<Landing> place = shown.isEmpty() ? std::nullopt : landing(painter, shown);
    const std::optional<CellLook> look = place ? look_of(painter, cell, viewport, shown, *place) : std::nullopt;
    if (look) {
        if (const QImage* picture = kept.cache.object(*look)) {
            painter->drawImage(shown.topLeft(), *picture);
            ++kept.counts.put_back;
            return;
        }
    }
    draw(painter, cell);
    if (!look || !drawn_whole(painter, shown, *place)) return;
    auto* picture = new QImage(place->image->copy(place->pixels));
    if (kept.cache.insert(*look, picture, picture->sizeInBytes())) ++kept.counts.kept;
}

void set_cell_pictures_on(bool on) {
    pictures().on = on;
    if (!on) forget_cell_pictures();
}

void forget_cell_pictures() {
    Pictures& kept = pictures();
    kept.cache.clear();
}

CellPictureCounts cell_picture_counts() {
    CellPictureCounts counts = pictures().counts;
    counts.bytes = pictures().cache.totalCost();
    return counts;
}

}  // namespace morvane
