#pragma once
#include "core/publish/publisherror.h"
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class Publisher;
struct SyncResult;

// 保存时上传: pages saved while the site uploads on save wait here, in order, and go up
// through the site's Publisher whenever it is idle. A page that fails stays queued with its
// error (for the status bar) until it is sent: after retry(). Never dropped silently: the
// waiting pages and their errors are kept in the editor's state folder (never in the site, no
// secret), so that a queue made again for the site after a restart still holds them.
class UploadQueue : public QObject
{
    Q_OBJECT
public:
    // `stateFile` keeps the waiting pages between sessions; empty: kept in memory only.
    explicit UploadQueue(Publisher *publisher = nullptr, const QString &stateFile = QString(), QObject *parent = nullptr);

    // The state file of a site's queue, in the editor's state folder.
    static QString stateFileFor(const QString &siteFolder);

    // The publisher that sends; none: the pages only wait.
    void setPublisher(Publisher *publisher);
    // A page of the site (relative path) was saved. Saved again while it is being sent, it
    // stays queued and goes again with its newest bytes.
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
    // The state file could not be written; `message` names it and says why.
    void saveFailed(const QString &message);

private:
    void sendNext();
    void onFinished(const SyncResult &result);
    void load();
    void save();

    QPointer<Publisher> m_publisher;
    QString m_stateFile;
    QStringList m_pending;
    QStringList m_inFlight;
    QSet<QString> m_savedAgain; // saved while in flight: the bytes sent are not the newest
    quint64 m_job = 0;          // the publisher's id of the run sending m_inFlight
    QHash<QString, PublishError> m_errors;
    bool m_held = false; // after a failure: wait for retry()
};
