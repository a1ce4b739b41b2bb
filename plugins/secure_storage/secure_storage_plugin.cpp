// Secure key-value storage in the system keyring through QtKeychain, under the service "Kasro".
// There is no plain-text fallback: without a reachable keyring every call reports the failure.
#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>
#include <memory>

#include "platform/plugin_entry_points.h"

namespace kasro {
namespace {

// Every key is stored under this one keyring service name.
const QString kService = QStringLiteral("Kasro");

// Runs one keyring job to its end; the caller reads its outcome and deletes it.
QCoro::Task<void> runJob(QKeychain::Job* job) {
    // With auto-delete off, the job survives its finished signal long enough for its error and
    // data to be read.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // The awaiter exists before start(), so a job that finishes at once is still caught.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

SecureResult failure(QKeychain::Job* job) {
    SecureResult result;
    // The job's own error text is used when it has one; otherwise a generic message is used.
    result.error =
        job->errorString().isEmpty() ? QStringLiteral("The system keyring could not be used.") : job->errorString();
    return result;
}

class KeychainStorage final : public SecureStorage {
public:
    QCoro::Task<SecureResult> read(QString key) override {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        auto run = runJob(job);
        co_await std::move(run);
        SecureResult result;
        // A missing entry counts as success with an empty value, so callers can tell "not stored"
        // apart from a keyring failure.
        if (job->error() == QKeychain::NoError) {
            result.ok = true;
            result.value = job->textData();
        } else if (job->error() == QKeychain::EntryNotFound) {
            result.ok = true;
        } else {
            result = failure(job);
        }
        // deleteLater runs only after the job's results have been copied.
        job->deleteLater();
        co_return result;
    }

    QCoro::Task<SecureResult> write(QString key, QString value) override {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setTextData(value);
        auto run = runJob(job);
        co_await std::move(run);
        SecureResult result;
        if (job->error() == QKeychain::NoError)
            result.ok = true;
        else
            result = failure(job);
        job->deleteLater();
        co_return result;
    }

    QCoro::Task<SecureResult> remove(QString key) override {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        auto run = runJob(job);
        co_await std::move(run);
        SecureResult result;
        // Removing a key that does not exist counts as success, so a repeated removal never fails.
        if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
            result.ok = true;
        else
            result = failure(job);
        job->deleteLater();
        co_return result;
    }
};

}  // namespace
}  // namespace kasro

void KasroSecureStoragePluginRegister(KasroPluginRegistrarRef registrar) {
    if (auto* r = kasro::PluginRegistrar::from(registrar))
        r->addSecureStorage(std::make_unique<kasro::KeychainStorage>());
}
