#pragma once
#include "core/publish/publisher.h"
#include "core/publish/publishmodule.h"
#include "publishmodule/transfer.h"
#include <QElapsedTimer>
#include <functional>
#include <memory>

// Publisher's engine on its worker thread: runs one job at a time with the one Transfer it keeps
// (remade only when the settings or the secret change) and reports back through PublishReports.
class PublishWorker : public PublishEngine
{
public:
    using Job = PublishJob;

    PublishWorker(PublishReports &reports, const std::atomic_bool &stop) : m_reports(reports), m_stop(&stop) {}
    ~PublishWorker() override;

    void testConnection(const Job &job) override;
    void compare(const Job &job) override;
    void run(const Job &job, const SyncPlan &plan) override;
    void uploadFiles(const Job &job, const QStringList &paths) override;

private:
    Transfer &transfer(const Job &job);
    // Runs `op`, asking about an unknown host key or certificate once and trying again after a
    // dropped connection; `upload` names the file when `op` sends one.
    PublishError attempt(const Job &job, const std::function<PublishError(Transfer &)> &op, const QString &upload = QString());
    bool ask(const TrustQuestion &question);
    void pause(int ms);
    PublishError listTree(const Job &job, QList<RemoteFile> *files, const QStringList &onlyFolders = {});
    SyncResult execute(const Job &job, const SyncPlan &plan);

    PublishReports &m_reports;
    const std::atomic_bool *m_stop;
    std::unique_ptr<Transfer> m_transfer;
    ServerSettings m_transferSettings;
    QString m_transferSecret;
    QStringList m_transferKnownHosts;
    // A certificate the user trusted during this job, until the settings bring it along.
    QByteArray m_learnedPin;
    QString m_learnedFingerprint;
};
