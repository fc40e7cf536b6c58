#include "support/ftpserver.h"
#include <QFile>
#include <QProcess>

namespace {

const char *const Script = R"(import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer
root, user, password, cert, key = sys.argv[1:6]
logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
authorizer.add_user("reader", password, root, perm="elr")
handler = FTPHandler
if cert:
    handler = TLS_FTPHandler
    handler.certfile = cert
    handler.keyfile = key
    handler.tls_control_required = True
    handler.tls_data_required = True
handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

}

FtpServer::FtpServer(const QString &folder, bool tls) : LocalServer(folder), m_tls(tls) {}

bool FtpServer::startPureFtpd()
{
    if (!QFile::exists(QStringLiteral("/usr/sbin/pure-ftpd")))
        return fail(QStringLiteral("pure-ftpd is not installed"));
    const QString passwd = m_folder + QStringLiteral("/passwd");
    if (!QFile::exists(passwd + QStringLiteral(".pdb"))) {
        // Virtual users write as nobody: the served folder is theirs.
        if (!runTool(QStringLiteral("chown"), {QStringLiteral("nobody:nogroup"), m_files}, &m_error))
            return false;
        QProcess pw;
        pw.start(QStringLiteral("pure-pw"), {QStringLiteral("useradd"), user(), QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("-g"),
                                             QStringLiteral("nogroup"), QStringLiteral("-d"), m_files, QStringLiteral("-f"), passwd});
        pw.write((password() + QLatin1Char('\n') + password() + QLatin1Char('\n')).toUtf8());
        pw.closeWriteChannel();
        if (!pw.waitForFinished(30000) || pw.exitCode() != 0)
            return fail(QStringLiteral("pure-pw useradd failed: ") + QString::fromLocal8Bit(pw.readAllStandardError()));
        if (!runTool(QStringLiteral("pure-pw"), {QStringLiteral("mkdb"), passwd + QStringLiteral(".pdb"), QStringLiteral("-f"), passwd}, &m_error))
            return false;
    }
    const int port = m_port > 0 ? m_port : freeLocalPort();
    return runUntilAccepting(QStringLiteral("/usr/sbin/pure-ftpd"),
                             {QStringLiteral("-S"), QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("-l"),
                              QStringLiteral("puredb:") + passwd + QStringLiteral(".pdb"), QStringLiteral("-E"), QStringLiteral("-A"),
                              QStringLiteral("-H"), QStringLiteral("-Y"), QStringLiteral("3"), QStringLiteral("-2"),
                              certificate() + QLatin1Char(',') + m_folder + QStringLiteral("/key.pem")},
                             port);
}

bool FtpServer::start()
{
    // Debian's own Python, where python3-pyftpdlib is installed.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    const QString script = m_folder + QStringLiteral("/ftpserver.py");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(Script) < 0)
        return fail(file.errorString());
    file.close();
    if (m_tls && !QFile::exists(certificate())
        && !runTool(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), m_folder + QStringLiteral("/key.pem"), QStringLiteral("-out"), certificate(),
                                                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                    &m_error))
        return false;
    if (m_tls)
        return startPureFtpd();
    return run(python, {script, m_files, user(), password(), m_tls ? certificate() : QString(), m_folder + QStringLiteral("/key.pem")}, [](const QByteArray &output) {
        const qsizetype at = output.indexOf("PORT ");
        const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
        return end < 0 ? 0 : output.mid(at + 5, end - at - 5).trimmed().toInt();
    });
}
