/*
 * Reads the settings file into a MailSettings and words the messages for when that fails or no
 * server is set. read_mail_settings loads the checked file into a SecretBuffer, apply_lines cuts
 * it into lines, and apply_line stores the keys it knows. The result reaches the caller's settings
 * only after every check has passed, so a refused file leaves them at their defaults. Copies of
 * the password made on the way are wiped rather than just released.
 */
#include "feedback/mail_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <string>
#include <string_view>

#include "feedback/secret_buffer.h"
#include "values/data_directory.h"

namespace morvane {
namespace {

constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

// A carriage return is cut at the end only, so files with "\r\n" line ends read like those with
// "\n", while one at the front stays and is refused as a control character.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Missing is kept apart from Failed because a file that does not exist is no error to
// read_mail_settings.
enum class FileRead { Read, Missing, NotRegular, TooLarge, Failed };

// The whole file, and its permission bits read from the same open file. The
// bytes go straight into `contents`: no other buffer holds them.
FileRead read_settings_file(const Text& path, SecretBuffer& contents, mode_t& mode) {
    // Looked at before opening: opening a FIFO waits for a writer, and
    // opening a device may act on it.
    struct stat status{};
    if (stat(path.c_str(), &status) != 0) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    if (!S_ISREG(status.st_mode)) return FileRead::NotRegular;
    // O_NONBLOCK in case it was swapped for a FIFO meanwhile; fstat then says so.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        return FileRead::NotRegular;
    }
    // Taken from fstat, so the permissions belong to the very file whose bytes are read, even if
    // the path was replaced after the first stat.
    mode = status.st_mode;
    if (status.st_size > off_t(mail_settings_size_limit)) {
        ::close(file);
        return FileRead::TooLarge;
    }
    contents.reserve(size_t(status.st_size) + 1);
    char chunk[4096];
    ssize_t count;
    // The file may grow while it is read: the limit holds for what is read.
    while ((count = ::read(file, chunk, sizeof chunk)) > 0 && contents.view().size() <= mail_settings_size_limit)
        contents.append(std::string_view(chunk, size_t(count)));
    // The chunk has held raw file bytes, perhaps the password, so it is wiped before any of the
    // returns below, a read error included.
    wipe_secret(chunk, sizeof chunk);
    ::close(file);
    if (count < 0) return FileRead::Failed;
    // The loop stops once the contents pass the limit, so at most one chunk too many is held;
    // exactly 64 KiB is still accepted.
    return contents.view().size() > mail_settings_size_limit ? FileRead::TooLarge : FileRead::Read;
}

bool parse_port(std::string_view text, int& port) {
    // Five digits at most keep the value within 99999, so the sum cannot overflow. "00025" gives
    // 25, while "99999" passes here and fails the range check. `port` is written only on success.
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

// The words must match exactly, in lower case; on false `security` keeps its value.
bool parse_security(std::string_view text, MailSecurity& security) {
    if (text == "starttls") security = MailSecurity::StartTls;
    else if (text == "implicit") security = MailSecurity::Implicit;
    else if (text == "none") security = MailSecurity::None;
    else return false;
    return true;
}

// Names the line and the key but not the value, which may be a password
// typed on the wrong line.
Text invalid_value_text(const Text& path, size_t line_number, std::string_view key, const char* expected) {
    return "邮件设置文件“" + path + "”第" + std::to_string(line_number) + "行" + Text(key) + "的值无效，应为" +
           expected + "。";
}

// Applies one "key=value" line; blank lines, comments and sections are skipped.
bool apply_line(std::string_view line, size_t line_number, const Text& path, MailSettings& settings,
                Text& failure) {
    line = trim_blanks(line);
    // Tested after trimming, so an indented comment or section line is skipped too.
    if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') return true;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return true;
    const std::string_view key = trim_blanks(line.substr(0, equals));
    // Only the first "=" divides the line: "smtp_password=a=b" gives the password "a=b".
    const std::string_view value = trim_blanks(line.substr(equals + 1));
    // Checked before the key is looked at, so a control character is refused even under an unknown
    // key.
    if (holds_control_character(value)) {
        failure = "邮件设置文件“" + path + "”第" + std::to_string(line_number) + "行" + Text(key) +
                  "的值含有换行符或其他控制字符，不予使用。";
        return false;
    }
    // A key given twice takes the later value, and an unknown key falls through the chain and is
    // ignored. For smtp_port and smtp_tls the parser runs inside the condition: success stores the
    // value and makes the condition false, so only a bad value enters the branch.
    if (key == "smtp_server") settings.smtp_server = value;
    else if (key == "smtp_user") settings.smtp_user = value;
    else if (key == "smtp_password") settings.smtp_password = value;
    else if (key == "mail_from") settings.mail_from = value;
    else if (key == "mail_to") settings.mail_to = value;
    else if (key == "smtp_ca_file") settings.smtp_ca_file = value;
    else if (key == "smtp_port" && !parse_port(value, settings.smtp_port)) {
        failure = invalid_value_text(path, line_number, key, "1到65535之间的端口号");
        return false;
    } else if (key == "smtp_tls" && !parse_security(value, settings.smtp_tls)) {
        failure = invalid_value_text(path, line_number, key, "starttls、implicit或none");
        return false;
    }
    return true;
}

bool apply_lines(std::string_view contents, const Text& path, MailSettings& settings, Text& failure) {
    if (contents.starts_with(utf8_byte_order_mark)) contents.remove_prefix(utf8_byte_order_mark.size());
    size_t line_number = 1;
    while (!contents.empty()) {
        size_t end = contents.find('\n');
        if (end == std::string_view::npos) end = contents.size();
        if (!apply_line(contents.substr(0, end), line_number, path, settings, failure)) return false;
        // The last line may lack its "\n": with "a=1" left, end is 3 and end + 1 would be 4, one
        // more than remove_prefix may take.
        contents.remove_prefix(std::min(end + 1, contents.size()));
        ++line_number;
    }
    return true;
}

}  // namespace

bool holds_control_character(std::string_view value) {
    return std::any_of(value.begin(), value.end(), [](char c) {
        // As a signed char a GBK byte would be negative, and so below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

MailSettings::~MailSettings() { wipe_secret(smtp_password); }

Text mail_settings_path() { return data_directory() + "/" + Text(mail_settings_file); }

bool read_mail_settings(const Text& path, MailSettings& settings, Text& failure) {
    // Wiped before the assignment, which need not overwrite the old password's memory.
    wipe_secret(settings.smtp_password);
    settings = MailSettings{};
    SecretBuffer contents;
    mode_t mode = 0;
    switch (read_settings_file(path, contents, mode)) {
        case FileRead::Missing: return true;
        case FileRead::NotRegular: failure = "邮件设置文件“" + path + "”不是普通文件，不予读取!"; return false;
        case FileRead::TooLarge:
            failure = "邮件设置文件“" + path + "”大于64 KiB，不是邮件设置，不予读取!";
            return false;
        case FileRead::Failed: failure = "无法读取邮件设置文件“" + path + "”!"; return false;
        case FileRead::Read: break;
    }
    // Filled apart from `settings`, so a bad line halfway through leaves the caller with none of
    // the earlier ones. Its destructor wipes the password on the failing returns.
    MailSettings read;
    if (!apply_lines(contents.view(), path, read, failure)) return false;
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

bool mail_settings_file_exists(const Text& path) {
    struct stat status{};
    // lstat does not follow links, so a symbolic link counts as present even when its target is
    // gone, while reading through it reports Missing.
    return lstat(path.c_str(), &status) == 0;
}

Text missing_mail_settings_text(const Text& path, bool file_exists) {
    // The file can be there and still name no server, so the two cases open differently and then
    // share the list of keys.
    const Text what = file_exists ? "邮件设置不完整：邮件设置文件“" + path + "”中没有smtp_server。"
                                  : "缺少邮件设置：未找到邮件设置文件“" + path + "”。";
    return what +
           "\r\n\r\n请点击“邮件设置…”填写，或在该文件中每行写一项“键=值”：\r\n"
           "smtp_server：SMTP服务器\r\n"
           "smtp_port：端口（默认25）\r\n"
           "smtp_user：登录用户名\r\n"
           "smtp_password：登录密码\r\n"
           "mail_from：发信人地址\r\n"
           "mail_to：收信人地址\r\n"
           "smtp_tls：加密方式，starttls、implicit或none（默认starttls）\r\n"
           "smtp_ca_file：另行信任的证书文件（可不填）";
}

}  // namespace morvane
