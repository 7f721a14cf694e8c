// The client against a real SMTP server on loopback (aiosmtpd, started by
// the test): delivery in the clear, over STARTTLS and over implicit TLS with
// a certificate made for the test, each message parsed back by Python's
// email package; and every way the encrypted login can be refused.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "child_process.h"
#include "mail_test_server.h"
#include "feedback/smtp_client.h"
#include "temporary_directory.h"
#include "test_secrets.h"

namespace morvane {
namespace {

using testing::ChildProcess;
using testing::expect_free_of_password;
using testing::hex;
using testing::MailTestServer;
using testing::run_program;
using testing::TemporaryDirectory;
using testing::test_password;
using testing::test_user;

// These tests drive SmtpClient from a mail.ini on disk to the server's own record of what it saw.
// Each one makes a throwaway directory and certificates, starts a server that uses them, and then
// logs in with the port that server reports. The delivery and refusal tests run the client in this
// process, while the exit tests run a separate probe program. Besides the client's return values,
// they compare the server's event log as exact text, so an extra login, a missing QUIT or a
// command sent outside TLS fails the test.
const std::string openssl_program = "/usr/bin/openssl";

// A certificate authority and a server certificate it signed for
// "localhost" only, made with the openssl command in `directory`.
struct Certificates {
    std::string ca_file, certificate_file, key_file;
};

// Fills `made` with the paths before any command runs, so they are set even when the result is
// false. The files can be relied on after a true result.
bool make_certificates(const TemporaryDirectory& directory, Certificates& made) {
    const std::string config = directory.file("openssl.cnf");
    // The unnamed stream is closed at the end of this statement, so the whole config is on disk
    // before openssl reads it. One file serves all three commands: [req] and [dn] for the
    // requests, [ca] for the self-signed certificate and [server] for the signing.
    std::ofstream(config) << "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = Morvane Test CA\n"
                             "[ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                             "subjectKeyIdentifier = hash\n"
                             "[server]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature\n"
                             "extendedKeyUsage = serverAuth\nsubjectAltName = DNS:localhost\n";
    made = {directory.file("ca.pem"), directory.file("server.pem"), directory.file("server.key")};
    const std::string ca_key = directory.file("ca.key");
    const std::string request = directory.file("server.csr");
    // With -nodes the keys are written without a passphrase, so no command stops to ask for one.
    const std::vector<std::string> key_options = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> make_ca = {openssl_program, "req", "-x509", "-config", config, "-extensions", "ca",
                                        "-days", "2", "-keyout", ca_key, "-out", made.ca_file};
    // The options have to come after the subcommand, which is element 1. Inserting at 2 puts them
    // right after "req", and at 3 in the request below, right after "-new".
    make_ca.insert(make_ca.begin() + 2, key_options.begin(), key_options.end());
    // The config's own name is that of the authority, so -subj replaces it here with the server's.
    std::vector<std::string> make_request = {openssl_program, "req", "-new", "-config", config, "-subj",
                                             "/CN=localhost", "-keyout", made.key_file, "-out", request};
    make_request.insert(make_request.begin() + 3, key_options.begin(), key_options.end());
    // The order matters: signing reads the authority's certificate and key from the first command
    // and the request from the second. The && stops at the first failure. The server extensions
    // are added while signing, through -extfile, since the request carries none.
    return run_program(make_ca) && run_program(make_request) &&
           run_program({openssl_program, "x509", "-req", "-in", request, "-CA", made.ca_file, "-CAkey", ca_key,
                        "-CAcreateserial", "-days", "2", "-extfile", config, "-extensions", "server", "-out",
                        made.certificate_file});
}

// The shared test server taking the test's user and password, writing into
// a folder of `directory`.
class TestMailServer : public MailTestServer {
public:
    TestMailServer(const std::string& tls, const TemporaryDirectory& directory, const Certificates& certificates,
                   const std::vector<std::string>& excluded = {})
        : MailTestServer(received_folder(directory),
                         {tls, test_user, test_password, certificates.certificate_file, certificates.key_file, excluded}) {}

private:
    // Static because it runs while the base class's arguments are being evaluated, before there is
    // an object to call it on.
    static std::string received_folder(const TemporaryDirectory& directory) {
        const std::string folder = directory.file("received");
        std::filesystem::create_directory(folder);
        return folder;
    }
};

const Text feedback_subject = "Morvane相关建议\\BUG";
// The last character of the first part, 喆, is outside GB2312 proper but present in GBK, whereas
// the delivery test expects the label gb2312. The body also has inner CRLFs and no final one, and
// must come back byte for byte.
const Text feedback_body =
    "相关联系方式：qq 123456\r\n建议\\BUG：记账后余额没有刷新，请看看。喆\r\n"
    "第二行：The quick brown fox jumps over the lazy dog.";

// The settings a user would keep in mail.ini, written and read back.
MailSettings settings_from_file(const TemporaryDirectory& directory, const std::string& lines) {
    const std::string path = directory.file("mail.ini");
    std::ofstream(path, std::ios::binary) << lines;
    // Narrows the file, which holds a password, to mode 0600 whatever the umask gave it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    MailSettings settings;
    Text failure;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After a failure the caller carries on with whatever the settings then hold.
    EXPECT_TRUE(read_mail_settings(path, settings, failure)) << failure;
    return settings;
}

// An empty `ca_file` drops the smtp_ca_file line altogether instead of writing an empty value. The
// login user is also the sender, which is why the delivery test expects the same address in both
// roles.
std::string mail_ini(const std::string& host, int port, const std::string& tls, const std::string& ca_file,
                     const std::string& password = test_password) {
    return "smtp_server=" + host + "\nsmtp_port=" + std::to_string(port) + "\nsmtp_user=" + test_user +
           "\nsmtp_password=" + password + "\nmail_from=" + test_user + "\nmail_to=作者 <author@example.com>\n" +
           "smtp_tls=" + tls + "\n" + (ca_file.empty() ? "" : "smtp_ca_file=" + ca_file + "\n");
}

struct DeliveryCase {
    const char* name;
    const char* server_tls;
    const char* client_tls;
    const char* host;
    // Login mechanisms the server is told to leave out. Leaving out LOGIN makes the client fall
    // back to PLAIN.
    std::vector<std::string> excluded;
    Text subject;
    const char* mechanism;
    // "yes" or "no", spelled as the server reports it, so that it can be compared with the log and
    // the message directly.
    const char* encrypted;
};

// Test names and listings show the case by name, never its bytes (which
// hold credentials).
void PrintTo(const DeliveryCase& c, std::ostream* out) { *out << c.name; }

class RealServerDeliveryTest : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(RealServerDeliveryTest, DeliversAMessageThatDecodesToTheSameTexts) {
    const DeliveryCase& c = GetParam();
    // Declared before the server so that it is destroyed after it: the server's certificates and
    // received mail live in here.
    TemporaryDirectory directory;
    Certificates certificates;
    ASSERT_TRUE(make_certificates(directory, certificates));
    TestMailServer server(c.server_tls, directory, certificates, c.excluded);
    ASSERT_NE(server.port(), 0) << "the test mail server did not start";
    // The settings can't be written earlier, because the port is known once the server is up.
    const MailSettings settings =
        settings_from_file(directory, mail_ini(c.host, server.port(), c.client_tls, certificates.ca_file));

    SmtpClient client;
    ASSERT_TRUE(client.open_session(settings)) << client.open_failure_text();
    EXPECT_EQ(client.is_encrypted(), std::string(c.encrypted) == "yes");
    // An empty text means success; a failed send returns its error text, as the refusal test
    // shows.
    EXPECT_EQ(client.send_message(c.subject, feedback_body, settings.mail_to, "", "", settings.mail_from), "");
    // Must come before the log is read, since the expected events end with the QUIT this sends.
    client.end_session();

    // Checked for emptiness first, because at() below would throw on a missing key.
    const auto message = server.message(1);
    ASSERT_FALSE(message.empty()) << "no message arrived";
    EXPECT_EQ(message.at("subject_hex"), hex(c.subject));
    EXPECT_EQ(message.at("body_hex"), hex(feedback_body));
    EXPECT_EQ(message.at("mail_from"), test_user);
    EXPECT_EQ(message.at("from_address"), test_user);
    EXPECT_EQ(message.at("reply_to_address"), test_user);
    EXPECT_EQ(message.at("rcpt_tos"), "author@example.com");
    EXPECT_EQ(message.at("to_address"), "author@example.com");
    EXPECT_EQ(message.at("to_name_hex"), hex("作者"));
    EXPECT_EQ(message.at("content_type"), "text/plain");
    EXPECT_EQ(message.at("charset"), "gb2312");
    EXPECT_EQ(message.at("transfer_encoding"), "base64");
    EXPECT_TRUE(message.at("message_id").starts_with("<") && message.at("message_id").ends_with("@example.com>"))
        << message.at("message_id");
    EXPECT_EQ(message.at("tls"), c.encrypted);
    // For StartTlsPlainLongSubject this is "AUTH PLAIN accepted tls=yes", then "QUIT tls=yes".
    EXPECT_EQ(server.events(), std::string("AUTH ") + c.mechanism + " accepted tls=" + c.encrypted + "\nQUIT tls=" +
                                   c.encrypted + "\n");
}

// 48 characters take 96 bytes in GB2312 and 128 in base64, more than the 75 characters one encoded
// word in a header may have. The subject therefore has to be split and still decode as one text.
const Text long_subject =
    "关于记账软件的建议：希望能够增加按月份统计支出和支入的功能，并且可以导出报表，谢谢作者的辛苦工作";

// The TLS cases connect to "localhost" because the certificate names no other host; the clear ones
// can use the address.
INSTANTIATE_TEST_SUITE_P(
    Modes, RealServerDeliveryTest,
    ::testing::Values(
        DeliveryCase{"ClearLogin", "none", "none", "127.0.0.1", {}, feedback_subject, "LOGIN", "no"},
        DeliveryCase{"ClearPlain", "none", "none", "127.0.0.1", {"LOGIN"}, feedback_subject, "PLAIN", "no"},
        DeliveryCase{"StartTlsLogin", "starttls", "starttls", "localhost", {}, feedback_subject, "LOGIN", "yes"},
        DeliveryCase{"StartTlsPlainLongSubject", "starttls", "starttls", "localhost", {"LOGIN"}, long_subject,
                     "PLAIN", "yes"},
        DeliveryCase{"ImplicitTls", "implicit", "implicit", "localhost", {}, feedback_subject, "LOGIN", "yes"}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

enum class CaChoice { Given, Left_out, Missing };

struct RefusalCase {
    const char* name;
    const char* server_tls;
    const char* client_tls;
    const char* host;
    CaChoice ca;
    std::string password;
    Text expected_failure;  // a prefix of the open failure text
    // The server's whole log. Empty means that neither a login nor a QUIT was recorded.
    std::string expected_events;
};

// Test names and listings show the case by name, never its bytes (which
// hold credentials).
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RealServerRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RealServerRefusalTest, FailsClearlyAndSendsNoCredentialsInTheClear) {
    const RefusalCase& c = GetParam();
    TemporaryDirectory directory;
    Certificates certificates;
    ASSERT_TRUE(make_certificates(directory, certificates));
    TestMailServer server(c.server_tls, directory, certificates);
    ASSERT_NE(server.port(), 0) << "the test mail server did not start";
    // Missing names a file that is never created in the fresh directory, so the setting is present
    // but unreadable. Left_out yields an empty text, which mail_ini turns into no setting at all.
    const std::string ca_file = c.ca == CaChoice::Given     ? certificates.ca_file
                                : c.ca == CaChoice::Missing ? directory.file("no-such-ca.pem")
                                                            : "";
    const MailSettings settings =
        settings_from_file(directory, mail_ini(c.host, server.port(), c.client_tls, ca_file, c.password));

    SmtpClient client;
    EXPECT_FALSE(client.open_session(settings));
    EXPECT_FALSE(client.is_connected());
    // Copied before the send below, so the checks see the text left by the failed open.
    const Text failure = client.open_failure_text();
    // Compared inside EXPECT_TRUE so that a failure doesn't print the text, which might hold the
    // password.
    EXPECT_TRUE(failure.starts_with(c.expected_failure)) << "failure text does not start as expected";
    EXPECT_EQ(client.send_message(feedback_subject, feedback_body, settings.mail_to, "", "", settings.mail_from),
              "未连接到SMTP服务器!");
    EXPECT_TRUE(server.message(1).empty());
    EXPECT_EQ(server.events(), c.expected_events);
    expect_free_of_password(failure);
    expect_free_of_password(client.last_error_text());
    // The helper above looks for the shared test password, but WrongPasswordOverTls logs in with
    // another one, so the case's own password is searched for too.
    EXPECT_EQ(failure.find(c.password), Text::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RealServerRefusalTest,
    ::testing::Values(
        RefusalCase{"UntrustedCertificate", "starttls", "starttls", "localhost", CaChoice::Left_out, test_password,
                    "SMTP邮件服务器“localhost”的证书未通过验证：", ""},
        RefusalCase{"CertificateForAnotherHost", "starttls", "starttls", "127.0.0.1", CaChoice::Given, test_password,
                    "SMTP邮件服务器“127.0.0.1”的证书不属于该主机名!", ""},
        RefusalCase{"ImplicitUntrustedCertificate", "implicit", "implicit", "localhost", CaChoice::Left_out,
                    test_password, "SMTP邮件服务器“localhost”的证书未通过验证：", ""},
        RefusalCase{"ImplicitAgainstPlainGreeting", "starttls", "implicit", "localhost", CaChoice::Given,
                    test_password, "与SMTP邮件服务器“localhost”建立加密连接失败!", ""},
        RefusalCase{"NoStartTlsOffered", "none", "starttls", "localhost", CaChoice::Given, test_password,
                    "SMTP邮件服务器“localhost”不支持加密连接(STARTTLS)，为保护密码未发送登录信息!", "QUIT tls=no\n"},
        RefusalCase{"MissingCaFile", "starttls", "starttls", "localhost", CaChoice::Missing, test_password,
                    "无法读取证书文件“", ""},
        RefusalCase{"WrongPasswordOverTls", "starttls", "starttls", "localhost", CaChoice::Given, "Wrong-Pass-5b2e1",
                    "登录指定SMTP邮件服务器“localhost”失败!",
                    "AUTH LOGIN refused tls=yes\nQUIT tls=yes\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The process-wide client says QUIT when the process ends, whether main
// returns or exit() is called from deep inside (the toolbar's exit button),
// and after the TLS library has been used.
class ExitTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ExitTest, EndOfProcessEndsTheSession) {
    TemporaryDirectory directory;
    Certificates certificates;
    ASSERT_TRUE(make_certificates(directory, certificates));
    TestMailServer server("implicit", directory, certificates);
    ASSERT_NE(server.port(), 0) << "the test mail server did not start";
    // The password goes through the environment and not the arguments, which other users can see
    // in a process listing. The last argument picks the way the probe ends.
    EXPECT_TRUE(testing::run_program({MORVANE_MAIL_EXIT_PROBE, "localhost", std::to_string(server.port()), test_user,
                                      certificates.ca_file, GetParam()},
                                     {"MAIL_TEST_PASSWORD=" + test_password}, false));
    // Both ways of ending must leave the same log.
    EXPECT_EQ(server.events(), "AUTH LOGIN accepted tls=yes\nQUIT tls=yes\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitTest, ::testing::Values("return", "exit"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace morvane
