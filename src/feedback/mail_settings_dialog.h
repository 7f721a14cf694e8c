// The "邮件设置" dialog of the feedback page: the eight settings of mail.ini
// in a form, a connection test with what the form holds, and OK saving it.
#pragma once

#include <QDialog>

#include "feedback/mail_settings.h"
#include "values/typed_value.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace morvane {

class MailSettingsDialog : public QDialog {
public:
    // `stored` is what the file at `path` holds now. Its password is never
    // put into a field: an empty password field keeps it, unless
    // "清除已保存的密码" (offered while one is stored) is checked.
    MailSettingsDialog(Text path, const MailSettings& stored, QWidget* parent = nullptr);

    // The settings as the form gives them.
    MailSettings entered_settings() const;

    // "测试连接": opens and ends a session with the entered settings and
    // shows what came of it.
    void test_connection();

    // "确定": saves the entered settings; when they cannot be saved the box
    // says why and the dialog stays open.
    void accept() override;

private:
    QCheckBox* make_forget_password_box(QLineEdit* password);
    bool password_forgotten() const;
    Text field_text(const char* key) const;
    Text unstorable_field() const;

    Text path_;
    MailSettings stored_;
};

// Click on 按钮邮件设置: reads mail.ini (telling what is wrong with it, if
// anything) and runs the dialog over the main window.
void open_mail_settings();

}  // namespace morvane
