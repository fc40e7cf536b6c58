/*
 * Keeps an ordered list of saved pages and sends all of them as one batch through the Publisher
 * whenever it is idle, keeping the list and each page's last error in a JSON state file.
 * sendNext() copies m_pending into m_inFlight and remembers the run's job id. onFinished() matches
 * the result by that id and drops sent pages from m_pending, unless they were saved again
 * meanwhile. Any failure holds the queue until retry(), and every change to the list or the errors
 * is written back with save().
 */
#include "core/publish/uploadqueue.h"
#include "core/desktop/statefolder.h"
#include "core/publish/publisher.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

UploadQueue::UploadQueue(Publisher *publisher, const QString &stateFile, QObject *parent)
    : QObject(parent), m_stateFile(stateFile)
{
    // Loading comes first so that the restored pages and the held state set from stored errors are
    // in place before the publisher can start a run.
    load();
    setPublisher(publisher);
}

QString UploadQueue::stateFileFor(const QString &siteFolder)
{
    // One file per site, named by the site's key, e.g. <state folder>/publish/queue-<key>.json.
    return editorStateFolder() + QStringLiteral("/publish/queue-") + ServerSettings::siteKey(siteFolder) + QStringLiteral(".json");
}

void UploadQueue::setPublisher(Publisher *publisher)
{
    // Same publisher: the current run and its job id stay untouched.
    if (m_publisher == publisher)
        return;
    if (m_publisher)
        m_publisher->disconnect(this);
    m_publisher = publisher;
    // A batch in flight on the old publisher is forgotten; its pages are still in m_pending and go
    // with the next run.
    m_inFlight.clear();
    m_job = 0;
    if (!publisher)
        return;
    connect(publisher, &Publisher::finished, this, &UploadQueue::onFinished);
    // The user's own sync or test may hold the publisher; the queue goes next.
    connect(publisher, &Publisher::busyChanged, this, [this](bool busy) {
        if (!busy)
            QMetaObject::invokeMethod(this, &UploadQueue::sendNext, Qt::QueuedConnection);
    });
}

void UploadQueue::add(const QString &path)
{
    // The mark makes onFinished keep the page queued even when the run that sends its older bytes
    // succeeds.
    if (m_inFlight.contains(path))
        m_savedAgain.insert(path);
    // A page already waiting is not added twice; the file and the count change only for a new one.
    if (!m_pending.contains(path)) {
        m_pending << path;
        save();
        emit pendingChanged(int(m_pending.size()));
    }
    sendNext();
}

void UploadQueue::retry()
{
    // Failed pages never left m_pending, so clearing the hold puts them in the next batch.
    m_held = false;
    sendNext();
}

void UploadQueue::sendNext()
{
    // One run at a time: nothing starts while held, while a batch is out, or while another run
    // keeps the publisher busy.
    if (!m_publisher || m_held || m_job || m_pending.isEmpty() || m_publisher->isBusy())
        return;
    // The whole pending list goes as one batch; pages added later wait for the next run.
    m_inFlight = m_pending;
    m_savedAgain.clear();
    m_job = m_publisher->uploadFiles(m_inFlight);
}

void UploadQueue::onFinished(const SyncResult &result)
{
    if (!m_job || result.job != m_job)
        return; // somebody else's run
    m_job = 0;
    // Empties m_inFlight at once, so an add() made during the signals below no longer counts these
    // pages as in flight.
    const QStringList batch = std::exchange(m_inFlight, {});
    for (const QString &path : batch) {
        // Each page starts from the run's overall error and takes its own entry from the failure
        // list when there is one; a stopped run turns a page still ok into a Stopped failure, so
        // it stays queued.
        PublishError error = result.error;
        for (const SyncResult::Failure &f : result.failed) {
            if (f.path == path)
                error = f.error;
        }
        if (result.stopped && error.ok())
            error = {PublishError::Kind::Stopped, QStringLiteral("已停止")};
        if (error.ok()) {
            m_errors.remove(path);
            if (m_savedAgain.contains(path))
                continue; // older bytes went up: the newest go next
            m_pending.removeOne(path);
            emit sent(path);
        } else {
            m_errors.insert(path, error);
            // No further batch starts until retry().
            m_held = true;
            emit failed(path, error);
        }
    }
    m_savedAgain.clear();
    save();
    emit pendingChanged(int(m_pending.size()));
    sendNext(); // pages saved meanwhile
}

void UploadQueue::load()
{
    if (m_stateFile.isEmpty())
        return;
    QFile file(m_stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return; // none yet
    // A missing key or a malformed document gives no pages; empty and repeated paths are skipped.
    const QJsonArray pages = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("pages")).toArray();
    for (const QJsonValue &value : pages) {
        const QJsonObject page = value.toObject();
        const QString path = page.value(QLatin1String("path")).toString();
        if (path.isEmpty() || m_pending.contains(path))
            continue;
        m_pending << path;
        // Only a kind above None and up to Other is restored; any other number, or none, leaves
        // the page without an error.
        const int kind = page.value(QLatin1String("error")).toInt();
        if (kind > int(PublishError::Kind::None) && kind <= int(PublishError::Kind::Other))
            m_errors.insert(path, {PublishError::Kind(kind), page.value(QLatin1String("message")).toString()});
    }
    // Failed before the restart: sent again on retry(), as after any failure.
    m_held = !m_errors.isEmpty();
}

void UploadQueue::save()
{
    if (m_stateFile.isEmpty())
        return;
    // An empty queue leaves no file behind.
    if (m_pending.isEmpty()) {
        QFile::remove(m_stateFile);
        return;
    }
    QJsonArray pages;
    for (const QString &path : std::as_const(m_pending)) {
        QJsonObject page{{QLatin1String("path"), path}};
        const PublishError error = m_errors.value(path);
        if (!error.ok()) {
            page.insert(QLatin1String("error"), int(error.kind));
            page.insert(QLatin1String("message"), error.message);
        }
        pages.append(page);
    }
    // The folder is made first; QSaveFile replaces the old file only on commit, so a failed write
    // keeps the previous state.
    QDir().mkpath(QFileInfo(m_stateFile).absolutePath());
    QSaveFile file(m_stateFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(QJsonObject{{QLatin1String("pages"), pages}}).toJson()) < 0
        || !file.commit()) {
        // The queue itself stays correct in memory; only its copy on disk is stale.
        emit saveFailed(QStringLiteral("无法保存上传队列 %1：%2").arg(QDir::toNativeSeparators(m_stateFile), file.errorString()));
    }
}
