// The DrawPanel: text written line by line, scrolling up when full. It keeps
// the lines that are still on it and draws them again on every repaint.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

namespace morvane {

class DrawPanel : public QWidget {
public:
    explicit DrawPanel(QWidget* parent = nullptr);

    void write_lines(const QString& text);
    int write_y() const { return write_y_; }

    struct Line {
        int y = 0;
        int height = 0;
        QString text;
    };
    const std::vector<Line>& lines() const { return lines_; }

    // Inside a GroupBox the panel paints only within the box's frame and
    // below its caption, and its lines move down by the part of the panel
    // that lies under the caption; on its own it paints all of itself.
    QRect drawing_area() const;
    int line_offset() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scroll_up(int pixels);

    int write_y_ = 0;
    std::vector<Line> lines_;
};

}  // namespace morvane
