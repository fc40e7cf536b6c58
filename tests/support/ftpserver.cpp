#include "support/ftpserver.h"
#include <QFile>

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
    return run(python, {script, m_files, user(), password(), m_tls ? certificate() : QString(), m_folder + QStringLiteral("/key.pem")}, [](const QByteArray &output) {
        const qsizetype at = output.indexOf("PORT ");
        const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
        return end < 0 ? 0 : output.mid(at + 5, end - at - 5).trimmed().toInt();
    });
}
