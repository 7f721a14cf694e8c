// Reading mail.ini, and refusing one whose password others could read.
#include "feedback/mail_settings.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "temporary_directory.h"
#include "test_secrets.h"
#include "values/program_directory.h"

namespace morvane {
namespace {

using testing::expect_free_of_password;
using testing::TemporaryDirectory;
using testing::test_password;

void write_file(const std::string& path, const std::string& contents, mode_t mode) {
    std::ofstream(path, std::ios::binary) << contents;
    chmod(path.c_str(), mode);
}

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
    EXPECT_TRUE(settings.smtp_password == test_password);
    EXPECT_EQ(settings.mail_from, "反馈 <feedback@example.com>");
    EXPECT_EQ(settings.mail_to, "author@example.com");
    EXPECT_EQ(settings.smtp_tls, MailSecurity::Implicit);
    EXPECT_EQ(settings.smtp_ca_file, "/etc/morvane/ca.pem");
}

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
        EXPECT_EQ(settings.smtp_server, "");
        EXPECT_TRUE(settings.smtp_password.empty());
        expect_free_of_password(failure);
    }
}

TEST(MailSettingsTest, OwnerOnlyFileAndFileWithoutPasswordAreUsed) {
    TemporaryDirectory directory;
    MailSettings settings;
    Text failure;
    write_file(directory.file("a.ini"), full_settings, 0400);
    EXPECT_TRUE(read_mail_settings(directory.file("a.ini"), settings, failure));
    write_file(directory.file("b.ini"), "smtp_server=mail.example.com\nsmtp_password=\n", 0644);
    EXPECT_TRUE(read_mail_settings(directory.file("b.ini"), settings, failure));
}

TEST(MailSettingsTest, ValuesThatAreNotUnderstoodAreRefusedByName) {
    const std::pair<const char*, const char*> cases[] = {
        {"smtp_tls=ssl\n", "smtp_tls的值“ssl”无效"},
        {"smtp_tls=\n", "smtp_tls的值“”无效"},
        {"smtp_port=abc\n", "smtp_port的值“abc”无效"},
        {"smtp_port=70000\n", "smtp_port的值“70000”无效"},
    };
    for (const auto& [contents, reason] : cases) {
        TemporaryDirectory directory;
        write_file(directory.file("mail.ini"), contents, 0600);
        MailSettings settings;
        Text failure;
        EXPECT_FALSE(read_mail_settings(directory.file("mail.ini"), settings, failure)) << contents;
        EXPECT_NE(failure.find(reason), Text::npos) << contents;
    }
}

TEST(MailSettingsTest, LoadsMailIniFromTheProgramDirectory) {
    TemporaryDirectory directory;
    write_file(directory.file("mail.ini"), "smtp_server=beside.example.com\n", 0600);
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
