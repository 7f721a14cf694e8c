// The two EditBox forms (single line, multi-line) behind one set of text
// operations, and the typing filter of the amount boxes.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

namespace morvane {

class LineEditBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> double_clicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TextEditBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void()> double_clicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Content with "\r\n" line ends; works on either form, empty for anything else.
QString edit_box_text(const QWidget* box);
void set_edit_box_text(QWidget* box, const QString& text);
// Caret to the end, text inserted there; the undo history is dropped.
void append_edit_box_text(QWidget* box, const QString& text);

// Drops typed characters other than 0-9 and '-'; control keys, shortcuts and
// pasted text pass.
void install_amount_filter(QLineEdit* box);

}  // namespace morvane
