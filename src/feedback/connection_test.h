// Trying the mail settings before they are saved: one session opened and
// ended at once, and what came of it in words for the user.
#pragma once

#include "feedback/mail_settings.h"
#include "feedback/smtp_client.h"
#include "values/typed_value.h"

namespace morvane {

// Opens a session with the settings through `client` (connect, greeting,
// TLS as set, the login when a user and password are given), ends it with
// QUIT, and says whether it worked: encrypted or not, logged in or not, or
// why not. Never holds the password.
Text test_mail_connection(SmtpClient& client, const MailSettings& settings);

}  // namespace morvane
