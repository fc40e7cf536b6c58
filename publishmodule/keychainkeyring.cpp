/*
 * Stores, reads and removes publish secrets in the desktop keyring through QtKeychain jobs that
 * run asynchronously and delete themselves when they finish. Read and write hand their outcome to
 * the caller's callback, while remove reports nothing back.
 */
#include "publishmodule/keychainkeyring.h"
#include <qt6keychain/keychain.h>

namespace {
const QString Service = QStringLiteral("zantry-publish");
}

void KeychainKeyring::read(const QString &key, Done done)
{
    auto *job = new QKeychain::ReadPasswordJob(Service, this);
    job->setAutoDelete(true);
    // With the insecure fallback off, a job fails when the keyring cannot be reached instead of
    // keeping the secret in plain settings.
    job->setInsecureFallback(false);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        if (job->error() == QKeychain::NoError)
            done(Status::Ok, job->textData(), QString());
        else if (job->error() == QKeychain::EntryNotFound)
            done(Status::NotFound, QString(), QString());
        else
            done(Status::Failed, QString(), job->errorString());
    });
    job->start();
}

void KeychainKeyring::write(const QString &key, const QString &secret, Done done)
{
    auto *job = new QKeychain::WritePasswordJob(Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        if (job->error() == QKeychain::NoError)
            done(Status::Ok, QString(), QString());
        else
            done(Status::Failed, QString(), job->errorString());
    });
    job->start();
}

void KeychainKeyring::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(Service, this);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
}
