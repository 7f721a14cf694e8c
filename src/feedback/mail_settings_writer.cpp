/*
 * Writes the settings as the text that read_mail_settings takes back. write_mail_settings checks
 * each value and gathers the lines in a SecretBuffer, as they include the password, and
 * replace_file then puts them in place in one step. The file is not touched until every value has
 * passed.
 */
#include "feedback/mail_settings_writer.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "feedback/secret_buffer.h"
#include "values/text_file.h"

namespace morvane {
namespace {

// The words must be those parse_security accepts, or the saved file would be refused when it is
// next read.
const char* security_value(MailSecurity security) {
    switch (security) {
        case MailSecurity::Implicit: return "implicit";
        case MailSecurity::None: return "none";
        case MailSecurity::StartTls: break;
    }
    return "starttls";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reading takes a value up to the line's end, without blanks at either end.
Text unstorable_value_reason(std::string_view key, std::string_view value) {
    if (holds_control_character(value)) return Text(key) + "的值不能含有换行符或其他控制字符。";
    // Only the password is refused for outer blanks, as they may be part of it; other values are
    // written as given and trimmed when read. A carriage return at either end was already caught
    // as a control character.
    if (key == "smtp_password" && !value.empty() && (is_blank(value.front()) || is_blank(value.back())))
        return "密码的开头和结尾不能是空格。";
    return Text();
}

void append_line(SecretBuffer& out, std::string_view key, std::string_view value) {
    out.append(key);
    out.append("=");
    out.append(value);
    out.append("\r\n");
}

Text write_failure_text(const Text& path, int error) {
    Text text = "无法保存邮件设置文件“" + path + "”";
    // A full disk, an exhausted quota and a file size limit share one message.
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) return text + "：磁盘空间不够!";
    if (error == EACCES || error == EPERM || error == EROFS) return text + "：所在文件夹不可写入!";
    return text + "!";
}

// Replaced whole through a temporary file beside it (values/text_file.h),
// which a killed save leaves under the name that the next start removes.
bool replace_file(const Text& path, std::string_view bytes, Text& failure) {
    const WholeFileOutcome outcome = put_whole_file(path, {bytes}, ExistingFile::replace, FileReaders::owner_only);
    if (outcome.error == 0) return true;
    failure = write_failure_text(path, outcome.error);
    return false;
}

}  // namespace

bool write_mail_settings(const Text& path, const MailSettings& settings, Text& failure) {
    // Kept in a named string because `values` holds only views; a view of a temporary would
    // dangle.
    const std::string port = std::to_string(settings.smtp_port);
    const std::string_view values[] = {settings.smtp_server,   port,
                                       settings.smtp_user,     settings.smtp_password,
                                       settings.mail_from,     settings.mail_to,
                                       security_value(settings.smtp_tls), settings.smtp_ca_file};
    // Compares the counts only: the order of `values` must be kept equal to mail_setting_keys by
    // hand, or values land under the wrong keys.
    static_assert(std::size(values) == std::size(mail_setting_keys));
    SecretBuffer contents;
    for (size_t i = 0; i < std::size(values); ++i) {
        // Sets `failure` to empty for each good value, so no old text remains after a successful
        // save.
        failure = unstorable_value_reason(mail_setting_keys[i], values[i]);
        if (!failure.empty()) return false;
        append_line(contents, mail_setting_keys[i], values[i]);
    }
    return replace_file(path, contents.view(), failure);
}

}  // namespace morvane
