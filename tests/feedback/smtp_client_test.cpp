// The client against a scripted peer on loopback: the exact bytes it sends,
// and what it makes of each kind of reply.
#include "feedback/smtp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <regex>

#include <gtest/gtest.h>

#include "scripted_peer.h"
#include "test_secrets.h"
#include "values/tick_count.h"

namespace morvane {
namespace {

using testing::expect_free_of_password;
using testing::ScriptedPeer;
using testing::test_password;
using testing::test_user;
using Steps = std::vector<ScriptedPeer::Step>;

// One literal holds ASCII, Chinese and a single backslash (the source escapes it), so the
// whole-message test sees one gb2312 encoded word cover the mix: 7 + 8 + 4 = 19 bytes, which
// base64 turns into 28 characters.
const Text subject = "Morvane相关建议\\BUG";
// The line break inside the body travels within the base64, not as a line of the protocol. In
// gb2312 the text is 36 bytes, so it fills one 48-character line without padding.
const Text body = "相关联系方式：qq 123\r\n建议\\BUG：很好";
// The domain matters beyond MAIL FROM: the tests also expect it after the @ of the Message-ID.
const Text sender = "feedback@example.com";
// The length counts in the dripped cases: these are 34 bytes with the line end, and the time to
// send them grows with each byte added. A change here shifts the timings of the limit tests.
const char* const greeting = "220 peer.example.com ESMTP ready\r\n";

// The client greets with the name of the machine it runs on, so the expected text has to be worked
// out at run time. The buffer is zeroed and one byte longer than the size passed to gethostname,
// which leaves a terminator in place even if a long name is cut off without one.
std::string local_name() {
    char name[101] = {};
    gethostname(name, 100);
    return name;
}
// Expected first command when the client has a password to send, since the reply to EHLO lists the
// login mechanisms.
std::string ehlo_line() { return "EHLO " + local_name() + "\r\n"; }
// Expected first command without a password, and the second one after a refused EHLO when security
// is None.
std::string helo_line() { return "HELO " + local_name() + "\r\n"; }

// Puts scripts end to end, so that a test writes out just its own opening and appends
// accepting_one_message(). The order of the parts is the order in which the peer plays them; an
// empty part, such as the replies of a case without a login, adds nothing.
Steps joined(std::initializer_list<Steps> parts) {
    Steps all;
    for (const Steps& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A server that takes one message for one recipient, then says goodbye.
Steps accepting_one_message() {
    // The replies answer, in order, MAIL FROM, one RCPT TO, DATA, the message itself and QUIT. A
    // script is strictly positional: a further recipient needs one more 250 step before this part,
    // or the 354 would answer the wrong command.
    return {ScriptedPeer::line("250 2.1.0 Ok\r\n"), ScriptedPeer::line("250 2.1.5 Ok\r\n"),
            ScriptedPeer::line("354 End data with <CR><LF>.<CR><LF>\r\n"),
            ScriptedPeer::data("250 2.0.0 Ok: queued\r\n"), ScriptedPeer::line("221 2.0.0 Bye\r\n")};
}

// What the client sends for a message to author@example.com, from MAIL FROM
// up to the end of DATA, without the header block and body in between.
bool is_delivery_to_author(const std::string& sent) {
    // The prefix runs on from DATA into the From header, so an extra recipient or any command in
    // between makes this false. The end must be the closing dot, so callers strip the QUIT with
    // before_quit first.
    return sent.starts_with("MAIL FROM:<feedback@example.com>\r\nRCPT TO:<author@example.com>\r\nDATA\r\nFrom: ") &&
           sent.ends_with("\r\n.\r\n");
}

// The transcript past its first `opening_size` bytes, without the 6 bytes
// of the "QUIT\r\n" that ends it.
std::string before_quit(const std::string& transcript, size_t opening_size) {
    // Needs a transcript of at least opening_size + 6 bytes, as the length is computed by unsigned
    // subtraction. The six bytes are dropped unseen; whether they really are the QUIT has to be
    // checked apart from this.
    return transcript.substr(opening_size, transcript.size() - opening_size - 6);
}

// Cuts the value of a header (the Date, the Message-ID) out of a
// transcript, so the rest compares exactly.
std::string cut_header(const std::string& transcript, const std::string& name, std::string& value) {
    // The leading line end ties the match to the start of a line, so the same word inside a value
    // or a body line does not count.
    const std::string marker = "\r\n" + name + ": ";
    const size_t start = transcript.find(marker);
    // Without the header the transcript comes back unchanged and value keeps what it held, so a
    // comparison against the placeholder fails visibly instead of passing.
    if (start == std::string::npos) return transcript;
    const size_t from = start + marker.size();
    const size_t end = transcript.find("\r\n", from);
    value = transcript.substr(from, end - from);
    // The line stays and its value gives way to the name in angle brackets, so "Date: " followed
    // by any time becomes "Date: <Date>". Position and spelling of the header are therefore still
    // compared. Only the first match is replaced.
    return transcript.substr(0, from) + "<" + name + ">" + transcript.substr(end);
}

// Pins the complete dialogue byte for byte: login, envelope, headers, body and QUIT. Any change to
// header order, encoding or line ends shows up here first.
TEST(SmtpClientTest, LogsInWithLoginAndSendsTheExactMessage) {
    // Four recipients and MAIL FROM need five 250 replies: three stand here and two come with
    // accepting_one_message(). The replies are alike, so it does not matter which of them answers
    // which command.
    ScriptedPeer peer(joined({{ScriptedPeer::send(greeting),
                               ScriptedPeer::line("250-peer.example.com\r\n250-AUTH PLAIN LOGIN\r\n250 HELP\r\n"),
                               ScriptedPeer::line("334 VXNlcm5hbWU6\r\n"), ScriptedPeer::line("334 UGFzc3dvcmQ6\r\n"),
                               ScriptedPeer::line("235 2.7.0 Authentication successful\r\n"),
                               // three more 250s, for four recipients in all
                               ScriptedPeer::line("250 2.1.5 Ok\r\n"), ScriptedPeer::line("250 2.1.5 Ok\r\n"),
                               ScriptedPeer::line("250 2.1.5 Ok\r\n")},
                              accepting_one_message()}));
    SmtpClient client;
    // With a password the default is STARTTLS, and this peer does not offer it, so without this
    // line the opening would fail before any login.
    client.set_security(MailSecurity::None);
    // The client stamps the message with the current time, which the test cannot fix. It takes the
    // clock on both sides of the submission, and the Date may match either, so a second that ticks
    // over in between does no harm.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port(), test_user, test_password));
    // The To list mixes a bare address, a display name with an address in brackets, and a trailing
    // semicolon. The semicolon must not yield a further, empty recipient.
    EXPECT_EQ(client.send_message(subject, body, "a@example.com, 作者 <author@example.com>;", "cc@example.com",
                                  "hidden@example.com", sender),
              "");
    const std::time_t after = std::time(nullptr);
    // The session has to end before the transcript is taken: transcript() waits for the client to
    // close, and would otherwise sit out the quiet period and lack the QUIT.
    client.end_session();

    std::string date, message_id;
    const std::string transcript = cut_header(cut_header(peer.transcript(), "Date", date), "Message-ID", message_id);
    // Recipients are announced in the order To, Cc, Bcc. The hidden one appears in an RCPT TO but
    // in no header. No reply address was passed, so Reply-To repeats the sender. The body's one
    // base64 line is followed by an empty line before the dot.
    EXPECT_EQ(transcript, ehlo_line() +
                              "AUTH LOGIN\r\n"
                              "ZmVlZGJhY2tAZXhhbXBsZS5jb20=\r\n"
                              "UHctN2YzazktU2VjcmV0\r\n"
                              "MAIL FROM:<feedback@example.com>\r\n"
                              "RCPT TO:<a@example.com>\r\n"
                              "RCPT TO:<author@example.com>\r\n"
                              "RCPT TO:<cc@example.com>\r\n"
                              "RCPT TO:<hidden@example.com>\r\n"
                              "DATA\r\n"
                              "From: feedback@example.com\r\n"
                              "To: a@example.com,=?gb2312?B?1/fV3w==?= <author@example.com>\r\n"
                              "Cc: cc@example.com\r\n"
                              "Subject: =?gb2312?B?TW9ydmFuZc/gudi9qNLpXEJVRw==?=\r\n"
                              "Date: <Date>\r\n"
                              "Message-ID: <Message-ID>\r\n"
                              "Reply-To: feedback@example.com\r\n"
                              "MIME-Version: 1.0\r\n"
                              "Content-type: text/plain; charset=\"gb2312\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "\r\n"
                              "z+C52MGqz7W3vcq9o7pxcSAxMjMNCr2o0ulcQlVHo7q63LrD\r\n"
                              "\r\n.\r\n"
                              "QUIT\r\n");
    EXPECT_TRUE(date == date_header_text(before) || date == date_header_text(after)) << date;
    // regex_match has to cover the whole value: 14 digits, a dot, 16 lower-case hexadecimal digits
    // and the sender's domain, all in angle brackets.
    EXPECT_TRUE(std::regex_match(message_id, std::regex("<[0-9]{14}\\.[0-9a-f]{16}@example\\.com>"))) << message_id;
}

// Two messages of one session: each has an identity of its own.
TEST(SmtpClientTest, EveryMessageGetsItsOwnMessageId) {
    // The first message's replies are written out because accepting_one_message() ends with the
    // answer to QUIT, which may come only after the second message. No password is given, so the
    // first 250 answers HELO.
    ScriptedPeer peer(joined({{ScriptedPeer::send(greeting), ScriptedPeer::line("250 peer\r\n"),
                               ScriptedPeer::line("250 Ok\r\n"), ScriptedPeer::line("250 Ok\r\n"),
                               ScriptedPeer::line("354 go\r\n"), ScriptedPeer::data("250 queued\r\n")},
                              accepting_one_message()}));
    SmtpClient client;
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port()));
    EXPECT_EQ(client.send_message("One", "1", "author@example.com", "", "", sender), "");
    EXPECT_EQ(client.send_message("Two", "2", "author@example.com", "", "", sender), "");
    client.end_session();
    const std::string transcript = peer.transcript();
    // Finds the first end of DATA and then the next MAIL FROM. The split is needed because
    // cut_header looks no further than the first header of that name, which would give the first
    // identity twice.
    const size_t second_message = transcript.find("MAIL FROM", transcript.find("\r\n.\r\n"));
    std::string first, second;
    // Only the value handed back through the last argument is of interest here; the shortened
    // transcript is dropped.
    cut_header(transcript.substr(0, second_message), "Message-ID", first);
    cut_header(transcript.substr(second_message), "Message-ID", second);
    EXPECT_TRUE(first.starts_with("<") && first.ends_with("@example.com>")) << first;
    EXPECT_TRUE(second.starts_with("<") && second.ends_with("@example.com>")) << second;
    // Both messages can easily be made within the same second and have the same sender, so the
    // part that varies within a second must tell them apart.
    EXPECT_NE(first, second);
}

// One server offer and the login it should bring about. login_replies and expected_login belong
// together: a mismatch in the number of lines would shift the replies that follow. Both are empty
// when the client should go straight on to MAIL FROM.
struct AuthCase {
    const char* name;
    const char* ehlo_reply;
    Steps login_replies;  // one reply per line the client sends for the login
    std::string expected_login;
};

// Test names and listings show the case by name, never its bytes (which
// hold credentials).
void PrintTo(const AuthCase& c, std::ostream* out) { *out << c.name; }

class AuthSelectionTest : public ::testing::TestWithParam<AuthCase> {};

// Plays the offered mechanisms, the login and one delivery, then takes the transcript apart from
// the front: EHLO, the expected login, the delivery, QUIT.
TEST_P(AuthSelectionTest, ChoosesTheMechanismAndStillDelivers) {
    const AuthCase& c = GetParam();
    ScriptedPeer peer(joined({{ScriptedPeer::send(greeting), ScriptedPeer::line(c.ehlo_reply)}, c.login_replies,
                              accepting_one_message()}));
    SmtpClient client;
    client.set_security(MailSecurity::None);
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port(), test_user, test_password));
    EXPECT_EQ(client.send_message("Hello", "Hi there", "author@example.com", "", "", sender), "");
    client.end_session();

    const std::string transcript = peer.transcript();
    // Stops the test on a mismatch, since the substr below relies on this prefix being there.
    ASSERT_TRUE(transcript.starts_with(ehlo_line()));
    const std::string after_ehlo = transcript.substr(ehlo_line().size());
    // Requiring MAIL FROM right behind the login rules out a second mechanism being tried.
    // EXPECT_TRUE prints the expression on failure, not the two strings as EXPECT_EQ would, which
    // keeps the encoded login out of the test output.
    EXPECT_TRUE(after_ehlo.starts_with(c.expected_login + "MAIL FROM:"));
    EXPECT_TRUE(is_delivery_to_author(before_quit(after_ehlo, c.expected_login.size())));
    EXPECT_TRUE(transcript.ends_with("QUIT\r\n"));
}

// LOGIN wins although PLAIN is listed first. LOGIN takes three replies, as name and password go on
// lines of their own; PLAIN takes two, as both go on one line after the 334. A 235 straight after
// AUTH PLAIN ends the login, so no credentials line follows. With no usable mechanism the mail
// goes out without a login, and the opening still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Mechanisms, AuthSelectionTest,
    ::testing::Values(
        AuthCase{"LoginPreferredOverPlain", "250-peer\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n",
                 {ScriptedPeer::line("334 VXNlcm5hbWU6\r\n"), ScriptedPeer::line("334 UGFzc3dvcmQ6\r\n"),
                  ScriptedPeer::line("235 ok\r\n")},
                 "AUTH LOGIN\r\nZmVlZGJhY2tAZXhhbXBsZS5jb20=\r\nUHctN2YzazktU2VjcmV0\r\n"},
        AuthCase{"PlainWhenOnlyPlain", "250-peer\r\n250 AUTH PLAIN\r\n",
                 {ScriptedPeer::line("334 \r\n"), ScriptedPeer::line("235 ok\r\n")},
                 "AUTH PLAIN\r\nAGZlZWRiYWNrQGV4YW1wbGUuY29tAFB3LTdmM2s5LVNlY3JldA==\r\n"},
        AuthCase{"NoLoginWhenOnlyOtherMechanisms", "250-peer\r\n250 AUTH CRAM-MD5 XOAUTH2\r\n", {}, ""},
        AuthCase{"NoLoginWithoutAuthLine", "250-peer\r\n250 SIZE 1000000\r\n", {}, ""},
        AuthCase{"OldStyleAuthEqualsLogin", "250-peer\r\n250 AUTH=LOGIN\r\n",
                 {ScriptedPeer::line("334 VXNlcm5hbWU6\r\n"), ScriptedPeer::line("334 UGFzc3dvcmQ6\r\n"),
                  ScriptedPeer::line("235 ok\r\n")},
                 "AUTH LOGIN\r\nZmVlZGJhY2tAZXhhbXBsZS5jb20=\r\nUHctN2YzazktU2VjcmV0\r\n"},
        AuthCase{"MechanismNamesIgnoreCase", "250-peer\r\n250 auth plain\r\n",
                 {ScriptedPeer::line("334 \r\n"), ScriptedPeer::line("235 ok\r\n")},
                 "AUTH PLAIN\r\nAGZlZWRiYWNrQGV4YW1wbGUuY29tAFB3LTdmM2s5LVNlY3JldA==\r\n"},
        AuthCase{"AcceptedAtOnceInsteadOf334", "250-peer\r\n250 AUTH PLAIN\r\n", {ScriptedPeer::line("235 ok\r\n")},
                 "AUTH PLAIN\r\n"}),
    [](const ::testing::TestParamInfo<AuthCase>& info) { return info.param.name; });

// HELO brings no list of extensions, so there is no mechanism to choose and the session opens
// without a login although a password was given. The peer serves a single connection, so a client
// that reconnected would not get through this script.
TEST(SmtpClientTest, RefusedEhloGetsHeloOnTheSameConnection) {
    ScriptedPeer peer(joined({{ScriptedPeer::send(greeting), ScriptedPeer::line("502 5.5.2 Error: command not recognized\r\n"),
                               ScriptedPeer::line("250 peer.example.com\r\n")},
                              accepting_one_message()}));
    SmtpClient client;
    client.set_security(MailSecurity::None);
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port(), test_user, test_password));
    EXPECT_EQ(client.send_message("Hello", "Hi", "author@example.com", "", "", sender), "");
    client.end_session();
    const std::string transcript = peer.transcript();
    EXPECT_TRUE(transcript.starts_with(ehlo_line() + helo_line() + "MAIL FROM:<feedback@example.com>\r\n"));
    EXPECT_EQ(transcript.find("AUTH"), std::string::npos);
}

// The password, not the user name, decides: with a name and an empty password the client neither
// asks for extensions nor insists on encryption.
TEST(SmtpClientTest, EmptyPasswordGreetsWithHeloInTheClearEvenWhenTlsIsPreferred) {
    ScriptedPeer peer(joined({{ScriptedPeer::send(greeting), ScriptedPeer::line("250 peer.example.com\r\n")},
                              accepting_one_message()}));
    SmtpClient client;  // STARTTLS is the default, but there is no secret to protect
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port(), test_user, ""));
    EXPECT_EQ(client.send_message("Hello", "Hi", "author@example.com", "", "", sender), "");
    client.end_session();
    const std::string transcript = peer.transcript();
    EXPECT_TRUE(transcript.starts_with(helo_line() + "MAIL FROM:"));
    EXPECT_TRUE(is_delivery_to_author(before_quit(transcript, helo_line().size())));
}

// A failed login must leave nothing half open. The client sends QUIT by itself, as end_session is
// not called here, and a later send is turned down locally.
TEST(SmtpClientTest, RefusedPasswordEndsTheSessionAndTheNextSendSaysNotConnected) {
    ScriptedPeer peer({ScriptedPeer::send(greeting), ScriptedPeer::line("250-peer\r\n250 AUTH LOGIN\r\n"),
                       ScriptedPeer::line("334 VXNlcm5hbWU6\r\n"), ScriptedPeer::line("334 UGFzc3dvcmQ6\r\n"),
                       ScriptedPeer::line("535 5.7.8 Error: authentication failed\r\n"),
                       ScriptedPeer::line("221 2.0.0 Bye\r\n")});
    SmtpClient client;
    client.set_security(MailSecurity::None);
    EXPECT_FALSE(client.open_session("127.0.0.1", peer.port(), test_user, test_password));
    EXPECT_FALSE(client.is_connected());
    // The text names the server and speaks of the login, not of the connection, so the user can
    // tell a wrong password from an unreachable host.
    EXPECT_EQ(client.open_failure_text(), "登录指定SMTP邮件服务器“127.0.0.1”失败!");
    EXPECT_EQ(client.send_message(subject, body, "author@example.com", "", "", sender), "未连接到SMTP服务器!");
    // These texts can end up in front of a user, so they are checked for the password as well.
    expect_free_of_password(client.open_failure_text());
    expect_free_of_password(client.last_error_text());
    EXPECT_TRUE(peer.transcript().ends_with("UHctN2YzazktU2VjcmV0\r\nQUIT\r\n"));
}

// One refused address must not cost the session. RSET clears the MAIL FROM already accepted by the
// server, so that the next message can start afresh on the same connection.
TEST(SmtpClientTest, RefusedRecipientReturnsTheServersTextAfterRsetAndKeepsTheSession) {
    // The replies before the shared part answer HELO, MAIL FROM, the refused RCPT TO and RSET.
    // Leaving out the last would hand the RSET a reply meant for the second message.
    ScriptedPeer peer(joined(
        {{ScriptedPeer::send(greeting), ScriptedPeer::line("250 peer.example.com\r\n"), ScriptedPeer::line("250 Ok\r\n"),
          ScriptedPeer::line("550 5.1.1 <nobody@example.com>: Recipient address rejected\r\n"),
          ScriptedPeer::line("250 2.0.0 Ok\r\n")},
         accepting_one_message()}));
    SmtpClient client;
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port()));
    // The caller gets the server's text without the code and the line end; the code is available
    // separately. An empty result is what means success.
    EXPECT_EQ(client.send_message("Hello", "Hi", "nobody@example.com", "", "", sender),
              "5.1.1 <nobody@example.com>: Recipient address rejected");
    // The code has to remain that of the refusal, not become the 250 that answers RSET.
    EXPECT_EQ(client.last_reply_code(), 550);
    EXPECT_TRUE(client.is_connected());
    EXPECT_EQ(client.send_message("Hello", "Hi", "author@example.com", "", "", sender), "");
    client.end_session();
    const std::string transcript = peer.transcript();
    // RSET follows the refused recipient directly, so no DATA was attempted for a message without
    // an accepted recipient.
    const std::string refused = helo_line() + "MAIL FROM:<feedback@example.com>\r\nRCPT TO:<nobody@example.com>\r\nRSET\r\n";
    ASSERT_TRUE(transcript.starts_with(refused));
    EXPECT_TRUE(is_delivery_to_author(before_quit(transcript, refused.size())));
}

// A body given by its length alone. It consists of zero bytes, and base64 turns three of those
// into "AAAA", so the expected text can be built by counting.
struct BodyCase {
    size_t body_bytes;
    std::string expected_end;  // the end of DATA after the empty line that ends the headers
};

// Test names and listings show the case by name, never its bytes.
void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.body_bytes << " bytes"; }

class BodyLinesTest : public ::testing::TestWithParam<BodyCase> {};

// Pins how many line ends stand between the encoded body and the closing dot, which depends on
// whether the last base64 line is exactly full.
TEST_P(BodyLinesTest, EndsWithTheRightEmptyLinesBeforeTheDot) {
    const BodyCase& c = GetParam();
    ScriptedPeer peer(joined({{ScriptedPeer::send(greeting), ScriptedPeer::line("250 peer\r\n")}, accepting_one_message()}));
    SmtpClient client;
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port()));
    // The length is passed explicitly, so the zero bytes are content and do not end the string.
    EXPECT_EQ(client.send_message("Hello", std::string(c.body_bytes, '\0'), "author@example.com", "", "", sender), "");
    client.end_session();
    const std::string transcript = peer.transcript();
    // The commands before the message hold no empty line, so the first one found is the end of the
    // headers; its four bytes are skipped below.
    const size_t headers_end = transcript.find("\r\n\r\n");
    ASSERT_NE(headers_end, std::string::npos);
    EXPECT_EQ(transcript.substr(headers_end + 4), c.expected_end + "QUIT\r\n");
}

// A full line is 57 bytes, 57 / 3 * 4 = 76 characters, and brings its own line end, so three line
// ends precede the dot. 54 bytes give 72 characters and two line ends. 58 bytes spill one byte
// onto a second line, "AA==", again with two. An empty body leaves just the two.
INSTANTIATE_TEST_SUITE_P(
    Lengths, BodyLinesTest,
    ::testing::Values(BodyCase{57, std::string(76, 'A') + "\r\n\r\n\r\n.\r\n"},
                      BodyCase{54, std::string(72, 'A') + "\r\n\r\n.\r\n"},
                      BodyCase{58, std::string(76, 'A') + "\r\nAA==\r\n\r\n.\r\n"},
                      BodyCase{0, "\r\n\r\n.\r\n"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return "Bytes" + std::to_string(info.param.body_bytes); });

// The empty reply makes the peer read MAIL FROM and stay silent. The next steps still answer, so
// the client can reset and leave in good order after giving up on the one reply.
TEST(SmtpClientTest, SilenceLongerThanTheReplyTimeOutFailsTheWait) {
    ScriptedPeer peer({ScriptedPeer::send(greeting), ScriptedPeer::line("250 peer\r\n"),
                       ScriptedPeer::line(""),  // MAIL FROM gets no answer
                       ScriptedPeer::line("250 2.0.0 Ok\r\n"), ScriptedPeer::line("221 Bye\r\n")});
    SmtpClient client;
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port()));
    const uint32_t start = tick_count_ms();
    EXPECT_EQ(client.send_message("Hello", "Hi", "author@example.com", "", "", sender), "接收数据超时!");
    // Unsigned subtraction gives the right span even if the tick counter wraps during the wait.
    EXPECT_GE(tick_count_ms() - start, 2000u);
    // -1 stands for no reply received, so a caller cannot mistake the code of an earlier command
    // for the answer to this one.
    EXPECT_EQ(client.last_reply_code(), -1);
    client.end_session();
    EXPECT_EQ(peer.transcript(), helo_line() + "MAIL FROM:<feedback@example.com>\r\nRSET\r\nQUIT\r\n");
}

// The time-out is not a multiple of the 250 ms polling, so a wait that only
// looked at the clock every 250 ms would still take the late greeting.
TEST(SmtpClientTest, ReplyAfterTheTimeOutHasPassedIsTooLate) {
    // With a limit of 300 ms, a check at 250 ms finds time left and the next at 500 ms would find
    // the greeting that came at 450 ms. The wait must therefore end at 300 ms rather than at the
    // next poll.
    ScriptedPeer peer({ScriptedPeer::pause(450), ScriptedPeer::send(greeting), ScriptedPeer::line("221 Bye\r\n")});
    SmtpClient client;
    EXPECT_FALSE(client.open_session("127.0.0.1", peer.port(), "", "", 300));
    EXPECT_EQ(client.open_failure_text(), "接收数据超时!");
    EXPECT_FALSE(client.is_connected());
}

// A dash after the code announces a further line, so this reply is complete in itself but not
// finished. The client waits for the rest until its time-out of 1000 ms and then hands back what
// it has, code and line end included. The 250 does not make it a success: the result is not empty.
TEST(SmtpClientTest, TimeOutAfterAPartialReplyReportsWhatCame) {
    ScriptedPeer peer({ScriptedPeer::send(greeting), ScriptedPeer::line("250 peer\r\n"),
                       ScriptedPeer::line("250-first line of a reply that never ends\r\n"),
                       ScriptedPeer::line("250 2.0.0 Ok\r\n"), ScriptedPeer::line("221 Bye\r\n")});
    SmtpClient client;
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port(), "", "", 1000));
    EXPECT_EQ(client.send_message("Hello", "Hi", "author@example.com", "", "", sender),
              "250-first line of a reply that never ends\r\n");
    client.end_session();
}

TEST(SmtpClientTest, ReplyLargerThanTheBoundFailsWithNetworkError) {
    // The four bytes of "220-" come on top of the bound, so the reply exceeds it by four, and with
    // no line end in it the client cannot finish the reply early.
    std::string flood = "220-";
    flood.append(SmtpClient::max_reply_bytes, 'x');
    ScriptedPeer peer({ScriptedPeer::send(flood), ScriptedPeer::close()});
    SmtpClient client;
    EXPECT_FALSE(client.open_session("127.0.0.1", peer.port()));
    EXPECT_EQ(client.open_failure_text(), "网络出错!");
    EXPECT_FALSE(client.is_connected());
}

// The greeting arrives in two separate sends, the first ending in a continuation line. If the
// client took the first part for the whole, the late "220 last" would be read as the answer to
// HELO and the list would come out wrong.
TEST(SmtpClientTest, MultiLineRepliesAreReadWholeIntoTheExtensionList) {
    ScriptedPeer peer({ScriptedPeer::send("220-peer.example.com ESMTP\r\n220-second line\r\n"),
                       ScriptedPeer::send("220 last\r\n"),
                       ScriptedPeer::line("250-peer.example.com\r\n250-SIZE 10240000\r\n250-AUTH  LOGIN PLAIN \r\n"
                                          "250 8BITMIME\r\n"),
                       ScriptedPeer::line("221 Bye\r\n")});
    SmtpClient client;
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port()));
    // Stops here on a wrong size, because the lines below index into the list.
    ASSERT_EQ(client.extensions().size(), 4u);
    // The first line of the reply is kept as an entry like the others, so the server's name sits
    // at index 0 and the real extensions start at 1.
    EXPECT_EQ(client.extensions()[0].keyword, "peer.example.com");
    EXPECT_EQ(client.extensions()[1].keyword, "SIZE");
    EXPECT_EQ(client.extensions()[1].parameters, "10240000");
    EXPECT_EQ(client.extensions()[2].keyword, "AUTH");
    // The doubled space after the keyword and the trailing one are dropped, while the single space
    // between the parameters stays.
    EXPECT_EQ(client.extensions()[2].parameters, "LOGIN PLAIN");
    // Despite its name, this holds the text of the latest reply's last line after a success too.
    EXPECT_EQ(client.last_error_text(), "8BITMIME");
    client.end_session();
    EXPECT_EQ(peer.transcript(), helo_line() + "QUIT\r\n");
}

// One set of address texts with a single flaw in it, and the message send_message should return.
// The other fields are valid, so the result can be traced to that flaw.
struct AddressCase {
    const char* name;
    Text to, cc, bcc, sender, reply_address;
    Text expected;
};

// Test names and listings show the case by name, never its bytes (which
// hold credentials).
void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

class AddressTextTest : public ::testing::TestWithParam<AddressCase> {};

// The address texts are checked in full before MAIL FROM, so a malformed Bcc or reply address is
// caught while the server knows nothing of the message and no RSET is needed.
TEST_P(AddressTextTest, RefusesBeforeSendingAnything) {
    const AddressCase& c = GetParam();
    ScriptedPeer peer({ScriptedPeer::send(greeting), ScriptedPeer::line("250 peer\r\n"), ScriptedPeer::line("221 Bye\r\n")});
    SmtpClient client;
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port()));
    EXPECT_EQ(client.send_message("Hello", "Hi", c.to, c.cc, c.bcc, c.sender, c.reply_address), c.expected);
    client.end_session();
    // Nothing between HELO and QUIT: no command of the message reached the server.
    EXPECT_EQ(peer.transcript(), helo_line() + "QUIT\r\n");
}

// To, Cc and Bcc share one error text, while sender and reply address have their own. Brackets
// count by order as well as by presence: "x> <y" has both and is still refused. A list made of
// separators alone is treated like an empty one, as no recipient rather than as a format error.
INSTANTIATE_TEST_SUITE_P(
    Malformed, AddressTextTest,
    ::testing::Values(AddressCase{"CloseBeforeOpen", ">a@example.com<", "", "", sender, sender, "目的邮件地址格式错误!"},
                      AddressCase{"OpenWithoutClose", "Bee <b@example.com", "", "", sender, sender, "目的邮件地址格式错误!"},
                      AddressCase{"BadCc", "a@example.com", "<c@example.com", "", sender, sender, "目的邮件地址格式错误!"},
                      AddressCase{"BadBcc", "a@example.com", "", "x> <y", sender, sender, "目的邮件地址格式错误!"},
                      AddressCase{"BadSender", "a@example.com", "", "", "me <me@example.com", sender, "发信人邮件地址格式错误!"},
                      AddressCase{"BadReplyAddress", "a@example.com", "", "", sender, "<r@example.com", "回复邮件地址格式错误!"},
                      AddressCase{"OnlySeparators", " , ;", "", "", sender, sender, "未指定发送地址!"},
                      AddressCase{"NoRecipient", "", "", "", sender, sender, "未指定发送地址!"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

TEST(SmtpClientTest, SendWithoutSessionSaysNotConnected) {
    SmtpClient client;
    EXPECT_EQ(client.send_message(subject, body, "author@example.com", "", "", sender), "未连接到SMTP服务器!");
    // An empty server name makes the opening fail like any other bad target.
    EXPECT_FALSE(client.open_session("", 25));
}

// A loopback port that nobody listens on.
int closed_port() {
    // The port in the zeroed address is 0, so bind picks a free one and getsockname reads it back.
    // listen is not called and the socket is closed again, so a connection attempt there is
    // refused at once.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// Refusal at the connection stage has a text of its own, different from that of a failed login,
// and includes the server's name.
TEST(SmtpClientTest, UnreachableServerIsNamedInTheFailure) {
    SmtpClient client;
    EXPECT_FALSE(client.open_session("127.0.0.1", closed_port()));
    EXPECT_EQ(client.open_failure_text(), "连接指定SMTP邮件服务器“127.0.0.1”失败!");
    EXPECT_FALSE(client.is_connected());
}

// Two peers are needed, as each serves one connection. The first transcript is taken while the
// second session is still open, so its QUIT must come from the second open_session.
TEST(SmtpClientTest, SecondOpeningEndsTheFirstSessionWithQuit) {
    ScriptedPeer first({ScriptedPeer::send(greeting), ScriptedPeer::line("250 peer\r\n"), ScriptedPeer::line("221 Bye\r\n")});
    ScriptedPeer second({ScriptedPeer::send(greeting), ScriptedPeer::line("250 peer\r\n"), ScriptedPeer::line("221 Bye\r\n")});
    SmtpClient client;
    ASSERT_TRUE(client.open_session("127.0.0.1", first.port()));
    ASSERT_TRUE(client.open_session("127.0.0.1", second.port()));
    EXPECT_EQ(first.transcript(), helo_line() + "QUIT\r\n");
    client.end_session();
    EXPECT_EQ(second.transcript(), helo_line() + "QUIT\r\n");
}

// STARTTLS is the default when there is a password: without the server's
// offer, or when the handshake breaks, the login is never sent.

TEST(SmtpClientTest, ServerWithoutStartTlsGetsNoCredentials) {
    // The peer offers login mechanisms but not STARTTLS. The tempting path would be to log in
    // unencrypted; the client has to leave with QUIT instead and say why.
    ScriptedPeer peer({ScriptedPeer::send(greeting), ScriptedPeer::line("250-peer\r\n250 AUTH PLAIN LOGIN\r\n"),
                       ScriptedPeer::line("221 Bye\r\n")});
    SmtpClient client;
    EXPECT_FALSE(client.open_session("127.0.0.1", peer.port(), test_user, test_password));
    EXPECT_EQ(client.open_failure_text(),
              "SMTP邮件服务器“127.0.0.1”不支持加密连接(STARTTLS)，为保护密码未发送登录信息!");
    EXPECT_EQ(peer.transcript(), ehlo_line() + "QUIT\r\n");
}

// With security None the client falls back to HELO here. Under STARTTLS that would be pointless,
// since HELO cannot reveal whether the server offers encryption, so it quits.
TEST(SmtpClientTest, RefusedEhloUnderStartTlsGetsNoCredentials) {
    ScriptedPeer peer({ScriptedPeer::send(greeting), ScriptedPeer::line("502 5.5.2 no\r\n"), ScriptedPeer::line("221 Bye\r\n")});
    SmtpClient client;
    EXPECT_FALSE(client.open_session("127.0.0.1", peer.port(), test_user, test_password));
    EXPECT_EQ(peer.transcript(), ehlo_line() + "QUIT\r\n");
}

TEST(SmtpClientTest, BrokenHandshakeAfterStartTlsIsItsOwnFailure) {
    // The 220 invites the client to start TLS. The peer then reads the first raw bytes, which have
    // no line structure, answers with plain text and closes.
    ScriptedPeer peer({ScriptedPeer::send(greeting), ScriptedPeer::line("250-peer\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n"),
                       ScriptedPeer::line("220 2.0.0 Ready to start TLS\r\n"),
                       ScriptedPeer::bytes("this is not a TLS record\r\n"), ScriptedPeer::close()});
    SmtpClient client;
    EXPECT_FALSE(client.open_session("127.0.0.1", peer.port(), test_user, test_password));
    EXPECT_FALSE(client.is_connected());
    EXPECT_EQ(client.open_failure_text(), "与SMTP邮件服务器“127.0.0.1”建立加密连接失败!");
    const std::string transcript = peer.transcript();
    EXPECT_TRUE(transcript.starts_with(ehlo_line() + "STARTTLS\r\n\x16\x03"));  // then the TLS ClientHello
    // The server did offer AUTH LOGIN before the handshake, so this shows the client does not
    // return to it in the clear.
    EXPECT_EQ(transcript.find("AUTH"), std::string::npos);
    expect_free_of_password(transcript);
}

// The offer was made but the command is refused. The channel is still plain at this point, so the
// client can say QUIT, and it must not go on to log in.
TEST(SmtpClientTest, RefusedStartTlsIsItsOwnFailure) {
    ScriptedPeer peer({ScriptedPeer::send(greeting), ScriptedPeer::line("250-peer\r\n250 STARTTLS\r\n"),
                       ScriptedPeer::line("454 4.7.0 TLS not available\r\n"), ScriptedPeer::line("221 Bye\r\n")});
    SmtpClient client;
    EXPECT_FALSE(client.open_session("127.0.0.1", peer.port(), test_user, test_password));
    EXPECT_EQ(client.open_failure_text(), "SMTP邮件服务器“127.0.0.1”拒绝建立加密连接(STARTTLS)!");
    EXPECT_EQ(peer.transcript(), ehlo_line() + "STARTTLS\r\nQUIT\r\n");
}

// No peer runs for this test. The error text speaks of the certificate file and not of the
// connection, which shows that the file is read first.
TEST(SmtpClientTest, UnreadableCaFileFailsBeforeConnecting) {
    SmtpClient client;
    client.set_security(MailSecurity::StartTls, "/nonexistent/ca.pem");
    EXPECT_FALSE(client.open_session("127.0.0.1", 25, test_user, test_password));
    EXPECT_EQ(client.open_failure_text(), "无法读取证书文件“/nonexistent/ca.pem”!");
    EXPECT_FALSE(client.is_connected());
}


// --- Overall limits -----------------------------------------------------------
// A server that sends a byte now and then never trips the reply time-out,
// which only counts silence. The limits on a whole reply and on a whole
// submission stop it; here they are made short so that the cases run fast.

// A listener whose queue is full: a further connection attempt is neither
// taken nor refused, it hangs.
class FullListener {
public:
    // Fills the queue of a listener that accepts nobody, so that the next connection attempt gets
    // no answer. The object must outlive that attempt.
    FullListener() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Even a backlog of 0 leaves some room on Linux, which is why filler connections are
        // needed on top.
        listen(listener_, 0);
        // bind chose the port, and reading it into the same address also makes that address the
        // target of the fillers.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int& filler : fillers_) {
            // Non-blocking, because a filler that finds the queue full would otherwise hang in
            // connect, just as the client is meant to. The result of connect is not looked at: an
            // attempt still in progress is expected.
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        // Gives the kernel time to put the fillers into the queue; a client that came sooner might
        // still find a place.
        usleep(100 * 1000);
    }
    ~FullListener() {
        for (const int filler : fillers_) close(filler);
        close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    // Kept open until the destructor, since they are what occupies the queue.
    int fillers_[3] = {};
};

// One slow server, the limits set against it, and the span in which opening and sending together
// have to end.
struct LimitCase {
    const char* name;
    Steps script;  // empty: the full listener
    MailTimeLimits limits;
    bool opens;  // whether open_session succeeds before the limit strikes
    // The span the submission must end in: the limits it runs into, and
    // some time on top for a loaded machine.
    uint32_t least_ms, most_ms;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LimitCase.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class TimeLimitTest : public ::testing::TestWithParam<LimitCase> {};

// Measures opening and sending as one span, since a limit may strike in either.
TEST_P(TimeLimitTest, ASlowServerIsCutOffAtTheLimit) {
    const LimitCase& c = GetParam();
    // Just one of the two servers is built per case, and neither should exist for the other. Both
    // are declared before the client, so they outlive it.
    std::optional<ScriptedPeer> peer;
    std::optional<FullListener> full;
    if (c.script.empty()) full.emplace(); else peer.emplace(c.script);
    SmtpClient client;
    client.set_time_limits(c.limits);
    // Taken before the opening, so that a hanging connection attempt counts as well.
    const uint32_t start = tick_count_ms();
    const bool opened = client.open_session("127.0.0.1", peer ? peer->port() : full->port());
    EXPECT_EQ(opened, c.opens) << client.open_failure_text();
    // Called even when the opening failed; it then returns an error text without a session to wait
    // on, so one check covers both kinds of case.
    const Text result = client.send_message("Hello", "Hi", "author@example.com", "", "", sender);
    const uint32_t elapsed = tick_count_ms() - start;
    EXPECT_FALSE(result.empty());
    EXPECT_GE(elapsed, c.least_ms);
    // The lower bound shows that the client did not give up early, and this upper one that the
    // limit, not the server's end, stopped the wait.
    EXPECT_LT(elapsed, c.most_ms) << "the limit did not stop the wait";
    // Outside the measured span, so the parting from a slow server does not count against the
    // bounds.
    client.end_session();
}

// Each case's server would keep the client at least twice as long as the
// upper bound if the limit did not strike, so the bound can leave seconds
// for a loaded machine. A greeting of 34 bytes at one byte per 150 ms takes
// 5.1 s in all, but the reply limit ends its wait, and then the wait for the
// answer to QUIT; each dripped "250 Ok" takes 400 ms, so the fourth reply
// runs into the submission limit (without it: 1.6 s of replies, then up to
// the 3 s reply limit for the message's); a connection attempt to a full
// listener would hang for as long as nothing cuts it off.
INSTANTIATE_TEST_SUITE_P(
    Limits, TimeLimitTest,
    ::testing::Values(
        LimitCase{"DrippedGreetingOutlastsTheReplyLimit",
                  {ScriptedPeer::dripped(ScriptedPeer::send(greeting), 150)},
                  {.reply_ms = 500, .submission_ms = 10000}, false, 1000, 3000},
        LimitCase{"DrippedRepliesOutlastTheSubmissionLimit",
                  {ScriptedPeer::send(greeting), ScriptedPeer::dripped(ScriptedPeer::line("250 peer\r\n"), 40),
                   ScriptedPeer::dripped(ScriptedPeer::line("250 Ok\r\n"), 50),
                   ScriptedPeer::dripped(ScriptedPeer::line("250 Ok\r\n"), 50),
                   ScriptedPeer::dripped(ScriptedPeer::line("354 go\r\n"), 50)},
                  {.reply_ms = 3000, .submission_ms = 1000}, true, 1000, 3000},
        LimitCase{"HangingConnectionAttemptOutlastsTheSubmissionLimit", {},
                  {.reply_ms = 10000, .submission_ms = 700}, false, 700, 5000}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// Within the limits a dripping server is served as before.
TEST(SmtpClientTest, DrippedRepliesWithinTheLimitsAreTaken) {
    // The greeting takes about 34 * 5 = 170 ms and the answer to HELO about 10 * 5 = 50 ms, far
    // below the 1500 ms for a reply and the 3000 ms for the submission. Slowness alone must not be
    // treated as a failure.
    ScriptedPeer peer(joined({{ScriptedPeer::dripped(ScriptedPeer::send(greeting), 5),
                               ScriptedPeer::dripped(ScriptedPeer::line("250 peer\r\n"), 5)},
                              accepting_one_message()}));
    SmtpClient client;
    client.set_time_limits({.reply_ms = 1500, .submission_ms = 3000});
    ASSERT_TRUE(client.open_session("127.0.0.1", peer.port()));
    EXPECT_EQ(client.send_message("Hello", "Hi", "author@example.com", "", "", sender), "");
    client.end_session();
}

}  // namespace
}  // namespace morvane
