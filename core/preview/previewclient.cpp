/*
 * Runs the preview process and paces the pages sent to it. start() makes a socket pair, hands one
 * end to the child as descriptor 3, and wraps the other end in a PreviewChannel. Until the preview
 * sends Ready, messages wait in m_queue. m_soon and m_answer, together with m_edited and
 * m_inFlight, keep at most one page unanswered: an edit made meanwhile waits for Settled or for
 * AnswerMs to pass. stop() resets all of this state, and processEnded() calls it before reporting
 * a crash.
 */
#include "core/preview/previewclient.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using Kind = PreviewMessage::Kind;

PreviewClient::PreviewClient(QObject *parent) : QObject(parent), m_program(defaultProgram())
{
    m_soon.setSingleShot(true);
    // Fires after pageEdited(). While a page is unanswered it does nothing, and the answer or the
    // timeout sends the edit instead.
    connect(&m_soon, &QTimer::timeout, this, [this] {
        if (!m_inFlight) // else the answer sends it
            flush();
    });
    m_answer.setSingleShot(true);
    m_answer.setInterval(AnswerMs);
    // No answer within AnswerMs counts as answered, so a stalled preview cannot hold edits back
    // forever.
    connect(&m_answer, &QTimer::timeout, this, [this] {
        m_inFlight = false;
        if (m_edited && !m_soon.isActive())
            flush();
    });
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
    return m_ready && m_channel && m_channel->isConnected();
}

qint64 PreviewClient::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool PreviewClient::start(QString *error)
{
    if (isRunning())
        return true;
    // Clears the channel and process of a preview that has ended but was not yet cleaned up.
    stop();
    if (!isInstalled()) {
        *error = QStringLiteral("找不到 %1").arg(m_program);
        return false;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        *error = qt_error_string(errno);
        return false;
    }
    const int childEnd = fds[1];
    m_channel = new PreviewChannel(fds[0], this);
    connect(m_channel, &PreviewChannel::received, this, &PreviewClient::channelReceived);
    connect(m_channel, &PreviewChannel::disconnected, this, [this] { processEnded(); });

    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The browser engine's sandbox refuses to run as root.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    m_process->setProcessEnvironment(env);
    // Only the preview gets its end of the pair, as descriptor 3; it is close-on-exec everywhere else.
    m_process->setChildProcessModifier([childEnd] {
        if (childEnd == ChannelFd)
            ::fcntl(ChannelFd, F_SETFD, 0);
        else
            ::dup2(childEnd, ChannelFd);
    });
    QProcess *process = m_process;
    // Captures the process pointer so that a finished signal from a replaced process is ignored.
    connect(process, &QProcess::finished, this, [this, process] {
        if (process == m_process)
            processEnded();
    });
    m_process->start(m_program, {QStringLiteral("--channel-fd"), QString::number(ChannelFd)});
    const bool started = m_process->waitForStarted(5000);
    ::close(childEnd);
    if (!started) {
        *error = m_process->errorString();
        stop();
        return false;
    }
    return true;
}

void PreviewClient::channelReceived(const PreviewMessage &message)
{
    // Settled answers the unanswered page. An edit that arrived meanwhile goes out on the next
    // event-loop pass.
    if (message.kind == Kind::Settled) {
        m_inFlight = false;
        m_answer.stop();
        if (m_edited && !m_soon.isActive())
            m_soon.start(0);
    }
    if (message.kind != Kind::Ready) {
        emit received(message);
        return;
    }
    // A repeated Ready does nothing, so the queue is flushed only once.
    if (m_ready)
        return;
    m_ready = true;
    const QList<PreviewMessage> queue = std::exchange(m_queue, {});
    for (const PreviewMessage &waiting : queue)
        m_channel->send(waiting);
}

void PreviewClient::send(const PreviewMessage &message)
{
    // Only pages count as in flight; Caret and the other kinds do not hold edits back.
    if (message.kind == Kind::Show || message.kind == Kind::Update) {
        m_inFlight = true;
        m_answer.start();
    }
    if (isConnected()) {
        m_channel->send(message);
        return;
    }
    // Only the newest Update and the newest Caret wait; every other kind is queued. For example,
    // Show, Update A, Update B leaves Show, Update B.
    if (message.kind == Kind::Update || message.kind == Kind::Caret) {
        m_queue.removeIf([&](const PreviewMessage &waiting) { return waiting.kind == message.kind; });
    }
    m_queue.append(message);
}

void PreviewClient::pageEdited(qint64 pageBytes)
{
    m_edited = true;
    // Each edit restarts the timer, so a large page goes out only after QuietMs without typing.
    if (pageBytes >= LargePage)
        m_soon.start(QuietMs);
    else if (!m_inFlight)
        m_soon.start(0);
}

void PreviewClient::flush()
{
    m_soon.stop();
    // With no running process the edit is dropped, not kept.
    if (!m_edited || !m_updateSource || !isRunning())
        return;
    m_edited = false;
    send(m_updateSource());
}

void PreviewClient::processEnded()
{
    // Both the channel's disconnected and the process's finished lead here; stop() nulls
    // m_process, so crashed is emitted once.
    if (!m_process)
        return;
    stop();
    emit crashed(QStringLiteral("预览进程意外结束，再次打开预览时重新启动"));
}

void PreviewClient::stop()
{
    m_soon.stop();
    m_answer.stop();
    m_edited = false;
    m_inFlight = false;
    m_queue.clear();
    m_ready = false;
    if (m_channel) {
        m_channel->disconnect(this);
        m_channel->close();
        // deleteLater because stop() can run inside the channel's own disconnected emission.
        m_channel->deleteLater();
        m_channel = nullptr;
    }
    if (m_process) {
        QProcess *process = std::exchange(m_process, nullptr);
        process->disconnect(this);
        // Without the editor's socket the preview quits by itself; a stuck one is ended.
        if (process->state() != QProcess::NotRunning) {
            // Blocks the editor for up to 3 s, then up to 3 s more after kill.
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
        delete process;
    }
}

#include "moc_previewclient.cpp"
