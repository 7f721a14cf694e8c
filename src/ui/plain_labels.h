// Labels of plain text drawn as Qt's Fusion style draws a QLabel's text,
// from a layout of the text kept for its later paints.
//
// A QLabel lays its text out anew at every paint (QPainter::drawText), and
// for the program's Chinese texts, whose glyphs come from fallback fonts,
// that is most of a paint: about 150,000 instructions for the recycle bin's
// count line, repainted with every change of the bin. A plain label (one
// line of plain text, no frame, no indent, no mnemonic, nothing selectable,
// no pixmap) needs the layout of its text once; it serves every later paint
// of the same text in the same font, whatever the label's size, alignment,
// colours or state. Anything else is left to QLabel.
#pragma once

#include <QLabel>
#include <cstdint>

namespace morvane {

class PlainLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// On unless a test turns it off to see QLabel draw every label itself;
// turning it off forgets every layout.
void set_plain_labels_on(bool on);
// Forgets every layout (they also go when the application ends).
void forget_label_layouts();

struct LabelLayoutCounts {
    int64_t laid_out = 0;  // texts laid out here
    int64_t reused = 0;    // paints that found their text laid out
    int64_t kept = 0;      // layouts kept now
};
LabelLayoutCounts label_layout_counts();

}  // namespace morvane
