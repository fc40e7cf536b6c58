/*
 * Runs publishing jobs on one worker thread per Publisher and carries the engine's reports back to
 * the Publisher's thread. begin() marks the Publisher busy and creates the thread on first use.
 * onEngine queues work to an object living on that thread, together with a PublishJob copied
 * beforehand. Reports queues each report back. The reports that end a job call end() before
 * emitting, so a handler can start the next job at once.
 */
#include "core/publish/publisher.h"
#include "core/publish/knownhosts.h"
#include "core/publish/uploadrecord.h"
#include <QThread>

// Engine reports arrive off the Publisher's thread. Each method copies its arguments into a lambda
// queued to the Publisher, so m_settings, m_busy and m_runningJob change on the Publisher's
// thread.
class Publisher::Reports : public PublishReports
{
public:
    explicit Reports(Publisher *publisher) : p(publisher) {}

    void connectionTested(const PublishError &error) override
    {
        here([p = p, error] {
            p->end();
            emit p->connectionTested(error);
        });
    }
    void compared(const SyncPlan &plan, const QStringList &problems) override
    {
        here([p = p, plan, problems] {
            p->end();
            emit p->compared(plan, problems);
        });
    }
    void compareFailed(const PublishError &error) override
    {
        here([p = p, error] {
            p->end();
            emit p->compareFailed(error);
        });
    }
    void progress(int filesDone, int filesTotal, qint64 bytesDone, qint64 bytesTotal) override
    {
        here([p = p, filesDone, filesTotal, bytesDone, bytesTotal] { emit p->progress(filesDone, filesTotal, bytesDone, bytesTotal); });
    }
    void fileFinished(const QString &path, const PublishError &error) override
    {
        here([p = p, path, error] { emit p->fileFinished(path, error); });
    }
    void finished(const SyncResult &result) override
    {
        here([p = p, r = result]() mutable {
            // The result is stamped with the running job's id before end() resets it to zero.
            r.job = p->m_runningJob;
            p->end();
            emit p->finished(r);
        });
    }
    void certificatePinned(const QByteArray &pin, const QString &fingerprint) override
    {
        here([p = p, pin, fingerprint] {
            // The publisher's settings are the newest the UI gave: the pin joins them.
            ServerSettings current = p->m_settings;
            current.pinnedPublicKey = pin;
            current.pinnedFingerprint = fingerprint;
            current.save(p->m_siteFolder);
            p->m_settings = current;
            emit p->settingsChanged(current);
        });
    }
    void ask(const TrustQuestion &question, std::function<void(bool)> answer) override
    {
        here([p = p, question, answer = std::move(answer)] { p->ask(question, answer); });
    }

private:
    template<typename F>
    void here(F f)
    {
        QMetaObject::invokeMethod(p, std::move(f), Qt::QueuedConnection);
    }
    Publisher *p;
};

Publisher::Publisher(const QString &siteFolder, const ServerSettings &settings, QObject *parent)
    : QObject(parent), m_siteFolder(siteFolder), m_settings(settings), m_reports(std::make_unique<Reports>(this))
{
}

Publisher::~Publisher()
{
    // Raising m_stop before quit lets a running job end. wait() makes sure the thread has stopped
    // before its object is deleted and the engine is reset.
    if (m_thread) {
        m_stop = true;
        m_thread->quit();
        m_thread->wait();
        delete m_onThread;
        delete m_thread;
    }
    m_engine.reset();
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

PublishJob Publisher::job() const
{
    // The job is a copy, so setSettings or setSecret calls made afterwards do not reach a job
    // already queued.
    PublishJob job{m_siteFolder, m_settings, m_secret, m_knownHosts, m_retries, m_pauseMs, m_speedLimit};
    if (job.knownHosts.isEmpty())
        job.knownHosts = QStringList{knownhosts::userFile(), knownhosts::editorFile()};
    return job;
}

bool Publisher::begin(PublishError *error)
{
    // m_busy is cleared only by end(), which the reports queue back when a job is over.
    if (m_busy) {
        *error = {PublishError::Kind::Other, QStringLiteral("上一项传输尚未结束")};
        return false;
    }
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("publish"));
        m_onThread = new QObject;
        m_onThread->moveToThread(m_thread);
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
    m_runningJob = 0;
    emit busyChanged(false);
}

template<typename F, typename G>
void Publisher::onEngine(F f, G failed)
{
    // The module is loaded on the worker thread: the window does not wait for the loader.
    QMetaObject::invokeMethod(m_onThread, [this, job = job(), f = std::move(f), failed = std::move(failed)] {
        // The engine is made once and kept for later jobs. If loading fails it stays null, and the
        // next job tries again.
        if (!m_engine) {
            QString reason;
            if (PublishModule *module = publishmodule::instance(&reason)) {
                m_engine = module->makeEngine(*m_reports, m_stop);
            } else {
                // The failure goes through the same Reports method as an engine report, so the job
                // still ends through end() and its usual signal.
                failed(*m_reports, PublishError{PublishError::Kind::Other, reason});
                return;
            }
        }
        f(*m_engine, job);
    }, Qt::QueuedConnection);
}

// A refusal does not call end(): the running job keeps m_busy and m_runningJob.
void Publisher::refuse(quint64 job, const PublishError &error)
{
    // After the caller has the id.
    QMetaObject::invokeMethod(this, [this, result = SyncResult{.error = error, .job = job}] { emit finished(result); }, Qt::QueuedConnection);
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

void Publisher::testConnection()
{
    PublishError error;
    if (!begin(&error)) {
        emit connectionTested(error);
        return;
    }
    onEngine([](PublishEngine &e, const PublishJob &job) { e.testConnection(job); },
             [](PublishReports &r, const PublishError &error) { r.connectionTested(error); });
}

void Publisher::compare()
{
    PublishError error;
    if (!begin(&error)) {
        emit compareFailed(error);
        return;
    }
    onEngine([](PublishEngine &e, const PublishJob &job) { e.compare(job); },
             [](PublishReports &r, const PublishError &error) { r.compareFailed(error); });
}

quint64 Publisher::start(const SyncPlan &plan)
{
    return startJob([plan](PublishEngine &e, const PublishJob &job) { e.run(job, plan); });
}

quint64 Publisher::uploadFiles(const QStringList &paths)
{
    return startJob([paths](PublishEngine &e, const PublishJob &job) { e.uploadFiles(job, paths); });
}

template<typename F>
quint64 Publisher::startJob(F work)
{
    // A refused call also uses up an id, so every call gets a distinct nonzero id, and
    // m_runningJob is zero only between jobs.
    const quint64 id = ++m_lastJob;
    PublishError error;
    if (!begin(&error)) {
        refuse(id, error);
        return id;
    }
    m_runningJob = id;
    // The failure's SyncResult starts with job 0; Reports::finished sets m_runningJob on it.
    onEngine(std::move(work), [](PublishReports &r, const PublishError &error) { r.finished(SyncResult{.error = error}); });
    return id;
}
