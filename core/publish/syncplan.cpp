/*
 * Compares the site's local files with the upload record and the server listing to build a
 * SyncPlan of uploads, conflicts and remote deletions; it also holds the exclusion test. For each
 * file, the record keeps what it was and what the server showed at its last upload, so a change on
 * either side is found against it. Only uploads start ticked.
 */
#include "core/publish/syncplan.h"
#include <QRegularExpression>
#include <algorithm>

bool sameStamp(const QString &a, const QString &b)
{
    // A missing stamp counts as unchanged. Stamps of different precision compare by their common
    // prefix, so an eight-digit date-only stamp equals a twelve-digit one that begins with it.
    if (a.isEmpty() || b.isEmpty())
        return true;
    const qsizetype n = std::min(a.size(), b.size());
    return QStringView(a).left(n) == QStringView(b).left(n);
}

int SyncPlan::tickedCount() const
{
    return int(std::count_if(actions.begin(), actions.end(), [](const SyncAction &a) { return a.ticked; }));
}

qint64 SyncPlan::tickedBytes() const
{
    qint64 total = 0;
    for (const SyncAction &a : actions) {
        // Deletions send no bytes, so they never add to the total.
        if (a.ticked && a.kind != SyncAction::Kind::DeleteRemote)
            total += a.size;
    }
    return total;
}

int SyncPlan::count(SyncAction::Kind kind) const
{
    return int(std::count_if(actions.begin(), actions.end(), [kind](const SyncAction &a) { return a.kind == kind; }));
}

bool SyncPlan::setTicked(const QString &path, bool ticked)
{
    for (SyncAction &a : actions) {
        if (a.path == path) {
            a.ticked = ticked;
            return true;
        }
    }
    return false;
}

SyncPlan makeSyncPlan(const QList<LocalFile> &local, const UploadRecordEntries &record, const QList<RemoteFile> &remote)
{
    using Kind = SyncAction::Kind;
    using Reason = SyncAction::Reason;
    QHash<QString, const RemoteFile *> onServer;
    onServer.reserve(remote.size());
    for (const RemoteFile &r : remote)
        onServer.insert(r.path, &r);
    QSet<QString> seen;
    SyncPlan plan;
    auto add = [&plan](Kind kind, Reason reason, const QString &path, qint64 size, const RemoteFile *r) {
        plan.actions.append({.kind = kind, .reason = reason, .path = path, .size = size,
                             .remoteSize = r ? r->size : -1, .ticked = kind == Kind::Upload});
    };
    for (const LocalFile &file : local) {
        seen.insert(file.path);
        const RemoteFile *r = onServer.value(file.path);
        const auto found = record.constFind(file.path);
        // A local file never uploaded before: if the server already has that path, its content is
        // unknown, so it becomes a conflict rather than an overwrite.
        if (found == record.constEnd()) {
            if (r)
                add(Kind::Conflict, Reason::UnknownOnServer, file.path, file.size, r);
            else
                add(Kind::Upload, Reason::New, file.path, file.size, r);
            continue;
        }
        const RecordEntry &last = *found;
        const bool changedHere = file.hash != last.hash || file.size != last.size;
        if (!r) {
            add(Kind::Upload, changedHere ? Reason::Changed : Reason::MissingOnServer, file.path, file.size, r);
            continue;
        }
        // The server side counts as changed when its size or stamp differs from what the record
        // saw after the last upload. A file unchanged on both sides gets no action.
        const bool changedThere = r->size != last.remoteSize || !sameStamp(r->stamp, last.remoteStamp);
        if (changedThere)
            add(Kind::Conflict, Reason::ChangedOnServer, file.path, file.size, r);
        else if (changedHere)
            add(Kind::Upload, Reason::Changed, file.path, file.size, r);
    }
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
        if (seen.contains(it.key()))
            continue;
        // A recorded file deleted locally is offered for deletion, unticked, while it is still on
        // the server; once gone from both sides it is only listed as forgotten.
        if (const RemoteFile *r = onServer.value(it.key()))
            add(Kind::DeleteRemote, Reason::DeletedLocally, it.key(), 0, r);
        else
            plan.forgotten << it.key();
    }
    std::sort(plan.actions.begin(), plan.actions.end(),
              [](const SyncAction &a, const SyncAction &b) { return a.path < b.path; });
    plan.forgotten.sort();
    return plan;
}

bool isExcluded(const QString &relativePath, const QStringList &patterns)
{
    if (patterns.isEmpty())
        return false;
    // Built once per pattern list: the scan asks for every file of the site.
    thread_local QStringList cachedPatterns;
    thread_local QList<QRegularExpression> expressions;
    // The cache is per thread, so scans on different threads with different pattern lists do not
    // disturb each other.
    if (cachedPatterns != patterns) {
        cachedPatterns = patterns;
        expressions.clear();
        for (const QString &p : patterns)
            expressions << QRegularExpression(QRegularExpression::wildcardToRegularExpression(p), QRegularExpression::CaseInsensitiveOption);
    }
    // Each path segment is tested alone, so .git excludes a/.git/config. The match covers the
    // whole segment and ignores case, so *.bak matches OLD.BAK but not x.bak.txt.
    for (const QStringView part : QStringView(relativePath).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString name = part.toString();
        for (const QRegularExpression &re : expressions) {
            if (re.match(name).hasMatch())
                return true;
        }
    }
    return false;
}
