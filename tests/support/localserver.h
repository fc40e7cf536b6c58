#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// A real server from Debian run by a test on 127.0.0.1, in the foreground, with everything it
// needs in a folder of the test's own; stopped (by its own process id) when the object goes.
class LocalServer
{
public:
    virtual ~LocalServer();
    int port() const { return m_port; }
    // The folder it serves: what a remote folder of "/" (FTP) or this path (SFTP) reaches.
    QString files() const { return m_files; }
    QString error() const { return m_error; }
    bool isRunning() const { return m_process && m_process->state() == QProcess::Running; }
    // What the server printed since it started (sshd logs each login).
    QByteArray output() const { return m_process ? m_process->readAll() : QByteArray(); }
    // Ends the server at once, as a crash or a pulled cable would.
    void kill();

protected:
    explicit LocalServer(const QString &folder);
    // Starts `program` and waits (on its output, not on a clock) until `ready` returns the port.
    bool run(const QString &program, const QStringList &arguments, const std::function<int(const QByteArray &)> &ready);
    // For a server that prints nothing: waits until it accepts on `port`.
    bool runUntilAccepting(const QString &program, const QStringList &arguments, int port);
    bool fail(const QString &message);
    static QList<qint64> descendantsOf(qint64 pid);
    static bool runTool(const QString &program, const QStringList &arguments, QString *error);

    QString m_folder;
    QString m_files;
    int m_port = 0;
    QString m_error;
    std::unique_ptr<QProcess> m_process;
};

// A free TCP port on 127.0.0.1 (bound and released at once).
int freeLocalPort();
// Whether someone accepts on 127.0.0.1:port.
bool portAccepts(int port);
// The name of the user the tests run as.
QString currentUserName();
