#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class Keyring;

// Passwords and key passphrases of the sites' servers, one per ServerSettings::credentialKey().
// With a desktop keyring running they are kept there through QtKeychain; otherwise they are
// held in this object's memory for the session only, and the UI asks once. A secret is never
// written to the settings file, a log or a message. The keyring is reached through the
// publishing module, loaded on the first call that needs it.
class Credentials : public QObject
{
    Q_OBJECT
public:
    explicit Credentials(QObject *parent = nullptr);
    ~Credentials() override;

    // The process's credentials, shared by every window.
    static Credentials &instance();

    // Whether secrets can outlive the session (a keyring answers on the session bus).
    bool keyringAvailable() const;
    // Turns the keyring off (tests, or a keyring that failed): memory only from now on.
    void setKeyringEnabled(bool enabled);

    // The secret held for `key` in memory, if any (empty otherwise); no keyring call.
    QString cached(const QString &key) const;
    // Looks `key` up: answers at once from memory, else asks the keyring; `found` follows,
    // with an empty secret when there is none and the UI must ask the user.
    void fetch(const QString &key);
    // Keeps a secret for this session and, when the user chose to, in the keyring.
    void store(const QString &key, const QString &secret, bool inKeyring);
    // Drops it from memory and from the keyring (a wrong password, or the user's wish).
    void forget(const QString &key);

signals:
    void found(const QString &key, const QString &secret);
    // The keyring refused to store or read, or the module that reaches it could not be loaded:
    // the secret stays in memory; `reason` has no secret.
    void keyringFailed(const QString &key, const QString &reason);

private:
    // Null with keyringFailed(key, why) when the module cannot be loaded.
    Keyring *keyring(const QString &key);

    QHash<QString, QString> m_memory;
    bool m_keyringEnabled = true;
    std::unique_ptr<Keyring> m_keyring;
};
