/*
 * Starts the preview as a child process and passes it the name of a private local server to
 * connect back to. All messages then go over that one connection. Messages sent before the
 * connection arrives wait in m_queue. Edits are coalesced by a single-shot timer whose timeout
 * asks m_updateSource for a fresh message. If the process exits or the channel drops, processEnded
 * tears everything down through stop() and emits crashed.
 */
#include "core/previewclient.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <unistd.h>

using Kind = PreviewMessage::Kind;

PreviewClient::PreviewClient(QObject *parent) : QObject(parent), m_program(defaultProgram())
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &PreviewClient::flush);
}

PreviewClient::~PreviewClient()
{
    stop();
}

QString PreviewClient::defaultProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zantry-preview");
}

bool PreviewClient::isInstalled() const
{
    const QFileInfo info(m_program);
    return info.isFile() && info.isExecutable();
}

bool PreviewClient::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool PreviewClient::isConnected() const
{
    return m_channel && m_channel->isConnected();
}

qint64 PreviewClient::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool PreviewClient::start(QString *error)
{
    // A running process is kept. Otherwise stop() first clears anything left from an earlier
    // attempt, such as a server without a process.
    if (isRunning())
        return true;
    stop();
    if (!isInstalled()) {
        *error = QStringLiteral("找不到 %1").arg(m_program);
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The name joins the editor's pid with 12 characters of a fresh UUID, so several editors, or
    // restarts in one editor, do not collide on one socket name.
    const QString name = QStringLiteral("zantry-preview-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    if (!m_server->listen(name)) {
        *error = m_server->errorString();
        stop();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &PreviewClient::connected);

    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The browser engine's sandbox refuses to run as root.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    m_process->setProcessEnvironment(env);
    QProcess *process = m_process;
    // The lambda captures this particular process, so a finished signal from a process that has
    // already been replaced does not end the current one.
    connect(process, &QProcess::finished, this, [this, process] {
        if (process == m_process)
            processEnded();
    });
    m_process->start(m_program, {QStringLiteral("--server"), m_server->fullServerName()});
    if (!m_process->waitForStarted(5000)) {
        *error = m_process->errorString();
        stop();
        return false;
    }
    return true;
}

void PreviewClient::connected()
{
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    if (m_channel) { // one preview process, one connection
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_channel = new PreviewChannel(socket, this);
    connect(m_channel, &PreviewChannel::received, this, &PreviewClient::received);
    connect(m_channel, &PreviewChannel::disconnected, this,
            [this] { processEnded(); });
    // The queue is swapped out before sending, so it is empty once the channel takes over.
    const QList<PreviewMessage> queue = std::exchange(m_queue, {});
    for (const PreviewMessage &message : queue)
        m_channel->send(message);
}

void PreviewClient::send(const PreviewMessage &message)
{
    if (isConnected()) {
        m_channel->send(message);
        return;
    }
    // While unconnected, a new Update or Caret replaces any waiting message of the same kind.
    // Every other kind is queued in order.
    if (message.kind == Kind::Update || message.kind == Kind::Caret) {
        m_queue.removeIf([&](const PreviewMessage &waiting) { return waiting.kind == message.kind; });
    }
    m_queue.append(message);
}

void PreviewClient::pageEdited()
{
    // Each edit restarts the single-shot timer, so flush runs only after QuietMs pass with no
    // further edit.
    m_quiet.start();
}

void PreviewClient::flush()
{
    m_quiet.stop();
    // If the process runs but has not connected yet, send() queues the update instead of dropping
    // it.
    if (m_updateSource && isRunning())
        send(m_updateSource());
}

void PreviewClient::processEnded()
{
    // Returns when stop() has already cleared the process, so crashed is not emitted for a preview
    // that was stopped on purpose.
    if (!m_process)
        return;
    stop();
    emit crashed(QStringLiteral("预览进程意外结束，再次打开预览时重新启动"));
}

void PreviewClient::stop()
{
    m_quiet.stop();
    m_queue.clear();
    if (m_channel) {
        // Disconnecting first keeps the abort below from calling back into processEnded while
        // stop() is running.
        m_channel->disconnect(this);
        m_channel->socket()->abort();
        m_channel->deleteLater();
        m_channel = nullptr;
    }
    if (m_process) {
        QProcess *process = std::exchange(m_process, nullptr);
        process->disconnect(this);
        // Without the editor's socket the preview quits by itself; a stuck one is ended.
        if (process->state() != QProcess::NotRunning) {
            if (m_server)
                m_server->close();
            // Waits up to 3 s for an exit, then kills and waits up to 3 s more, so stop() can
            // block its caller for about 6 s.
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
        delete process;
    }
    if (m_server) {
        m_server->deleteLater();
        m_server = nullptr;
    }
}

#include "moc_previewclient.cpp"
