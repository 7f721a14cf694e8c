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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scroll_up(int pixels);

    int write_y_ = 0;
    std::vector<Line> lines_;
};

}  // namespace morvane
