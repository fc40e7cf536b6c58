#pragma once
#include "support/localserver.h"

// An FTP server with virtual users. Plain: pyftpdlib (python3-pyftpdlib), where `user` may
// write and "reader" (same password) may only read. With TLS: pure-ftpd, which demands
// explicit TLS on the control and data connections, with a self-signed certificate made by
// openssl for 127.0.0.1 (pyftpdlib's TLS data connections fail with this curl).
class FtpServer : public LocalServer
{
public:
    FtpServer(const QString &folder, bool tls);
    bool start();
    QString user() const { return QStringLiteral("publisher"); }
    QString password() const { return QStringLiteral("s3cret-Pa55"); }
    QString certificate() const { return m_folder + QStringLiteral("/cert.pem"); }

private:
    bool startPureFtpd();
    bool m_tls;
};
