// TLS for the manager connection, one implementation per operating system (OpenSSL on POSIX,
// Schannel on Windows). The engine touches no socket: the connection's worker feeds it the bytes
// that arrive and sends the bytes it gives back, so both implementations fit the same loop and
// the same deadlines.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// What the manager connection asks of TLS.
struct TlsSettings {
    bool on = false;
    // The server certificate's SHA-256 digest (32 bytes) that alone is trusted; empty: the
    // certificate must be valid for the host name and chain to one of the system's CAs.
    std::string pin;
};

// Why a TLS connection was not taken.
enum class TlsProblem {
    None,
    Stalled,           // the handshake did not finish within its wait
    PlainText,         // the server answered in plain text, not TLS
    OldVersion,        // the server offers nothing newer than TLS 1.1
    WrongFingerprint,  // the certificate is not the pinned one
    Untrusted,         // no CA of the system vouches for the certificate (a self-signed one, say)
    Expired,           // the certificate has expired, or is not valid yet
    NameMismatch,      // the certificate is for another host name
    Failed,            // the handshake failed otherwise, or the peer closed during it
};

struct TlsFailure {
    TlsProblem problem = TlsProblem::None;
    std::string fingerprint;  // the server certificate's SHA-256 (32 bytes), where one was seen
    std::string detail;       // the library's own words, for the log and the message's end
};

class TlsEngine {
public:
    enum class Step { Going, Done, Failed };

    // A client for `host` (the name the certificate must carry when no pin is set); null, with
    // `failure` set, when the system's TLS cannot be had.
    static std::unique_ptr<TlsEngine> Make(const TlsSettings& settings, const std::string& host, TlsFailure& failure);
    virtual ~TlsEngine() = default;

    // Bytes that came from the server.
    virtual void Feed(const char* data, std::size_t size) = 0;
    // Drives the handshake with what has been fed; Done once it is over and the certificate is
    // accepted (a pin is checked here too), Failed with Failure() set. What was fed beyond the
    // handshake (the server's first text, often in the same read) stays for Decrypt.
    virtual Step Handshake() = 0;
    // After the handshake: queues `plain` for the server.
    virtual bool Encrypt(const std::string& plain) = 0;
    // After the handshake: appends what the fed bytes hold of the server's text to `plain`;
    // false when they cannot be read (the connection is then lost).
    virtual bool Decrypt(std::string& plain) = 0;
    // The server said it closes (close_notify).
    virtual bool PeerClosed() const = 0;
    // Queues this side's close_notify.
    virtual void Shutdown() = 0;
    // The bytes to send to the server, taken.
    virtual std::string TakeOutgoing() = 0;
    virtual const TlsFailure& Failure() const = 0;

protected:
    TlsEngine() = default;
};

// The checks both implementations share.

// True when the first bytes a server sent cannot begin a TLS record: a handshake record or an
// alert is all a server may send first.
bool tls_looks_like_plain_text(const char* data, std::size_t size);

// After a handshake: the outcome for the certificate `der` (its DER bytes) under `settings`,
// `ca_problem` being what the system's check of chain, dates and host name found. With a pin only
// the pin counts: PBXs mostly carry self-signed certificates that no CA would vouch for.
TlsFailure tls_judge_certificate(const TlsSettings& settings, const std::string& der, TlsProblem ca_problem,
                                 const std::string& ca_detail);
