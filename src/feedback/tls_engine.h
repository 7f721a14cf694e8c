// The TLS work behind TlsChannel. OpenSSL does it in the module morvane_tls
// (src/tls), which the channel loads the first time mail goes over TLS, so
// that a start of the program does not load OpenSSL.
#pragma once

#include <string_view>

#include "values/typed_value.h"

namespace morvane {

enum class TlsFailure {
    None,
    Setup,        // the TLS library could not be set up (or its module loaded)
    CaFile,       // the extra trusted certificates could not be read
    Handshake,    // the handshake broke off for another reason
    Certificate,  // the certificate chain is not trusted or not valid
    HostName,     // the certificate is valid but names another host
};

// One client side of TLS; TlsChannel says what each call does.
class TlsEngine {
public:
    enum class Progress { Done, WantInput, Failed };
    enum class ReadResult { Ok, Closed, Failed };

    virtual ~TlsEngine() = default;
    virtual TlsFailure prepare(const Text& ca_file) = 0;
    virtual TlsFailure begin(const Text& host) = 0;
    virtual Progress continue_handshake() = 0;
    virtual TlsFailure handshake_failure(Text& detail) const = 0;
    virtual bool established() const = 0;
    virtual void put_input(std::string_view encrypted) = 0;
    virtual Text take_output() = 0;
    virtual bool write(std::string_view plain) = 0;
    virtual ReadResult read(Text& plain) = 0;
    virtual bool has_pending_plain() const = 0;
    virtual void shut_down() = 0;
    virtual void end() = 0;
};

// The module's one entry point: a new engine, or null when the library
// cannot be set up.
using MakeTlsEngine = TlsEngine* ();
inline constexpr const char* tls_module = "morvane_tls";
inline constexpr const char* make_tls_engine_function = "morvane_make_tls_engine";

}  // namespace morvane
