/*
 * Speaks the client side of SMTP over one connection: it connects, greets, switches to TLS and
 * logs in where that applies, then sends messages. Commands go out through send_command and
 * answers come in through await_reply, which overwrites the last code, the error text and the
 * extension lines. Whatever a later step needs from a reply must therefore be taken before the
 * next one is read. One submission deadline runs from the opening through the message after it and
 * caps the waits in between.
 */
#include "feedback/smtp_client.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "feedback/base64.h"
#include "feedback/message_id.h"
#include "feedback/secret_buffer.h"
#include "values/tick_count.h"

namespace morvane {
namespace {

constexpr int poll_interval_ms = 250;
constexpr size_t max_local_name_bytes = 100;

Text local_host_name() {
    // The spare zero byte ends a name that fills all 100 bytes.
    char name[max_local_name_bytes + 1] = {};
    if (gethostname(name, max_local_name_bytes) != 0) return Text();
    return name;
}

// Comparing sizes first keeps "AUTH" from matching "AUTH=LOGIN" and bounds the comparison, as
// views need not end in a zero.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Compares whole words, so "LOGIN" is not found in "XLOGIN". In "PLAIN LOGIN" the first word ends
// at 5 and the next starts at 6; two blanks in a row give an empty word, which matches no
// mechanism.
bool lists_mechanism(std::string_view parameters, std::string_view mechanism) {
    size_t start = 0;
    while (start < parameters.size()) {
        const size_t end = parameters.find_first_of(" \t", start);
        const std::string_view word = parameters.substr(start, end == std::string_view::npos ? end : end - start);
        if (equals_ignoring_case(word, mechanism)) return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

// A credential line; wiped when it goes out of scope so that no copy of
// the secret outlives the login.
struct SecretLine {
    Text text;
    explicit SecretLine(std::string_view secret) {
        // Built in a block of its final size: growing it would free a block
        // that still holds the encoded secret.
        Text encoded = base64_encode(secret);
        text.reserve(encoded.size() + 2);
        text.append(encoded).append("\r\n");
        wipe_secret(encoded.data(), encoded.size());
    }
    ~SecretLine() { wipe_secret(text.data(), text.size()); }
};

Text with_host(const char* before, const Text& host, const char* after) { return before + host + after; }

}  // namespace

SmtpClient::SmtpClient() = default;

SmtpClient::~SmtpClient() { end_session(); }

void SmtpClient::set_security(MailSecurity security, Text ca_file) {
    security_ = security;
    ca_file_ = std::move(ca_file);
}

// Each wait ends within the reply limit, and within what is left of the
// submission.
WaitDeadline SmtpClient::wait_deadline() const {
    // With 5 s of the submission left, the default reply limit of 30 s shrinks to 5 s.
    return WaitDeadline::after_ms(limits_.reply_ms).earlier(submission_deadline_);
}

// True means just that the bytes went out; the server's verdict needs a separate await_reply.
bool SmtpClient::send_command(const Text& command) {
    return connection_.send_all(command, reply_timeout_ms_, wait_deadline());
}

bool SmtpClient::await_reply(int expected_code) {
    // The previous reply is forgotten first, so a failed wait leaves code -1 and no extension
    // lines.
    last_reply_code_ = -1;
    extensions_.clear();
    last_error_text_.clear();
    Text received;
    bool complete = false;
    const WaitDeadline deadline = wait_deadline();
    uint32_t last_activity = tick_count_ms();
    for (;;) {
        // Unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 4 is 10
        // ms.
        if (tick_count_ms() - last_activity > uint32_t(reply_timeout_ms_) || deadline.passed()) {
            last_error_text_ = "接收数据超时!";
            break;
        }
        // The time-out is checked every 250 ms; a reply that comes sooner is
        // taken at once rather than after the rest of the interval. No wait
        // reaches past the time-out, so a reply after it is not taken.
        const int64_t left_ms = int64_t(reply_timeout_ms_) - int64_t(tick_count_ms() - last_activity) + 1;
        // The + 1 above matches the strict > in the time-out test: 1900 ms into a limit of 2000,
        // the wait is 101 ms and ends at 2001, where the test holds. The lower bound of 0 matters
        // if the clock moves on after that test, since poll takes a negative time as a wait
        // without end.
        const int wait_ms = deadline.poll_ms(int(std::clamp<int64_t>(left_ms, 0, poll_interval_ms)));
        const SmtpConnection::Readiness readiness = connection_.wait_readable(wait_ms);
        if (readiness == SmtpConnection::Readiness::Failed) {
            last_error_text_ = "网络出错!";
            break;
        }
        if (readiness == SmtpConnection::Readiness::Idle) continue;
        const size_t before = received.size();
        if (!connection_.receive(received)) {
            last_error_text_ = "网络出错!";
            break;
        }
        if (received.size() > max_reply_bytes) {
            // Not handed on as a partial reply: it is no reply at all.
            received.clear();
            last_error_text_ = "网络出错!";
            break;
        }
        // Only growth counts as activity. A receive can succeed without adding text, for instance
        // when just part of a TLS record has come, and that must not extend the time-out.
        if (received.size() > before) last_activity = tick_count_ms();
        int code = -1;
        // The whole text so far is examined each time, because a reply can arrive in several
        // pieces.
        if (reply_is_complete(received, code)) {
            last_reply_code_ = code;
            complete = true;
            break;
        }
    }
    // Only a finished reply is split into lines. One that broke off is reported as raw text,
    // replacing the time-out or network message set in the loop.
    if (complete) extensions_ = split_reply_lines(received);
    if (!extensions_.empty()) last_error_text_ = reply_line_text(extensions_.back());
    else if (!received.empty()) last_error_text_ = received;
    // A reply with another code also returns false but keeps its code and lines, which
    // await_login_step relies on.
    return complete && last_reply_code_ == expected_code;
}

// The pointer leads into extensions_ and is valid only until the next await_reply clears that
// list.
const SmtpExtension* SmtpClient::find_extension(std::string_view keyword) const {
    for (const SmtpExtension& extension : extensions_)
        if (equals_ignoring_case(extension.keyword, keyword)) return &extension;
    return nullptr;
}

// --- Opening the session ----------------------------------------------------

bool SmtpClient::open_session(const MailSettings& settings, int reply_timeout_ms) {
    set_security(settings.smtp_tls, settings.smtp_ca_file);
    return open_session(settings.smtp_server, settings.smtp_port, settings.smtp_user, settings.smtp_password,
                        reply_timeout_ms);
}

bool SmtpClient::open_session(const Text& host, int port, const Text& user, const Text& password,
                              int reply_timeout_ms) {
    // Set before the old session is closed, so that its QUIT exchange also counts against the new
    // limit.
    submission_deadline_ = WaitDeadline::after_ms(limits_.submission_ms);
    if (connected_ || connection_.is_open()) close_session();
    open_failure_text_.clear();
    logged_in_ = false;
    if (host.empty()) return false;
    reply_timeout_ms_ = reply_timeout_ms <= 0 ? 1 : reply_timeout_ms;
    return connect_and_greet(host, port, user, password);
}

bool SmtpClient::connect_and_greet(const Text& host, int port, const Text& user, const Text& password) {
    const bool with_login = !user.empty() && !password.empty();
    // StartTls takes effect only in a session with a login; without one the client greets with
    // HELO and sends no STARTTLS.
    const bool uses_tls =
        security_ == MailSecurity::Implicit || (security_ == MailSecurity::StartTls && with_login);
    if (uses_tls) {
        // Prepared before connecting, so an unreadable certificate file fails without contacting
        // the server.
        const TlsFailure prepared = connection_.prepare_tls(ca_file_);
        if (prepared == TlsFailure::CaFile) return fail_session("无法读取证书文件“" + ca_file_ + "”!");
        if (prepared != TlsFailure::None) return fail_session("无法初始化加密连接组件!");
    }

    switch (connection_.connect(host, port, submission_deadline_)) {
        case SmtpConnection::ConnectResult::NoSocket: return fail_session("创建SOCKET网络组件失败!");
        case SmtpConnection::ConnectResult::Unreachable:
            return fail_session(with_host("连接指定SMTP邮件服务器“", host, "”失败!"));
        case SmtpConnection::ConnectResult::Connected: break;
    }
    // From here on fail_session says QUIT before closing; the failures above it only close.
    connected_ = true;
    // With implicit TLS even the greeting arrives encrypted, so the handshake has to precede the
    // first await_reply.
    if (security_ == MailSecurity::Implicit && !start_tls(host)) return false;
    if (!await_reply(220)) return fail_session(last_error_text_);

    const Text local_name = local_host_name();
    if (!with_login) return greet_with_helo(local_name);
    if (!send_command("EHLO " + local_name + "\r\n"))
        return fail_session(with_host("登录指定SMTP邮件服务器“", host, "”失败!"));
    const bool extended = await_reply(250);
    if (security_ == MailSecurity::StartTls && !connection_.is_encrypted()) {
        // The login goes out encrypted or not at all.
        if (!extended || find_extension("STARTTLS") == nullptr)
            return fail_session(
                with_host("SMTP邮件服务器“", host, "”不支持加密连接(STARTTLS)，为保护密码未发送登录信息!"));
        if (!upgrade_to_tls(host)) return false;
        // The reply to STARTTLS replaced the extension list, and a server may offer other
        // mechanisms once encrypted. log_in decides on the list from this second EHLO.
        if (!send_command("EHLO " + local_name + "\r\n"))
            return fail_session(with_host("登录指定SMTP邮件服务器“", host, "”失败!"));
        if (!await_reply(250)) return greet_with_helo(local_name);
    } else if (!extended) {
        // A server that refuses EHLO names no login mechanism, so the session goes on with HELO
        // and without a login.
        return greet_with_helo(local_name);
    }
    return log_in(host, user, password);
}

bool SmtpClient::upgrade_to_tls(const Text& host) {
    if (!send_command("STARTTLS\r\n")) return fail_session("发送数据失败!");
    // The answer to STARTTLS still comes in clear text and must be consumed before the handshake
    // starts. After a refusal the stream remains usable, hence fail_session with its QUIT.
    if (!await_reply(220))
        return fail_session(with_host("SMTP邮件服务器“", host, "”拒绝建立加密连接(STARTTLS)!"));
    return start_tls(host);
}

bool SmtpClient::start_tls(const Text& host) {
    Text detail;
    switch (connection_.start_tls(host, reply_timeout_ms_, wait_deadline(), detail)) {
        case TlsFailure::None: return true;
        case TlsFailure::Certificate:
            return drop_connection(with_host("SMTP邮件服务器“", host, "”的证书未通过验证：") + detail);
        case TlsFailure::HostName:
            return drop_connection(with_host("SMTP邮件服务器“", host, "”的证书不属于该主机名!"));
        case TlsFailure::Setup:
        case TlsFailure::CaFile: return drop_connection("无法初始化加密连接组件!");
        case TlsFailure::Handshake: break;
    }
    return drop_connection(with_host("与SMTP邮件服务器“", host, "”建立加密连接失败!"));
}

bool SmtpClient::greet_with_helo(const Text& local_name) {
    if (!send_command("HELO " + local_name + "\r\n")) return fail_session("发送数据失败!");
    if (await_reply(250)) return true;
    return fail_session(last_error_text_);
}

// A 235 may come in place of any 334: the server is then content already.
bool SmtpClient::await_login_step(int expected_code, bool& logged_in) {
    const bool got = await_reply(expected_code);
    // Taken from the code, not from the result: a 235 in place of an expected 334 returns false
    // with logged_in true, which finish_login turns into success. A time-out leaves code -1 and so
    // false.
    logged_in = last_reply_code_ == 235;
    return got;
}

bool SmtpClient::log_in(const Text& host, const Text& user, const Text& password) {
    // Must be read before the first AUTH command is answered, since that reply clears the list it
    // points into.
    const SmtpExtension* auth = find_extension("AUTH");
    bool use_login;
    if (auth == nullptr) {
        // LOGIN may also be announced as the single word "AUTH=LOGIN", looked up here as a keyword
        // of its own. With neither form the session is ready without a login.
        if (find_extension("AUTH=LOGIN") == nullptr) return true;
        use_login = true;
    } else if (lists_mechanism(auth->parameters, "LOGIN")) {
        // LOGIN is tested first, so a server listing "PLAIN LOGIN" gets the LOGIN exchange.
        use_login = true;
    } else if (lists_mechanism(auth->parameters, "PLAIN")) {
        use_login = false;
    } else {
        return true;  // no mechanism we speak: send without logging in
    }

    const Text refused = with_host("登录指定SMTP邮件服务器“", host, "”失败!");
    bool logged_in = false;
    if (use_login) {
        if (!send_command("AUTH LOGIN\r\n")) return fail_session(refused);
        if (!await_login_step(334, logged_in)) return finish_login(logged_in, refused);
        // The temporary lives until the end of this statement, so the line is wiped right after
        // the send.
        if (!send_command(SecretLine(user).text)) return fail_session(refused);
        if (!await_login_step(334, logged_in)) return finish_login(logged_in, refused);
        if (!send_command(SecretLine(password).text)) return fail_session(refused);
    } else {
        if (!send_command("AUTH PLAIN\r\n")) return fail_session(refused);
        if (!await_login_step(334, logged_in)) return finish_login(logged_in, refused);
        // PLAIN wants an empty identity, the user and the password, with a zero byte before each
        // of the last two: "ab" and "xyz" make 1 + 2 + 1 + 3 = 7 bytes. Text(1, '\0') is needed
        // because a "\0" literal would count as empty.
        Text credentials = Text(1, '\0') + user + Text(1, '\0') + password;
        const bool sent = send_command(SecretLine(credentials).text);
        // Wiped before the result is looked at, so a failed send does not skip it.
        wipe_secret(credentials.data(), credentials.size());
        if (!sent) return fail_session(refused);
    }
    await_login_step(235, logged_in);
    return finish_login(logged_in, refused);
}

bool SmtpClient::finish_login(bool logged_in, const Text& refusal) {
    logged_in_ = logged_in;
    return logged_in || fail_session(refusal);
}

bool SmtpClient::fail_session(const Text& reason) {
    // Both texts are set before closing, because the reply to QUIT overwrites last_error_text_
    // while open_failure_text_ keeps the reason. The argument may be last_error_text_ itself, so
    // it must not be read after close_session.
    last_error_text_ = reason;
    open_failure_text_ = reason;
    close_session();
    return false;
}

// After a broken TLS handshake the stream is unusable, so there is no QUIT.
bool SmtpClient::drop_connection(const Text& reason) {
    last_error_text_ = reason;
    open_failure_text_ = reason;
    // Cleared so that a later close_session sends no QUIT either.
    connected_ = false;
    connection_.close();
    return false;
}

void SmtpClient::end_session() {
    close_session();
    // Cleared only after the QUIT, which is still bound by it. open_session calls close_session
    // instead, so the deadline it has just started survives.
    submission_deadline_ = WaitDeadline();
}

void SmtpClient::close_session() {
    if (connected_) {
        send_command("QUIT\r\n");
        await_reply(221);
        connected_ = false;
        logged_in_ = false;
    }
    connection_.close();
}

// --- Sending a message ------------------------------------------------------

Text SmtpClient::send_message(const Text& subject, const Text& body, const Text& to, const Text& cc,
                              const Text& bcc, const Text& sender, const std::optional<Text>& reply_address) {
    if (!submission_deadline_.is_set()) submission_deadline_ = WaitDeadline::after_ms(limits_.submission_ms);
    message_.subject = subject;
    message_.body = body;
    // Only a missing reply address falls back to the sender; one given as an empty text sets none.
    Text result = compose_and_transmit(to, cc, bcc, sender, reply_address.value_or(sender));
    // parse_address_text appends, so recipients left here would get the next message too.
    message_ = MailMessage{};
    submission_deadline_ = WaitDeadline();
    return result;
}

Text SmtpClient::fail_with(const Text& reason) {
    last_error_text_ = reason;
    return reason;
}

Text SmtpClient::compose_and_transmit(const Text& to, const Text& cc, const Text& bcc, const Text& sender,
                                      const Text& reply_address) {
    if (!parse_address_text(to, message_.to) || !parse_address_text(cc, message_.cc) ||
        !parse_address_text(bcc, message_.bcc))
        return fail_with("目的邮件地址格式错误!");
    std::vector<Mailbox> found;
    if (!parse_address_text(sender, found)) return fail_with("发信人邮件地址格式错误!");
    if (!found.empty()) message_.sender = found.front();
    // Without this, front() below would still be the sender.
    found.clear();
    if (!parse_address_text(reply_address, found)) return fail_with("回复邮件地址格式错误!");
    if (!found.empty()) message_.reply_address = found.front();
    if (!transmit()) return last_error_text_;
    return Text();
}

bool SmtpClient::transmit() {
    if (!connected_) {
        last_error_text_ = "未连接到SMTP服务器!";
        return false;
    }
    // Checked before MAIL FROM, so the server has no transaction to reset.
    if (message_.to.empty() && message_.cc.empty() && message_.bcc.empty()) {
        last_error_text_ = "未指定发送地址!";
        return false;
    }
    if (!send_command("MAIL FROM:<" + message_.sender.address + ">\r\n")) {
        last_error_text_ = "发送数据失败!";
        return false;
    }
    if (transmit_after_mail_from()) return true;
    // Leave the server ready for the next message, but report the failure.
    const int code = last_reply_code_;
    const Text reason = last_error_text_;
    send_command("RSET\r\n");
    await_reply(0);
    last_reply_code_ = code;
    last_error_text_ = reason;
    return false;
}

bool SmtpClient::transmit_after_mail_from() {
    if (!await_reply(250)) return false;
    for (const std::vector<Mailbox>* list : {&message_.to, &message_.cc, &message_.bcc}) {
        // One refused recipient fails the whole message, and the RSET in transmit discards those
        // already accepted. An address in two lists is named twice.
        for (const Mailbox& recipient : *list) {
            if (!send_command("RCPT TO:<" + recipient.address + ">\r\n")) {
                last_error_text_ = "发送数据失败!";
                return false;
            }
            if (!await_reply(250)) return false;
        }
    }
    if (!send_command("DATA\r\n")) {
        last_error_text_ = "发送数据失败!";
        return false;
    }
    if (!await_reply(354)) return false;
    const std::time_t now = std::time(nullptr);
    // Filled in before header_block gets the message, and from the same moment that is passed
    // there.
    message_.message_id = new_message_id(message_.sender.address, now);
    if (!send_command(header_block(message_, now))) {
        last_error_text_ = "发送邮件头失败!";
        return false;
    }
    // No reply is awaited between headers, body and end mark; the server answers once, after the
    // end mark.
    if (!send_command(body_block(message_.body))) {
        last_error_text_ = "发送邮件内容失败!";
        return false;
    }
    // The leading line break ends the last body line, so the dot stands alone on its line as SMTP
    // requires.
    if (!send_command("\r\n.\r\n")) {
        last_error_text_ = "发送数据失败!";
        return false;
    }
    return await_reply(250);
}

SmtpClient& smtp_client() {
    // Built on the first call, and just once even if threads race for it; the client's own methods
    // take no lock.
    static SmtpClient client;
    return client;
}

void end_smtp_session() { smtp_client().end_session(); }

}  // namespace morvane
