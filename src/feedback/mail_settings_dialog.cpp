/*
 * Builds the mail settings form from a table of rows and turns it back into a MailSettings. Each
 * field carries its key as object name, and the reading methods find it by that name, so the
 * table, stored_text and entered_settings must agree on the keys. Both the connection test and OK
 * first refuse characters that GBK cannot hold, then work on entered_settings; only OK writes the
 * file. open_mail_settings reads the file and runs the dialog on what it found.
 */
#include "feedback/mail_settings_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

#include "feedback/connection_test.h"
#include "feedback/mail_settings_writer.h"
#include "feedback/smtp_client.h"
#include "ui/qt_text.h"
#include "ui/test_seam.h"
#include "ui/windows.h"

namespace morvane {
namespace {

// Selects the widget in make_field: text and password rows are line edits, port is a spin box and
// security a combo box. Code that looks for a QLineEdit by key therefore finds nothing for the
// last two.
enum class FieldKind { text, password, port, security };

// One row of the form: the key it edits (also the field's object name), its
// label with the Alt key that reaches it, and a hint shown while it is empty.
struct FieldRow {
    const char* key;
    const char* label;
    FieldKind kind;
    const char* hint;
};

// The form shows the rows in this order, and unstorable_field reports the first bad one in the
// same order.
constexpr FieldRow field_rows[] = {
    {"smtp_server", "SMTP服务器(&S)：", FieldKind::text, "例如 smtp.example.com"},
    {"smtp_port", "端口(&P)：", FieldKind::port, nullptr},
    {"smtp_user", "用户名(&U)：", FieldKind::text, "不登录时留空"},
    {"smtp_password", "密码(&W)：", FieldKind::password, nullptr},
    {"mail_from", "发信人地址(&F)：", FieldKind::text, "例如 反馈 <feedback@example.com>"},
    {"mail_to", "收信人地址(&T)：", FieldKind::text, "作者的邮箱地址"},
    {"smtp_tls", "加密方式(&E)：", FieldKind::security, nullptr},
    {"smtp_ca_file", "证书文件(&C)：", FieldKind::text, "可不填：另行信任的证书文件（PEM）"},
};

// The position here is also the combo box index: make_field adds the items in this order and
// entered_settings indexes the array with the current one. The first entry also serves when
// nothing is selected.
constexpr std::pair<MailSecurity, const char*> security_items[] = {
    {MailSecurity::StartTls, "STARTTLS加密（starttls，推荐）"},
    {MailSecurity::Implicit, "全程TLS加密（implicit，通常为端口465）"},
    {MailSecurity::None, "不加密（none）"},
};

constexpr const char* stored_password_hint = "已保存，留空则保持不变";
constexpr const char* forget_password_text = "清除已保存的密码(&R)";

// The label without its Alt key and colon: the name a screen reader says.
QString spoken_name(const char* label) {
    QString name = to_qt(label);
    // "端口(&P)：" is cut at "(&" and gives "端口"; a label without an Alt key is returned whole.
    const qsizetype cut = name.indexOf(QStringLiteral("(&"));
    return cut < 0 ? name : name.left(cut);
}

Text stored_text(const MailSettings& settings, const char* key) {
    const std::string_view k = key;
    if (k == "smtp_server") return settings.smtp_server;
    if (k == "smtp_user") return settings.smtp_user;
    if (k == "mail_from") return settings.mail_from;
    if (k == "mail_to") return settings.mail_to;
    if (k == "smtp_ca_file") return settings.smtp_ca_file;
    return Text();  // the password is never shown back
}

// The field becomes a child of `parent`, which owns it and through which findChild reaches it
// later.
QWidget* make_field(const FieldRow& row, const MailSettings& stored, QWidget* parent) {
    switch (row.kind) {
        case FieldKind::port: {
            auto* port = new QSpinBox(parent);
            port->setRange(1, 65535);
            port->setValue(stored.smtp_port);
            return port;
        }
        case FieldKind::security: {
            auto* security = new QComboBox(parent);
            for (const auto& [value, text] : security_items) {
                security->addItem(to_qt(text));
                // The item just added is the last one, so its index is count() - 1.
                if (value == stored.smtp_tls) security->setCurrentIndex(security->count() - 1);
            }
            return security;
        }
        case FieldKind::password: {
            auto* password = new QLineEdit(parent);
            password->setEchoMode(QLineEdit::Password);
            // The only sign that a password is stored: the field itself stays empty, and
            // entered_settings takes empty as "keep it".
            if (!stored.smtp_password.empty()) password->setPlaceholderText(to_qt(stored_password_hint));
            return password;
        }
        case FieldKind::text: break;
    }
    auto* text = new QLineEdit(to_qt(stored_text(stored, row.key)), parent);
    if (row.hint) text->setPlaceholderText(to_qt(row.hint));
    return text;
}

// Standard buttons: the program's Qt translations show them as "确定" and
// "取消" whatever the user's locale.
QDialogButtonBox* make_buttons(QDialog* dialog) {
    // Must come before the button box is made, as the standard buttons take their texts when they
    // are created.
    install_chinese_qt_texts();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // ActionRole sends neither accepted nor rejected, so a click on the test leaves the dialog
    // open.
    QPushButton* test = buttons->addButton(to_qt("测试连接"), QDialogButtonBox::ActionRole);
    test->setObjectName(QStringLiteral("test_connection"));
    // Push buttons in a dialog are auto-default, so with the focus on this one Enter would start
    // the test instead of OK.
    test->setAutoDefault(false);
    return buttons;
}

}  // namespace

MailSettingsDialog::MailSettingsDialog(Text path, const MailSettings& stored, QWidget* parent)
    : QDialog(parent), path_(std::move(path)), stored_(stored) {
    setObjectName(QStringLiteral("mail_settings_dialog"));
    setWindowTitle(to_qt("邮件设置"));
    setAccessibleName(to_qt("邮件设置"));
    auto* form = new QFormLayout;
    for (const FieldRow& row : field_rows) {
        QWidget* field = make_field(row, stored, this);
        field->setObjectName(QString::fromLatin1(row.key));
        field->setAccessibleName(spoken_name(row.label));
        auto* label = new QLabel(to_qt(row.label), this);
        // The "&" letter in a label moves the focus only when the label has a buddy.
        label->setBuddy(field);
        form->addRow(label, field);
        // Without a stored password there is no box, and password_forgotten then answers false.
        if (row.kind == FieldKind::password && !stored.smtp_password.empty())
            form->addRow(nullptr, make_forget_password_box(static_cast<QLineEdit*>(field)));
    }
    auto* where = new QLabel(to_qt("保存到：" + path_), this);
    where->setWordWrap(true);
    QDialogButtonBox* buttons = make_buttons(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &MailSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MailSettingsDialog::reject);
    // Found by the object name that make_buttons gave it; the two names must stay equal, or there
    // is no button to connect.
    connect(buttons->findChild<QPushButton*>(QStringLiteral("test_connection")), &QPushButton::clicked, this,
            &MailSettingsDialog::test_connection);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(where);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

// An empty password field keeps the stored password, so removing it needs a
// choice of its own; while it is made, the field takes nothing.
QCheckBox* MailSettingsDialog::make_forget_password_box(QLineEdit* password) {
    auto* forget = new QCheckBox(to_qt(forget_password_text), this);
    forget->setObjectName(QStringLiteral("forget_password"));
    connect(forget, &QCheckBox::toggled, this, [password](bool on) {
        // Runs on both changes: checking drops what was typed, so entered_settings sees an empty
        // field, and unchecking starts from an empty field with the stored-password hint back.
        password->clear();
        password->setEnabled(!on);
        password->setPlaceholderText(on ? QString() : to_qt(stored_password_hint));
    });
    return forget;
}

bool MailSettingsDialog::password_forgotten() const {
    const auto* forget = findChild<QCheckBox*>(QStringLiteral("forget_password"));
    return forget && forget->isChecked();
}

Text MailSettingsDialog::field_text(const char* key) const {
    const auto* field = findChild<QLineEdit*>(QString::fromLatin1(key));
    // An unknown key, or one whose field is no line edit, gives an empty text.
    return field ? from_qt(field->text()) : Text();
}

MailSettings MailSettingsDialog::entered_settings() const {
    MailSettings settings;
    settings.smtp_server = field_text("smtp_server");
    settings.smtp_port = findChild<QSpinBox*>(QStringLiteral("smtp_port"))->value();
    settings.smtp_user = field_text("smtp_user");
    settings.smtp_password = field_text("smtp_password");
    // A typed password wins. An empty field gives the stored password while the box is unchecked
    // or absent, and no password once it is checked.
    if (settings.smtp_password.empty() && !password_forgotten()) settings.smtp_password = stored_.smtp_password;
    settings.mail_from = field_text("mail_from");
    settings.mail_to = field_text("mail_to");
    const int security = findChild<QComboBox*>(QStringLiteral("smtp_tls"))->currentIndex();
    // currentIndex is -1 when nothing is selected; the first item, STARTTLS, is then used rather
    // than an index outside the array.
    settings.smtp_tls = security_items[security < 0 ? 0 : security].first;
    settings.smtp_ca_file = field_text("smtp_ca_file");
    return settings;
}

// A character outside GBK would be stored as "?" and the value changed.
Text MailSettingsDialog::unstorable_field() const {
    for (const FieldRow& row : field_rows) {
        const auto* field = findChild<QLineEdit*>(QString::fromLatin1(row.key));
        // Converts to GBK and back and compares: a character turned into "?" no longer matches.
        // The password is checked too, but only the field's name is returned, never its content.
        if (field && to_qt(from_qt(field->text())) != field->text()) return from_qt(spoken_name(row.label));
    }
    return Text();
}

void MailSettingsDialog::test_connection() {
    // Checked first, as the session would otherwise run with altered values and its outcome would
    // say nothing about what was typed.
    const Text unstorable = unstorable_field();
    if (!unstorable.empty()) {
        message_box(unstorable + "中含有无法保存的字符，请改正后再试。", message_flags::information, "测试连接");
        return;
    }
    // The test runs in this call and blocks the window until it ends, hence the wait cursor. It is
    // restored before the message box, which needs a normal pointer.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SmtpClient client;
    const Text outcome = test_mail_connection(client, entered_settings());
    QApplication::restoreOverrideCursor();
    message_box(outcome, message_flags::information, "测试连接");
}

void MailSettingsDialog::accept() {
    const Text unstorable = unstorable_field();
    if (!unstorable.empty()) {
        message_box(unstorable + "中含有无法保存的字符，请改正后再保存。", message_flags::information, "邮件设置");
        return;
    }
    Text failure;
    // Returning without QDialog::accept keeps the dialog open with everything typed still in it,
    // so the user can correct it and try again.
    if (!write_mail_settings(path_, entered_settings(), failure)) {
        message_box(failure, message_flags::information, "邮件设置");
        return;
    }
    QDialog::accept();
}

void open_mail_settings() {
    const Text path = mail_settings_path();
    MailSettings stored;
    Text failure;
    // A missing file is no failure and opens a blank form without a message. After a real failure
    // `stored` is empty as well, so OK would replace the unreadable file with only what the form
    // holds.
    if (!read_mail_settings(path, stored, failure))
        message_box(failure + "\r\n\r\n下面的设置从空白开始，点击“确定”后将替换该文件。", message_flags::information,
                    "邮件设置");
    MailSettingsDialog dialog(path, stored, qt_widget(window_widget(WindowId::main)));
    // The result is not needed: accept has already saved the settings by the time exec returns.
    dialog.exec();
}

}  // namespace morvane
