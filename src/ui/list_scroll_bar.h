// The scroll bars of a ListView.
//
// Qt repaints a scroll bar whole, and the widgets behind it, at any change
// of its range, value or steps. A row added to or removed from a long list
// changes them by a row, which moves the handle by no pixel: a deletion or
// restore repainted both lists' bars looking as before. These bars leave
// such a change unpainted: one that leaves them looking as they were last
// painted on the screen (the same handle in the same place, the same ends reached, the
// same states and colours) in a style whose bars do not fade in and out,
// without a style sheet.
// The look is compared when the window is about to paint, not at each
// change: a row added at the end of a list scrolled to its end first
// lengthens the range (the end no longer reached), then the list follows.
#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <optional>

namespace morvane {

class ListScrollBar : public QScrollBar {
public:
    explicit ListScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr) : QScrollBar(orientation, parent) {}

    ~ListScrollBar() override;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Look {
        QStyleOptionSlider option;  // its range, value and steps left out
        QRect handle;
        bool at_start = false;
        bool at_end = false;
        const QStyle* style = nullptr;
        bool operator==(const Look& other) const;
    };
    Look look() const;
    bool painting_on_screen() const;
    std::optional<Look> painted_;
    // The window watched for its next paint, while a change awaits its comparison.
    QPointer<QWidget> watched_;
};

}  // namespace morvane
