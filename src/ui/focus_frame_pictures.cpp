#include "ui/focus_frame_pictures.h"

#include <QCache>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "ui/application_end.h"
#include "ui/outline_reach.h"
#include "ui/shape_recorder.h"

namespace morvane {
namespace {

// 1 MiB: a frame across a window is about 40 KB; this keeps one for each
// row of a few lists.
constexpr qsizetype picture_budget = qsizetype(1) << 20;
// Outlines kept per frame, over as many kinds of row edges beneath.
constexpr size_t outlines_kept = 4;

// Where a frame lands on the image the painter draws on, when its pixels
// can be read there and put back exactly: the raster engine on a window's
// backing store (an image of opaque or premultiplied pixels), opaque
// drawing, the painter moved by whole device pixels only.
struct Landing {
    const QImage* image = nullptr;
    QPoint offset;      // of the painter's coordinates on the image
    QRect frame;        // on the image
    QRect shown;        // the part this paint may change
    QRegion clip;       // what this paint may change, on the image
};

bool covers(const QRegion& region, const QRect& rect) { return QRegion(rect).subtracted(region).isEmpty(); }

std::optional<Landing> landing(QPainter* painter, const QRect& frame) {
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return std::nullopt;
    const auto* image = static_cast<const QImage*>(engine->paintDevice());
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    if (painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter->hasClipping())
        return std::nullopt;
    const QTransform& to_image = painter->deviceTransform();
    if (to_image.type() > QTransform::TxTranslate || to_image.dx() != std::round(to_image.dx()) ||
        to_image.dy() != std::round(to_image.dy()))
        return std::nullopt;
    Landing place;
    place.image = image;
    place.offset = QPoint(int(to_image.dx()), int(to_image.dy()));
    place.frame = frame.translated(place.offset);
    place.clip = engine->systemClip().isEmpty() ? QRegion(image->rect()) : engine->systemClip();
    place.shown = place.frame.intersected(image->rect()).intersected(place.clip.boundingRect());
    if (place.shown.isEmpty() || !covers(place.clip, place.shown)) return std::nullopt;
    return place;
}

// Everything the frame's pixels follow, its place included: the style's
// gradient falls on pixels a little differently a row further down.
struct FrameLook {
    QRect frame;
    QRect shown;
    QRect clip;  // the outline is cut at it
    QPalette palette;
    int colour_group = 0;
    int state = 0;
    int direction = 0;
    QRgb background = 0;
    // The painter's state the style may draw with unchanged.
    QPen pen;
    QBrush brush;
    QPointF brush_origin;
    int hints = 0;
    const QStyle* style = nullptr;
    // The style's class too: a style made after another was deleted may take its address.
    const QMetaObject* style_class = nullptr;
    int image_format = 0;

    bool operator==(const FrameLook&) const = default;
};

size_t qHash(const FrameLook& look, size_t seed) {
    return qHashMulti(seed, look.frame.x(), look.frame.y(), look.frame.width(), look.frame.height(), look.shown.width(),
                      look.state, look.background, look.palette.color(QPalette::Active, QPalette::Highlight).rgba());
}

FrameLook look_of(QPainter* painter, const QStyleOptionFocusRect& frame, const QStyle* style, const Landing& place) {
    FrameLook look;
    look.frame = place.frame;
    look.shown = place.shown;
    look.clip = place.clip.boundingRect();
    look.palette = frame.palette;
    look.colour_group = frame.palette.currentColorGroup();
    look.state = int(frame.state);
    look.direction = int(frame.direction);
    look.background = frame.backgroundColor.rgba();
    look.pen = painter->pen();
    look.brush = painter->brush();
    look.brush_origin = painter->brushOrigin();
    look.hints = int(painter->renderHints());
    look.style = style;
    look.style_class = style->metaObject();
    look.image_format = int(place.image->format());
    return look;
}

// The pixels the outline left over the pixels it found there.
struct OutlineDrawn {
    std::vector<QRgb> beneath;
    std::vector<QRgb> drawn;
};

// A frame's first drawing in its place, kept to take its pictures from if
// it is drawn there again: what the style drew and what it drew it over.
struct FirstDrawing {
    RecordedShape shape;
    RoundedRect rounded;
    OutlineReach reach;
    QRect around;   // the shown part and every pixel the outline can change, on the window
    QImage before;  // the window's pixels there before the style drew
    QImage after;   // and after

    qsizetype bytes() const { return before.sizeInBytes() + after.sizeInBytes(); }
};

struct FramePicture {
    std::optional<FirstDrawing> first;  // while the frame was drawn in its place once only
    bool usable = false;  // the pictures were taken and reproduce the style's frame
    QImage frame;         // the shown part of the frame's fill, drawn on nothing
    std::vector<PixelRun> outline;     // the shown part's pixels the outline can change
    qsizetype outline_pixels = 0;
    std::vector<OutlineDrawn> drawn;   // newest first

    qsizetype bytes() const {
        const qsizetype outline_bytes = outline_pixels * qsizetype(sizeof(QRgb));
        return qsizetype(sizeof(FramePicture)) + (first ? first->bytes() : 0) + frame.sizeInBytes() +
               qsizetype(outline.size() * sizeof(PixelRun)) + 2 * outline_bytes * qsizetype(outlines_kept);
    }
};

struct Pictures {
    bool on = true;
    QCache<FrameLook, FramePicture> cache{picture_budget};
    FocusFramePictureCounts counts;
    // What a frame's shown part is laid out on, kept with the paint engine
    // Qt makes for it: making one costs more than laying out a frame.
    QImage laying;
};

void forget_pictures();

// The looks hold palettes, pens and brushes.
Pictures& pictures() { return held_for_application<Pictures>(forget_pictures); }

void forget_pictures() {
    pictures().cache.clear();
    pictures().laying = QImage();
}

// A painter on an image as large as the window's that draws as the list's
// painter does (the same coordinates, state and cut edges), within the
// shown part only: that is all it clears and all that is read.
class Scratch {
public:
    Scratch(QPainter* like, const Landing& place) : image_(place.image->size(), QImage::Format_ARGB32_Premultiplied) {
        painter_.begin(&image_);
        painter_.setCompositionMode(QPainter::CompositionMode_Source);
        painter_.fillRect(place.shown, Qt::transparent);
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter_.setClipRegion(place.clip.intersected(place.shown));
        painter_.setTransform(like->deviceTransform());
        painter_.setPen(like->pen());
        painter_.setBrush(like->brush());
        painter_.setBrushOrigin(like->brushOrigin());
        painter_.setRenderHints(like->renderHints());
    }
    QPainter* painter() { return &painter_; }
    QImage shown_part(const Landing& place) {
        painter_.end();
        return image_.copy(place.shown);
    }

private:
    QImage image_;
    QPainter painter_;
};

// The rounded rectangle whose outline QPainter hands an engine of its own
// for drawRoundedRect(), drawn as one again: the raster engine draws it
// with curves of its own, which a path of it would not reproduce.
void replay(QPainter* painter, const RecordedShape& shape, const RoundedRect& rounded, bool fill, bool outline) {
    painter->setRenderHints(shape.hints);
    painter->setTransform(shape.transform);
    painter->setBrushOrigin(shape.brush_origin);
    painter->setPen(outline ? shape.pen : QPen(Qt::NoPen));
    painter->setBrush(fill ? shape.brush : QBrush(Qt::NoBrush));
    painter->drawRoundedRect(rounded.rect, rounded.x_radius, rounded.y_radius);
}

// The image's pixels at a place (of 32 bits: opaque or premultiplied).
const QRgb* pixel_at(const QImage& image, const QPoint& at) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(at.y())) + at.x();
}
QRgb* pixel_at(QImage& image, const QPoint& at) { return reinterpret_cast<QRgb*>(image.scanLine(at.y())) + at.x(); }

// The pixels of `image` at the outline's places, from `origin` on.
std::vector<QRgb> outline_pixels(const QImage& image, const QPoint& origin, const FramePicture& picture) {
    std::vector<QRgb> pixels;
    pixels.reserve(size_t(picture.outline_pixels));
    for (const PixelRun& run : picture.outline) {
        const QRgb* line = pixel_at(image, origin + run.start);
        pixels.insert(pixels.end(), line, line + run.length);
    }
    return pixels;
}

// The shown part as the style would leave it over `beneath` (the pixels
// of `image` in `part`, the shown part's pixels before): the frame laid
// over them as Qt lays an image (as the style's fill lays itself where no
// outline passes), the outline's pixels as it left them over the same.
QImage laid_over(const QImage& image, const QRect& part, const FramePicture& picture, const OutlineDrawn& outline) {
    QImage& shown = pictures().laying;
    if (shown.size() != part.size() || shown.format() != image.format()) shown = QImage(part.size(), image.format());
    for (int y = 0; y < part.height(); ++y)
        std::copy_n(pixel_at(image, part.topLeft() + QPoint(0, y)), part.width(), pixel_at(shown, QPoint(0, y)));
    {
        QPainter over(&shown);
        over.drawImage(0, 0, picture.frame);
    }
    const QRgb* drawn = outline.drawn.data();
    for (const PixelRun& run : picture.outline) {
        std::copy(drawn, drawn + run.length, pixel_at(shown, run.start));
        drawn += run.length;
    }
    return shown;
}

bool same_pixels(const QRgb* a, const QRgb* b, int count) {
    return std::memcmp(a, b, size_t(count) * sizeof(QRgb)) == 0;
}

// Whether `image` holds the pixels of `elsewhere` but in `part`, there
// those of `in_part`.
bool same_but_in(const QImage& image, const QImage& elsewhere, const QRect& part, const QImage& in_part) {
    if (elsewhere.format() != image.format() || in_part.format() != image.format()) return false;
    const int left = part.left();
    const int right = image.width() - part.right() - 1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* now = pixel_at(image, QPoint(0, y));
        const QRgb* was = pixel_at(elsewhere, QPoint(0, y));
        if (y < part.top() || y > part.bottom()) {
            if (!same_pixels(now, was, image.width())) return false;
            continue;
        }
        const QRgb* in = pixel_at(in_part, QPoint(0, y - part.top()));
        if (!same_pixels(now, was, left) || !same_pixels(now + left, in, part.width()) ||
            !same_pixels(now + left + part.width(), was + left + part.width(), right))
            return false;
    }
    return true;
}

void draw_by_style(QPainter* painter, const QStyleOptionFocusRect& frame, const QStyle* style);

// Has the style draw the frame, and keeps what its pictures are taken from
// should it be drawn there again: the one rounded rectangle the style
// draws, the pixels its outline can change, and the window's pixels round
// them before and after. Nothing is kept of a frame drawn otherwise.
FramePicture* draw_first_time(QPainter* painter, const QStyleOptionFocusRect& frame, const QStyle* style,
                              const Landing& place) {
    auto* picture = new FramePicture;
    std::optional<RecordedShape> shape = record_single_shape(painter, [&](QPainter* recording) {
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, recording);
    });
    const std::optional<RoundedRect> rounded = shape ? rounded_rect_of(shape->path) : std::nullopt;
    std::optional<OutlineReach> reach =
        rounded ? outline_reach(*rounded, shape->pen, shape->transform, place.shown) : std::nullopt;
    if (!reach) {
        draw_by_style(painter, frame, style);
        return picture;
    }
    FirstDrawing& first = picture->first.emplace();
    first.shape = std::move(*shape);
    first.rounded = *rounded;
    first.reach = std::move(*reach);
    first.around = first.reach.bounds.united(place.shown).intersected(place.image->rect());
    first.before = place.image->copy(first.around);
    draw_by_style(painter, frame, style);
    first.after = place.image->copy(first.around);
    return picture;
}

// The pictures of a frame drawn in its place once before, taken from that
// drawing: the fill on nothing (drawn again without the outline: the
// outline is what costs), the pixels the outline can change, and what it
// left on them. They serve only if, laid over the pixels the style found,
// they give every pixel the style gave, the outline's surroundings
// unchanged included.
FramePicture* take_pictures(QPainter* painter, const FirstDrawing& first, const Landing& place) {
    auto* picture = new FramePicture;
    Scratch fill_only(painter, place);
    replay(fill_only.painter(), first.shape, first.rounded, true, false);
    picture->frame = fill_only.shown_part(place);
    picture->outline = first.reach.runs;
    picture->outline_pixels = first.reach.pixels;
    const QRect shown_in_around(place.shown.topLeft() - first.around.topLeft(), place.shown.size());
    OutlineDrawn drawn{outline_pixels(first.before, shown_in_around.topLeft(), *picture),
                       outline_pixels(first.after, shown_in_around.topLeft(), *picture)};
    const QImage shown = laid_over(first.before, shown_in_around, *picture, drawn);
    if (!same_but_in(first.after, first.before, shown_in_around, shown)) {
        *picture = FramePicture();
        return picture;
    }
    picture->drawn.push_back(std::move(drawn));
    picture->usable = true;
    return picture;
}

// Puts the shown part back as the style would leave it.
void put_back(QPainter* painter, const Landing& place, const FramePicture& picture, const OutlineDrawn& outline) {
    const QImage shown = laid_over(*place.image, place.shown, picture, outline);
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(place.shown.topLeft() - place.offset, shown);
    painter->restore();
}

void draw_by_style(QPainter* painter, const QStyleOptionFocusRect& frame, const QStyle* style) {
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter);
    ++pictures().counts.drawn;
}

}  // namespace

void paint_focus_frame(QPainter* painter, const QStyleOptionFocusRect& frame, const QStyle* style) {
    Pictures& kept = pictures();
    const std::optional<Landing> place = kept.on ? landing(painter, frame.rect) : std::nullopt;
    if (!place) return draw_by_style(painter, frame, style);
    const FrameLook look = look_of(painter, frame, style, *place);
    FramePicture* picture = kept.cache.object(look);
    if (!picture) {
        picture = draw_first_time(painter, frame, style, *place);
        kept.cache.insert(look, picture, picture->bytes());
        return;
    }
    if (picture->first) {
        picture = take_pictures(painter, *picture->first, *place);
        if (!kept.cache.insert(look, picture, picture->bytes())) return draw_by_style(painter, frame, style);
    }
    if (!picture->usable) return draw_by_style(painter, frame, style);
    std::vector<QRgb> beneath = outline_pixels(*place->image, place->shown.topLeft(), *picture);
    for (const OutlineDrawn& outline : picture->drawn) {
        if (outline.beneath != beneath) continue;
        put_back(painter, *place, *picture, outline);
        ++kept.counts.put_back;
        return;
    }
    draw_by_style(painter, frame, style);
    std::vector<QRgb> drawn = outline_pixels(*place->image, place->shown.topLeft(), *picture);
    if (picture->drawn.size() == outlines_kept) picture->drawn.pop_back();
    picture->drawn.insert(picture->drawn.begin(), OutlineDrawn{std::move(beneath), std::move(drawn)});
}

void set_focus_frame_pictures_on(bool on) {
    Pictures& kept = pictures();
    kept.on = on;
    if (!on) kept.cache.clear();
}

FocusFramePictureCounts focus_frame_picture_counts() {
    FocusFramePictureCounts counts = pictures().counts;
    counts.bytes = pictures().cache.totalCost();
    return counts;
}

}  // namespace morvane
