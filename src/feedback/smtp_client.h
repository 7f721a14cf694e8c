// The SMTP client that delivers the feedback mail: one session with a mail
// server (greeting, EHLO or HELO, optional TLS and login) and any number of
// single-part text messages sent through it.
//
// Failures are results: open_session returns false (open_failure_text says
// why), send_message returns the reason as a text. The password given to
// open_session is used for the login only; it is never kept, shown or put
// into any of these texts.
#pragma once

#include <optional>
#include <vector>

#include "feedback/mail_message.h"
#include "feedback/mail_settings.h"
#include "feedback/smtp_connection.h"
#include "feedback/smtp_reply.h"
#include "feedback/wait_deadline.h"
#include "values/typed_value.h"

namespace morvane {

// Bounds on whole waits, besides the reply time-out between two bytes: a
// server that trickles its replies out a byte at a time cannot hold the
// program longer than these.
struct MailTimeLimits {
    int reply_ms = 30 * 1000;        // one reply, or room to send one command
    int submission_ms = 120 * 1000;  // an opening with the message after it
};

class SmtpClient {
public:
    static constexpr int default_port = 25;
    static constexpr int default_reply_timeout_ms = 2000;
    // A reply that grows beyond this without ending fails the wait.
    static constexpr size_t max_reply_bytes = 1024 * 1024;

    SmtpClient();
    // Ends a session that is still open.
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // How the next sessions are protected; StartTls, trusting only the
    // system's certificates, until set otherwise.
    void set_security(MailSecurity security, Text ca_file = Text());

    // The bounds of the waits from now on; MailTimeLimits{} until set.
    void set_time_limits(MailTimeLimits limits) { limits_ = limits; }

    // Ends an open session, then connects, reads the greeting and greets the
    // server, logging in when a user name and password are given and the
    // server offers AUTH LOGIN or AUTH PLAIN. A reply time-out of 0 or less
    // counts as 1 ms. True when the session is ready for a message.
    // It starts a submission: it and the send_message or end_session after
    // it end within the submission limit.
    bool open_session(const Text& host, int port = default_port, const Text& user = Text(),
                      const Text& password = Text(), int reply_timeout_ms = default_reply_timeout_ms);
    // The same with the server, port, account and security of the settings.
    bool open_session(const MailSettings& settings, int reply_timeout_ms = default_reply_timeout_ms);

    // Sends one message; every address text holds one or more addresses
    // separated by "," or ";". The reply address defaults to the sender text.
    // Empty when the server accepted the message, else the reason. The
    // session stays open either way. Without an opening before it, the
    // message is a submission of its own.
    Text send_message(const Text& subject, const Text& body, const Text& to, const Text& cc = Text(),
                      const Text& bcc = Text(), const Text& sender = Text(),
                      const std::optional<Text>& reply_address = std::nullopt);

    // Says QUIT when connected (whatever the answer), then closes the socket.
    // Ends the submission, if one is under way.
    void end_session();

    // Reads one reply; true when its code is `expected_code`. Code 0 just
    // consumes a reply for the caller to examine.
    bool await_reply(int expected_code);

    bool is_connected() const { return connected_; }
    bool is_encrypted() const { return connection_.is_encrypted(); }
    // True once the server has accepted the login of the open session.
    bool is_logged_in() const { return logged_in_; }
    int last_reply_code() const { return last_reply_code_; }
    const Text& last_error_text() const { return last_error_text_; }
    const std::vector<SmtpExtension>& extensions() const { return extensions_; }
    // Why the latest open_session failed; empty after one that succeeded.
    const Text& open_failure_text() const { return open_failure_text_; }

private:
    WaitDeadline wait_deadline() const;
    bool send_command(const Text& command);
    void close_session();
    bool connect_and_greet(const Text& host, int port, const Text& user, const Text& password);
    bool upgrade_to_tls(const Text& host);
    bool start_tls(const Text& host);
    bool greet_with_helo(const Text& local_name);
    bool log_in(const Text& host, const Text& user, const Text& password);
    bool await_login_step(int expected_code, bool& logged_in);
    bool finish_login(bool logged_in, const Text& refusal);
    bool fail_session(const Text& reason);
    bool drop_connection(const Text& reason);
    const SmtpExtension* find_extension(std::string_view keyword) const;

    Text compose_and_transmit(const Text& to, const Text& cc, const Text& bcc, const Text& sender,
                              const Text& reply_address);
    bool transmit();
    bool transmit_after_mail_from();
    Text fail_with(const Text& reason);

    SmtpConnection connection_;
    bool connected_ = false;
    bool logged_in_ = false;
    int reply_timeout_ms_ = default_reply_timeout_ms;
    int last_reply_code_ = -1;
    Text last_error_text_;
    Text open_failure_text_;
    std::vector<SmtpExtension> extensions_;
    MailMessage message_;
    MailSecurity security_ = MailSecurity::StartTls;
    Text ca_file_;
    MailTimeLimits limits_;
    WaitDeadline submission_deadline_;
};

// The process's one client. It lives until the process ends, and ends its
// session then.
SmtpClient& smtp_client();

// Ends the process-wide client's session; for the program's exit paths that
// want it said before other things are torn down.
void end_smtp_session();

}  // namespace morvane
