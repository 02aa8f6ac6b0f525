// The desktop's secret store through QtKeychain: the only part of the data client that links it,
// opened when a login dialog first asks for the store (src/SecretStore.cpp). Its jobs answer
// through the event loop; each call here waits for its job in a local loop, which is what a modal
// dialog's click does anyway. Plain-text fallbacks of the library stay off: a password goes to
// the desktop's store or nowhere.

#include "dataclient/SecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

// The service name under which the desktop's store lists the system's secrets.
const QString KeychainService = QStringLiteral("VORNA");
const QString ProbeKey = QStringLiteral("login/.probe");

// Runs `job` to its end; the job's error code.
QKeychain::Error RunJob(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error();
}

class TKeychainSecretStore : public ISecretStore {
public:
    QString UnavailableReason() override {
        if (!m_probed) {
            m_probed = true;
            m_available = Probe();
        }
        return m_available ? QString() : SNoSecretStore;
    }

    std::optional<QString> Read(const QString& key) override {
        if (!UnavailableReason().isEmpty()) return std::nullopt;
        QKeychain::ReadPasswordJob job(KeychainService);
        job.setKey(key);
        const QKeychain::Error error = RunJob(job);
        if (error == QKeychain::NoError) return job.textData();
        if (error != QKeychain::EntryNotFound)
            qWarning("The desktop's secret store cannot be read: %s", qUtf8Printable(job.errorString()));
        return std::nullopt;
    }

    bool Write(const QString& key, const QString& secret) override {
        if (!UnavailableReason().isEmpty()) return false;
        QKeychain::WritePasswordJob job(KeychainService);
        job.setKey(key);
        job.setTextData(secret);
        if (RunJob(job) == QKeychain::NoError) return true;
        qWarning("The desktop's secret store refused a password: %s", qUtf8Printable(job.errorString()));
        return false;
    }

    bool Remove(const QString& key) override {
        if (!UnavailableReason().isEmpty()) return false;
        QKeychain::DeletePasswordJob job(KeychainService);
        job.setKey(key);
        const QKeychain::Error error = RunJob(job);
        if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) return true;
        qWarning("A password cannot be removed from the desktop's secret store: %s",
                 qUtf8Printable(job.errorString()));
        return false;
    }

private:
    // A read of a key nobody writes: a store that answers "not found" (or anything) is there.
    static bool Probe() {
        if (!QCoreApplication::instance()) return false;
        QKeychain::ReadPasswordJob job(KeychainService);
        job.setKey(ProbeKey);
        const QKeychain::Error error = RunJob(job);
        if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) return true;
        qInfo("No secret store on this desktop (%s): passwords are not remembered",
              qUtf8Printable(job.errorString()));
        return false;
    }

    bool m_probed = false;
    bool m_available = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) ISecretStore* VornaCreateKeychainSecretStore() {
    return new TKeychainSecretStore();
}
