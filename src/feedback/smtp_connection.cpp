#include "feedback/smtp_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace morvane {
namespace {

constexpr size_t receive_chunk = 65536;

bool resolve_ipv4(const Text& host, in_addr& address) {
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// Waits for the socket to become ready for `events`; false on time-out or error.
bool wait_for(int socket, short events, int timeout_ms) {
    pollfd entry{socket, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, timeout_ms);
        if (ready > 0) return (entry.revents & POLLNVAL) == 0;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// A non-blocking connect, waited for until the system gives up or the
// deadline passes.
bool finish_connect(int socket, const sockaddr_in& server, WaitDeadline deadline) {
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) return true;
    // After EINTR the attempt goes on by itself, as after EINPROGRESS.
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (!wait_for(socket, POLLOUT, deadline.poll_ms(-1))) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

SmtpConnection::~SmtpConnection() { close(); }

SmtpConnection::ConnectResult SmtpConnection::connect(const Text& host, int port, WaitDeadline deadline) {
    close();
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return ConnectResult::NoSocket;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    if (port < 1 || port > 65535 || !resolve_ipv4(host, server.sin_addr)) {
        close();
        return ConnectResult::Unreachable;
    }
    // Non-blocking from the start: the connection attempt, the sends and a
    // half-received TLS record all wait with poll, within their limits.
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
    if (!finish_connect(socket_, server, deadline)) {
        close();
        return ConnectResult::Unreachable;
    }
    return ConnectResult::Connected;
}

bool SmtpConnection::send_all(std::string_view bytes, int timeout_ms, WaitDeadline deadline) {
    if (!is_open()) return false;
    if (!tls_.established()) return send_raw(bytes, timeout_ms, deadline);
    return tls_.write(bytes) && flush_tls_output(timeout_ms, deadline);
}

bool SmtpConnection::send_raw(std::string_view bytes, int timeout_ms, WaitDeadline deadline) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a server that has gone away is a failed send, not a signal.
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(size_t(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A server that takes a little now and then must not stretch
            // the send past the deadline.
            const int wait_ms = deadline.poll_ms(timeout_ms);
            if (wait_ms == 0 || !wait_for(socket_, POLLOUT, wait_ms)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool SmtpConnection::flush_tls_output(int timeout_ms, WaitDeadline deadline) {
    return send_raw(tls_.take_output(), timeout_ms, deadline);
}

SmtpConnection::Readiness SmtpConnection::wait_readable(int wait_ms) const {
    if (!is_open()) return Readiness::Failed;
    if (tls_.has_pending_plain()) return Readiness::Readable;
    pollfd entry{socket_, POLLIN, 0};
    const int ready = poll(&entry, 1, wait_ms);
    if (ready < 0) return errno == EINTR ? Readiness::Idle : Readiness::Failed;
    if (ready == 0) return Readiness::Idle;
    if (entry.revents & POLLNVAL) return Readiness::Failed;
    // Data, a hang-up and an error all show up on the receive that follows.
    return Readiness::Readable;
}

bool SmtpConnection::receive(Text& received) {
    if (!is_open()) return false;
    if (tls_.has_pending_plain()) return tls_.read(received) == TlsChannel::ReadResult::Ok;
    char buffer[receive_chunk];
    const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
    if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (count == 0) return false;
    if (!tls_.established()) {
        received.append(buffer, size_t(count));
        return true;
    }
    tls_.put_input(std::string_view(buffer, size_t(count)));
    const TlsChannel::ReadResult result = tls_.read(received);
    // Reading may have produced TLS records of our own (a key update).
    return result == TlsChannel::ReadResult::Ok && flush_tls_output(0);
}

TlsFailure SmtpConnection::prepare_tls(const Text& ca_file) { return tls_.prepare(ca_file); }

TlsFailure SmtpConnection::start_tls(const Text& host, int timeout_ms, WaitDeadline deadline, Text& detail) {
    if (!is_open()) return TlsFailure::Handshake;
    const TlsFailure begun = tls_.begin(host);
    if (begun != TlsFailure::None) return begun;
    for (;;) {
        const TlsChannel::Progress progress = tls_.continue_handshake();
        // Sent even after a failure: it carries the alert that tells the server why.
        const bool flushed = flush_tls_output(timeout_ms, deadline);
        if (progress == TlsChannel::Progress::Failed) return tls_.handshake_failure(detail);
        if (!flushed) return TlsFailure::Handshake;
        if (progress == TlsChannel::Progress::Done) return TlsFailure::None;
        const int wait_ms = deadline.poll_ms(timeout_ms);
        if (wait_ms == 0 || !wait_for(socket_, POLLIN, wait_ms)) return TlsFailure::Handshake;
        char buffer[16384];
        const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (count <= 0) return TlsFailure::Handshake;
        tls_.put_input(std::string_view(buffer, size_t(count)));
    }
}

void SmtpConnection::close() {
    if (socket_ >= 0 && tls_.established()) {
        tls_.shut_down();
        flush_tls_output(0);
    }
    tls_.end();
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

}  // namespace morvane
