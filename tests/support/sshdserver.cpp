#include "support/sshdserver.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

SshdServer::SshdServer(const QString &folder) : LocalServer(folder) {}

bool SshdServer::makeKeys()
{
    const QString host = m_folder + QStringLiteral("/host_ed25519");
    if (QFile::exists(host))
        return true;
    if (!runTool(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-N"), QString(), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-f"), host}, &m_error)
        || !runTool(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-N"), QString(), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-f"), clientKey()}, &m_error))
        return false;
    QFile::remove(m_folder + QStringLiteral("/authorized_keys"));
    return QFile::copy(clientKey() + QStringLiteral(".pub"), m_folder + QStringLiteral("/authorized_keys"));
}

bool SshdServer::replaceHostKey()
{
    const QString host = m_folder + QStringLiteral("/host_ed25519");
    QFile::remove(host);
    QFile::remove(host + QStringLiteral(".pub"));
    return runTool(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-N"), QString(), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-f"), host}, &m_error);
}

QString SshdServer::hostKeyFingerprint() const
{
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"), m_folder + QStringLiteral("/host_ed25519.pub")});
    keygen.waitForFinished();
    const QString out = QString::fromLatin1(keygen.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("SHA256:\\S+")).match(out);
    return m.captured();
}

bool SshdServer::start()
{
    const QString sshd = QStringLiteral("/usr/sbin/sshd");
    if (!QFile::exists(sshd))
        return fail(QStringLiteral("sshd is not installed (openssh-server)"));
    // sshd refuses to start without its privilege-separation folder.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    if (!makeKeys())
        return false;
    const QString config = m_folder + QStringLiteral("/sshd_config");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write(QStringLiteral("ListenAddress 127.0.0.1\n"
                              "HostKey %1/host_ed25519\n"
                              "PidFile %1/sshd.pid\n"
                              "AuthorizedKeysFile %1/authorized_keys\n"
                              "StrictModes no\n"
                              "UsePAM no\n"
                              "PermitRootLogin prohibit-password\n"
                              "PasswordAuthentication yes\n"
                              "KbdInteractiveAuthentication no\n"
                              "Subsystem sftp internal-sftp\n"
                              "LogLevel INFO\n")
                   .arg(m_folder)
                   .toUtf8());
    file.close();
    const int wanted = m_port > 0 ? m_port : freeLocalPort();
    return run(sshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config, QStringLiteral("-p"), QString::number(wanted)},
               [wanted](const QByteArray &output) { return output.contains("Server listening on") ? wanted : 0; });
}
