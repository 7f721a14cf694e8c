/*
 * Tries mail settings by opening one session, noting its state, closing it and wording the
 * outcome.
 */
#include "feedback/connection_test.h"

namespace morvane {

Text test_mail_connection(SmtpClient& client, const MailSettings& settings) {
    if (settings.smtp_server.empty()) return "请先填写SMTP服务器。";
    const bool opened = client.open_session(settings);
    // The state is noted before the session ends; ending it happens after a failed opening too,
    // before the failure text is read.
    const bool encrypted = client.is_encrypted();
    const bool logged_in = client.is_logged_in();
    client.end_session();
    if (!opened) return "连接失败：" + client.open_failure_text();
    Text text = "连接成功：SMTP服务器“" + settings.smtp_server + "”";
    text += encrypted ? "已建立加密连接" : "已连接（未加密）";
    if (!settings.smtp_user.empty() && !settings.smtp_password.empty())
        text += logged_in ? "，登录成功" : "，但服务器未提供LOGIN或PLAIN登录方式，未登录";
    return text + "。";
}

}  // namespace morvane
