// Pictures of a list's focus frame, put back instead of having the style
// draw it again.
//
// The style draws the frame round the current row as a rounded rectangle,
// outlined and filled with a faint gradient, antialiased: about a million
// instructions for a row across a window, each time the current row is
// painted (every deletion or restore in the recycle bin repaints it). What
// it leaves on a pixel depends on the pixel beneath only where the outline
// passes (there the fill and the outline, or two strokes of the outline, are
// laid over it one after the other); elsewhere the frame is one layer laid
// over the row, the same for any row. So a frame drawn in the same place
// with the same look keeps two things: the frame's fill drawn on nothing,
// laid over the row as Qt lays an image, and the pixels the outline left
// over the pixels it found, put back where it finds the same ones again (a
// row's edges are mostly its background and grid line). They are taken
// from the style's own first drawing of the frame in its place, when it is
// drawn there again, without drawing its outline again (that is what
// costs): the fill is drawn again on its own and the pixels the outline
// can change follow from its shape and pen. They serve only when,
// laid over what the style found, they give every pixel the style gave; a
// frame they could not reproduce exactly (another style's frame, a painter
// that scales or fades, more than one device pixel per point) is drawn by
// the style each time.
#pragma once

#include <QStyleOptionFocusRect>
#include <cstdint>

class QPainter;
class QStyle;

namespace morvane {

// Draws `frame` as style->drawPrimitive(QStyle::PE_FrameFocusRect) draws it
// with `painter`, from the pictures kept of a frame in the same place that
// looked the same where they serve.
void paint_focus_frame(QPainter* painter, const QStyleOptionFocusRect& frame, const QStyle* style);

// The pictures are on unless a test turns them off to see the style draw
// every frame itself; turning them off forgets them.
void set_focus_frame_pictures_on(bool on);

struct FocusFramePictureCounts {
    int64_t put_back = 0;  // frames drawn from their pictures
    int64_t drawn = 0;     // frames the style drew
    int64_t bytes = 0;     // of the pictures kept now
};
FocusFramePictureCounts focus_frame_picture_counts();

}  // namespace morvane
