// The TCP connection to the mail server, in the clear or through TLS: IPv4
// connect, sending whole texts, a readability check that never blocks, and
// receiving what has arrived.
#pragma once

#include "feedback/tls_channel.h"
#include "feedback/wait_deadline.h"
#include "values/typed_value.h"

namespace morvane {

class SmtpConnection {
public:
    SmtpConnection() = default;
    ~SmtpConnection();
    SmtpConnection(const SmtpConnection&) = delete;
    SmtpConnection& operator=(const SmtpConnection&) = delete;

    enum class ConnectResult { Connected, NoSocket, Unreachable };
    // Creates the socket, then resolves the host (a dotted IPv4 address as
    // it is, else the first IPv4 address of a name lookup) and connects,
    // waiting as long as the system allows but not past the deadline.
    ConnectResult connect(const Text& host, int port, WaitDeadline deadline = WaitDeadline());

    bool is_open() const { return socket_ >= 0; }
    bool is_encrypted() const { return tls_.established(); }

    // Sends every byte (encrypted once TLS is up). Fails when the socket
    // fails, takes nothing for `timeout_ms`, or the deadline passes.
    bool send_all(std::string_view bytes, int timeout_ms, WaitDeadline deadline = WaitDeadline());

    enum class Readiness { Readable, Idle, Failed };
    // Waits at most `wait_ms` for something to receive; returns early when
    // it comes.
    Readiness wait_readable(int wait_ms) const;
    // Appends what has arrived. False when the socket failed or the server
    // closed the connection.
    bool receive(Text& received);

    // Loads the trusted certificates for a later start_tls.
    TlsFailure prepare_tls(const Text& ca_file);
    // Runs the TLS handshake over the open connection, waiting at most
    // `timeout_ms` for each piece of the server's part and never past the
    // deadline.
    TlsFailure start_tls(const Text& host, int timeout_ms, WaitDeadline deadline, Text& detail);

    // Ends TLS politely when it is up, then closes the socket.
    void close();

private:
    bool send_raw(std::string_view bytes, int timeout_ms, WaitDeadline deadline);
    bool flush_tls_output(int timeout_ms, WaitDeadline deadline = WaitDeadline());

    int socket_ = -1;
    TlsChannel tls_;
};

}  // namespace morvane
