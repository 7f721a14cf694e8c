// The mail settings, kept in "mail.ini" beside the program: one key=value a
// line, GBK or ASCII. Keys: smtp_server, smtp_port (25), smtp_user,
// smtp_password, mail_from, mail_to, smtp_tls (starttls, implicit or none;
// starttls when absent) and smtp_ca_file (extra trusted certificates, PEM).
// The five address and account settings have no defaults: a missing file or
// key leaves them empty.
#pragma once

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
};

// The path of the settings file: "mail.ini" in the program directory.
Text mail_settings_path();

// Reads the settings file at `path`; a file that does not exist gives the
// empty settings. False, with a failure text naming the file, when the file
// cannot be read, holds a value that is not understood, or holds a password
// while its group or other permission bits are set; `settings` is then left
// empty so that nothing is sent with them.
bool read_mail_settings(const Text& path, MailSettings& settings, Text& failure);

// read_mail_settings of mail_settings_path().
bool load_mail_settings(MailSettings& settings, Text& failure);

}  // namespace morvane
