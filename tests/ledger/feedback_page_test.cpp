// The feedback page on the real main window: the default text, the contact
// prompt, the checks before sending, and delivery to a real SMTP server on
// loopback (aiosmtpd) or to none; the mail settings dialog.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "../feedback/mail_test_server.h"
#include "feedback/feedback_page.h"
#include "feedback/mail_settings.h"
#include "feedback/mail_settings_dialog.h"
#include "ledger_fixture.h"
#include "ui/properties.h"
#include "ui/qt_text.h"
#include "ui/test_seam.h"
#include "ui/window_layout.h"
#include "ui/test_seam.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

namespace morvane::testing {
namespace {

// The same pair goes into mail.ini and, in most tests, into the test server, so a login succeeds
// only when both sides agree. The case tables below spell this password out again as a literal, so
// a change here has to be made there too.
const std::string mail_user = "feedback@example.com";
const std::string mail_password = "Pw-7f3k9-Secret";

// The shared test server in the clear, taking mail_user with `password`.
MailTestServer mail_server(const std::string& out, const std::string& password) {
    // Only user and password are set here; everything else keeps the defaults of
    // MailServerOptions. The server is returned as a temporary, so it is built directly in the
    // caller's variable and lives as long as that variable does.
    MailServerOptions options;
    options.user = mail_user;
    options.password = password;
    return MailTestServer(out, options);
}

// A loopback port on which nobody listens.
int closed_port() {
    // The address is zeroed, so it asks for port 0 and the kernel picks a free one on bind.
    // getsockname then reads the choice back. Since listen is never called and the socket is
    // closed again, a connection to that port is refused rather than left waiting.
    const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(socket_fd);
    // The kernel fills in the port in network byte order, while the settings file needs the plain
    // number.
    return ntohs(address.sin_port);
}

// Shared ground for the tests of the page and of its settings dialog: each test starts on the
// feedback page with a configured ledger, and a test that wants a mail.ini writes its own.
class FeedbackPageTest : public LedgerTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up before the window can be started, and the page is
        // shown last because showing it is what puts the default text into the empty suggestion
        // box.
        LedgerTest::SetUp();
        start_configured();
        click_toolbar(toolbar_feedback_page);
    }
    void TearDown() override {
        // The feedback session is ended before the base fixture is torn down, the reverse of the
        // order of setting up.
        end_feedback_session();
        LedgerTest::TearDown();
    }
    // Replaces mail.ini with a complete set of settings for a server on loopback at `port`. TLS is
    // none because the test server speaks in the clear. Lines end in a bare \n here, whereas the
    // dialog saves with \r\n, so a file the dialog has rewritten never equals this one byte for
    // byte.
    void write_mail_settings(int port) {
        write_file("mail.ini", "smtp_server=127.0.0.1\nsmtp_port=" + std::to_string(port) +
                                   "\nsmtp_tls=none\nsmtp_user=" + mail_user + "\nsmtp_password=" + mail_password +
                                   "\nmail_from=ledger@example.com\nmail_to=author@example.com\n");
        // The file holds a password, so it gets the same owner-only mode that the save test
        // expects of the dialog.
        std::filesystem::permissions(path("mail.ini"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // Fills in the page and presses the send button. Boxes from earlier steps are dropped just
    // before the press, so afterwards boxes() holds what this submission showed, and a test may
    // call this several times in a row.
    void submit(const Text& suggestion, const Text& contact, bool anonymous) {
        set_text("编辑框建议", suggestion);
        set_text("编辑框1", contact);
        // A click toggles the check box, so it is clicked only when its state differs from the
        // wanted one. With the box unchecked and `anonymous` false nothing is clicked; a second
        // call with the same value leaves it alone as well.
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
    // Pending layout and resize events have to run first, or the positions below would be measured
    // on a box that does not have its final size.
    process_events();
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
    // The cursor goes to the end of the last block, so if that block wraps, its last visual line
    // is the one measured. cursorRect answers in viewport coordinates, the same ones the height
    // below is counted in.
    QTextCursor last(box->document()->lastBlock());
    last.movePosition(QTextCursor::EndOfBlock);
    const QRect line = box->cursorRect(last);
    EXPECT_GE(line.top(), 0);
    // QRect::bottom() is the last row inside the rectangle, hence the minus one: a view 100 pixels
    // high has rows 0 to 99, and a line ending at 99 still fits.
    EXPECT_LE(line.bottom(), box->viewport()->height() - 1)
        << "the last line ends at " << line.bottom() << " in a " << box->viewport()->height() << "-pixel view";
}

// The default text is put in only when the box is empty as the page is shown. Typed text therefore
// survives a visit to another page, while a box emptied by the double-click stays empty until the
// page is left and shown again.
TEST_F(FeedbackPageTest, ShowingThePageOffersTheDefaultTextAndKeepsWhatWasTyped) {
    EXPECT_EQ(text_of("编辑框建议"), feedback_default_text());
    set_text("编辑框建议", "列表可以排序吗");
    click_toolbar(toolbar_expense_list);
    click_toolbar(toolbar_feedback_page);
    EXPECT_EQ(text_of("编辑框建议"), "列表可以排序吗");
    double_click("编辑框建议");
    EXPECT_EQ(text_of("编辑框建议"), "");
    click_toolbar(toolbar_income_list);
    click_toolbar(toolbar_feedback_page);
    EXPECT_EQ(text_of("编辑框建议"), feedback_default_text());
}

// Counts on the check box starting unchecked: the first click hides the prompt and the second
// brings it back. The text must outlive the hiding, so hiding may not clear the edit box.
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

// One refused submission: the three inputs, then the text and caption of the single box expected
// for it.
struct RefusedCase {
    const char* suggestion;
    const char* contact;
    bool anonymous;
    const char* text;
    const char* caption;
};

class FeedbackRefusedTest : public FeedbackPageTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FeedbackRefusedTest, NothingIsSentWithoutASuggestionOrAContact) {
    // A working server and valid settings are in place although nothing should be sent. The
    // refusal can then only come from the page's own checks, and the empty first message shows
    // that no mail slipped through.
    MailTestServer server = mail_server(directory_, mail_password);
    ASSERT_GT(server.port(), 0);
    write_mail_settings(server.port());
    submit(GetParam().suggestion, GetParam().contact, GetParam().anonymous);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, GetParam().text);
    EXPECT_EQ(boxes()[0].caption, GetParam().caption);
    EXPECT_TRUE(server.message(1).empty());
}

// The second case shows that sending anonymously lifts the demand for a contact but not the one
// for a suggestion. The third has a suggestion and lacks only the contact, which gives a different
// text and caption.
INSTANTIATE_TEST_SUITE_P(
    Checks, FeedbackRefusedTest,
    ::testing::Values(RefusedCase{"", "12345", false, "请填写您对本软件的建议或者BUG！\r\n\r\n小提示：用鼠标双击可清空内容哦~", "发送错误"},
                      RefusedCase{"", "", true, "请填写您对本软件的建议或者BUG！\r\n\r\n小提示：用鼠标双击可清空内容哦~", "发送错误"},
                      RefusedCase{"好用", "", false, "请留下您的联系方式，任意邮箱或者QQ号码", "提示"}));

// One accepted submission and the exact body the server must receive, with its \r\n between the
// contact line and the suggestion line.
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
    // Body and subject are compared as hex of their bytes, so a change of encoding, of a line
    // break or of trailing spaces makes the test fail, and a failure prints legibly.
    const auto message = server.message(1);
    EXPECT_EQ(message.at("body_hex"), hex(GetParam().body));
    EXPECT_EQ(message.at("subject_hex"), hex("Morvane相关建议\\BUG"));
    EXPECT_EQ(message.at("rcpt_tos"), "author@example.com");
    EXPECT_EQ(message.at("mail_from"), "ledger@example.com");
}

// The second case pins two rules. Three spaces count as a suggestion and arrive untrimmed, and a
// contact that was typed before going anonymous is left out of the mail, replaced by the fixed
// sentence.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FeedbackDeliveryTest,
    ::testing::Values(DeliveryCase{"列表能排序吗", "QQ 12345", false, "相关联系方式：QQ 12345\r\n建议\\BUG：列表能排序吗"},
                      DeliveryCase{"   ", "不该寄出", true,
                                   "相关联系方式：此人很懒，没有留下任何联系方式。\r\n建议\\BUG：   "}));

// submit() is not used because it would overwrite the suggestion box, whose default text from
// SetUp is the very thing to be sent. Only the contact is filled in.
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
    // The server expects another password than the one in mail.ini, so the first round fails at
    // the login. The second round fails earlier, as nobody listens on its port. Neither may leave
    // a message on the server.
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
    // The order of the rounds matters: the first needs mail.ini to be absent, and the second
    // creates it with a recipient but no server.
    for (const bool file_exists : {false, true}) {
        if (file_exists) write_file("mail.ini", "mail_to=author@example.com\n");
        submit("好用", "12345", false);
        ASSERT_EQ(boxes().size(), 1u) << file_exists;
        EXPECT_EQ(boxes()[0].caption, "发送失败");
        EXPECT_EQ(boxes()[0].text, missing_mail_settings_text(path("mail.ini"), file_exists));
        // The comparison above uses the program's own function for the expected text and would
        // hold for any wording, so the path and each key are also looked for directly.
        EXPECT_NE(boxes()[0].text.find("“" + path("mail.ini") + "”"), Text::npos);
        for (const char* key : mail_setting_keys) EXPECT_NE(boxes()[0].text.find(key), Text::npos) << key;
    }
}

// --- The mail settings dialog ------------------------------------------------

QLineEdit* field(MailSettingsDialog& dialog, const char* key) {
    // The dialog's inputs carry their setting key as object name. Only line edits are found this
    // way: the port is a spin box and the TLS choice a combo box, so for those two this gives null
    // and the tests ask findChild for the right type.
    return dialog.findChild<QLineEdit*>(QString::fromLatin1(key));
}

// Finds a button by its complete text, which would include an & for an Alt key if it had one.
// Gives null when no button matches.
QAbstractButton* dialog_button(MailSettingsDialog& dialog, const char* text) {
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->text() == to_qt(text)) return button;
    return nullptr;
}

class MailSettingsDialogTest : public FeedbackPageTest {
protected:
    // Clicks 按钮邮件设置 and, while the dialog runs its own loop, hands it
    // to `work`; the dialog is cancelled afterwards if `work` left it open.
    void with_open_dialog(const std::function<void(MailSettingsDialog&)>& work) {
        bool seen = false;
        // The click below does not return until the dialog closes, so the work is queued before
        // it. The zero timer fires once an event loop runs, which is the dialog's own loop inside
        // that click.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() != QStringLiteral("mail_settings_dialog") || !top->isVisible()) continue;
                seen = true;
                auto& dialog = static_cast<MailSettingsDialog&>(*top);
                // A failed ASSERT inside `work` only leaves `work`, so the dialog is still closed
                // on the next line. Without that the dialog's loop would go on and the click would
                // never return.
                work(dialog);
                if (dialog.isVisible()) dialog.reject();
                return;
            }
        });
        forget_boxes();
        click("按钮邮件设置");
        // If no dialog appeared, none of the expectations in `work` would have run and the test
        // would pass without having checked anything.
        EXPECT_TRUE(seen) << "no settings dialog came up";
    }
    // The trailing dot in the prefix keeps mail.ini itself from counting; a name such as
    // mail.ini.x would.
    bool leaves_temporary_files() const {
        for (const std::string& name : directory_names())
            if (name.starts_with("mail.ini.")) return true;
        return false;
    }
};

TEST_F(MailSettingsDialogTest, TheButtonStandsInFreeSpaceOfTheFeedbackPageOnly) {
    QWidget* button = qt_widget(main_widget("按钮邮件设置"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(qobject_cast<QAbstractButton*>(button)->text(), to_qt("邮件设置…"));
    EXPECT_EQ(button->geometry(), QRect(23, 264, 96, 24));
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
    QWidget* window = button->window();
    // The widgets have different parents, so both rectangles are mapped to the window before they
    // are compared.
    const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
    for (const WidgetRow& row : main_window_layout().widgets) {
        QWidget* other = qt_widget(main_widget(row.name));
        // Hidden widgets, such as those of the other pages, may share the place. Containers of the
        // button are passed over too, since they enclose it by nature.
        if (!other || other == button || !other->isVisible() || other->isAncestorOf(button)) continue;
        EXPECT_FALSE(QRect(other->mapTo(window, QPoint(0, 0)), other->size()).intersects(place)) << row.name;
    }
    click_toolbar(toolbar_expense_list);
    EXPECT_FALSE(visible("按钮邮件设置"));
}

TEST_F(MailSettingsDialogTest, ShowsWhatIsStoredButNeverThePassword) {
    write_mail_settings(2525);
    with_open_dialog([&](MailSettingsDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), to_qt("邮件设置"));
        EXPECT_EQ(field(dialog, "smtp_server")->text(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("smtp_port"))->value(), 2525);
        EXPECT_EQ(field(dialog, "smtp_user")->text(), QString::fromStdString(mail_user));
        EXPECT_EQ(field(dialog, "mail_to")->text(), QStringLiteral("author@example.com"));
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("smtp_tls"))->currentText(), to_qt("不加密（none）"));
        QLineEdit* password = field(dialog, "smtp_password");
        // The field stays empty although a password is stored; only the placeholder tells that
        // there is one. The loops below then search each line edit and label of the dialog for it,
        // in case it shows up elsewhere.
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(password->placeholderText(), to_qt("已保存，留空则保持不变"));
        const QString secret = QString::fromStdString(mail_password);
        for (const QLineEdit* box : dialog.findChildren<QLineEdit*>()) EXPECT_FALSE(box->text().contains(secret));
        for (const QLabel* label : dialog.findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains(secret));
    });
    EXPECT_TRUE(boxes().empty());
}

struct SaveCase {
    const char* name;
    const char* typed_password;  // empty: keep the stored one
    const char* saved_password;
};

// GoogleTest finds this overload by the argument's type and prints the case by its name instead of
// dumping its bytes.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class MailSettingsSaveTest : public MailSettingsDialogTest, public ::testing::WithParamInterface<SaveCase> {};

// OK saves the form for the owner only, and the next submission uses it.
TEST_P(MailSettingsSaveTest, OkSavesTheFormAndTheNextSubmissionUsesIt) {
    // The server takes only the password that should end up in the file, and mail.ini starts out
    // with a port where nobody listens. The submission at the end can thus succeed only if both
    // the new port and the right password were saved.
    MailTestServer server = mail_server(directory_, GetParam().saved_password);
    ASSERT_GT(server.port(), 0);
    write_mail_settings(closed_port());
    with_open_dialog([&](MailSettingsDialog& dialog) {
        dialog.findChild<QSpinBox*>(QStringLiteral("smtp_port"))->setValue(server.port());
        field(dialog, "smtp_password")->setText(QString::fromLatin1(GetParam().typed_password));
        field(dialog, "smtp_ca_file")->setText(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
        dialog_button(dialog, "确定")->click();
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_TRUE(boxes().empty());
    // The whole file is pinned, including the order of the keys: smtp_tls comes after mail_to here
    // although it stood third in the file that was read. Values the form was not asked to change
    // are carried over.
    EXPECT_EQ(file_bytes("mail.ini"), "smtp_server=127.0.0.1\r\nsmtp_port=" + std::to_string(server.port()) +
                                          "\r\nsmtp_user=" + mail_user + "\r\nsmtp_password=" +
                                          GetParam().saved_password +
                                          "\r\nmail_from=ledger@example.com\r\nmail_to=author@example.com\r\n"
                                          "smtp_tls=none\r\nsmtp_ca_file=/etc/ssl/certs/ca-certificates.crt\r\n");
    EXPECT_EQ(std::filesystem::status(path("mail.ini")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Nothing named after mail.ini with a further suffix may remain beside it once the save is
    // done.
    EXPECT_FALSE(leaves_temporary_files());

    submit("好用", "12345", false);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "发送成功");
    EXPECT_FALSE(server.message(1).empty());
}

INSTANTIATE_TEST_SUITE_P(Passwords, MailSettingsSaveTest,
                         ::testing::Values(SaveCase{"EmptyFieldKeepsTheStoredPassword", "", "Pw-7f3k9-Secret"},
                                           SaveCase{"TypedPasswordReplacesIt", "New-Pass-62d1", "New-Pass-62d1"}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

// An empty field keeps the stored password; taking it out is a choice of
// its own, offered only while there is one.
TEST_F(MailSettingsDialogTest, TheStoredPasswordIsRemovedOnlyWhenAskedFor) {
    write_mail_settings(2525);
    with_open_dialog([&](MailSettingsDialog& dialog) {
        auto* forget = dialog.findChild<QCheckBox*>(QStringLiteral("forget_password"));
        ASSERT_NE(forget, nullptr);
        EXPECT_EQ(forget->text(), to_qt("清除已保存的密码(&R)"));
        EXPECT_TRUE(forget->isVisibleTo(&dialog));
        QLineEdit* password = field(dialog, "smtp_password");
        // Text is typed first to show that ticking the box discards it: the field is emptied and
        // disabled, and its placeholder about a stored password goes too.
        password->setText(QStringLiteral("typed-then-dropped"));
        forget->click();
        EXPECT_FALSE(password->isEnabled());
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_TRUE(password->placeholderText().isEmpty());
        dialog_button(dialog, "确定")->click();
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_TRUE(boxes().empty());
    // The key stays in the file with an empty value. The line breaks on both sides of the searched
    // text make sure that nothing follows the equals sign.
    EXPECT_NE(file_bytes("mail.ini").find("\r\nsmtp_password=\r\n"), std::string::npos);
    EXPECT_EQ(file_bytes("mail.ini").find(mail_password), std::string::npos);

    // With no password stored there is nothing to remove.
    with_open_dialog([&](MailSettingsDialog& dialog) {
        auto* forget = dialog.findChild<QCheckBox*>(QStringLiteral("forget_password"));
        // Either way of not offering the choice is accepted, a missing check box or a hidden one.
        EXPECT_TRUE(forget == nullptr || !forget->isVisibleTo(&dialog));
    });
}

// The box names the line at fault, not its value; the form then starts
// empty, with no stored password behind its empty field.
TEST_F(MailSettingsDialogTest, AFileThatCannotBeUsedIsToldAndTheFormStartsEmpty) {
    // The password stands where the port belongs, so a message that quoted the bad value would be
    // caught below. The first line is valid, yet the server field must be empty as well: nothing
    // is taken over from a file with a faulty line.
    write_file("mail.ini", "smtp_server=127.0.0.1\nsmtp_port=" + mail_password + "\n");
    with_open_dialog([&](MailSettingsDialog& dialog) {
        EXPECT_TRUE(field(dialog, "smtp_server")->text().isEmpty());
        EXPECT_TRUE(field(dialog, "smtp_password")->placeholderText().isEmpty());
    });
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "邮件设置");
    EXPECT_NE(boxes()[0].text.find("第2行smtp_port的值无效"), Text::npos);
    EXPECT_EQ(boxes()[0].text.find(mail_password), Text::npos);
}

// There is no mail.ini at the start, so its mere existence afterwards would show that cancelling
// had written something.
TEST_F(MailSettingsDialogTest, ACancelledFormWritesNothing) {
    with_open_dialog([&](MailSettingsDialog& dialog) {
        field(dialog, "smtp_server")->setText(QStringLiteral("smtp.example.com"));
        dialog_button(dialog, "取消")->click();
    });
    EXPECT_FALSE(exists("mail.ini"));
}

// `server_password` is what the server accepts, `outcome` the text of the box, and `events` the
// server's complete log of the session.
struct ConnectionCase {
    const char* name;
    const char* server_password;
    const char* outcome;
    const char* events;
};

void PrintTo(const ConnectionCase& c, std::ostream* out) { *out << c.name; }

class ConnectionTestTest : public MailSettingsDialogTest, public ::testing::WithParamInterface<ConnectionCase> {};

// The test opens and ends one session with what the form holds (not yet
// saved) and says what came of it; the file stays as it was.
TEST_P(ConnectionTestTest, OpensAndEndsASessionAndShowsTheOutcome) {
    MailTestServer server = mail_server(directory_, GetParam().server_password);
    ASSERT_GT(server.port(), 0);
    // The file names a dead port and only the form gets the live one, so reaching the server
    // proves that the form's values are used. The password field is left empty, and the stored
    // password is used for the login.
    write_mail_settings(closed_port());
    const std::string stored = file_bytes("mail.ini");
    with_open_dialog([&](MailSettingsDialog& dialog) {
        dialog.findChild<QSpinBox*>(QStringLiteral("smtp_port"))->setValue(server.port());
        dialog_button(dialog, "测试连接")->click();
        // Unlike OK, testing the connection leaves the dialog open.
        EXPECT_TRUE(dialog.isVisible());
    });
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "测试连接");
    EXPECT_EQ(boxes()[0].text, GetParam().outcome);
    EXPECT_EQ(boxes()[0].text.find(mail_password), Text::npos);
    // The log must match in full: one login and one QUIT, with no mail in between. A refused login
    // is followed by QUIT as well, so the session is ended properly in both cases.
    EXPECT_EQ(server.events(), GetParam().events);
    EXPECT_EQ(file_bytes("mail.ini"), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConnectionTestTest,
    ::testing::Values(ConnectionCase{"LoggedIn", "Pw-7f3k9-Secret",
                                     "连接成功：SMTP服务器“127.0.0.1”已连接（未加密），登录成功。",
                                     "AUTH LOGIN accepted tls=no\nQUIT tls=no\n"},
                      ConnectionCase{"LoginRefused", "another-password",
                                     "连接失败：登录指定SMTP邮件服务器“127.0.0.1”失败!",
                                     "AUTH LOGIN refused tls=no\nQUIT tls=no\n"}),
    [](const ::testing::TestParamInfo<ConnectionCase>& info) { return info.param.name; });

TEST_F(MailSettingsDialogTest, IsReachableByKeyboardAndNamedForScreenReaders) {
    with_open_dialog([&](MailSettingsDialog& dialog) {
        // Inputs that share a name collapse into one entry of the set, so its size falls below the
        // number of keys. An input without a name would show up as the empty string.
        std::set<QString> names;
        for (const char* key : mail_setting_keys) {
            QWidget* input = dialog.findChild<QWidget*>(QString::fromLatin1(key));
            ASSERT_NE(input, nullptr) << key;
            names.insert(QAccessible::queryAccessibleInterface(input)->text(QAccessible::Name));
        }
        EXPECT_EQ(names.size(), std::size(mail_setting_keys)) << "inputs share a name";
        EXPECT_FALSE(names.contains(QString()));
        int labelled = 0;
        // A label's Alt key moves the focus to its buddy, so only labels that have one are
        // counted.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) labelled += label->buddy() != nullptr;
        EXPECT_EQ(labelled, int(std::size(mail_setting_keys))) << "every input has a label with an Alt key";

        // Tab from the first input comes round through every input and button.
        std::vector<QWidget*> stops;
        QWidget* first = dialog.findChild<QWidget*>(QStringLiteral("smtp_server"));
        QWidget* at = first;
        // Qt's focus chain is a ring that also holds widgets Tab does not stop at, hence the
        // filter. The limit of 100 stops ends the walk should the chain never come back to the
        // first input.
        do {
            if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(&dialog)) stops.push_back(at);
            at = at->nextInFocusChain();
        } while (at != first && stops.size() < 100);
        auto reached = [&](QWidget* widget) {
            // Focus may land on a child inside a compound input rather than on the input itself,
            // so a stop within the widget counts as reaching it.
            return std::any_of(stops.begin(), stops.end(),
                               [&](QWidget* stop) { return stop == widget || widget->isAncestorOf(stop); });
        };
        for (const char* key : mail_setting_keys)
            EXPECT_TRUE(reached(dialog.findChild<QWidget*>(QString::fromLatin1(key)))) << key;
        for (const char* text : {"确定", "取消", "测试连接"}) {
            QAbstractButton* button = dialog_button(dialog, text);
            ASSERT_NE(button, nullptr) << text;
            EXPECT_TRUE(reached(button)) << text;
        }
    });
}

}  // namespace
}  // namespace morvane::testing
