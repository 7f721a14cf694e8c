// Saving the mail settings that the settings dialog has taken.
#pragma once

#include "feedback/mail_settings.h"
#include "values/typed_value.h"

namespace morvane {

// Writes the eight settings to `path` as "key=value" lines ended by "\r\n",
// readable by the owner only (0600). The file is replaced whole: a temporary
// file in the same folder is written and synced, then renamed over it, so a
// crash or a full disk leaves either the old file or the new one. False,
// with the reason, when a value cannot be stored faithfully (a line break
// or another control character, or blanks at either end of the password, which reading would cut) or the
// file cannot be written; the old file is then as it was. The reason never
// holds a value.
bool write_mail_settings(const Text& path, const MailSettings& settings, Text& failure);

}  // namespace morvane
