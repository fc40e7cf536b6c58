#pragma once
#include "core/publish/publisherror.h"
#include <QHash>
#include <QObject>
#include <QStringList>

class Publisher;
struct SyncResult;

// 保存时上传: pages saved while the site uploads on save wait here, in order, and go up
// through the site's Publisher whenever it is idle. A page that fails stays queued with its
// error (for the status bar) until it is sent: after the next save of any page, or retry().
// Never dropped silently. Held for the session.
class UploadQueue : public QObject
{
    Q_OBJECT
public:
    explicit UploadQueue(Publisher *publisher, QObject *parent = nullptr);

    // A page of the site (relative path) was saved.
    void add(const QString &path);
    // Sends what is waiting, failures included.
    void retry();
    QStringList pending() const { return m_pending; }
    // Why a waiting page failed last; ok() when it has not failed.
    PublishError lastError(const QString &path) const { return m_errors.value(path); }

signals:
    void pendingChanged(int count);
    void sent(const QString &path);
    void failed(const QString &path, const PublishError &error);

private:
    void sendNext();
    void onFinished(const SyncResult &result);

    Publisher *m_publisher;
    QStringList m_pending;
    QStringList m_inFlight;
    QHash<QString, PublishError> m_errors;
    bool m_held = false; // after a failure: wait for a save or retry()
};
