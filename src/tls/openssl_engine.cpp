// The module morvane_tls: TlsEngine on OpenSSL, whose buffers (memory BIOs)
// stand between the session and the caller's socket.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "feedback/tls_engine.h"
#include "values/program_modules.h"

namespace morvane {
namespace {

bool is_ipv4_literal(const Text& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// The calls build on each other: prepare makes the context, begin a session from it, then
// continue_handshake is repeated, with take_output and put_input carrying the encrypted bytes,
// until write and read can work. No method touches a socket, so the caller has to send whatever
// take_output returns.
class OpenSslEngine final : public TlsEngine {
public:
    ~OpenSslEngine() override {
        end();
        SSL_CTX_free(context_);
    }
    TlsFailure prepare(const Text& ca_file) override;
    TlsFailure begin(const Text& host) override;
    Progress continue_handshake() override;
    TlsFailure handshake_failure(Text& detail) const override;
    bool established() const override;
    void put_input(std::string_view encrypted) override;
    Text take_output() override;
    bool write(std::string_view plain) override;
    ReadResult read(Text& plain) override;
    bool has_pending_plain() const override;
    void shut_down() override;
    void end() override;

private:
    SSL_CTX* context_ = nullptr;
    // Null until begin and again after end. A begin that fails halfway may leave a session here,
    // which the next begin or end frees.
    SSL* session_ = nullptr;
};

TlsFailure OpenSslEngine::prepare(const Text& ca_file) {
    ERR_clear_error();
    SSL_CTX_free(context_);
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_ == nullptr) return TlsFailure::Setup;
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    // With this mode a client handshake fails when the server's certificate doesn't verify; the
    // null callback leaves OpenSSL's verdict unchanged.
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(context_) != 1) return TlsFailure::Setup;
    // The given file adds to the system's default authorities loaded above; it doesn't replace
    // them.
    if (!ca_file.empty() && SSL_CTX_load_verify_locations(context_, ca_file.c_str(), nullptr) != 1) {
        ERR_clear_error();
        return TlsFailure::CaFile;
    }
    return TlsFailure::None;
}

TlsFailure OpenSslEngine::begin(const Text& host) {
    end();
    ERR_clear_error();
    if (context_ == nullptr) return TlsFailure::Setup;
    session_ = SSL_new(context_);
    if (session_ == nullptr) return TlsFailure::Setup;
    BIO* input = BIO_new(BIO_s_mem());
    BIO* output = BIO_new(BIO_s_mem());
    // Until SSL_set_bio hands them to the session, both buffers belong to this function, so a
    // failure of either must free the other. BIO_free accepts null.
    if (input == nullptr || output == nullptr) {
        BIO_free(input);
        BIO_free(output);
        return TlsFailure::Setup;
    }
    // An empty input buffer means "more to come", not the end of the stream.
    BIO_set_mem_eof_return(input, -1);
    BIO_set_mem_eof_return(output, -1);
    SSL_set_bio(session_, input, output);

    bool named = false;
    // An address is checked against the address entries of the certificate. A name is checked
    // against its host names and also sent to the server in the handshake, an extension that isn't
    // meant for literal addresses.
    if (is_ipv4_literal(host)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session_), host.c_str()) == 1;
    } else {
        // A wildcard must fill its whole label: "*.example.com" can still match, "w*.example.com"
        // can't.
        SSL_set_hostflags(session_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = SSL_set1_host(session_, host.c_str()) == 1 && SSL_set_tlsext_host_name(session_, host.c_str()) == 1;
    }
    if (!named) return TlsFailure::Setup;
    SSL_set_connect_state(session_);
    return TlsFailure::None;
}

// Goes as far as the buffered input allows. The first call typically leaves the client's greeting
// in the output buffer and gives WantInput; the caller sends it, feeds the reply to put_input and
// calls again.
TlsEngine::Progress OpenSslEngine::continue_handshake() {
    if (session_ == nullptr) return Progress::Failed;
    // SSL_get_error also looks at the thread's error queue, so an entry left by an earlier call
    // could make a plain wait for input look like a failure.
    ERR_clear_error();
    const int result = SSL_do_handshake(session_);
    if (result == 1) return Progress::Done;
    const int error = SSL_get_error(session_, result);
    return error == SSL_ERROR_WANT_READ ? Progress::WantInput : Progress::Failed;
}

// Meant for use after continue_handshake gave Failed and before end, which discards the verdict.
// Only the Certificate result fills detail; if verification found nothing wrong, the cause lies
// elsewhere in the handshake.
TlsFailure OpenSslEngine::handshake_failure(Text& detail) const {
    if (session_ == nullptr) return TlsFailure::Setup;
    const long verdict = SSL_get_verify_result(session_);
    if (verdict == X509_V_ERR_HOSTNAME_MISMATCH || verdict == X509_V_ERR_IP_ADDRESS_MISMATCH)
        return TlsFailure::HostName;
    if (verdict != X509_V_OK) {
        detail = X509_verify_cert_error_string(verdict);
        return TlsFailure::Certificate;
    }
    return TlsFailure::Handshake;
}

bool OpenSslEngine::established() const { return session_ != nullptr && SSL_is_init_finished(session_); }

void OpenSslEngine::put_input(std::string_view encrypted) {
    if (session_ == nullptr || encrypted.empty()) return;
    BIO_write(SSL_get_rbio(session_), encrypted.data(), int(encrypted.size()));
}

// Empties the buffer in pieces: 40000 waiting bytes come out as 16384, 16384 and 7232, and the
// next read returns -1 and ends the loop.
Text OpenSslEngine::take_output() {
    Text out;
    if (session_ == nullptr) return out;
    BIO* output = SSL_get_wbio(session_);
    char buffer[16384];
    for (int n; (n = BIO_read(output, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    return out;
}

bool OpenSslEngine::write(std::string_view plain) {
    if (!established()) return false;
    // SSL_write must not be called with zero bytes, so empty text counts as written here.
    if (plain.empty()) return true;
    ERR_clear_error();
    // The output is a growing memory buffer, so the whole text is taken at once.
    return SSL_write(session_, plain.data(), int(plain.size())) == int(plain.size());
}

// Reads until no complete record is left. Text decrypted before a close or an error has already
// been appended, so plain may have grown even when the result is Closed or Failed. Ok may also
// mean that nothing arrived.
TlsEngine::ReadResult OpenSslEngine::read(Text& plain) {
    if (!established()) return ReadResult::Failed;
    ERR_clear_error();
    char buffer[16384];
    for (;;) {
        const int n = SSL_read(session_, buffer, sizeof buffer);
        if (n > 0) {
            plain.append(buffer, size_t(n));
            continue;
        }
        switch (SSL_get_error(session_, n)) {
            case SSL_ERROR_WANT_READ: return ReadResult::Ok;
            case SSL_ERROR_ZERO_RETURN: return ReadResult::Closed;
            default: return ReadResult::Failed;
        }
    }
}

// Counts only bytes already decrypted, not encrypted records still waiting in the input buffer.
bool OpenSslEngine::has_pending_plain() const { return established() && SSL_pending(session_) > 0; }

// Only puts the closing notice into the output buffer, without waiting for the peer's. The caller
// must fetch it with take_output before end frees the buffer.
void OpenSslEngine::shut_down() {
    if (!established()) return;
    ERR_clear_error();
    SSL_shutdown(session_);
}

void OpenSslEngine::end() {
    SSL_free(session_);  // frees both buffers too
    session_ = nullptr;
    ERR_clear_error();
}

}  // namespace
}  // namespace morvane

// The library is set up once, without its clean-up at exit: the process-wide
// mail client still says QUIT over TLS while the process ends, and the
// library's own clean-up could run before it (it would be registered after
// the client, so it would run first).
MORVANE_MODULE_ENTRY morvane::TlsEngine* morvane_make_tls_engine() {
    if (OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) return nullptr;
    return new morvane::OpenSslEngine;
}
