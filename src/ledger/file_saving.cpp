/*
 * Wraps the whole-file replacement in a yes-or-no answer and shows the failure box itself, so a
 * caller needs no message of its own.
 */
#include "ledger/file_saving.h"

#include <QFile>

#include "ledger/prompts.h"
#include "reports/file_replace.h"
#include "ui/qt_text.h"

namespace morvane {

bool save_whole_file(const std::string& path, std::string_view bytes) {
    const int error = replace_file_whole(path, bytes);
    if (error == 0) return true;
    // The path holds file system bytes and must be decoded before it joins the message text.
    const Text shown_path = from_qt(QFile::decodeName(QByteArray::fromStdString(path)));
    tell("未能保存文件：" + shown_path + "\r\n原因：" + file_failure_reason(error) +
         "\r\n没有写入任何内容，原有的文件保持不变。");
    return false;
}

}  // namespace morvane
