#include "ui/outline_reach.h"

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

// How far from its line a pen's antialiased outline changes pixel centres.
// A pen of at most one device pixel is drawn as antialiased lines that
// share each step between the two pixels whose centres lie either side of
// the line, nearer than a pixel; from the ends of a line no further than
// half a pixel. A wider pen's outline is filled as an area half its width
// either side of the line (a mitred join juts out up to its limit), and a
// pixel the area's edge crosses is changed: its centre is within half a
// pixel more, kept at a whole pixel more.
qreal reach_of(const QPen& pen) {
    if (pen.style() == Qt::NoPen) return 1.0;  // the fill's own edge, half a pixel
    const qreal width = pen.widthF() == 0 ? 1.0 : pen.widthF();
    if (width <= 1.0) return 1.0;
    const qreal jut = pen.joinStyle() == Qt::MiterJoin ? std::max<qreal>(1.0, pen.miterLimit()) : 1.0;
    return width / 2 * jut + 1.0;
}

// Chebyshev distance from a pixel centre to the outline, the outline taken
// as wide as the rectangle's edges and, at each corner, the whole square
// its curve turns in (a curve stays within the square of its end points
// and control points).
struct Outline {
    QRectF rect;
    QSizeF corner;

    qreal distance(const QPointF& centre) const {
        const qreal out_x = std::max(rect.left() - centre.x(), centre.x() - rect.right());
        const qreal out_y = std::max(rect.top() - centre.y(), centre.y() - rect.bottom());
        if (out_x >= 0 || out_y >= 0) return std::max<qreal>({out_x, out_y, 0});
        const qreal to_side = std::min({-out_x, -out_y});
        const qreal into_x = std::min(centre.x() - rect.left(), rect.right() - centre.x()) - corner.width();
        const qreal into_y = std::min(centre.y() - rect.top(), rect.bottom() - centre.y()) - corner.height();
        return std::min(to_side, std::max<qreal>({into_x, into_y, 0}));
    }
};

}  // namespace

std::optional<OutlineReach> outline_reach(const RoundedRect& rounded, const QPen& pen, const QTransform& transform,
                                          const QRect& within) {
    if (transform.type() > QTransform::TxTranslate) return std::nullopt;
    const qreal reach = reach_of(pen);
    // Twice the radii: a corner's curve never leaves that square, however its radii are laid.
    const Outline outline{rounded.rect.translated(transform.dx(), transform.dy()),
                          QSizeF(2 * rounded.x_radius, 2 * rounded.y_radius)};
    const QRectF near = outline.rect.adjusted(-reach, -reach, reach, reach);
    OutlineReach found;
    found.bounds = QRect(QPoint(int(std::floor(near.left())), int(std::floor(near.top()))),
                         QPoint(int(std::ceil(near.right())), int(std::ceil(near.bottom()))));
    const QRect part = within.intersected(found.bounds);
    // Between the corners' columns a row is near the outline all along or
    // not at all (its distance is that to the top or bottom); only the
    // pixels by the corners and sides are asked one by one.
    const qreal side = outline.corner.width() + reach;
    const int left_end = std::min(part.right(), int(std::ceil(outline.rect.left() + side)));
    const int right_start = std::max(left_end + 1, int(std::floor(outline.rect.right() - side)) - 1);
    const auto near_outline = [&](int x, int y) { return outline.distance(QPointF(x + 0.5, y + 0.5)) < reach; };
    const auto note = [&](int x, int y) {
        const QPoint at(x - within.x(), y - within.y());
        ++found.pixels;
        if (!found.runs.empty() && found.runs.back().start + QPoint(found.runs.back().length, 0) == at)
            ++found.runs.back().length;
        else
            found.runs.push_back({at, 1});
    };
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= left_end; ++x)
            if (near_outline(x, y)) note(x, y);
        const int middle_begin = std::max(part.left(), left_end + 1);
        const int middle_end = std::min(part.right(), right_start - 1);
        if (middle_begin <= middle_end && near_outline(middle_begin, y))
            for (int x = middle_begin; x <= middle_end; ++x) note(x, y);
        for (int x = std::max(part.left(), right_start); x <= part.right(); ++x)
            if (near_outline(x, y)) note(x, y);
    }
    return found;
}

}  // namespace morvane
