#include "core/publish/credentials.h"
#include <qt6keychain/keychain.h>

namespace {
const QString Service = QStringLiteral("zantry-publish");
}

Credentials::Credentials(QObject *parent) : QObject(parent) {}

Credentials::~Credentials()
{
    for (QString &secret : m_memory)
        secret.fill(QLatin1Char('\0'));
}

Credentials &Credentials::instance()
{
    static Credentials credentials;
    return credentials;
}

bool Credentials::keyringAvailable() const
{
    // Without a session bus QtKeychain has no keyring to reach and would only fail late.
    return m_keyringEnabled && qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

void Credentials::setKeyringEnabled(bool enabled)
{
    m_keyringEnabled = enabled;
}

QString Credentials::cached(const QString &key) const
{
    return m_memory.value(key);
}

void Credentials::fetch(const QString &key)
{
    if (m_memory.contains(key) || !keyringAvailable()) {
        const QString secret = m_memory.value(key);
        QMetaObject::invokeMethod(this, [this, key, secret] { emit found(key, secret); }, Qt::QueuedConnection);
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, job, key] {
        QString secret;
        if (job->error() == QKeychain::NoError) {
            secret = job->textData();
            m_memory.insert(key, secret);
        } else if (job->error() != QKeychain::EntryNotFound) {
            emit keyringFailed(key, job->errorString());
        }
        emit found(key, secret);
    });
    job->start();
}

void Credentials::store(const QString &key, const QString &secret, bool inKeyring)
{
    m_memory.insert(key, secret);
    if (!inKeyring || !keyringAvailable())
        return;
    auto *job = new QKeychain::WritePasswordJob(Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    connect(job, &QKeychain::Job::finished, this, [this, job, key] {
        if (job->error() != QKeychain::NoError)
            emit keyringFailed(key, job->errorString());
    });
    job->start();
}

void Credentials::forget(const QString &key)
{
    m_memory.remove(key);
    if (!keyringAvailable())
        return;
    auto *job = new QKeychain::DeletePasswordJob(Service, this);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
}
