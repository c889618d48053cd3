#include "platform/qt/qt_keychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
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

// The jobs answer from the event loop (a Secret Service may first show its unlock prompt), so
// Store and Remove wait in a loop of their own, as a modal box does: the window keeps answering.
KeychainAnswer run_to_end(QKeychain::Job& job) {
    job.setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished) loop.exec();
    return answer_of(job.error());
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
        job->setAutoDelete(true);
        job->setKey(QString::fromUtf8(entry.account));
        QObject::connect(job, &QKeychain::Job::finished, job, [this, job, done = std::move(done)] {
            const KeychainAnswer answer = Told(answer_of(job->error()));
            const std::string secret = answer == KeychainAnswer::Done ? job->textData().toUtf8().toStdString() : "";
            run_guarded([&] { done(answer, secret); });
        });
        job->start();
    }

    KeychainAnswer Store(const KeychainEntry& entry, const std::string& secret) override {
        QKeychain::WritePasswordJob job(QString::fromUtf8(entry.service));
        job.setKey(QString::fromUtf8(entry.account));
        job.setTextData(QString::fromUtf8(secret.data(), static_cast<qsizetype>(secret.size())));
        return Told(run_to_end(job));
    }

    KeychainAnswer Remove(const KeychainEntry& entry) override {
        QKeychain::DeletePasswordJob job(QString::fromUtf8(entry.service));
        job.setKey(QString::fromUtf8(entry.account));
        const KeychainAnswer answer = Told(run_to_end(job));
        return answer == KeychainAnswer::NoEntry ? KeychainAnswer::Done : answer;
    }
};

}  // namespace

Keychain& qt_keychain() {
    static QtKeychain instance;
    return instance;
}
