// The two EditBox forms (single line, multi-line) behind one set of text
// operations, and the typing filter of the amount boxes.
#pragma once

#include <QLineEdit>
#include <QTextEdit>
#include <functional>

namespace morvane {

// Enter does what a double-click does, for those who work with the keyboard.
class LineEditBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> double_clicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Plain text only. Enter starts a new line, so Ctrl+Shift+Delete does what a
// double-click does. Its lines are as tall as the font's pixel size, as the
// classic GUI fonts lay them out, rather than the taller line box of the
// fonts at hand: the boxes of the layout are sized for that, and the
// suggestion's default text would otherwise lose its last line.
class TextEditBox : public QTextEdit {
public:
    explicit TextEditBox(QWidget* parent = nullptr);
    std::function<void()> double_clicked;

    void set_text(const QString& text);
    // Caret to the end, text inserted there, the undo history dropped.
    void append(const QString& text);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Gives the blocks from the one holding from_position to the end the
    // font's line height.
    void keep_line_height(int from_position = 0);
    void keep_glyphs_for_first_paint();
};

// Content with "\r\n" line ends; works on either form (and on an editable
// ComboBox's own text), empty for anything else.
QString edit_box_text(const QWidget* box);
void set_edit_box_text(QWidget* box, const QString& text);
// Caret to the end, text inserted there; the undo history is dropped.
void append_edit_box_text(QWidget* box, const QString& text);

// Drops typed characters other than 0-9, '-' and '.'; control keys, shortcuts and
// pasted text pass.
void install_amount_filter(QLineEdit* box);

}  // namespace morvane
