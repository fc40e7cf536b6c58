#include "core/publish/publisher.h"
#include "core/publish/knownhosts.h"
#include "core/publish/publishworker.h"
#include "core/publish/uploadrecord.h"
#include <QThread>

Publisher::Publisher(const QString &siteFolder, const ServerSettings &settings, QObject *parent)
    : QObject(parent), m_siteFolder(siteFolder), m_settings(settings)
{
}

Publisher::~Publisher()
{
    if (m_thread) {
        m_stop = true;
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
        delete m_thread;
    }
    m_secret.fill(QLatin1Char('\0'));
}

void Publisher::setSettings(const ServerSettings &settings)
{
    m_settings = settings;
}

void Publisher::setSecret(const QString &secret)
{
    m_secret = secret;
}

void Publisher::setKnownHostsFiles(const QStringList &files)
{
    m_knownHosts = files;
}

void Publisher::setRetryPolicy(int retries, int pauseMs)
{
    m_retries = retries;
    m_pauseMs = pauseMs;
}

QString Publisher::recordPath() const
{
    return uploadrecord::pathFor(m_siteFolder, m_settings);
}

bool Publisher::begin()
{
    if (m_busy)
        return false;
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("publish"));
        m_worker = new PublishWorker(this, &m_stop);
        m_worker->moveToThread(m_thread);
        m_thread->start();
    }
    m_stop = false;
    m_busy = true;
    emit busyChanged(true);
    return true;
}

void Publisher::end()
{
    m_busy = false;
    emit busyChanged(false);
}

void Publisher::stop()
{
    m_stop = true;
}

void Publisher::ask(const TrustQuestion &question, std::function<void(bool)> answer)
{
    if (m_prompt)
        m_prompt->askTrust(question, std::move(answer));
    else
        answer(false);
}

static const PublishError busyError{PublishError::Kind::Other, QStringLiteral("上一项传输尚未结束")};

void Publisher::testConnection()
{
    if (!begin()) {
        emit connectionTested(busyError);
        return;
    }
    const PublishWorker::Job job = PublishWorker::jobFor(*this);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, job] { w->testConnection(job); }, Qt::QueuedConnection);
}

void Publisher::compare()
{
    if (!begin()) {
        emit compareFailed(busyError);
        return;
    }
    const PublishWorker::Job job = PublishWorker::jobFor(*this);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, job] { w->compare(job); }, Qt::QueuedConnection);
}

void Publisher::start(const SyncPlan &plan)
{
    if (!begin()) {
        emit finished(SyncResult{.error = busyError});
        return;
    }
    const PublishWorker::Job job = PublishWorker::jobFor(*this);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, job, plan] { w->run(job, plan); }, Qt::QueuedConnection);
}

void Publisher::uploadFiles(const QStringList &paths)
{
    if (!begin()) {
        emit finished(SyncResult{.error = busyError});
        return;
    }
    const PublishWorker::Job job = PublishWorker::jobFor(*this);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, job, paths] { w->uploadFiles(job, paths); }, Qt::QueuedConnection);
}
