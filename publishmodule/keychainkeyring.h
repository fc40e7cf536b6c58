#pragma once
#include "core/publish/publishmodule.h"
#include <QObject>

// The desktop keyring through QtKeychain (the Secret Service on the session bus). Secrets are
// stored under the service "zantry-publish", one entry per ServerSettings::credentialKey().
class KeychainKeyring : public QObject, public Keyring
{
public:
    void read(const QString &key, Done done) override;
    void write(const QString &key, const QString &secret, Done done) override;
    void remove(const QString &key) override;
};
