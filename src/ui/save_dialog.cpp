/*
 * Gets the path for a new file from the installed responder or, without one, from Qt's save
 * dialog; both public functions work on the same static responder.
 */
#include "ui/save_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

namespace morvane {
namespace {

SavePathResponder& responder() {
    static SavePathResponder installed;
    return installed;
}

}  // namespace

std::optional<std::string> ask_save_path(QWidget* parent, const QString& caption, const QString& suggested_name,
                                         const QString& filter) {
    // An installed responder decides alone: if it returns nothing, that counts as a cancel.
    if (responder()) return responder()(caption, suggested_name);
    const QString chosen =
        QFileDialog::getSaveFileName(parent, caption, QDir::home().filePath(suggested_name), filter);
    if (chosen.isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen).toStdString();
}

SavePathResponder set_save_path_responder(SavePathResponder replacement) {
    return std::exchange(responder(), std::move(replacement));
}

}  // namespace morvane
