/*
 * Sends one feedback mail: reads the settings, opens a session and submits, returning the first
 * failure or an empty text.
 */
#include "feedback/feedback_delivery.h"

#include "feedback/mail_settings.h"

namespace morvane {

Text deliver_feedback_mail(SmtpClient& client, const Text& settings_path, const Text& body) {
    MailSettings settings;
    Text failure;
    if (!read_mail_settings(settings_path, settings, failure)) return failure;
    if (settings.smtp_server.empty())
        return missing_mail_settings_text(settings_path, mail_settings_file_exists(settings_path));
    const bool opened = client.open_session(settings);
    // Tried even when the opening failed: the send's result decides, and the opening's reason only
    // replaces a send failure.
    const Text result = client.send_message(feedback_mail_subject, body, settings.mail_to, Text(), Text(),
                                            settings.mail_from);
    if (result.empty()) return result;
    // The opening's own reason says more than the send's "not connected".
    return !opened && !client.open_failure_text().empty() ? client.open_failure_text() : result;
}

}  // namespace morvane
