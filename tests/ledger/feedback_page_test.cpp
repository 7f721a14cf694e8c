// The feedback page on the real main window: the default text, the contact
// prompt, the checks before sending, and delivery to a real SMTP server on
// loopback (aiosmtpd) or to none.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>

#include "../feedback/mail_test_server.h"
#include "feedback/feedback_page.h"
#include "feedback/mail_settings.h"
#include "ledger_fixture.h"
#include "ui/properties.h"
#include "ui/test_seam.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

namespace morvane::testing {
namespace {

const std::string mail_user = "feedback@example.com";
const std::string mail_password = "Pw-7f3k9-Secret";

// The shared test server in the clear, taking mail_user with `password`.
MailTestServer mail_server(const std::string& out, const std::string& password) {
    MailServerOptions options;
    options.user = mail_user;
    options.password = password;
    return MailTestServer(out, options);
}

// A loopback port on which nobody listens.
int closed_port() {
    const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(socket_fd);
    return ntohs(address.sin_port);
}

class FeedbackPageTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        start_configured();
        click_toolbar(0);
    }
    void TearDown() override {
        end_feedback_session();
        LedgerTest::TearDown();
    }
    void write_mail_settings(int port) {
        write_file("mail.ini", "smtp_server=127.0.0.1\nsmtp_port=" + std::to_string(port) +
                                   "\nsmtp_tls=none\nsmtp_user=" + mail_user + "\nsmtp_password=" + mail_password +
                                   "\nmail_from=ledger@example.com\nmail_to=author@example.com\n");
        std::filesystem::permissions(path("mail.ini"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    void submit(const Text& suggestion, const Text& contact, bool anonymous) {
        set_text("编辑框建议", suggestion);
        set_text("编辑框1", contact);
        if (read_bool(main_widget("选择框1"), prop::checked) != anonymous) click("选择框1");
        forget_boxes();
        click("按钮1");
    }
};

// The default text's last line, the hint about the double-click, is whole
// inside the box as the page shows it, with nothing scrolled.
TEST_F(FeedbackPageTest, DefaultTextShowsItsLastLineWhole) {
    auto* box = static_cast<QTextEdit*>(qt_widget(main_widget("编辑框建议")));
    ASSERT_EQ(text_of("编辑框建议"), feedback_default_text());
    process_events();
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
    QTextCursor last(box->document()->lastBlock());
    last.movePosition(QTextCursor::EndOfBlock);
    const QRect line = box->cursorRect(last);
    EXPECT_GE(line.top(), 0);
    EXPECT_LE(line.bottom(), box->viewport()->height() - 1)
        << "the last line ends at " << line.bottom() << " in a " << box->viewport()->height() << "-pixel view";
}

TEST_F(FeedbackPageTest, ShowingThePageOffersTheDefaultTextAndKeepsWhatWasTyped) {
    EXPECT_EQ(text_of("编辑框建议"), feedback_default_text());
    set_text("编辑框建议", "列表可以排序吗");
    click_toolbar(2);
    click_toolbar(0);
    EXPECT_EQ(text_of("编辑框建议"), "列表可以排序吗");
    double_click("编辑框建议");
    EXPECT_EQ(text_of("编辑框建议"), "");
    click_toolbar(4);
    click_toolbar(0);
    EXPECT_EQ(text_of("编辑框建议"), feedback_default_text());
}

TEST_F(FeedbackPageTest, TheCheckBoxHidesAndShowsTheContactPromptKeepingItsText) {
    set_text("编辑框1", "12345");
    click("选择框1");
    EXPECT_FALSE(visible("编辑框1"));
    EXPECT_FALSE(visible("标签1"));
    click("选择框1");
    EXPECT_TRUE(visible("编辑框1"));
    EXPECT_TRUE(visible("标签1"));
    EXPECT_EQ(text_of("编辑框1"), "12345");
}

struct RefusedCase {
    const char* suggestion;
    const char* contact;
    bool anonymous;
    const char* text;
    const char* caption;
};

class FeedbackRefusedTest : public FeedbackPageTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FeedbackRefusedTest, NothingIsSentWithoutASuggestionOrAContact) {
    MailTestServer server = mail_server(directory_, mail_password);
    ASSERT_GT(server.port(), 0);
    write_mail_settings(server.port());
    submit(GetParam().suggestion, GetParam().contact, GetParam().anonymous);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, GetParam().text);
    EXPECT_EQ(boxes()[0].caption, GetParam().caption);
    EXPECT_TRUE(server.message(1).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, FeedbackRefusedTest,
    ::testing::Values(RefusedCase{"", "12345", false, "请填写您对本软件的建议或者BUG！\r\n\r\n小提示：用鼠标双击可清空内容哦~", "发送错误"},
                      RefusedCase{"", "", true, "请填写您对本软件的建议或者BUG！\r\n\r\n小提示：用鼠标双击可清空内容哦~", "发送错误"},
                      RefusedCase{"好用", "", false, "请留下您的联系方式，任意邮箱或者QQ号码", "提示"}));

struct DeliveryCase {
    const char* suggestion;
    const char* contact;
    bool anonymous;
    const char* body;
};

class FeedbackDeliveryTest : public FeedbackPageTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(FeedbackDeliveryTest, TheMailReachesTheServerWithItsBody) {
    MailTestServer server = mail_server(directory_, mail_password);
    ASSERT_GT(server.port(), 0);
    write_mail_settings(server.port());
    submit(GetParam().suggestion, GetParam().contact, GetParam().anonymous);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "发送成功");
    EXPECT_EQ(boxes()[0].text, "感谢您的建议，我们将尽快测试并修复您所提交的BUG");
    const auto message = server.message(1);
    EXPECT_EQ(message.at("body_hex"), hex(GetParam().body));
    EXPECT_EQ(message.at("subject_hex"), hex("Morvane相关建议\\BUG"));
    EXPECT_EQ(message.at("rcpt_tos"), "author@example.com");
    EXPECT_EQ(message.at("mail_from"), "ledger@example.com");
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FeedbackDeliveryTest,
    ::testing::Values(DeliveryCase{"列表能排序吗", "QQ 12345", false, "相关联系方式：QQ 12345\r\n建议\\BUG：列表能排序吗"},
                      DeliveryCase{"   ", "不该寄出", true,
                                   "相关联系方式：此人很懒，没有留下任何联系方式。\r\n建议\\BUG：   "}));

TEST_F(FeedbackPageTest, TheDefaultTextIsSentAsTheSuggestion) {
    MailTestServer server = mail_server(directory_, mail_password);
    ASSERT_GT(server.port(), 0);
    write_mail_settings(server.port());
    set_text("编辑框1", "a@b.c");
    forget_boxes();
    click("按钮1");
    EXPECT_EQ(server.message(1).at("body_hex"),
              hex(Text("相关联系方式：a@b.c\r\n建议\\BUG：") + feedback_default_text()));
}

// A failed delivery says why in a "发送失败" box, and never shows the password.
TEST_F(FeedbackPageTest, AFailedDeliveryIsToldWithTheClientsReason) {
    MailTestServer server = mail_server(directory_, "another-password");
    ASSERT_GT(server.port(), 0);
    for (int port : {server.port(), closed_port()}) {
        write_mail_settings(port);
        submit("好用", "12345", false);
        ASSERT_EQ(boxes().size(), 1u) << port;
        EXPECT_EQ(boxes()[0].caption, "发送失败");
        EXPECT_FALSE(boxes()[0].text.empty());
        EXPECT_EQ(boxes()[0].text.find(mail_password), Text::npos);
    }
    EXPECT_TRUE(server.message(1).empty());
}

// Without a server in the settings nothing is tried: the box says what is
// missing, where the file is and which keys it takes.
TEST_F(FeedbackPageTest, ADeliveryWithoutSettingsNamesTheFileAndItsKeys) {
    for (const bool file_exists : {false, true}) {
        if (file_exists) write_file("mail.ini", "mail_to=author@example.com\n");
        submit("好用", "12345", false);
        ASSERT_EQ(boxes().size(), 1u) << file_exists;
        EXPECT_EQ(boxes()[0].caption, "发送失败");
        EXPECT_EQ(boxes()[0].text, missing_mail_settings_text(path("mail.ini"), file_exists));
        EXPECT_NE(boxes()[0].text.find("“" + path("mail.ini") + "”"), Text::npos);
        for (const char* key : mail_setting_keys) EXPECT_NE(boxes()[0].text.find(key), Text::npos) << key;
    }
}

}  // namespace
}  // namespace morvane::testing
