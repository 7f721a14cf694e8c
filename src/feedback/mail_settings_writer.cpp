#include "feedback/mail_settings_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "feedback/secret_buffer.h"

namespace morvane {
namespace {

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

bool write_whole(int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

Text folder_of(const Text& path) {
    const size_t slash = path.rfind('/');
    if (slash == Text::npos) return ".";
    return slash == 0 ? Text("/") : path.substr(0, slash);
}

// The rename is only durable once the folder's entry is on disk too.
void sync_folder(const Text& folder) {
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return;
    fsync(directory);
    ::close(directory);
}

Text write_failure_text(const Text& path, int error) {
    Text text = "无法保存邮件设置文件“" + path + "”";
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) return text + "：磁盘空间不够!";
    if (error == EACCES || error == EPERM || error == EROFS) return text + "：所在文件夹不可写入!";
    return text + "!";
}

// Writes the bytes to a new file beside `path` and renames it over `path`.
bool replace_file(const Text& path, std::string_view bytes, Text& failure) {
    Text temporary = path + ".XXXXXX";
    const int file = mkstemp(temporary.data());
    if (file < 0) {
        failure = write_failure_text(path, errno);
        return false;
    }
    bool done = fchmod(file, S_IRUSR | S_IWUSR) == 0 && write_whole(file, bytes) && fsync(file) == 0;
    int error = errno;
    if (::close(file) != 0 && done) {
        done = false;
        error = errno;
    }
    if (done && ::rename(temporary.c_str(), path.c_str()) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        ::unlink(temporary.c_str());
        failure = write_failure_text(path, error);
        return false;
    }
    sync_folder(folder_of(path));
    return true;
}

}  // namespace

bool write_mail_settings(const Text& path, const MailSettings& settings, Text& failure) {
    const std::string port = std::to_string(settings.smtp_port);
    const std::string_view values[] = {settings.smtp_server,   port,
                                       settings.smtp_user,     settings.smtp_password,
                                       settings.mail_from,     settings.mail_to,
                                       security_value(settings.smtp_tls), settings.smtp_ca_file};
    static_assert(std::size(values) == std::size(mail_setting_keys));
    SecretBuffer contents;
    for (size_t i = 0; i < std::size(values); ++i) {
        failure = unstorable_value_reason(mail_setting_keys[i], values[i]);
        if (!failure.empty()) return false;
        append_line(contents, mail_setting_keys[i], values[i]);
    }
    return replace_file(path, contents.view(), failure);
}

}  // namespace morvane
