/*
 * Runs checks in one long-lived checker process and keeps at most one waiting request. check()
 * replaces any waiting request. startNext() sends that request once nothing is running, and
 * readResponse() and fail() each end the running check and then call startNext(). A result is
 * emitted only while its generation is still the latest. A time-out, a failed start, an exit of
 * the process and an unreadable answer all go through fail(), which drops the process so that the
 * next check starts a fresh one.
 */
#include "core/check/pagechecker.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

PageChecker::PageChecker(QObject *parent)
    : QObject(parent)
{
    // One run per check: started in startNext(), stopped by an answer or by fail().
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The limit is shown in seconds, so 10000 ms reads as 10.
        fail(tr("检查超过 %1 秒仍未结束，已停止").arg(m_timeLimit / 1000.0));
    });
}

PageChecker::~PageChecker()
{
    // At exit an idle checker ends when its input closes; a stopped one is already killed.
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        // Disconnected first so that the exit handler cannot call fail() while the checker is
        // being destroyed.
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning)
            continue;
        // The checker's read loop ends when its stdin closes; it gets one second for that, then it
        // is killed.
        process->closeWriteChannel();
        if (!process->waitForFinished(1000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

QString PageChecker::checkerPath()
{
    const QString fromEnvironment = qEnvironmentVariable("ZANTRY_CHECKER");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1String("/zantry-check");
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef ZANTRY_CHECKER_BUILD_PATH
    return QStringLiteral(ZANTRY_CHECKER_BUILD_PATH);
#else
    return beside;
#endif
}

quint64 PageChecker::check(const QByteArray &page, CheckRules rules)
{
    // An earlier request not yet sent is simply replaced: two calls, at generations 4 and 5, made
    // while another check runs send only 5.
    m_pending = Request{++m_generation, checkprotocol::encodeCheckRequest(rules, page)};
    if (!isBusy())
        startNext();
    return m_generation;
}

void PageChecker::invalidate()
{
    // Neither a running check nor a waiting one can match the new generation, so neither result is
    // delivered.
    ++m_generation;
    m_pending.reset();
}

void PageChecker::startNext()
{
    if (!m_pending || isBusy())
        return;
    if (!m_process)
        startProcess();
    m_running = m_pending->generation;
    const QByteArray bytes = std::move(m_pending->bytes);
    m_pending.reset();
    // A new check starts from an empty buffer.
    m_buffer.clear();
    m_process->write(bytes); // kept by QProcess until the process has started
    // The time limit counts from the write, including the start-up of a new process.
    m_timer.start(m_timeLimit);
}

void PageChecker::startProcess()
{
    m_process = new QProcess(this);
    m_process->setProgram(checkerPath());
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PageChecker::readResponse);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Other errors are not acted on here.
        if (error == QProcess::FailedToStart)
            fail(tr("无法启动检查程序 %1（%2）").arg(m_process->program(), m_process->errorString()));
    });
    // Any exit, even with code 0, ends the running check through fail().
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        if (status == QProcess::CrashExit)
            fail(tr("检查程序意外终止（%1）").arg(m_process->errorString()));
        else
            fail(tr("检查程序意外退出（退出码 %1）").arg(code));
    });
    m_process->start(QIODevice::ReadWrite);
}

void PageChecker::readResponse()
{
    // An answer can arrive in pieces; it is kept until it is complete.
    m_buffer += m_process->readAllStandardOutput();
    QList<CheckProblem> problems;
    bool malformed = false;
    if (!checkprotocol::takeCheckResponse(m_buffer, &problems, &malformed)) {
        if (malformed)
            fail(tr("检查程序的回答无法读取"));
        return;
    }
    m_timer.stop();
    // An answer to an older generation is dropped, but the next request is still sent.
    const quint64 generation = std::exchange(m_running, 0);
    if (generation == m_generation)
        emit finished(generation, problems);
    startNext();
}

void PageChecker::fail(const QString &reason)
{
    m_timer.stop();
    dropProcess();
    const quint64 generation = std::exchange(m_running, 0);
    // Generation 0 means no check was running, for example when the process exits while idle; no
    // signal is emitted then.
    if (generation != 0 && generation == m_generation)
        emit failed(generation, tr("检查未完成：%1").arg(reason));
    startNext(); // a newer page gets a fresh process
}

void PageChecker::dropProcess()
{
    if (!m_process)
        return;
    QProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    // A process still running is killed and deleted only once it has finished, so it is reaped
    // without the editor waiting.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Reaped when it has gone; the editor does not wait for it.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}
