// GBK texts of the handlers to and from Qt's Unicode strings.
#pragma once

#include <QString>

#include "values/typed_value.h"

namespace morvane {

QString to_qt(const Text& gbk);
inline QString to_qt(const char* gbk) { return gbk ? to_qt(Text(gbk)) : QString(); }
Text from_qt(const QString& text);

// Multi-line boxes hold "\n" line ends; the handlers see "\r\n".
QString crlf_to_lf(QString text);
QString lf_to_crlf(QString text);

}  // namespace morvane
