// The save dialog of the exports: where a new file goes. Tests answer it
// instead of a person.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace morvane {

// The chosen path in the file system's own encoding, ready for open();
// nothing when the user cancels. `suggested_name` is offered in the home folder.
std::optional<std::string> ask_save_path(QWidget* parent, const QString& caption, const QString& suggested_name,
                                         const QString& filter);

// Tests: answers in place of the dialog (given the caption and the suggested
// name). Gives back the previous responder; an empty one removes it.
using SavePathResponder = std::function<std::optional<std::string>(const QString& caption, const QString& name)>;
SavePathResponder set_save_path_responder(SavePathResponder responder);

}  // namespace morvane
