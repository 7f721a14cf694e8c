#include "ui/edit_boxes.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/qt_text.h"

namespace morvane {
namespace {

bool is_amount_character(QChar c) { return (c >= u'0' && c <= u'9') || c == u'-'; }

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

void TextEditBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && double_clicked) double_clicked();
}

QString edit_box_text(const QWidget* box) {
    if (auto* line = dynamic_cast<const QLineEdit*>(box)) return line->text();
    if (auto* area = dynamic_cast<const QPlainTextEdit*>(box)) return lf_to_crlf(area->toPlainText());
    return QString();
}

void set_edit_box_text(QWidget* box, const QString& text) {
    if (auto* line = dynamic_cast<QLineEdit*>(box)) {
        line->setText(text);
    } else if (auto* area = dynamic_cast<QPlainTextEdit*>(box)) {
        area->setPlainText(crlf_to_lf(text));
    }
}

void append_edit_box_text(QWidget* box, const QString& text) {
    if (auto* line = dynamic_cast<QLineEdit*>(box)) {
        line->setText(line->text() + text);
        line->end(false);
    } else if (auto* area = dynamic_cast<QPlainTextEdit*>(box)) {
        area->moveCursor(QTextCursor::End);
        area->setUndoRedoEnabled(false);
        area->insertPlainText(crlf_to_lf(text));
        area->setUndoRedoEnabled(true);
        area->ensureCursorVisible();
    }
}

void install_amount_filter(QLineEdit* box) { box->installEventFilter(new AmountFilter(box)); }

}  // namespace morvane
