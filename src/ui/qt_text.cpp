/*
 * Converts texts between GBK and QString through UTF-8, except that to_qt first tries UTF-16
 * directly, and switches line ends between CRLF and LF.
 */
#include "ui/qt_text.h"

#include "values/gbk.h"

namespace morvane {

QString to_qt(const Text& gbk) {
    // Straight into the string's own units: no UTF-8 made and read again.
    if (!gbk.empty()) {
        // A GBK character of one or two bytes becomes one UTF-16 unit, so the byte count is room
        // enough.
        QString text(static_cast<qsizetype>(gbk.size()), Qt::Uninitialized);
        if (const std::optional<size_t> units = gbk_to_utf16(gbk, reinterpret_cast<char16_t*>(text.data()))) {
            text.truncate(static_cast<qsizetype>(*units));
            return text;
        }
    }
    const std::string utf8 = gbk_to_utf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Text from_qt(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return utf8_to_gbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString crlf_to_lf(QString text) {
    // Pairs go first: the lone "\r" step would otherwise turn "\r\n" into two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    return text;
}

QString lf_to_crlf(QString text) {
    text.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    return text;
}

}  // namespace morvane
