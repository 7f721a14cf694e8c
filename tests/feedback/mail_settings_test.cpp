// Reading mail.ini, and refusing one whose password others could read.
#include "feedback/mail_settings.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "temporary_directory.h"
#include "test_secrets.h"
#include "values/program_directory.h"

namespace morvane {
namespace {

using testing::expect_free_of_password;
using testing::TemporaryDirectory;
using testing::test_password;

// The temporary stream is flushed and closed at the end of its own statement, so the bytes are in
// place before the mode changes and a mode such as 0400 does not stop the writing. The mode is set
// by chmod because the umask would trim one given at creation.
void write_file(const std::string& path, const std::string& contents, mode_t mode) {
    std::ofstream(path, std::ios::binary) << contents;
    chmod(path.c_str(), mode);
}

// Mixes the forms the reader has to take: a comment, a section heading, blanks around one equals
// sign, CRLF line ends with a bare LF on the last, and UTF-8 in a value. It holds the password, so
// the mode of a file made from it decides whether it is read at all.
const std::string full_settings =
    "# mail settings\r\n"
    "[mail]\r\n"
    "smtp_server = smtp.example.com\r\n"
    "smtp_port=587\r\n"
    "smtp_user=feedback@example.com\r\n"
    "smtp_password=" + test_password + "\r\n"
    "mail_from=反馈 <feedback@example.com>\r\n"
    "mail_to=author@example.com\r\n"
    "smtp_tls=implicit\r\n"
    "smtp_ca_file=/etc/morvane/ca.pem\n";

TEST(MailSettingsTest, ReadsEveryKey) {
    TemporaryDirectory directory;
    const std::string path = directory.file("mail.ini");
    write_file(path, full_settings, 0600);
    MailSettings settings;
    Text failure;
    ASSERT_TRUE(read_mail_settings(path, settings, failure));
    EXPECT_EQ(settings.smtp_server, "smtp.example.com");
    EXPECT_EQ(settings.smtp_port, 587);
    EXPECT_EQ(settings.smtp_user, "feedback@example.com");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both passwords when they differ.
    EXPECT_TRUE(settings.smtp_password == test_password);
    EXPECT_EQ(settings.mail_from, "反馈 <feedback@example.com>");
    EXPECT_EQ(settings.mail_to, "author@example.com");
    EXPECT_EQ(settings.smtp_tls, MailSecurity::Implicit);
    EXPECT_EQ(settings.smtp_ca_file, "/etc/morvane/ca.pem");
}

// A file that is not there is no failure: the call returns true and the settings stand at port 25
// and STARTTLS. The second file may have mode 0644 because it holds no password, and the keys it
// leaves out stay empty.
TEST(MailSettingsTest, MissingFileOrKeysLeaveTheSettingsEmpty) {
    TemporaryDirectory directory;
    MailSettings settings;
    Text failure;
    ASSERT_TRUE(read_mail_settings(directory.file("mail.ini"), settings, failure));
    EXPECT_EQ(settings.smtp_server, "");
    EXPECT_EQ(settings.smtp_port, 25);
    EXPECT_EQ(settings.smtp_tls, MailSecurity::StartTls);

    write_file(directory.file("mail.ini"), "smtp_server=mail.example.com\n", 0644);
    ASSERT_TRUE(read_mail_settings(directory.file("mail.ini"), settings, failure));
    EXPECT_EQ(settings.smtp_server, "mail.example.com");
    EXPECT_EQ(settings.smtp_user, "");
    EXPECT_EQ(settings.mail_to, "");
}

// Each mode gives group or others at least one bit, and one is enough. 0601 lets others only
// execute, yet it is refused like 0644, so the rule is wider than the read bits.
TEST(MailSettingsTest, PasswordFileReadableByOthersIsRefused) {
    for (const mode_t mode : {0644, 0640, 0604, 0660, 0601}) {
        TemporaryDirectory directory;
        const std::string path = directory.file("mail.ini");
        write_file(path, full_settings, mode);
        MailSettings settings;
        Text failure;
        EXPECT_FALSE(read_mail_settings(path, settings, failure)) << std::oct << mode;
        EXPECT_NE(failure.find("“" + path + "”"), Text::npos);
        EXPECT_NE(failure.find("chmod 600 " + path), Text::npos);
        // The file does name a server, so an empty one here shows that a refusal hands out nothing
        // of what the file holds.
        EXPECT_EQ(settings.smtp_server, "");
        EXPECT_TRUE(settings.smtp_password.empty());
        expect_free_of_password(failure);
    }
}

// 0400 passes although it is not 0600: what counts is that group and others have no bits, not one
// exact mode. In the second file the password key is present but empty, so there is no secret to
// protect and 0644 is accepted.
TEST(MailSettingsTest, OwnerOnlyFileAndFileWithoutPasswordAreUsed) {
    TemporaryDirectory directory;
    MailSettings settings;
    Text failure;
    write_file(directory.file("a.ini"), full_settings, 0400);
    EXPECT_TRUE(read_mail_settings(directory.file("a.ini"), settings, failure));
    write_file(directory.file("b.ini"), "smtp_server=mail.example.com\nsmtp_password=\n", 0644);
    EXPECT_TRUE(read_mail_settings(directory.file("b.ini"), settings, failure));
}

// A value that is not understood is named by its key and line, never shown:
// it may be a password typed on the wrong line.
TEST(MailSettingsTest, ValuesThatAreNotUnderstoodAreRefusedByKeyAndLineWithoutTheValue) {
    const std::pair<std::string, const char*> cases[] = {
        {"smtp_tls=ssl\n", "第1行smtp_tls的值无效，应为starttls、implicit或none"},
        {"smtp_tls=\n", "第1行smtp_tls的值无效"},
        {"smtp_port=abc\n", "第1行smtp_port的值无效，应为1到65535之间的端口号"},
        {"smtp_port=70000\n", "第1行smtp_port的值无效"},
        {"smtp_server=a\r\n\r\nsmtp_port=" + test_password + "\r\n", "第3行smtp_port的值无效"},
        {"# settings\nsmtp_tls=" + test_password + "\n", "第2行smtp_tls的值无效"},
    };
    for (const auto& [contents, reason] : cases) {
        TemporaryDirectory directory;
        write_file(directory.file("mail.ini"), contents, 0600);
        MailSettings settings;
        Text failure;
        EXPECT_FALSE(read_mail_settings(directory.file("mail.ini"), settings, failure)) << reason;
        EXPECT_NE(failure.find(reason), Text::npos) << reason;
        EXPECT_NE(failure.find("“" + directory.file("mail.ini") + "”"), Text::npos) << reason;
        for (const char* value : {"ssl", "abc", "70000"}) EXPECT_EQ(failure.find(value), Text::npos) << reason;
        expect_free_of_password(failure);
    }
}

// A CR, NUL or other control character inside a value would reach the SMTP
// dialogue (MAIL FROM:<...>, AUTH) as it is: such a file is refused by key
// and line, as the writer refuses such values. Tabs inside stay: they are
// harmless there and the writer keeps them.
TEST(MailSettingsTest, ControlCharactersInsideAValueAreRefusedByKeyAndLine) {
    const std::pair<std::string, const char*> cases[] = {
        {"mail_from=a@example.com\rRCPT TO:<x@example.com>\r\n", "第1行mail_from的值含有换行符或其他控制字符"},
        {"smtp_server=a\r\nmail_to=b@\rexample.com\r\n", "第2行mail_to的值含有换行符或其他控制字符"},
        {std::string("smtp_user=a\0b\n", 12), "第1行smtp_user的值含有换行符或其他控制字符"},
        {"smtp_password=" + test_password + "\x1b[2J\n", "第1行smtp_password的值含有换行符或其他控制字符"},
        {"smtp_ca_file=/a\x7f\n", "第1行smtp_ca_file的值含有换行符或其他控制字符"},
        {"\n\nsmtp_server=a\x01" "b\n", "第3行smtp_server的值含有换行符或其他控制字符"},
    };
    for (const auto& [contents, reason] : cases) {
        TemporaryDirectory directory;
        write_file(directory.file("mail.ini"), contents, 0600);
        MailSettings settings;
        Text failure;
        EXPECT_FALSE(read_mail_settings(directory.file("mail.ini"), settings, failure)) << reason;
        EXPECT_NE(failure.find(reason), Text::npos) << failure;
        EXPECT_NE(failure.find("“" + directory.file("mail.ini") + "”"), Text::npos) << reason;
        EXPECT_EQ(settings.smtp_server, "") << reason;
        expect_free_of_password(failure);
    }
    // The accepted counterpart: the tab stands between two letters because blanks at the ends of a
    // value are trimmed, which would hide whether it was kept.
    TemporaryDirectory directory;
    write_file(directory.file("mail.ini"), "smtp_server=a\tb\r\n", 0600);
    MailSettings settings;
    Text failure;
    ASSERT_TRUE(read_mail_settings(directory.file("mail.ini"), settings, failure)) << failure;
    EXPECT_EQ(settings.smtp_server, "a\tb");
}

// The file is a few lines; one of megabytes is no settings file, and is not
// read into memory.
TEST(MailSettingsTest, AFileOfMoreThan64KiBIsRefused) {
    // The limit is inclusive: 65536 bytes are exactly 64 KiB and are read, one byte more is
    // refused, and 8u << 20 is 8 MiB.
    const std::pair<size_t, bool> cases[] = {{65536, true}, {65537, false}, {8u << 20, false}};
    for (const auto& [size, used] : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.file("mail.ini");
        std::string contents = "smtp_server=big.example.com\n";
        // Pads with one long comment line to the exact size. The first line has 28 bytes, so for
        // 65536 there are 65507 hash signs and a line feed: 28 + 65507 + 1 = 65536.
        contents += std::string(size - contents.size() - 1, '#') + "\n";
        write_file(path, contents, 0600);
        MailSettings settings;
        Text failure;
        EXPECT_EQ(read_mail_settings(path, settings, failure), used) << size;
        EXPECT_EQ(settings.smtp_server, used ? "big.example.com" : "") << size;
        if (!used) {
            EXPECT_EQ(failure, "邮件设置文件“" + path + "”大于64 KiB，不是邮件设置，不予读取!") << size;
        }
    }
}

// If the three bytes of the mark were kept, they would become part of the first line: its key
// would no longer be smtp_server, and a comment would no longer start with a hash sign. The last
// case has no mark and shows that nothing is cut from an ordinary file.
TEST(MailSettingsTest, AByteOrderMarkAtTheStartIsSkipped) {
    const std::pair<const char*, const char*> cases[] = {
        {"\xEF\xBB\xBFsmtp_server=bom.example.com\r\nmail_to=a@example.com\r\n", "bom.example.com"},
        {"\xEF\xBB\xBF# a comment first\nsmtp_server=after.example.com\n", "after.example.com"},
        {"smtp_server=plain.example.com\n", "plain.example.com"},
    };
    for (const auto& [contents, server] : cases) {
        TemporaryDirectory directory;
        write_file(directory.file("mail.ini"), contents, 0600);
        MailSettings settings;
        Text failure;
        ASSERT_TRUE(read_mail_settings(directory.file("mail.ini"), settings, failure)) << server;
        EXPECT_EQ(settings.smtp_server, server);
    }
}

// Opening a FIFO for reading waits for a writer; a device may stream for
// ever. Neither is read: the refusal comes at once.
TEST(MailSettingsTest, WhatIsNoRegularFileIsRefusedAtOnce) {
    // The maker gets the directory besides the path because the linked FIFO needs a second name
    // next to mail.ini.
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const TemporaryDirectory&)> make;
    };
    // The two links show that the kind of the target decides, since a check of the link itself
    // would not tell a FIFO from a settings file.
    const Case cases[] = {
        {"fifo", [](const std::string& path, const TemporaryDirectory&) { mkfifo(path.c_str(), 0600); }},
        {"link to a fifo",
         [](const std::string& path, const TemporaryDirectory& directory) {
             mkfifo(directory.file("pipe").c_str(), 0600);
             symlink(directory.file("pipe").c_str(), path.c_str());
         }},
        {"link to a device", [](const std::string& path, const TemporaryDirectory&) { symlink("/dev/zero", path.c_str()); }},
        {"directory", [](const std::string& path, const TemporaryDirectory&) { mkdir(path.c_str(), 0700); }},
    };
    for (const Case& c : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.file("mail.ini");
        c.make(path, directory);
        // The read runs on a thread of its own so that a blocked one fails the test and does not
        // hang it. The async policy is needed: a deferred call would not start until get(), and
        // wait_for would never report it ready. The path may be captured by reference because
        // get() waits for the thread before the path goes out of scope.
        auto reading = std::async(std::launch::async, [&path] {
            MailSettings settings;
            Text failure;
            const bool read = read_mail_settings(path, settings, failure);
            return std::make_pair(read, failure);
        });
        // Two seconds is a generous bound for a refusal that reads nothing. The result is kept in
        // a variable because a late reader has to be released before get(), which would otherwise
        // wait for ever.
        const bool done = reading.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        EXPECT_TRUE(done) << c.name << ": the read waits";
        // A reader stuck on a FIFO is let go by a writer that comes and goes.
        if (!done) ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        const auto [read, failure] = reading.get();
        EXPECT_FALSE(read) << c.name;
        EXPECT_EQ(failure, "邮件设置文件“" + path + "”不是普通文件，不予读取!") << c.name;
    }
}

TEST(MailSettingsTest, MissingSettingsNameTheFileAndEveryKey) {
    // Both a missing file and an incomplete one must give the path and the keys; only the opening
    // words depend on the flag.
    for (const bool exists : {false, true}) {
        const Text text = missing_mail_settings_text("/home/user/.local/share/morvane/mail.ini", exists);
        EXPECT_TRUE(text.starts_with(exists ? "邮件设置不完整" : "缺少邮件设置")) << exists;
        EXPECT_NE(text.find("“/home/user/.local/share/morvane/mail.ini”"), Text::npos);
        // The keys come from the shared list, so one added there must turn up in this text too.
        for (const char* key : mail_setting_keys) EXPECT_NE(text.find(key), Text::npos) << key;
    }
}

TEST(MailSettingsTest, LoadsMailIniFromTheProgramDirectory) {
    TemporaryDirectory directory;
    write_file(directory.file("mail.ini"), "smtp_server=beside.example.com\n", 0600);
    // The program directory is state of the whole process, so it is put back at the end for the
    // tests that follow. The checks in between are EXPECT and not ASSERT, since an ASSERT that
    // fails would return before the restore.
    const Text previous = program_directory();
    set_program_directory(directory.path().string());
    MailSettings settings;
    Text failure;
    EXPECT_EQ(mail_settings_path(), directory.file("mail.ini"));
    EXPECT_TRUE(load_mail_settings(settings, failure));
    EXPECT_EQ(settings.smtp_server, "beside.example.com");
    set_program_directory(previous);
}

}  // namespace
}  // namespace morvane
