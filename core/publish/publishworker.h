#pragma once
#include "core/publish/publisher.h"
#include "core/publish/transfer.h"
#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>

// Publisher's half on the worker thread: runs one job at a time with the one Transfer it keeps
// (remade only when the settings or the secret change) and reports back through Publisher.
class PublishWorker : public QObject
{
public:
    struct Job
    {
        QString siteFolder;
        ServerSettings settings;
        QString secret;
        QStringList knownHosts;
        int retries = 3;
        int pauseMs = 2000;
        qint64 speedLimit = 0;
    };

    // What the publisher's current settings ask of the next job.
    static Job jobFor(const Publisher &publisher);

    PublishWorker(Publisher *publisher, std::atomic_bool *stop) : m_publisher(publisher), m_stop(stop) {}
    ~PublishWorker() override;

    void testConnection(const Job &job);
    void compare(const Job &job);
    void run(const Job &job, const SyncPlan &plan);
    void uploadFiles(const Job &job, const QStringList &paths);

private:
    Transfer &transfer(const Job &job);
    // Runs `op`, asking about an unknown host key or certificate once and trying again after a
    // dropped connection; `upload` names the file when `op` sends one.
    PublishError attempt(const Job &job, const std::function<PublishError(Transfer &)> &op, const QString &upload = QString());
    bool ask(const TrustQuestion &question);
    void pause(int ms);
    PublishError listTree(const Job &job, QList<RemoteFile> *files, const QStringList &onlyFolders = {});
    SyncResult execute(const Job &job, const SyncPlan &plan);
    template<typename F>
    void toPublisher(F f)
    {
        QMetaObject::invokeMethod(m_publisher, std::move(f), Qt::QueuedConnection);
    }

    Publisher *m_publisher;
    std::atomic_bool *m_stop;
    std::unique_ptr<Transfer> m_transfer;
    ServerSettings m_transferSettings;
    QString m_transferSecret;
    QStringList m_transferKnownHosts;
    // A certificate the user trusted during this job, until the settings bring it along.
    QByteArray m_learnedPin;
    QString m_learnedFingerprint;
};
