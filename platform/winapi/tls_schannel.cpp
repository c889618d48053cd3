// The manager connection's TLS on Windows, with Schannel: the system's own TLS, so the program
// needs no library beside it. Schannel works on buffers, as the connection's worker wants: the
// bytes from the server are handed in, and the bytes for it come out.
// https://learn.microsoft.com/en-us/windows/win32/secauthn/using-sspi-with-a-windows-sockets-client
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/tls_engine.h"

namespace {

std::string status_text(SECURITY_STATUS status) {
    char text[64];
    std::snprintf(text, sizeof text, "Schannel 0x%08lX", static_cast<unsigned long>(status));
    return text;
}

std::wstring wide(const std::string& text) {
    std::wstring out;
    for (unsigned char c : text) out += static_cast<wchar_t>(c);  // a host name or address: ASCII
    return out;
}

constexpr DWORD kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                           ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                           ISC_REQ_MANUAL_CRED_VALIDATION;

// The system's check of the server's chain, dates and name, as the program tells it.
TlsProblem ca_problem_of(PCCERT_CONTEXT cert, const std::string& host, std::string& detail) {
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    LPSTR usage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0, nullptr, &chain)) {
        detail = status_text(static_cast<SECURITY_STATUS>(GetLastError()));
        return TlsProblem::Untrusted;
    }
    std::wstring name = wide(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = &name[0];
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    const BOOL checked = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status);
    CertFreeCertificateChain(chain);
    if (!checked) return TlsProblem::Untrusted;
    if (status.dwError == 0) return TlsProblem::None;
    detail = status_text(static_cast<SECURITY_STATUS>(status.dwError));
    switch (static_cast<HRESULT>(status.dwError)) {
    case CERT_E_EXPIRED:
        return TlsProblem::Expired;
    case CERT_E_CN_NO_MATCH:
        return TlsProblem::NameMismatch;
    default:
        return TlsProblem::Untrusted;
    }
}

class SchannelEngine : public TlsEngine {
public:
    SchannelEngine(const TlsSettings& settings, const std::string& host) : settings_(settings), host_(host) {
        SCHANNEL_CRED cred{};
        cred.dwVersion = SCHANNEL_CRED_VERSION;
        // TLS 1.2: the newest version this form of the credentials offers on every Windows.
        cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        // The certificate is judged here, after the handshake: against the pin, or the system's
        // chain check with the host name.
        cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        TimeStamp expiry;
        status_ = AcquireCredentialsHandleA(nullptr, const_cast<LPSTR>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr,
                                            &cred, nullptr, nullptr, &cred_, &expiry);
        have_cred_ = status_ == SEC_E_OK;
    }
    ~SchannelEngine() override {
        if (have_context_) DeleteSecurityContext(&context_);
        if (have_cred_) FreeCredentialsHandle(&cred_);
    }
    bool Ok() const { return have_cred_; }
    SECURITY_STATUS Status() const { return status_; }

    void Feed(const char* data, std::size_t size) override {
        if (!seen_any_ && size > 0) {
            seen_any_ = true;
            plain_text_ = tls_looks_like_plain_text(data, size);
        }
        incoming_.append(data, size);
    }

    Step Handshake() override {
        if (failure_.problem != TlsProblem::None) return Step::Failed;
        if (done_) return Step::Done;
        if (plain_text_) return Fail(TlsProblem::PlainText, std::string());
        for (;;) {
            if (have_context_ && incoming_.empty()) return Step::Going;
            SecBuffer in[2] = {};
            in[0].BufferType = SECBUFFER_TOKEN;
            in[0].pvBuffer = incoming_.empty() ? nullptr : &incoming_[0];
            in[0].cbBuffer = static_cast<unsigned long>(incoming_.size());
            in[1].BufferType = SECBUFFER_EMPTY;
            SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in};
            SecBuffer out[1] = {};
            out[0].BufferType = SECBUFFER_TOKEN;
            SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
            unsigned long attributes = 0;
            std::string target = host_;
            const SECURITY_STATUS s = InitializeSecurityContextA(
                &cred_, have_context_ ? &context_ : nullptr, &target[0], kRequest, 0, 0,
                have_context_ ? &in_desc : nullptr, 0, &context_, &out_desc, &attributes, nullptr);
            have_context_ = true;
            if (out[0].pvBuffer) {
                if (out[0].cbBuffer > 0) outgoing_.append(static_cast<char*>(out[0].pvBuffer), out[0].cbBuffer);
                FreeContextBuffer(out[0].pvBuffer);
            }
            if (s == SEC_E_INCOMPLETE_MESSAGE) return Step::Going;
            if (s != SEC_E_OK && s != SEC_I_CONTINUE_NEEDED && s != SEC_I_INCOMPLETE_CREDENTIALS) {
                if (s == SEC_E_UNSUPPORTED_FUNCTION || s == SEC_E_ALGORITHM_MISMATCH)
                    return Fail(TlsProblem::OldVersion, status_text(s));
                return Fail(TlsProblem::Failed, status_text(s));
            }
            KeepExtra(in[1]);
            if (s == SEC_E_OK) return Finish();
            // More of the server's handshake may stand in what is left.
        }
    }

    bool Encrypt(const std::string& plain) override {
        SecPkgContext_StreamSizes sizes;
        if (QueryContextAttributesA(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes) != SEC_E_OK) return false;
        for (std::size_t at = 0; at < plain.size();) {
            const std::size_t part = std::min<std::size_t>(plain.size() - at, sizes.cbMaximumMessage);
            std::vector<char> message(sizes.cbHeader + part + sizes.cbTrailer);
            std::memcpy(message.data() + sizes.cbHeader, plain.data() + at, part);
            SecBuffer b[4] = {};
            b[0] = {sizes.cbHeader, SECBUFFER_STREAM_HEADER, message.data()};
            b[1] = {static_cast<unsigned long>(part), SECBUFFER_DATA, message.data() + sizes.cbHeader};
            b[2] = {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, message.data() + sizes.cbHeader + part};
            b[3].BufferType = SECBUFFER_EMPTY;
            SecBufferDesc desc{SECBUFFER_VERSION, 4, b};
            if (EncryptMessage(&context_, 0, &desc, 0) != SEC_E_OK) return false;
            outgoing_.append(message.data(), b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer);
            at += part;
        }
        return true;
    }

    bool Decrypt(std::string& plain) override {
        while (!incoming_.empty() && !peer_closed_) {
            std::string work = incoming_;
            SecBuffer b[4] = {};
            b[0] = {static_cast<unsigned long>(work.size()), SECBUFFER_DATA, &work[0]};
            b[1].BufferType = b[2].BufferType = b[3].BufferType = SECBUFFER_EMPTY;
            SecBufferDesc desc{SECBUFFER_VERSION, 4, b};
            const SECURITY_STATUS s = DecryptMessage(&context_, &desc, 0, nullptr);
            if (s == SEC_E_INCOMPLETE_MESSAGE) return true;
            if (s == SEC_I_CONTEXT_EXPIRED) {
                peer_closed_ = true;
                return true;
            }
            if (s != SEC_E_OK) return false;
            std::string extra;
            for (const SecBuffer& x : b) {
                if (x.BufferType == SECBUFFER_DATA && x.cbBuffer > 0)
                    plain.append(static_cast<char*>(x.pvBuffer), x.cbBuffer);
                if (x.BufferType == SECBUFFER_EXTRA && x.cbBuffer > 0)
                    extra.assign(static_cast<char*>(x.pvBuffer), x.cbBuffer);
            }
            incoming_ = extra;
        }
        return true;
    }

    bool PeerClosed() const override { return peer_closed_; }

    // close_notify: the shutdown token, then the context's last words.
    void Shutdown() override {
        if (!done_ || failure_.problem != TlsProblem::None) return;
        DWORD token = SCHANNEL_SHUTDOWN;
        SecBuffer b{sizeof token, SECBUFFER_TOKEN, &token};
        SecBufferDesc desc{SECBUFFER_VERSION, 1, &b};
        if (ApplyControlToken(&context_, &desc) != SEC_E_OK) return;
        SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc out_desc{SECBUFFER_VERSION, 1, &out};
        unsigned long attributes = 0;
        std::string target = host_;
        InitializeSecurityContextA(&cred_, &context_, &target[0], kRequest, 0, 0, nullptr, 0, &context_, &out_desc,
                                   &attributes, nullptr);
        if (out.pvBuffer) {
            outgoing_.append(static_cast<char*>(out.pvBuffer), out.cbBuffer);
            FreeContextBuffer(out.pvBuffer);
        }
    }

    std::string TakeOutgoing() override {
        std::string bytes;
        bytes.swap(outgoing_);
        return bytes;
    }

    const TlsFailure& Failure() const override { return failure_; }

private:
    // What the server sent beyond the message just taken stays for the next call.
    void KeepExtra(const SecBuffer& b) {
        if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0 && b.cbBuffer <= incoming_.size())
            incoming_ = incoming_.substr(incoming_.size() - b.cbBuffer);
        else
            incoming_.clear();
    }

    Step Finish() {
        done_ = true;
        PCCERT_CONTEXT cert = nullptr;
        if (QueryContextAttributesA(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK || !cert)
            return Fail(TlsProblem::Failed, "the server sent no certificate");
        const std::string der(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
        std::string detail;
        const TlsProblem ca = settings_.pin.empty() ? ca_problem_of(cert, host_, detail) : TlsProblem::None;
        CertFreeCertificateContext(cert);
        failure_ = tls_judge_certificate(settings_, der, ca, detail);
        return failure_.problem == TlsProblem::None ? Step::Done : Step::Failed;
    }

    Step Fail(TlsProblem problem, const std::string& detail) {
        failure_.problem = problem;
        failure_.detail = detail;
        return Step::Failed;
    }

    TlsSettings settings_;
    std::string host_;
    CredHandle cred_{};
    CtxtHandle context_{};
    bool have_cred_ = false;
    bool have_context_ = false;
    SECURITY_STATUS status_ = SEC_E_OK;
    std::string incoming_;
    std::string outgoing_;
    bool seen_any_ = false;
    bool plain_text_ = false;
    bool done_ = false;
    bool peer_closed_ = false;
    TlsFailure failure_;
};

}  // namespace

std::unique_ptr<TlsEngine> TlsEngine::Make(const TlsSettings& settings, const std::string& host, TlsFailure& failure) {
    auto engine = std::make_unique<SchannelEngine>(settings, host);
    if (engine->Ok()) return engine;
    failure.problem = TlsProblem::Failed;
    failure.detail = "Schannel could not be set up: " + status_text(engine->Status());
    return nullptr;
}
