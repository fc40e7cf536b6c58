// Carrying out a plan: uploads, then deletions, then one listing per folder written to, which
// checks the sizes and records how the server lists the files now.
#include "publishmodule/publishworker.h"
#include "core/publish/uploadrecord.h"
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

using Kind = PublishError::Kind;

// Gives the folder part of a relative remote path. A path with no slash, such as "index.html",
// gives the empty string, which listTree treats as the site's top folder.
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// These errors stop the rest of the run: the host, login, trust, link or disk is at fault, or the
// run was stopped. Any other error fails only its own file.
bool endsRun(const PublishError &e)
{
    switch (e.kind) {
    case Kind::HostNotFound:
    case Kind::Refused:
    case Kind::WrongPassword:
    case Kind::HostKeyUnknown:
    case Kind::HostKeyChanged:
    case Kind::CertificateUntrusted:
    case Kind::ConnectionLost:
    case Kind::DiskFull:
    case Kind::Stopped:
        return true;
    default:
        return false;
    }
}

}

// Runs every upload before any deletion. The upload record is saved at least two seconds apart
// along the way and once at the end. A stop, or an error that ends the run, skips the files still
// left.
SyncResult PublishWorker::execute(const Job &job, const SyncPlan &plan)
{
    SyncResult result;
    const QString recordPath = uploadrecord::pathFor(job.siteFolder, job.settings);
    UploadRecordEntries record = uploadrecord::load(recordPath);
    QList<SyncAction> uploads, deletions;
    qint64 bytesTotal = 0;
    // Unticked actions are skipped. Every ticked kind other than DeleteRemote is treated as an
    // upload, and its size is added to the byte total.
    for (const SyncAction &a : plan.actions) {
        if (!a.ticked)
            continue;
        if (a.kind == SyncAction::Kind::DeleteRemote) {
            deletions << a;
        } else {
            uploads << a;
            bytesTotal += a.size;
        }
    }
    const int filesTotal = int(uploads.size() + deletions.size());
    int filesDone = 0;
    qint64 bytesDone = 0;
    QElapsedTimer sinceProgress, sinceSave;
    sinceProgress.start();
    sinceSave.start();
    // Progress goes out at most every 100 ms unless forced. extra is the part of the current file
    // already sent: 4096 bytes into a file, after 10000 bytes done, reports 14096.
    auto report = [&](qint64 extra, bool force) {
        if (!force && sinceProgress.elapsed() < 100)
            return;
        sinceProgress.restart();
        m_reports.progress(filesDone, filesTotal, bytesDone + extra, bytesTotal);
    };
    auto finishFile = [&](const QString &path, const PublishError &e) {
        ++filesDone;
        if (!e.ok())
            result.failed.append({path, e});
        m_reports.fileFinished(path, e);
        report(0, true);
        // Saving along the way keeps the uploads already finished in the record if the run is cut
        // off later.
        if (sinceSave.elapsed() > 2000) {
            uploadrecord::save(recordPath, record);
            sinceSave.restart();
        }
    };
    report(0, true);
    QSet<QString> written, sent;
    const QDir site(job.siteFolder);
    for (const SyncAction &a : uploads) {
        if (m_stop->load() || !result.error.ok())
            break;
        const QFileInfo info(site.filePath(a.path));
        const qint64 mtime = info.lastModified().toMSecsSinceEpoch();
        QByteArray hash;
        const Transfer::Progress progress = [&](qint64 sent) { report(sent, false); };
        // The last argument tells the transfer whether the server already has the file, since
        // remoteSize -1 means it does not. a.path is passed so attempt can name the file in a
        // disk-full error.
        const PublishError e = attempt(job, [&](Transfer &t) { return t.upload(info.filePath(), a.path, progress, &hash, a.remoteSize >= 0); }, a.path);
        if (e.ok()) {
            // The local size is stored as the expected remote size; the listing after the run
            // checks it.
            record.insert(a.path, {.size = info.size(), .mtime = mtime, .hash = hash, .remoteSize = info.size(), .remoteStamp = QString()});
            written.insert(parentOf(a.path));
            sent.insert(a.path);
            ++result.uploaded;
            result.bytes += info.size();
            bytesDone += info.size();
        } else if (endsRun(e)) {
            result.error = e;
        }
        finishFile(a.path, e);
    }
    for (const SyncAction &a : deletions) {
        if (m_stop->load() || !result.error.ok())
            break;
        PublishError e = attempt(job, [&](Transfer &t) { return t.remove(a.path); });
        if (e.ok()) {
            record.remove(a.path);
            ++result.deleted;
        } else if (endsRun(e)) {
            result.error = e;
        }
        finishFile(a.path, e);
    }
    // Forgotten paths leave the record even when the run stopped early.
    for (const QString &path : plan.forgotten)
        record.remove(path);
    // Only folders that received an upload are listed, and only files sent in this run are
    // checked.
    if (result.error.ok() && !m_stop->load()) {
        QList<RemoteFile> listed;
        if (listTree(job, &listed, written.values()).ok()) {
            for (const RemoteFile &r : listed) {
                auto it = record.find(r.path);
                if (it == record.end() || !sent.contains(r.path))
                    continue;
                // A size that differs, such as 900 bytes listed against 1000 sent, turns that
                // upload into a failure. It takes it back out of the uploaded count and drops its
                // record entry.
                if (r.size != it->size) {
                    const PublishError e{Kind::SizeMismatch, QStringLiteral("%1 在服务器上是 %2 字节，应为 %3 字节").arg(r.path).arg(r.size).arg(it->size)};
                    result.failed.append({r.path, e});
                    --result.uploaded;
                    record.erase(it);
                    m_reports.fileFinished(r.path, e);
                    continue;
                }
                // Otherwise the server's own size and stamp are kept for later comparisons.
                it->remoteSize = r.size;
                it->remoteStamp = r.stamp;
            }
        }
    }
    if (m_stop->load()) {
        result.stopped = true;
        // A stop is reported through stopped, not as an error.
        if (result.error.kind == Kind::Stopped)
            result.error = {};
        // The stopped file is no failure of its own: the next comparison lists it again.
        result.failed.removeIf([](const SyncResult::Failure &f) { return f.error.kind == Kind::Stopped; });
    }
    QString saveError;
    // A failed save becomes the run's error only when no earlier error was set.
    if (!uploadrecord::save(recordPath, record, &saveError) && result.error.ok())
        result.error = {Kind::Other, saveError};
    return result;
}
