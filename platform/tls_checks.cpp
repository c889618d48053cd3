/*
 * Judges a server's first bytes and its certificate from the arguments alone, keeping no state
 * between calls.
 */
#include "common/sha256.h"
#include "platform/tls_engine.h"

bool tls_looks_like_plain_text(const char* data, std::size_t size) {
    if (size == 0) return false;
    const unsigned char type = static_cast<unsigned char>(data[0]);
    // An answer starting with 'A' (0x41) is neither an alert (0x15) nor a handshake (0x16), so one
    // byte settles it.
    if (type != 0x15 && type != 0x16) return true;
    // The record's major version is 3 for every SSL 3 and TLS version.
    return size >= 2 && data[1] != 3;
}

TlsFailure tls_judge_certificate(const TlsSettings& settings, const std::string& der, TlsProblem ca_problem,
                                 const std::string& ca_detail) {
    TlsFailure f;
    if (der.empty()) {
        f.problem = TlsProblem::Failed;
        f.detail = "the server sent no certificate";
        return f;
    }
    f.fingerprint = sha256(der);
    if (!settings.pin.empty()) {
        // On a match the problem stays None, whatever ca_problem says.
        if (f.fingerprint != settings.pin) f.problem = TlsProblem::WrongFingerprint;
        return f;
    }
    f.problem = ca_problem;
    f.detail = ca_detail;
    return f;
}
