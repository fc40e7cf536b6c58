#pragma once
#include "support/localserver.h"

// OpenSSH's sshd with its SFTP subsystem, a generated host key and a generated client key
// (ed25519, no passphrase) that logs in as the user running the test.
class SshdServer : public LocalServer
{
public:
    explicit SshdServer(const QString &folder);
    // Generates the keys the first time; starts on a free port, or on the same one again.
    bool start();
    // A new host key, as a reinstalled or impostor server would show; restart() to use it.
    bool replaceHostKey();
    QString clientKey() const { return m_folder + QStringLiteral("/client_ed25519"); }
    QString user() const { return currentUserName(); }
    // "SHA256:..." of the host key, as ssh-keygen -l shows it.
    QString hostKeyFingerprint() const;

private:
    bool makeKeys();
};
