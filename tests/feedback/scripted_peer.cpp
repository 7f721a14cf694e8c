/*
 * Plays the server's side of one connection from a fixed list of steps, so that a test decides
 * each reply and its timing. The constructor listens on loopback and starts a thread; the thread
 * accepts one client, works through the steps and collects all it receives in one string. A
 * position in that string marks how far the steps have read. The string has no lock: transcript()
 * joins the thread before it reads it.
 */
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace morvane::testing {
namespace {

// Long enough for the client's slowest wait in these tests (a 2 s reply
// time-out followed by RSET), short enough that a broken client cannot hang.
constexpr int quiet_limit_ms = 6000;

// Reads until `marker` appears after `consumed` and moves `consumed` past
// it; false when the client closed or stayed quiet too long. An empty
// marker reads until the client closes; a null one takes any new bytes.
bool read_through(int socket, std::string& received, size_t& consumed, const char* marker) {
    char buffer[65536];
    for (;;) {
        if (marker == nullptr && received.size() > consumed) {
            consumed = received.size();
            return true;
        }
        // Searching starts at the consumed position and covers bytes already received, so commands
        // that arrive in one packet are still matched one step at a time.
        if (marker != nullptr && *marker != '\0') {
            const size_t found = received.find(marker, consumed);
            if (found != std::string::npos) {
                consumed = found + std::strlen(marker);
                return true;
            }
        }
        // The limit starts anew with each arrival, so it bounds silence and not the length of the
        // whole step.
        pollfd entry{socket, POLLIN, 0};
        if (poll(&entry, 1, quiet_limit_ms) <= 0) return false;
        const ssize_t count = recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0) return false;
        received.append(buffer, size_t(count));
    }
}

// With a drip time each byte is sent alone, followed by a pause. MSG_NOSIGNAL makes a closed
// connection return false where SIGPIPE would end the test program.
bool send_all(int socket, std::string_view text, int drip_ms = 0) {
    if (drip_ms > 0) {
        for (const char c : text) {
            if (::send(socket, &c, 1, MSG_NOSIGNAL) != 1) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(drip_ms));
        }
        return true;
    }
    while (!text.empty()) {
        const ssize_t sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        text.remove_prefix(size_t(sent));
    }
    return true;
}

}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<Step> script) : script_(std::move(script)) {
    // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
    // it back. Listening begins before the thread starts, so a client can connect as soon as the
    // constructor returns.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("scripted peer: cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

// Waits until the script is over and the client has closed or gone quiet, so the client has to end
// its session first or the call takes up to the quiet limit.
std::string ScriptedPeer::transcript() {
    if (thread_.joinable()) thread_.join();
    return received_;
}

void ScriptedPeer::serve() {
    pollfd entry{listener_, POLLIN, 0};
    if (poll(&entry, 1, quiet_limit_ms) <= 0) return;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    bool open = true;
    size_t consumed = 0;
    for (const Step& step : script_) {
        switch (step.kind) {
            case Step::Kind::Send: open = send_all(client, step.reply, step.drip_ms); break;
            case Step::Kind::Line:
                open = read_through(client, received_, consumed, "\r\n") &&
                       send_all(client, step.reply, step.drip_ms);
                break;
            case Step::Kind::Data:
                open = read_through(client, received_, consumed, "\r\n.\r\n") && send_all(client, step.reply);
                break;
            case Step::Kind::Bytes:
                open = read_through(client, received_, consumed, nullptr) && send_all(client, step.reply);
                break;
            case Step::Kind::Pause: std::this_thread::sleep_for(std::chrono::milliseconds(step.pause_ms)); break;
            // Returns at once, since leaving the loop would close the same descriptor again.
            case Step::Kind::Close: ::close(client); return;
        }
        if (!open) break;
    }
    // Record whatever else comes until the client closes.
    if (open) read_through(client, received_, consumed, "");
    ::close(client);
}

}  // namespace morvane::testing
