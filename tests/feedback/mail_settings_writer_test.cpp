// Saving mail.ini: what is written reads back the same, only the owner may
// read it, and a refused or failed save leaves the old file as it was.
#include "feedback/mail_settings_writer.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mail_test_server.h"
#include "temporary_directory.h"
#include "test_secrets.h"

namespace morvane {
namespace {

using testing::expect_free_of_password;
using testing::read_whole_file;
using testing::TemporaryDirectory;
using testing::test_password;

// Port and security differ from what an empty file gives (25 and STARTTLS), so a key that was not
// written or not read back shows up as a difference.
MailSettings full_settings() {
    MailSettings settings;
    settings.smtp_server = "smtp.example.com";
    settings.smtp_port = 465;
    settings.smtp_user = "feedback@example.com";
    settings.smtp_password = test_password;
    settings.mail_from = "反馈 <feedback@example.com>";
    settings.mail_to = "author@example.com";
    settings.smtp_tls = MailSecurity::Implicit;
    settings.smtp_ca_file = "/etc/morvane/ca.pem";
    return settings;
}

// Lets a test see files a save has left beside mail.ini. The order of directory entries is
// unspecified, which does not matter while one name is expected.
std::vector<std::string> names_in(const TemporaryDirectory& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
        names.push_back(entry.path().filename().string());
    return names;
}

// The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits. If
// stat fails, the zeroed status gives 0, which does not match 0600.
mode_t permission_bits(const std::string& path) {
    struct stat status{};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// The save starts from an older file with mode 0644, a comment and another server. This shows that
// the old contents are replaced and not merged, and that the loose mode is not inherited by a file
// that now holds a password.
TEST(MailSettingsWriterTest, WritesEveryKeyForTheOwnerOnlyAndReadsBackTheSame) {
    TemporaryDirectory directory;
    const std::string path = directory.file("mail.ini");
    std::ofstream(path) << "# old settings\nsmtp_server=old.example.com\n";
    chmod(path.c_str(), 0644);
    Text failure;
    ASSERT_TRUE(write_mail_settings(path, full_settings(), failure)) << failure;
    // Compared byte for byte, which fixes the order of the keys and the CRLF at the end of each
    // line, the last one included.
    EXPECT_EQ(read_whole_file(path), "smtp_server=smtp.example.com\r\n"
                                     "smtp_port=465\r\n"
                                     "smtp_user=feedback@example.com\r\n"
                                     "smtp_password=" + test_password + "\r\n"
                                     "mail_from=反馈 <feedback@example.com>\r\n"
                                     "mail_to=author@example.com\r\n"
                                     "smtp_tls=implicit\r\n"
                                     "smtp_ca_file=/etc/morvane/ca.pem\r\n");
    EXPECT_EQ(permission_bits(path), 0600u);
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"mail.ini"});

    MailSettings read;
    ASSERT_TRUE(read_mail_settings(path, read, failure)) << failure;
    const MailSettings written = full_settings();
    EXPECT_EQ(read.smtp_server, written.smtp_server);
    EXPECT_EQ(read.smtp_port, written.smtp_port);
    EXPECT_EQ(read.smtp_user, written.smtp_user);
    EXPECT_TRUE(read.smtp_password == written.smtp_password);
    EXPECT_EQ(read.mail_from, written.mail_from);
    EXPECT_EQ(read.mail_to, written.mail_to);
    EXPECT_EQ(read.smtp_tls, written.smtp_tls);
    EXPECT_EQ(read.smtp_ca_file, written.smtp_ca_file);
}

// Reading cuts a value at its line's end and trims blanks at both ends, so
// such values would come back changed (or add a line of their own).
TEST(MailSettingsWriterTest, RefusesValuesThatWouldNotReadBackTheSame) {
    // Each case spoils one field of settings that are otherwise good, so the reason can only come
    // from that field. The lambdas capture nothing and so convert to the plain function pointer.
    struct Case {
        const char* name;
        void (*spoil)(MailSettings&);
        const char* reason;
    };
    // The first value shows the danger: written as it is, it would add a second line, smtp_port=1.
    // A tab at the end of the password is told as a blank, while a line feed there is told as a
    // control character.
    const Case cases[] = {
        {"line break in the server", [](MailSettings& s) { s.smtp_server = "a\nsmtp_port=1"; }, "smtp_server的值不能含有换行符或其他控制字符。"},
        {"carriage return in the user", [](MailSettings& s) { s.smtp_user = "a\rb"; }, "smtp_user的值不能含有换行符或其他控制字符。"},
        {"line break in the password", [](MailSettings& s) { s.smtp_password += "\n"; }, "smtp_password的值不能含有换行符或其他控制字符。"},
        {"escape in the sender", [](MailSettings& s) { s.mail_from = "a\x1b[2J"; }, "mail_from的值不能含有换行符或其他控制字符。"},
        {"nul in the server", [](MailSettings& s) { s.smtp_server = std::string("a\0b", 3); }, "smtp_server的值不能含有换行符或其他控制字符。"},
        {"password led by a blank", [](MailSettings& s) { s.smtp_password = " " + test_password; }, "密码的开头和结尾不能是空格。"},
        {"password ended by a tab", [](MailSettings& s) { s.smtp_password += "\t"; }, "密码的开头和结尾不能是空格。"},
    };
    for (const Case& c : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.file("mail.ini");
        std::ofstream(path) << "smtp_server=old.example.com\n";
        MailSettings settings = full_settings();
        c.spoil(settings);
        Text failure;
        EXPECT_FALSE(write_mail_settings(path, settings, failure)) << c.name;
        EXPECT_EQ(failure, c.reason) << c.name;
        expect_free_of_password(failure);
        EXPECT_EQ(read_whole_file(path), "smtp_server=old.example.com\n") << c.name;
        EXPECT_EQ(names_in(directory), std::vector<std::string>{"mail.ini"}) << c.name;
    }
}

// A disk that fills up in the middle of the save: a child process whose
// file-size limit stops the write part-way.
TEST(MailSettingsWriterTest, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
    TemporaryDirectory directory;
    const std::string path = directory.file("mail.ini");
    const std::string old_bytes = "smtp_server=old.example.com\r\nsmtp_port=25\r\n";
    std::ofstream(path) << old_bytes;
    // The file-size limit holds for a whole process, so it is set in a child and the test program
    // keeps its own. A failed gtest check in the child would not reach the parent, so the outcome
    // travels in the exit status.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process; once it is ignored, a write beyond the limit fails
        // with EFBIG and the save has to deal with the error.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{40, 40};
        setrlimit(RLIMIT_FSIZE, &limit);
        Text failure;
        const bool written = write_mail_settings(path, full_settings(), failure);
        // _exit skips static destructors and exit handlers and does not flush the stdio buffers
        // copied by fork, so the parent's pending output does not appear twice.
        _exit(written ? 0 : failure == "无法保存邮件设置文件“" + path + "”：磁盘空间不够!" ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0: written despite the limit, 2: another failure text";
    EXPECT_EQ(read_whole_file(path), old_bytes);
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"mail.ini"});
}

// The test does not create the folder "gone", and the save does not create it either. The message
// carries no cause here, unlike the one for a full disk.
TEST(MailSettingsWriterTest, AFolderThatIsNotThereIsTold) {
    TemporaryDirectory directory;
    const std::string path = directory.file("gone/mail.ini");
    Text failure;
    EXPECT_FALSE(write_mail_settings(path, full_settings(), failure));
    EXPECT_EQ(failure, "无法保存邮件设置文件“" + path + "”!");
}

}  // namespace
}  // namespace morvane
