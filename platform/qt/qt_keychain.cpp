#include "platform/qt/qt_keychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringList>
#include <qt6keychain/keychain.h>

#include "platform/desktop.h"

namespace {

KeychainAnswer answer_of(QKeychain::Error error) {
    switch (error) {
        case QKeychain::NoError: return KeychainAnswer::Done;
        case QKeychain::EntryNotFound: return KeychainAnswer::NoEntry;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented: return KeychainAnswer::NoKeychain;
        // A locked collection whose unlock prompt the user dismissed.
        case QKeychain::AccessDeniedByUser:
        case QKeychain::AccessDenied: return KeychainAnswer::Locked;
        default: return KeychainAnswer::Failed;
    }
}

// The jobs answer from the main loop (a Secret Service may first show its unlock prompt): each
// deletes itself once it has answered, and its answer is posted, so that it always comes after
// the call that started it has returned. Nothing waits for it in a loop of its own: a program
// that quits meanwhile hears nothing, and nothing counts as done before the keychain said so.
template <class Job, class Answered>
void start_job(Job* job, Answered answered) {
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, answered = std::move(answered)] { answered(*job); });
    job->start();
}

class QtKeychain : public Keychain {
public:
    // libsecret reports a bus without a Secret Service as an error of its own.
    KeychainAnswer Told(KeychainAnswer answer) {
        return answer == KeychainAnswer::Failed && !Exists() ? KeychainAnswer::NoKeychain : answer;
    }

    // A Secret Service that runs, or that the session bus starts when asked; KWallet's own
    // names for the KDE desktops whose wallet does not offer that interface.
    bool Exists() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()) return false;
        const QStringList names{"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5"};
        for (const QString& name : names)
            if (bus.interface()->isServiceRegistered(name)) return true;
        const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
        if (!activatable.isValid()) return false;
        for (const QString& name : names)
            if (activatable.value().contains(name)) return true;
        return false;
    }

    void Read(const KeychainEntry& entry,
              std::function<void(KeychainAnswer answer, const std::string& secret)> done) override {
        auto* job = new QKeychain::ReadPasswordJob(QString::fromUtf8(entry.service));
        job->setKey(QString::fromUtf8(entry.account));
        start_job(job, [this, done = std::move(done)](QKeychain::ReadPasswordJob& finished) {
            const KeychainAnswer answer = Told(answer_of(finished.error()));
            const std::string secret = answer == KeychainAnswer::Done ? finished.textData().toUtf8().toStdString() : "";
            desktop().PostCall([done, answer, secret] { done(answer, secret); });
        });
    }

    void Store(const KeychainEntry& entry, const std::string& secret,
               std::function<void(KeychainAnswer answer)> done) override {
        auto* job = new QKeychain::WritePasswordJob(QString::fromUtf8(entry.service));
        job->setKey(QString::fromUtf8(entry.account));
        job->setTextData(QString::fromUtf8(secret.data(), static_cast<qsizetype>(secret.size())));
        start_job(job, [this, done = std::move(done)](QKeychain::WritePasswordJob& finished) {
            const KeychainAnswer answer = Told(answer_of(finished.error()));
            desktop().PostCall([done, answer] { done(answer); });
        });
    }

    void Remove(const KeychainEntry& entry, std::function<void(KeychainAnswer answer)> done) override {
        auto* job = new QKeychain::DeletePasswordJob(QString::fromUtf8(entry.service));
        job->setKey(QString::fromUtf8(entry.account));
        start_job(job, [this, done = std::move(done)](QKeychain::DeletePasswordJob& finished) {
            KeychainAnswer answer = Told(answer_of(finished.error()));
            if (answer == KeychainAnswer::NoEntry) answer = KeychainAnswer::Done;
            desktop().PostCall([done, answer] { done(answer); });
        });
    }
};

}  // namespace

Keychain& qt_keychain() {
    static QtKeychain instance;
    return instance;
}
