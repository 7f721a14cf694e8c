#include "ui/edit_boxes.h"

#include <QComboBox>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/qt_text.h"

namespace morvane {
namespace {

// The decimal point passes too, so that the text read as the amount is the
// text typed: dropping it would turn a typed 23.5 into 235.
bool is_amount_character(QChar c) { return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

bool is_typed_text(const QKeyEvent* key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key->text();
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control) return false;
    }
    return true;
}

class AmountFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (is_typed_text(key)) {
                for (QChar c : key->text()) {
                    if (!is_amount_character(c)) return true;
                }
            }
        } else if (event->type() == QEvent::InputMethod) {
            auto* input = static_cast<QInputMethodEvent*>(event);
            QString kept;
            for (QChar c : input->commitString()) {
                if (is_amount_character(c)) kept.append(c);
            }
            if (kept != input->commitString()) input->setCommitString(kept);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void LineEditBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && double_clicked) double_clicked();
}

// Typed and pasted lines take the line height of the block they start in,
// so only a new text, an append and a new font set it again.
void LineEditBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && double_clicked) {
        double_clicked();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextEditBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
        double_clicked) {
        double_clicked();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

TextEditBox::TextEditBox(QWidget* parent) : QTextEdit(parent) { setAcceptRichText(false); }

void TextEditBox::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) keep_line_height();
}

void TextEditBox::keep_line_height(int from_position) {
    const int pixels = font().pixelSize() > 0 ? font().pixelSize() : fontMetrics().height();
    // Lines added after a line with the height inherit it: a format change
    // would only lay them out again.
    auto has_height = [pixels](const QTextBlock& block) {
        const QTextBlockFormat held = block.blockFormat();
        return held.lineHeightType() == QTextBlockFormat::FixedHeight && held.lineHeight() == pixels;
    };
    bool all_have_it = true;
    for (QTextBlock block = document()->findBlock(from_position); block.isValid() && all_have_it; block = block.next())
        all_have_it = has_height(block);
    if (all_have_it) return;
    QTextBlockFormat format;
    format.setLineHeight(pixels, QTextBlockFormat::FixedHeight);
    const QSignalBlocker quiet(this);
    const bool undo = isUndoRedoEnabled();
    setUndoRedoEnabled(false);  // a look, not an edit the user could undo
    QTextCursor blocks(document());
    blocks.setPosition(from_position);
    blocks.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    blocks.mergeBlockFormat(format);
    setUndoRedoEnabled(undo);
}

void TextEditBox::set_text(const QString& text) {
    setPlainText(text);
    keep_line_height();
}

void TextEditBox::append(const QString& text) {
    moveCursor(QTextCursor::End);
    // Only the blocks the text reaches need the height: formatting the whole
    // box again would lay out and repaint every line of a long log.
    const int appended_from = textCursor().position();
    keep_glyphs_for_first_paint();
    setUndoRedoEnabled(false);
    insertPlainText(text);
    setUndoRedoEnabled(true);
    keep_line_height(appended_from);
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

// A block's layout shapes its text into glyphs, the costliest part of a
// log line, and then drops them, so that the paint right after shapes the
// same text again. The line an append writes into keeps them for that
// paint; the one before, which kept them for its own, drops them at its
// next paint or layout: the log keeps the glyphs of about one line.
void TextEditBox::keep_glyphs_for_first_paint() {
    const QTextBlock last = document()->lastBlock();
    if (const QTextBlock before = last.previous(); before.isValid()) before.layout()->setCacheEnabled(false);
    last.layout()->setCacheEnabled(true);
}

void TextEditBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && double_clicked) double_clicked();
}

QString edit_box_text(const QWidget* box) {
    if (auto* line = dynamic_cast<const QLineEdit*>(box)) return line->text();
    if (auto* area = dynamic_cast<const QTextEdit*>(box)) return lf_to_crlf(area->toPlainText());
    if (auto* combo = dynamic_cast<const QComboBox*>(box); combo && combo->isEditable()) return combo->currentText();
    return QString();
}

void set_edit_box_text(QWidget* box, const QString& text) {
    if (auto* line = dynamic_cast<QLineEdit*>(box)) {
        line->setText(text);
    } else if (auto* area = dynamic_cast<TextEditBox*>(box)) {
        area->set_text(crlf_to_lf(text));
    }
}

void append_edit_box_text(QWidget* box, const QString& text) {
    if (auto* line = dynamic_cast<QLineEdit*>(box)) {
        line->setText(line->text() + text);
        line->end(false);
    } else if (auto* area = dynamic_cast<TextEditBox*>(box)) {
        area->append(crlf_to_lf(text));
    }
}

void install_amount_filter(QLineEdit* box) { box->installEventFilter(new AmountFilter(box)); }

}  // namespace morvane
