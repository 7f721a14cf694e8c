#include "ui/cell_pictures.h"

#include <QAbstractItemView>
#include <QCache>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <cmath>
#include <optional>

namespace morvane {
namespace {

// 4 MiB. The lists on screen at once (both entry lists and a bin's list)
// hold about 2 MB of cells at one device pixel per point, so this keeps
// every one of them and a page scrolled back and forth; at two device
// pixels per point a cell is four times as big and the least recently
// painted go first.
constexpr qsizetype picture_budget = qsizetype(4) << 20;

// Everything a cell's pixels follow besides its place.
struct CellLook {
    QString text;
    QFont font;
    QPalette palette;
    int colour_group = 0;
    QSize size;
    const QStyle* style = nullptr;
    // A style sheet may style one widget unlike another under the same style.
    const QWidget* sheet_styled = nullptr;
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
    int scale = 1;  // device pixels per point
    int image_format = 0;
    int device_type = 0;  // Qt draws text for a window unlike text for an image

    bool operator==(const CellLook&) const = default;
};

size_t qHash(const CellLook& look, size_t seed) {
    const QPalette& colours = look.palette;
    return qHashMulti(seed, look.text, look.font, look.size.width(), look.size.height(), look.state, look.features,
                      look.position, look.background, look.scale, look.colour_group,
                      colours.color(QPalette::Active, QPalette::Text).rgba(),
                      colours.color(QPalette::Active, QPalette::Highlight).rgba());
}

struct Pictures {
    bool on = true;
    QCache<CellLook, QImage> cache{picture_budget};
    CellPictureCounts counts;
};

Pictures& pictures() {
    static Pictures kept;
    // The fonts of the looks must not outlive the application that made
    // them: they are let go when it ends.
    static const QCoreApplication* forgotten_at_end_of = nullptr;
    if (QCoreApplication::instance() != forgotten_at_end_of) {
        forgotten_at_end_of = QCoreApplication::instance();
        qAddPostRoutine(forget_cell_pictures);
    }
    return kept;
}

bool is_plain(const QBrush& brush) { return brush.style() == Qt::SolidPattern; }

// Brushes with a pattern or gradient paint by the place on the window.
bool palette_is_plain(const QPalette& colours) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::Highlight, QPalette::HighlightedText,
                          QPalette::Text, QPalette::Midlight})
            if (!is_plain(colours.brush(group, role))) return false;
    return true;
}

// The colour the view's viewport fills the cell with before the cell is
// drawn, when it fills it with one opaque colour.
std::optional<QRgb> viewport_background(const QWidget* widget) {
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    const QWidget* viewport = view ? view->viewport() : nullptr;
    if (!viewport || !viewport->autoFillBackground() || viewport->testAttribute(Qt::WA_OpaquePaintEvent) ||
        viewport->testAttribute(Qt::WA_NoSystemBackground))
        return std::nullopt;
    const QBrush& fill = viewport->palette().brush(viewport->backgroundRole());
    if (!is_plain(fill) || !fill.isOpaque()) return std::nullopt;
    return fill.color().rgba();
}

// The cell's place on the image the painter draws on, when its pixels can be
// taken from there and put back exactly: the raster engine on an image (a
// window's backing store), whole device pixels per point, opaque drawing.
struct Landing {
    const QImage* image = nullptr;
    QRect pixels;
    int scale = 1;
};

std::optional<Landing> landing(QPainter* painter, const QRect& rect) {
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return std::nullopt;
    if (painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QTransform& to_device = painter->deviceTransform();
    const qreal scale = to_device.m11();
    if (to_device.type() > QTransform::TxScale || scale != to_device.m22() || scale < 1 || scale > 8 ||
        scale != std::floor(scale))
        return std::nullopt;
    const QRectF mapped = to_device.mapRect(QRectF(rect));
    const QRect pixels = mapped.toAlignedRect();
    if (QRectF(pixels) != mapped) return std::nullopt;
    return Landing{static_cast<const QImage*>(engine->paintDevice()), pixels, int(scale)};
}

std::optional<CellLook> look_of(QPainter* painter, const QStyleOptionViewItem& cell, const Landing& place) {
    if (cell.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator))
        return std::nullopt;
    const bool item_background = cell.backgroundBrush.style() != Qt::NoBrush;
    if (item_background && !is_plain(cell.backgroundBrush)) return std::nullopt;
    const std::optional<QRgb> background = viewport_background(cell.widget);
    if (!background || !palette_is_plain(cell.palette)) return std::nullopt;
    CellLook look;
    look.text = cell.text;
    look.font = cell.font;
    look.palette = cell.palette;
    look.colour_group = cell.palette.currentColorGroup();
    look.size = cell.rect.size();
    look.style = cell.widget->style();
    look.sheet_styled = cell.widget->testAttribute(Qt::WA_StyleSheet) ? cell.widget : nullptr;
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
    look.scale = place.scale;
    look.image_format = int(place.image->format());
    look.device_type = painter->device()->devType();
    return look;
}

bool covers(const QRegion& region, const QRect& rect) {
    if (region.rectCount() == 1) return region.boundingRect().contains(rect);
    return QRegion(rect).subtracted(region).isEmpty();
}

// Whether the cell's pixels on the image are all its own, drawn in this
// paint: inside the image and inside what this paint may change (outside it
// the image holds older pixels).
bool drawn_whole(QPainter* painter, const QRect& rect, const Landing& place) {
    if (!place.image->rect().contains(place.pixels)) return false;
    const QRegion painted = painter->paintEngine()->systemClip();
    if (!painted.isEmpty() && !covers(painted, place.pixels)) return false;
    return !painter->hasClipping() || covers(painter->clipRegion(), rect);
}

}  // namespace

void paint_cell(QPainter* painter, const QStyleOptionViewItem& cell, CellDrawing draw) {
    Pictures& kept = pictures();
    const std::optional<Landing> place = kept.on && cell.widget ? landing(painter, cell.rect) : std::nullopt;
    const std::optional<CellLook> look = place ? look_of(painter, cell, *place) : std::nullopt;
    if (look) {
        if (const QImage* picture = kept.cache.object(*look)) {
            painter->drawImage(cell.rect.topLeft(), *picture);
            ++kept.counts.put_back;
            return;
        }
    }
    draw(painter, cell);
    if (!look || !drawn_whole(painter, cell.rect, *place)) return;
    auto* picture = new QImage(place->image->copy(place->pixels));
    picture->setDevicePixelRatio(place->scale);
    const qsizetype bytes = picture->sizeInBytes();
    if (kept.cache.insert(*look, picture, bytes)) {
        kept.counts.kept += 1;
        kept.counts.bytes = kept.cache.totalCost();
    }
}

void set_cell_pictures_on(bool on) {
    pictures().on = on;
    if (!on) forget_cell_pictures();
}

void forget_cell_pictures() {
    Pictures& kept = pictures();
    kept.cache.clear();
    kept.counts.bytes = 0;
}

CellPictureCounts cell_picture_counts() {
    CellPictureCounts counts = pictures().counts;
    counts.bytes = pictures().cache.totalCost();
    return counts;
}

}  // namespace morvane
