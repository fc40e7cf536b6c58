#pragma once
#include "core/publish/publisherror.h"
#include "core/publish/publishmodule.h"
#include "core/publish/serversettings.h"
#include "core/publish/syncplan.h"
#include "core/publish/trustprompt.h"
#include <QList>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>

class QThread;

// What one run of start() or uploadFiles() did.
struct SyncResult
{
    struct Failure
    {
        QString path;
        PublishError error;
    };
    int uploaded = 0;
    int deleted = 0;
    qint64 bytes = 0;
    // Files that were not sent or deleted, with why; they stay out of the upload record, so
    // the next comparison lists them again.
    QList<Failure> failed;
    bool stopped = false;
    // Set when the connection itself failed and the run ended early.
    PublishError error;
    // The job it answers, as start() or uploadFiles() returned it.
    quint64 job = 0;
    bool ok() const { return failed.isEmpty() && error.ok() && !stopped; }
};

// Publishes one site to its server: compares, uploads, deletes, on a worker thread of its own
// with one reused connection. The transfers run in the publishing module, loaded on the first
// job; when it cannot be loaded the job fails with a message that says why. Every call returns at once; results come as signals on the
// thread that made the Publisher (the GUI thread). One job at a time: a call while busy is
// refused with a Kind::Other error through the job's own signal.
//
//   testConnection() -> connectionTested
//   compare()        -> compared | compareFailed            (then the UI shows the plan)
//   start(plan)      -> progress*, fileFinished*, finished  (ticked actions only)
//   uploadFiles(p)   -> progress*, fileFinished*, finished  (站点 › 上传当前网页, upload on save)
//
// start() and uploadFiles() return the job's id, which its SyncResult carries: a caller knows
// its own result from another's (a refused call has an id and a result of its own too).
//
// SFTP host keys and FTPS certificates the editor cannot vouch for are put to the TrustPrompt;
// without one they are refused.
class Publisher : public QObject
{
    Q_OBJECT
public:
    // `settings` are usually ServerSettings::load(siteFolder).
    Publisher(const QString &siteFolder, const ServerSettings &settings, QObject *parent = nullptr);
    ~Publisher() override;

    QString siteFolder() const { return m_siteFolder; }
    ServerSettings settings() const { return m_settings; }
    // New settings for the next job (a job running keeps the ones it started with).
    void setSettings(const ServerSettings &settings);
    // The password or key passphrase, from Credentials; kept in memory only.
    void setSecret(const QString &secret);
    void setTrustPrompt(TrustPrompt *prompt) { m_prompt = prompt; }
    // The known-hosts files, the editor's own last (it receives accepted keys). By default
    // ~/.ssh/known_hosts and the editor's file.
    void setKnownHostsFiles(const QStringList &files);
    // A dropped connection is tried again `retries` times, after pauses of `pauseMs`, 2×, 3×...
    void setRetryPolicy(int retries, int pauseMs);
    // Sends at most this many bytes per second (a slow line shared with others); 0: no limit.
    void setSpeedLimit(qint64 bytesPerSecond) { m_speedLimit = bytesPerSecond; }
    // Where the record of the last upload to this server is kept.
    QString recordPath() const;
    bool isBusy() const { return m_busy; }

    void testConnection();
    void compare();
    quint64 start(const SyncPlan &plan);
    // Uploads these site files (relative paths), comparing them first: a file changed on the
    // server is not overwritten but fails with Kind::Conflict.
    quint64 uploadFiles(const QStringList &paths);
    // Ends the running job at once, cutting off the file being sent (which never takes its
    // real name); the job's signal still comes, marked stopped.
    void stop();

signals:
    void connectionTested(const PublishError &error);
    // `problems`: local files that could not be read (with name and reason), left out of the plan.
    void compared(const SyncPlan &plan, const QStringList &problems);
    void compareFailed(const PublishError &error);
    void progress(int filesDone, int filesTotal, qint64 bytesDone, qint64 bytesTotal);
    void fileFinished(const QString &path, const PublishError &error);
    void finished(const SyncResult &result);
    // The user trusted a certificate: `settings` carry the pin and were saved for the site.
    void settingsChanged(const ServerSettings &settings);
    void busyChanged(bool busy);

private:
    // Starts a job: false with `error` when one runs.
    bool begin(PublishError *error);
    void end();
    void refuse(quint64 job, const PublishError &error);
    PublishJob job() const;
    // Runs `f` with the engine on the worker thread, or `failed` when the module cannot be loaded.
    template<typename F, typename G>
    void onEngine(F f, G failed);
    // A job that sends files: its id, its `finished` when the engine is done or it is refused.
    template<typename F>
    quint64 startJob(F work);
    // Carries the engine's reports over to this thread.
    class Reports;
    void ask(const TrustQuestion &question, std::function<void(bool)> answer);

    QString m_siteFolder;
    ServerSettings m_settings;
    QString m_secret;
    TrustPrompt *m_prompt = nullptr;
    QStringList m_knownHosts;
    int m_retries = 3;
    int m_pauseMs = 2000;
    qint64 m_speedLimit = 0;
    bool m_busy = false;
    std::atomic_bool m_stop = false;
    QThread *m_thread = nullptr;
    QObject *m_onThread = nullptr; // lives on m_thread: jobs are queued to it
    std::unique_ptr<Reports> m_reports;
    std::unique_ptr<PublishEngine> m_engine; // made and used on m_thread
    quint64 m_lastJob = 0;
    quint64 m_runningJob = 0;
};
