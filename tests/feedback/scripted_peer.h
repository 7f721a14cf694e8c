// A mail server on loopback that follows a fixed script and records every
// byte the client sends, for checking exact protocol bytes and the client's
// handling of odd replies.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace morvane::testing {

class ScriptedPeer {
public:
    struct Step {
        enum class Kind { Send, Line, Data, Bytes, Pause, Close };
        Kind kind;
        std::string reply;
        int pause_ms = 0;
        int drip_ms = 0;  // > 0: the reply goes out one byte at a time, this far apart
    };
    // Sends the text unasked (the greeting, a flood).
    static Step send(std::string text) { return {Step::Kind::Send, std::move(text)}; }
    // Reads one command line, then sends the reply (none when empty).
    static Step line(std::string reply) { return {Step::Kind::Line, std::move(reply)}; }
    // Reads the message up to "\r\n.\r\n", then sends the reply.
    static Step data(std::string reply) { return {Step::Kind::Data, std::move(reply)}; }
    // Reads whatever comes next (at least one byte), then sends the reply.
    static Step bytes(std::string reply) { return {Step::Kind::Bytes, std::move(reply)}; }
    // Keeps silent for a while before the next step.
    static Step pause(int milliseconds) { return {Step::Kind::Pause, {}, milliseconds}; }
    // Closes the connection; nothing more is recorded.
    static Step close() { return {Step::Kind::Close, {}}; }
    // The step with its reply sent a byte at a time, `interval_ms` apart:
    // never silent for long, yet never done.
    static Step dripped(Step step, int interval_ms) {
        step.drip_ms = interval_ms;
        return step;
    }

    // Listens on 127.0.0.1 at a free port and serves one connection.
    explicit ScriptedPeer(std::vector<Step> script);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return port_; }

    // Waits until the script has run and the client has closed (or gone
    // quiet for a few seconds), and gives every byte received.
    std::string transcript();

private:
    void serve();

    std::vector<Step> script_;
    int listener_ = -1;
    int port_ = 0;
    std::string received_;
    std::thread thread_;
};

}  // namespace morvane::testing
