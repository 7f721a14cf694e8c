/*
 * Finds the characters of typed text that would be lost in a conversion to GBK by trying each one
 * on its own, and has a message box name them before a handler goes on.
 */
#include "ui/text_guard.h"

#include <QSet>

#include "ui/edit_boxes.h"
#include "ui/form_window.h"
#include "ui/windows.h"
#include "values/gbk.h"

namespace morvane {
namespace {

// Converts the single character and looks for the "?" that stands in for a failed conversion. A
// real question mark gives the same result, so it is let through first.
bool fits_gbk(char32_t code_point) {
    if (code_point == U'?') return true;
    const QByteArray utf8 = QString::fromUcs4(&code_point, 1).toUtf8();
    return utf8_to_gbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))) != "?";
}

// The code point is padded to four hex digits, so é reads U+00E9, while longer ones keep all their
// digits. Only the bracketed part is put in upper case, never the character itself.
QString named_characters(const QString& characters) {
    QStringList names;
    for (char32_t c : characters.toUcs4()) {
        names.append(QString::fromUcs4(&c, 1) + QStringLiteral("（U+%1）").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper());
    }
    return names.join(QStringLiteral("、"));
}

}  // namespace

QString characters_outside_gbk(const QString& text) {
    QString found;
    QSet<char32_t> seen;
    // Going by code points rather than QChars keeps a surrogate pair together as one character.
    for (char32_t c : text.toUcs4()) {
        if (seen.contains(c) || fits_gbk(c)) continue;
        seen.insert(c);
        found.append(QString::fromUcs4(&c, 1));
    }
    return found;
}

bool box_texts_fit_gbk(std::initializer_list<Widget> boxes, const Text& caption) {
    QString all;
    for (const Widget& box : boxes) {
        // A box that is not found adds nothing, so it cannot make the check fail.
        if (FormEntry* entry = find_entry(box); entry && entry->widget) all += edit_box_text(entry->widget);
    }
    const QString outside = characters_outside_gbk(all);
    if (outside.isEmpty()) return true;
    message_box_unicode(QStringLiteral("输入的内容含有无法保存的字符：") + named_characters(outside) +
                            QStringLiteral("\n请删除或替换这些字符后再试。"),
                        message_flags::information, caption);
    return false;
}

}  // namespace morvane
