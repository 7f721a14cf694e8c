#include "feedback/mail_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "values/program_directory.h"

namespace morvane {
namespace {

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The whole file, and its permission bits read from the same open file.
enum class FileRead { Read, Missing, Failed };
FileRead read_settings_file(const Text& path, Text& contents, mode_t& mode) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    struct stat status{};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        return FileRead::Failed;
    }
    mode = status.st_mode;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(file, buffer, sizeof buffer)) > 0) contents.append(buffer, size_t(count));
    ::close(file);
    return count < 0 ? FileRead::Failed : FileRead::Read;
}

bool parse_port(std::string_view text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

bool parse_security(std::string_view text, MailSecurity& security) {
    if (text == "starttls") security = MailSecurity::StartTls;
    else if (text == "implicit") security = MailSecurity::Implicit;
    else if (text == "none") security = MailSecurity::None;
    else return false;
    return true;
}

Text invalid_value_text(const Text& path, std::string_view key, std::string_view value, const char* expected) {
    return "邮件设置文件“" + path + "”中" + Text(key) + "的值“" + Text(value) + "”无效，应为" + expected + "。";
}

// Applies one "key=value" line; blank lines, comments and sections are skipped.
bool apply_line(std::string_view line, const Text& path, MailSettings& settings, Text& failure) {
    line = trim_blanks(line);
    if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') return true;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return true;
    const std::string_view key = trim_blanks(line.substr(0, equals));
    const std::string_view value = trim_blanks(line.substr(equals + 1));
    if (key == "smtp_server") settings.smtp_server = value;
    else if (key == "smtp_user") settings.smtp_user = value;
    else if (key == "smtp_password") settings.smtp_password = value;
    else if (key == "mail_from") settings.mail_from = value;
    else if (key == "mail_to") settings.mail_to = value;
    else if (key == "smtp_ca_file") settings.smtp_ca_file = value;
    else if (key == "smtp_port" && !parse_port(value, settings.smtp_port)) {
        failure = invalid_value_text(path, key, value, "1到65535之间的端口号");
        return false;
    } else if (key == "smtp_tls" && !parse_security(value, settings.smtp_tls)) {
        failure = invalid_value_text(path, key, value, "starttls、implicit或none");
        return false;
    }
    return true;
}

}  // namespace

Text mail_settings_path() { return program_directory() + "/mail.ini"; }

bool read_mail_settings(const Text& path, MailSettings& settings, Text& failure) {
    settings = MailSettings{};
    Text contents;
    mode_t mode = 0;
    switch (read_settings_file(path, contents, mode)) {
        case FileRead::Missing: return true;
        case FileRead::Failed: failure = "无法读取邮件设置文件“" + path + "”!"; return false;
        case FileRead::Read: break;
    }
    MailSettings read;
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == Text::npos) end = contents.size();
        if (!apply_line(std::string_view(contents).substr(start, end - start), path, read, failure)) return false;
        start = end + 1;
    }
    // Like other mail programs that keep a password in a file: one that
    // others may read is not used at all.
    if (!read.smtp_password.empty() && (mode & (S_IRWXG | S_IRWXO)) != 0) {
        failure = "邮件设置文件“" + path + "”保存有密码，却能被其他用户读取，因此不予使用。请执行“chmod 600 " + path +
                  "”后重试。";
        return false;
    }
    settings = std::move(read);
    return true;
}

bool load_mail_settings(MailSettings& settings, Text& failure) {
    return read_mail_settings(mail_settings_path(), settings, failure);
}

}  // namespace morvane
