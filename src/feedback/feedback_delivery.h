// One feedback mail on its way to the author: the settings file read, a
// session opened and the message sent, as one submission.
#pragma once

#include "feedback/smtp_client.h"
#include "values/typed_value.h"

namespace morvane {

inline constexpr const char* feedback_mail_subject = "Morvane相关建议\\BUG";

// Sends the body with the settings of the file at `settings_path` through
// `client`, whose session stays open afterwards. Empty when delivered, else
// why not: the settings' own failure, that they are missing, the reason the
// opening failed, or the send's result. No text built here holds the
// password, and the settings' memory is wiped before it is given back.
Text deliver_feedback_mail(SmtpClient& client, const Text& settings_path, const Text& body);

}  // namespace morvane
