/*
 * Carries out publishing as blocking calls: comparing the site folder with the server, running a
 * plan, uploading chosen files and testing the connection. Each outcome is reported through the
 * reports object. Every server operation goes through attempt, which reuses one Transfer while the
 * settings, secret and known-hosts files stay the same. It retries dropped connections with
 * growing pauses and asks once whether to trust an unknown host key or certificate. The shared
 * stop flag is polled during pauses and while waiting for an answer, and it turns any failure that
 * follows into a Stopped error.
 */
#include "publishmodule/publishworker.h"
#include "core/publish/knownhosts.h"
#include "core/publish/uploadrecord.h"
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <future>
#include <thread>

namespace {

using Kind = PublishError::Kind;

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}


}

PublishWorker::~PublishWorker() = default;

// Reuses the open transfer unless the settings, secret or known-hosts files differ from those it
// was made with. A key pinned earlier in this worker fills in for a job that carries none, so that
// job neither rebuilds the connection nor asks again.
Transfer &PublishWorker::transfer(const Job &job)
{
    ServerSettings wanted = job.settings;
    if (wanted.pinnedPublicKey.isEmpty() && !m_learnedPin.isEmpty()) {
        wanted.pinnedPublicKey = m_learnedPin;
        wanted.pinnedFingerprint = m_learnedFingerprint;
    }
    if (!m_transfer || !(m_transferSettings == wanted) || m_transferSecret != job.secret
        || m_transferKnownHosts != job.knownHosts) {
        m_transfer = std::make_unique<Transfer>(wanted, job.secret, m_stop);
        m_transfer->setKnownHostsFiles(job.knownHosts);
        m_transferSettings = wanted;
        m_transferSecret = job.secret;
        m_transferKnownHosts = job.knownHosts;
    }
    // The speed limit is set on every call, so a change to it alone keeps the same connection.
    m_transfer->setSpeedLimit(job.speedLimit);
    return *m_transfer;
}

// Sleeps in 20 ms steps, so a stop ends the pause within about 20 ms.
void PublishWorker::pause(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop->load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Blocks until the reports side answers or the run is stopped; a stop counts as refusing trust.
bool PublishWorker::ask(const TrustQuestion &question)
{
    auto promise = std::make_shared<std::promise<bool>>();
    auto answered = std::make_shared<std::atomic_bool>(false);
    std::future<bool> future = promise->get_future();
    // The promise and flag are shared, so an answer that arrives after a stop has returned is
    // still safe. Only the first answer is kept, because a second set_value would throw.
    m_reports.ask(question, [promise, answered](bool trust) {
        if (!answered->exchange(true))
            promise->set_value(trust);
    });
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (m_stop->load())
            return false;
    }
    return future.get();
}

// Runs op on the current transfer until it succeeds or gives up. upload names the file being
// uploaded and is empty for every other operation.
PublishError PublishWorker::attempt(const Job &job, const std::function<PublishError(Transfer &)> &op, const QString &upload)
{
    bool asked = false;
    // Cleared once a retry fails for a reason that is not retryable, such as Refused on the second
    // round.
    bool reconnected = true; // every retry reached the server again
    for (int round = 0;; ++round) {
        Transfer &t = transfer(job);
        PublishError e = op(t);
        // After a stop, any failure is reported as Stopped, whatever the transfer said.
        if (e.ok() || m_stop->load())
            return m_stop->load() && !e.ok() ? PublishError{Kind::Stopped, QStringLiteral("已停止")} : e;
        // The trust question is asked at most once per attempt; a refusal returns the original
        // error.
        if ((e.kind == Kind::HostKeyUnknown || e.kind == Kind::CertificateUntrusted) && t.pendingQuestion() && !asked) {
            asked = true;
            if (!ask(*t.pendingQuestion()))
                return e;
            QString error;
            // The accepted key is written to the last known-hosts file of the job, if there is
            // one.
            const QString own = job.knownHosts.isEmpty() ? QString() : job.knownHosts.last();
            if (!t.trustPending(own, &error))
                return {Kind::Other, error};
            if (t.settings().pinnedPublicKey != m_transferSettings.pinnedPublicKey) {
                // Pinned for this connection and saved for the site; the next job brings it along.
                const ServerSettings pinned = t.settings();
                m_transferSettings = pinned;
                m_learnedPin = pinned.pinnedPublicKey;
                m_learnedFingerprint = pinned.pinnedFingerprint;
                m_reports.certificatePinned(pinned.pinnedPublicKey, pinned.pinnedFingerprint);
            }
            // The rerun after trusting leaves round where it was, so it does not use up a retry.
            --round;
            continue;
        }
        // A server that went away may refuse for a moment while it comes back.
        const bool dropped = e.retryable() || (round > 0 && (e.kind == Kind::Refused || e.kind == Kind::HostNotFound));
        if (round > 0 && !e.retryable())
            reconnected = false;
        // Pauses grow linearly: with pauseMs 500, the retries wait 500, then 1000, then 1500 ms.
        if (dropped && round < job.retries) {
            pause(job.pauseMs * (round + 1));
            continue;
        }
        // With retries at 0, round never passes 0, so this case cannot be reached and a drop keeps
        // its own kind.
        if (dropped && round > 0 && reconnected && !upload.isEmpty()) {
            // The server took every new connection and cut this one file off each time: it
            // cannot store it (a full disk gives no other sign over SFTP or an FTP data link).
            return {Kind::DiskFull, QStringLiteral("服务器多次中断 %1 的上传：磁盘可能已满或超出配额").arg(upload)};
        }
        // A drop that outlasted the retries, outside the disk-full case above, is reported as
        // ConnectionLost.
        if (dropped && round > 0)
            e.kind = Kind::ConnectionLost;
        return e;
    }
}

void PublishWorker::testConnection(const Job &job)
{
    const PublishError e = attempt(job, [](Transfer &t) { return t.testConnection(); });
    m_reports.connectionTested(e);
}

// With no folders given, lists the whole tree breadth-first from the top folder. With folders
// given, lists only those folders, not their subfolders. Excluded names are left out, folders
// included.
PublishError PublishWorker::listTree(const Job &job, QList<RemoteFile> *files, const QStringList &onlyFolders)
{
    const QStringList exclude = job.settings.excludeList();
    const bool whole = onlyFolders.isEmpty();
    QStringList pending = whole ? QStringList{QString()} : onlyFolders;
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        QList<RemoteEntry> entries;
        const PublishError e = attempt(job, [&](Transfer &t) { return t.list(folder, &entries); });
        if (e.kind == Kind::FolderMissing)
            continue; // not made yet: the uploads make it
        if (!e.ok())
            return e;
        for (const RemoteEntry &entry : entries) {
            if (isExcluded(entry.name, exclude))
                continue;
            const QString path = folder.isEmpty() ? entry.name : folder + QLatin1Char('/') + entry.name;
            if (entry.isFolder) {
                if (whole)
                    pending << path;
            } else {
                files->append({.path = path, .size = entry.size, .stamp = entry.stamp});
            }
        }
    }
    return {};
}

// The record, the local scan and the server listing are fed into makeSyncPlan. Problems reading
// the record or local files go out with the plan instead of failing the comparison.
void PublishWorker::compare(const Job &job)
{
    QStringList problems;
    QString recordError;
    const UploadRecordEntries record = uploadrecord::load(uploadrecord::pathFor(job.siteFolder, job.settings), &recordError);
    if (!recordError.isEmpty())
        problems << recordError;
    // The disk is read while the server lists its folders.
    QStringList unreadable;
    // The scan runs on its own thread and writes to unreadable, which is only read after
    // scan.get() returns.
    auto scan = std::async(std::launch::async, [&] { return scanSite(job.siteFolder, job.settings.excludeList(), record, &unreadable); });
    QList<RemoteFile> remote;
    const PublishError e = listTree(job, &remote);
    // get() waits for the scan even when the listing failed, so the thread is finished before
    // unreadable and record go out of scope.
    const QList<LocalFile> local = scan.get();
    problems += unreadable;
    if (!e.ok()) {
        m_reports.compareFailed(e);
        return;
    }
    const SyncPlan plan = makeSyncPlan(local, record, remote);
    m_reports.compared(plan, problems);
}

void PublishWorker::run(const Job &job, const SyncPlan &plan)
{
    const SyncResult result = execute(job, plan);
    m_reports.finished(result);
}

// Uploads just the given paths. Each file is hashed first, the server folders holding them are
// listed, and a plan is made from that part of the record. Paths the plan leaves out are added as
// uploads, and conflicts are reported as failed files.
void PublishWorker::uploadFiles(const Job &job, const QStringList &paths)
{
    const QString recordPath = uploadrecord::pathFor(job.siteFolder, job.settings);
    const UploadRecordEntries record = uploadrecord::load(recordPath);
    UploadRecordEntries subset;
    QList<LocalFile> local;
    QSet<QString> folders;
    SyncResult failedEarly;
    const QDir site(job.siteFolder);
    for (const QString &path : paths) {
        if (record.contains(path))
            subset.insert(path, record.value(path));
        const QFileInfo info(site.filePath(path));
        QString reason;
        const QByteArray hash = hashFile(info.filePath(), &reason);
        // An empty hash means the file could not be read. It fails before any network work and
        // stays out of the plan and the listed folders.
        if (hash.isEmpty()) {
            failedEarly.failed.append({path, {Kind::LocalFile, QStringLiteral("无法读取 %1：%2").arg(QDir::toNativeSeparators(info.filePath()), reason)}});
            continue;
        }
        local.append({.path = path, .size = info.size(), .mtime = info.lastModified().toMSecsSinceEpoch(), .hash = hash});
        folders.insert(parentOf(path));
    }
    QList<RemoteFile> listed;
    const PublishError e = listTree(job, &listed, folders.values());
    if (!e.ok()) {
        failedEarly.error = e;
        m_reports.finished(failedEarly);
        return;
    }
    QList<RemoteFile> remote;
    for (const RemoteFile &r : listed) {
        // Only listed files among the given paths are kept, so other files in those folders play
        // no part in the plan.
        if (paths.contains(r.path))
            remote << r;
    }
    SyncPlan plan = makeSyncPlan(local, subset, remote);
    // Uploading one page on purpose sends it even when it did not change.
    for (const LocalFile &file : local) {
        // A path the plan already acts on keeps that action. remoteSize -1 marks a file the server
        // does not have, which execute passes on to the upload.
        if (std::any_of(plan.actions.begin(), plan.actions.end(), [&](const SyncAction &a) { return a.path == file.path; }))
            continue;
        const auto there = std::find_if(remote.begin(), remote.end(), [&](const RemoteFile &r) { return r.path == file.path; });
        plan.actions.append({.kind = SyncAction::Kind::Upload, .reason = SyncAction::Reason::Changed, .path = file.path,
                             .size = file.size, .remoteSize = there == remote.end() ? -1 : there->size});
    }
    SyncResult result = execute(job, plan);
    // Each Conflict action in the plan is then reported as a failed file of kind Conflict.
    for (const SyncAction &a : plan.actions) {
        if (a.kind == SyncAction::Kind::Conflict) {
            const PublishError conflict{Kind::Conflict, QStringLiteral("服务器上的 %1 在上次上传后被改动过，未覆盖").arg(a.path)};
            result.failed.append({a.path, conflict});
            m_reports.fileFinished(a.path, conflict);
        }
    }
    // Files that could not be read locally come first in the failure list.
    result.failed = failedEarly.failed + result.failed;
    m_reports.finished(result);
}
