// The Windows desktop's keychain: the Credential Manager, a generic credential per entry named
// "service/account" (Telquorin/dialer@192.168.0.10:5038), in the user's profile. It is part of
// every Windows (advapi32), so the program stays one file.
#include "platform/win32/win32_api.h"

#include <wincred.h>

#include <string>
#include <vector>

#include "platform/keychain.h"

namespace {

std::wstring wide(const std::string& ansi) {
    if (ansi.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &out[0], n);
    return out;
}

std::string ansi(const wchar_t* text, size_t length) {
    if (length == 0) return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring target_of(const KeychainEntry& entry) { return wide(entry.service + "/" + entry.account); }

// A logon session without a credential store (a service's) has no keychain at all.
KeychainAnswer answer_of_error(DWORD error) {
    if (error == ERROR_NOT_FOUND) return KeychainAnswer::NoEntry;
    if (error == ERROR_NO_SUCH_LOGON_SESSION) return KeychainAnswer::NoKeychain;
    return KeychainAnswer::Failed;
}

class Win32Keychain : public Keychain {
public:
    bool Exists() override { return true; }

    // CredReadW answers at once from the user's own store: the answer is only posted, as the
    // interface promises.
    void Read(const KeychainEntry& entry,
              std::function<void(KeychainAnswer answer, const std::string& secret)> done) override {
        const std::wstring target = target_of(entry);
        PCREDENTIALW credential = nullptr;
        KeychainAnswer answer = KeychainAnswer::Done;
        std::string secret;
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
            answer = answer_of_error(GetLastError());
        } else {
            // The blob is the secret in UTF-16, as Windows' own dialogs keep a generic password.
            if (credential->CredentialBlob && credential->CredentialBlobSize >= sizeof(wchar_t))
                secret = ansi(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                              credential->CredentialBlobSize / sizeof(wchar_t));
            if (credential->CredentialBlob) SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
            CredFree(credential);
        }
        desktop().PostCall([done = std::move(done), answer, secret] { done(answer, secret); });
    }

    // The Credential Manager's calls, too, answer at once; their answers are posted alike.
    void Store(const KeychainEntry& entry, const std::string& secret,
               std::function<void(KeychainAnswer answer)> done) override {
        std::wstring target = target_of(entry);
        std::wstring user = wide(entry.account);
        std::wstring blob = wide(secret);
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = &target[0];
        credential.UserName = user.empty() ? nullptr : &user[0];
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
        credential.CredentialBlob = blob.empty() ? nullptr : reinterpret_cast<LPBYTE>(&blob[0]);
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        const bool written = CredWriteW(&credential, 0) != FALSE;
        const DWORD error = written ? 0 : GetLastError();
        if (!blob.empty()) SecureZeroMemory(&blob[0], blob.size() * sizeof(wchar_t));
        const KeychainAnswer answer = written ? KeychainAnswer::Done : answer_of_error(error);
        desktop().PostCall([done = std::move(done), answer] { done(answer); });
    }

    void Remove(const KeychainEntry& entry, std::function<void(KeychainAnswer answer)> done) override {
        const std::wstring target = target_of(entry);
        KeychainAnswer answer = KeychainAnswer::Done;
        if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) answer = answer_of_error(GetLastError());
        if (answer == KeychainAnswer::NoEntry) answer = KeychainAnswer::Done;
        desktop().PostCall([done = std::move(done), answer] { done(answer); });
    }
};

}  // namespace

Keychain& keychain() {
    static Win32Keychain instance;
    return instance;
}
