/*
 * Forwards each call to one engine, which the first prepare gets from the loaded module. Until
 * that has worked, calls that report a result answer with failure, false or empty text, and the
 * others do nothing, so callers need no check of their own.
 */
#include "feedback/tls_channel.h"

#include "values/program_modules.h"

namespace morvane {

TlsFailure TlsChannel::prepare(const Text& ca_file) {
    if (!engine_) {
        const ModuleFunction make = module_function(tls_module, make_tls_engine_function);
        if (!make.address) return TlsFailure::Setup;
        // The cast must match the signature the module exports; the channel owns the engine it
        // returns.
        engine_.reset(reinterpret_cast<MakeTlsEngine*>(make.address)());
        if (!engine_) return TlsFailure::Setup;
    }
    // Later calls reuse the engine, and a failure here keeps it for another try.
    return engine_->prepare(ca_file);
}

TlsFailure TlsChannel::begin(const Text& host) { return engine_ ? engine_->begin(host) : TlsFailure::Setup; }

TlsChannel::Progress TlsChannel::continue_handshake() {
    return engine_ ? engine_->continue_handshake() : Progress::Failed;
}

TlsFailure TlsChannel::handshake_failure(Text& detail) const {
    return engine_ ? engine_->handshake_failure(detail) : TlsFailure::Setup;
}

bool TlsChannel::established() const { return engine_ && engine_->established(); }

void TlsChannel::put_input(std::string_view encrypted) {
    if (engine_) engine_->put_input(encrypted);
}

Text TlsChannel::take_output() { return engine_ ? engine_->take_output() : Text(); }

bool TlsChannel::write(std::string_view plain) { return engine_ && engine_->write(plain); }

TlsChannel::ReadResult TlsChannel::read(Text& plain) { return engine_ ? engine_->read(plain) : ReadResult::Failed; }

bool TlsChannel::has_pending_plain() const { return engine_ && engine_->has_pending_plain(); }

void TlsChannel::shut_down() {
    if (engine_) engine_->shut_down();
}

// The engine itself stays, so a new begin needs no second module load.
void TlsChannel::end() {
    if (engine_) engine_->end();
}

}  // namespace morvane
