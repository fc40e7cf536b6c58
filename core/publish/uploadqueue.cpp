#include "core/publish/uploadqueue.h"
#include "core/publish/publisher.h"

UploadQueue::UploadQueue(Publisher *publisher, QObject *parent) : QObject(parent), m_publisher(publisher)
{
    connect(publisher, &Publisher::finished, this, &UploadQueue::onFinished);
    // The user's own sync or test may hold the publisher; the queue goes next.
    connect(publisher, &Publisher::busyChanged, this, [this](bool busy) {
        if (!busy)
            QMetaObject::invokeMethod(this, &UploadQueue::sendNext, Qt::QueuedConnection);
    });
}

void UploadQueue::add(const QString &path)
{
    if (!m_pending.contains(path)) {
        m_pending << path;
        emit pendingChanged(int(m_pending.size()));
    }
    m_held = false;
    sendNext();
}

void UploadQueue::retry()
{
    m_held = false;
    sendNext();
}

void UploadQueue::sendNext()
{
    if (m_held || !m_inFlight.isEmpty() || m_pending.isEmpty() || m_publisher->isBusy())
        return;
    m_inFlight = m_pending;
    m_publisher->uploadFiles(m_inFlight);
}

void UploadQueue::onFinished(const SyncResult &result)
{
    if (m_inFlight.isEmpty())
        return; // somebody else's run
    const QStringList batch = std::exchange(m_inFlight, {});
    for (const QString &path : batch) {
        PublishError error = result.error;
        for (const SyncResult::Failure &f : result.failed) {
            if (f.path == path)
                error = f.error;
        }
        if (result.stopped && error.ok())
            error = {PublishError::Kind::Stopped, QStringLiteral("已停止")};
        if (error.ok()) {
            m_pending.removeOne(path);
            m_errors.remove(path);
            emit sent(path);
        } else {
            m_errors.insert(path, error);
            m_held = true;
            emit failed(path, error);
        }
    }
    emit pendingChanged(int(m_pending.size()));
    sendNext(); // pages saved meanwhile
}
