#pragma once
#include "support/localserver.h"

// An FTP server (pyftpdlib, Debian's python3-pyftpdlib) with virtual users: `user` may write,
// "reader" (same password) may only read. With TLS it demands explicit TLS on the control and
// data connections, with a self-signed certificate made by openssl for 127.0.0.1.
class FtpServer : public LocalServer
{
public:
    FtpServer(const QString &folder, bool tls);
    bool start();
    QString user() const { return QStringLiteral("publisher"); }
    QString password() const { return QStringLiteral("s3cret-Pa55"); }
    QString certificate() const { return m_folder + QStringLiteral("/cert.pem"); }

private:
    bool m_tls;
};
