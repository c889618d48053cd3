// The manager connection's TLS on POSIX systems, with OpenSSL on memory BIOs: OpenSSL reads and
// writes buffers, and the connection's worker moves them over its own socket, with its own
// deadlines.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include "platform/tls_engine.h"

namespace {

// Peeking leaves the entry in the thread's error queue, so Handshake can read the reason code
// first and still get the same error's text from here. An empty queue gives an empty string.
std::string last_openssl_error() {
    const unsigned long e = ERR_peek_last_error();
    if (e == 0) return std::string();
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return text;
}

bool is_ip_address(const std::string& host) {
    // Sixteen bytes hold an IPv6 address, the longer of the two forms. Only a bare literal counts:
    // an IPv6 address in square brackets fails both calls and is treated as a name.
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The verification's finding, as the program tells it. With SSL_VERIFY_NONE OpenSSL still checks
// the chain, the dates and the host name and keeps what it found; the connection decides.
TlsProblem ca_problem_of(long verify_result) {
    switch (verify_result) {
    case X509_V_OK:
        return TlsProblem::None;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return TlsProblem::Expired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return TlsProblem::NameMismatch;
    // Every other finding lands here, for instance a self-signed certificate or an unknown issuer.
    default:
        return TlsProblem::Untrusted;
    }
}

class OpenSslEngine : public TlsEngine {
public:
    // Each early return leaves ssl_ null, which is how Ok() tells Make that the set-up failed. The
    // destructor copes with such a half-built engine, as OpenSSL's free functions accept null.
    OpenSslEngine(const TlsSettings& settings, const std::string& host) : settings_(settings) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (!ctx_) return;
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
        // With a pin the system's certificate authorities are not loaded, so OpenSSL's own finding
        // about the chain says little then; the pin goes to tls_judge_certificate with the
        // settings.
        if (settings_.pin.empty()) SSL_CTX_set_default_verify_paths(ctx_);
        ssl_ = SSL_new(ctx_);
        if (!ssl_) return;
        BIO* in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        if (!in || !out) {
            BIO_free(in);
            BIO_free(out);
            SSL_free(ssl_);
            ssl_ = nullptr;
            return;
        }
        // Empty reads are "try again", not the end of the stream.
        BIO_set_mem_eof_return(in, -1);
        // From here ssl_ owns both BIOs. in_ and out_ are only borrowed pointers and must not be
        // freed separately.
        SSL_set_bio(ssl_, in, out);
        in_ = in;
        out_ = out;
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
        // An address is matched against the certificate's IP entries and sent without SNI, which
        // is defined for DNS names only. A name is both sent as SNI and checked against the
        // certificate.
        if (is_ip_address(host)) {
            X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
        } else {
            SSL_set_tlsext_host_name(ssl_, host.c_str());
            X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        }
        SSL_set_connect_state(ssl_);
    }
    ~OpenSslEngine() override {
        SSL_free(ssl_);  // frees the BIOs with it
        SSL_CTX_free(ctx_);
    }
    bool Ok() const { return ssl_ != nullptr; }

    void Feed(const char* data, std::size_t size) override {
        // Only the first non-empty chunk is examined, because later ones are in the middle of a
        // conversation. Handshake reports the result before OpenSSL gets to parse the bytes.
        if (!seen_any_ && size > 0) {
            seen_any_ = true;
            plain_text_ = tls_looks_like_plain_text(data, size);
        }
        BIO_write(in_, data, static_cast<int>(size));
    }

    Step Handshake() override {
        // The failure is tested before done_, since a refused certificate sets both: asked again,
        // the engine must still answer Failed, not Done.
        if (failure_.problem != TlsProblem::None) return Step::Failed;
        if (done_) return Step::Done;
        if (plain_text_) return Fail(TlsProblem::PlainText, std::string());
        // SSL_get_error also looks at the thread's error queue, so an old entry left there could
        // turn a plain "need more data" into a failure.
        ERR_clear_error();
        const int r = SSL_do_handshake(ssl_);
        if (r == 1) {
            done_ = true;
            std::string der;
            if (X509* cert = SSL_get1_peer_certificate(ssl_)) {
                // With a null pointer i2d_X509 allocates the buffer itself, hence the
                // OPENSSL_free. If there is no certificate, der stays empty; the verify result
                // would not show that, as OpenSSL then reports X509_V_OK.
                unsigned char* bytes = nullptr;
                const int length = i2d_X509(cert, &bytes);
                if (length > 0) der.assign(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length));
                OPENSSL_free(bytes);
                X509_free(cert);
            }
            const long verified = SSL_get_verify_result(ssl_);
            failure_ = tls_judge_certificate(settings_, der, ca_problem_of(verified),
                                             X509_verify_cert_error_string(verified));
            return failure_.problem == TlsProblem::None ? Step::Done : Step::Failed;
        }
        const int error = SSL_get_error(ssl_, r);
        // The caller sends what TakeOutgoing returns, feeds what arrives and calls again.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return Step::Going;
        const unsigned long e = ERR_peek_last_error();
        const int reason = ERR_GET_REASON(e);
        // Told apart from other failures so that the user can learn that the two sides share no
        // protocol version, as with a peer that stops at TLS 1.1 while the minimum here is 1.2.
        if (reason == SSL_R_UNSUPPORTED_PROTOCOL || reason == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION ||
            reason == SSL_R_NO_PROTOCOLS_AVAILABLE || reason == SSL_R_WRONG_SSL_VERSION)
            return Fail(TlsProblem::OldVersion, last_openssl_error());
        return Fail(TlsProblem::Failed, last_openssl_error());
    }

    bool Encrypt(const std::string& plain) override {
        std::size_t at = 0;
        // Empty text never reaches SSL_write, whose behaviour for zero bytes is undefined. The
        // encrypted records collect in out_ until TakeOutgoing fetches them.
        while (at < plain.size()) {
            const int n = SSL_write(ssl_, plain.data() + at, static_cast<int>(plain.size() - at));
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads until OpenSSL wants more input, because one Feed may hold several records. Text is
    // appended, and what was decrypted before an error or a close stays in `plain`.
    bool Decrypt(std::string& plain) override {
        char buffer[16384];
        for (;;) {
            ERR_clear_error();
            const int n = SSL_read(ssl_, buffer, sizeof buffer);
            if (n > 0) {
                plain.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            const int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_WANT_READ) return true;
            // The peer's close notice is an orderly end, so it is reported through PeerClosed and
            // not as an error.
            if (error == SSL_ERROR_ZERO_RETURN) {
                peer_closed_ = true;
                return true;
            }
            return false;
        }
    }

    bool PeerClosed() const override { return peer_closed_; }

    void Shutdown() override {
        // The close notice is only written to out_, so TakeOutgoing has to follow. Before the
        // handshake is complete SSL_shutdown would be an error.
        if (done_ && failure_.problem == TlsProblem::None) SSL_shutdown(ssl_);
    }

    std::string TakeOutgoing() override {
        std::string bytes;
        char buffer[16384];
        int n;
        while ((n = BIO_read(out_, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
        return bytes;
    }

    const TlsFailure& Failure() const override { return failure_; }

private:
    Step Fail(TlsProblem problem, const std::string& detail) {
        failure_.problem = problem;
        failure_.detail = detail;
        return Step::Failed;
    }

    TlsSettings settings_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
    bool seen_any_ = false;
    bool plain_text_ = false;
    // Set once the handshake completes, even if the certificate is then refused; read it together
    // with failure_.
    bool done_ = false;
    bool peer_closed_ = false;
    TlsFailure failure_;
};

}  // namespace

// `failure` is written only when null is returned.
std::unique_ptr<TlsEngine> TlsEngine::Make(const TlsSettings& settings, const std::string& host, TlsFailure& failure) {
    auto engine = std::make_unique<OpenSslEngine>(settings, host);
    if (engine->Ok()) return engine;
    failure.problem = TlsProblem::Failed;
    failure.detail = "OpenSSL could not be set up: " + last_openssl_error();
    return nullptr;
}
