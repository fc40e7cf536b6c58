/*
 * Holds secrets by key in a hash in memory. When the keyring is enabled and a session bus exists,
 * it mirrors them to a keyring that the publishing module makes on first use. fetch always answers
 * through found: queued when memory answers, and from the keyring's callback otherwise. A
 * successful read fills memory, so later fetches skip the keyring.
 */
#include "core/publish/credentials.h"
#include "core/publish/publishmodule.h"

Credentials::Credentials(QObject *parent) : QObject(parent) {}

Credentials::~Credentials()
{
    // Overwrites each held secret with zero characters before the hash is destroyed.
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

Keyring *Credentials::keyring(const QString &key)
{
    if (!m_keyring) {
        QString error;
        // If loading fails, m_keyring stays null, so the next call tries again and emits
        // keyringFailed again.
        if (PublishModule *module = publishmodule::instance(&error))
            m_keyring = module->makeKeyring();
        else
            emit keyringFailed(key, error);
    }
    return m_keyring.get();
}

QString Credentials::cached(const QString &key) const
{
    return m_memory.value(key);
}

void Credentials::fetch(const QString &key)
{
    Keyring *ring = m_memory.contains(key) || !keyringAvailable() ? nullptr : keyring(key);
    if (!ring) {
        const QString secret = m_memory.value(key);
        // Queued, so found arrives after fetch returns even when memory answers.
        QMetaObject::invokeMethod(this, [this, key, secret] { emit found(key, secret); }, Qt::QueuedConnection);
        return;
    }
    ring->read(key, [this, key](Keyring::Status status, const QString &secret, const QString &error) {
        if (status == Keyring::Status::Ok)
            m_memory.insert(key, secret);
        else if (status == Keyring::Status::Failed)
            emit keyringFailed(key, error);
        // Only Ok passes the secret on. Any other status gives found an empty secret, and only
        // Failed also emits keyringFailed.
        emit found(key, status == Keyring::Status::Ok ? secret : QString());
    });
}

void Credentials::store(const QString &key, const QString &secret, bool inKeyring)
{
    m_memory.insert(key, secret);
    if (!inKeyring || !keyringAvailable())
        return;
    if (Keyring *ring = keyring(key)) {
        ring->write(key, secret, [this, key](Keyring::Status status, const QString &, const QString &error) {
            if (status != Keyring::Status::Ok)
                emit keyringFailed(key, error);
        });
    }
}

void Credentials::forget(const QString &key)
{
    m_memory.remove(key);
    if (!keyringAvailable())
        return;
    if (Keyring *ring = keyring(key))
        ring->remove(key);
}
