// The client side of a TLS session that verifies the server, kept apart from
// the socket: encrypted bytes go in and out through buffers, so the caller
// does all socket work itself (and can send without risking SIGPIPE).
// The TLS library is loaded with its module by the first `prepare`.
#pragma once

#include <memory>
#include <string_view>

#include "feedback/tls_engine.h"
#include "values/typed_value.h"

namespace morvane {

class TlsChannel {
public:
    TlsChannel() = default;
    ~TlsChannel() = default;
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // Trusts the system's certificates and, when `ca_file` is not empty, the
    // certificates in that PEM file as well. Setup when the TLS module cannot
    // be loaded.
    TlsFailure prepare(const Text& ca_file);

    // Starts a session (after `prepare`) that will only accept a certificate
    // for `host`, a DNS name or a dotted IPv4 address.
    TlsFailure begin(const Text& host);

    using Progress = TlsEngine::Progress;
    // Takes the handshake as far as the input allows; send take_output()
    // after every call.
    Progress continue_handshake();
    // Why the handshake failed; `detail` gets the library's reason for a
    // certificate that was not accepted.
    TlsFailure handshake_failure(Text& detail) const;

    bool established() const;

    // Encrypted bytes received from the server.
    void put_input(std::string_view encrypted);
    // Encrypted bytes waiting to be sent to the server.
    Text take_output();

    // Encrypts the bytes into the output.
    bool write(std::string_view plain);

    using ReadResult = TlsEngine::ReadResult;
    // Appends every decrypted byte that the input so far yields.
    ReadResult read(Text& plain);
    // True when decrypted bytes wait that read() has not handed out.
    bool has_pending_plain() const;

    // Puts the closing alert into the output when a session is established.
    void shut_down();
    // Forgets the session; the prepared trust stays.
    void end();

private:
    std::unique_ptr<TlsEngine> engine_;  // from the first prepare on
};

}  // namespace morvane
