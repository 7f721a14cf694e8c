#include "ui/list_scroll_bar.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QStyle>
#include <utility>

namespace morvane {

namespace {

// Whether a style draws a bar otherwise once it reached an end (some dim
// the arrow there; Fusion, the lists' style, does not): found once for
// each style by drawing a bar at each end and a step short of it.
bool ends_show(const QStyle* style) {
    static QHash<std::pair<const QStyle*, const QMetaObject*>, bool> known;
    const std::pair key(style, style->metaObject());
    if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
    QScrollBar probe(Qt::Vertical);
    probe.setStyle(const_cast<QStyle*>(style));
    probe.resize(16, 120);
    probe.setRange(0, 1000);
    probe.setPageStep(10);
    const auto drawn = [&probe](int value) {
        probe.setValue(value);
        QImage image(probe.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        probe.render(&image);
        return image;
    };
    return known[key] = drawn(0) != drawn(1) || drawn(1000) != drawn(999);
}

}  // namespace

bool ListScrollBar::Look::operator==(const Look& other) const {
    const QStyleOptionSlider& a = option;
    const QStyleOptionSlider& b = other.option;
    if (style != other.style) return false;
    if ((at_start != other.at_start || at_end != other.at_end) && ends_show(style)) return false;
    return handle == other.handle &&
           a.rect == b.rect && a.state == b.state && a.direction == b.direction && a.palette == b.palette &&
           a.palette.currentColorGroup() == b.palette.currentColorGroup() && a.subControls == b.subControls &&
           a.activeSubControls == b.activeSubControls && a.orientation == b.orientation &&
           a.upsideDown == b.upsideDown && (a.maximum > a.minimum) == (b.maximum > b.minimum);
}

ListScrollBar::Look ListScrollBar::look() const {
    Look now;
    initStyleOption(&now.option);
    now.option.subControls = QStyle::SC_All;
    now.handle = style()->subControlRect(QStyle::CC_ScrollBar, &now.option, QStyle::SC_ScrollBarSlider, this);
    now.at_start = now.option.sliderPosition == now.option.minimum;
    now.at_end = now.option.sliderPosition == now.option.maximum;
    now.style = style();
    return now;
}

// The window's own pixels are the device its paints are sent to.
bool ListScrollBar::painting_on_screen() const {
    QBackingStore* store = window()->backingStore();
    return store && redirected(nullptr) == store->paintDevice();
}

ListScrollBar::~ListScrollBar() {
    if (watched_) watched_->removeEventFilter(this);
}

void ListScrollBar::sliderChange(SliderChange change) {
    // A style sheet's rules can change while its style stays.
    const bool fading = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
    if (fading || testAttribute(Qt::WA_StyleSheet) || !painted_ || !isVisible())
        return QScrollBar::sliderChange(change);
    if (watched_) return;
    // The window paints what changed when it is asked to: it is asked,
    // in case nothing else of it changed.
    watched_ = window();
    watched_->installEventFilter(this);
    QCoreApplication::postEvent(watched_, new QEvent(QEvent::UpdateRequest));
}

bool ListScrollBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::UpdateRequest) {
        watched_->removeEventFilter(this);
        watched_ = nullptr;
        if (!painted_ || !(*painted_ == look())) update();
    }
    return false;
}

void ListScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    // A grab or a render paints the bar into a picture: the screen keeps
    // what it showed, and a change still awaited must reach it.
    if (!painting_on_screen()) return;
    // A part repainted shows the bar as it is now; the rest as it was.
    const Look now = look();
    if (QRegion(rect()).subtracted(event->region()).isEmpty())
        painted_ = now;
    else if (painted_ && !(*painted_ == now))
        painted_.reset();
}

}  // namespace morvane
