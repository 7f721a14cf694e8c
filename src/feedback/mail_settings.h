// The mail settings, kept in "mail.ini" beside the data files: one key=value a
// line, GBK or ASCII. Keys: smtp_server, smtp_port (25), smtp_user,
// smtp_password, mail_from, mail_to, smtp_tls (starttls, implicit or none;
// starttls when absent) and smtp_ca_file (extra trusted certificates, PEM).
// The five address and account settings have no defaults: a missing file or
// key leaves them empty. A UTF-8 byte-order mark at the start is skipped.
#pragma once

#include <cstddef>
#include <string_view>

#include "values/typed_value.h"

namespace morvane {

enum class MailSecurity {
    StartTls,  // upgrade after EHLO; a login is never sent in the clear
    Implicit,  // TLS from the first byte (usually port 465)
    None,      // plain TCP throughout, for servers without encryption
};

struct MailSettings {
    Text smtp_server;
    int smtp_port = 25;
    Text smtp_user;
    Text smtp_password;  // a secret: never shown, logged or written
    Text mail_from;
    Text mail_to;
    MailSecurity smtp_tls = MailSecurity::StartTls;
    Text smtp_ca_file;

    MailSettings() = default;
    MailSettings(const MailSettings&) = default;
    MailSettings(MailSettings&&) = default;
    MailSettings& operator=(const MailSettings&) = default;
    MailSettings& operator=(MailSettings&&) = default;
    // Wipes the password's memory before it is given back.
    ~MailSettings();
};

// The eight keys in the order the file and the settings dialog show them.
inline constexpr const char* mail_setting_keys[] = {
    "smtp_server", "smtp_port", "smtp_user", "smtp_password", "mail_from", "mail_to", "smtp_tls", "smtp_ca_file",
};

// The largest settings file that is read: a few lines are all it holds.
inline constexpr size_t mail_settings_size_limit = 64 * 1024;

// True when the value holds a control character other than a tab (CR, LF,
// NUL, ESC, DEL...): it would end a line of the file or of the SMTP
// dialogue that the value is sent in. GBK's second bytes are never such.
bool holds_control_character(std::string_view value);

inline constexpr std::string_view mail_settings_file = "mail.ini";

// The path of the settings file: mail_settings_file in the data directory.
Text mail_settings_path();

// Reads the settings file at `path`; a file that does not exist gives the
// empty settings. False, with a failure text naming the file, when the file
// cannot be read or is no regular file (a FIFO or a device is refused at
// once, without waiting on it), is larger than mail_settings_size_limit,
// holds a value that is not understood or holds a control character, or
// holds a password while its group or other permission bits are set;
// `settings` is then left empty so that nothing is sent with them. Failure
// texts name keys and lines, never a value: a password typed on the wrong
// line must not appear on screen. The file's bytes are wiped after use.
bool read_mail_settings(const Text& path, MailSettings& settings, Text& failure);

// True when something (of any kind) is at `path`.
bool mail_settings_file_exists(const Text& path);

// What a delivery says when the settings name no server: that they are
// missing (the file is not there) or incomplete, the file, and every key
// with its meaning.
Text missing_mail_settings_text(const Text& path, bool file_exists);

// read_mail_settings of mail_settings_path().
bool load_mail_settings(MailSettings& settings, Text& failure);

}  // namespace morvane
