// What a widget repaints, watched from outside it: the list repaint tests
// see by it that a change repaints what it must and nothing more.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace morvane::testing {

// The region a widget has repainted since it was watched, and in how many paints.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
    ~PaintedRegion() override { watched_->removeEventFilter(this); }
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }

private:
    QWidget* watched_;
};

}  // namespace morvane::testing
