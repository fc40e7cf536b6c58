/*
 * Carries out a rename plan as an all-or-nothing change on disk and keeps one record with which to
 * undo it. apply first checks the open pages. For each closed page with rewritten links, it
 * verifies the page against its stamp, appends the former bytes to one backup file, and writes the
 * new bytes to a hidden temporary beside the page. After one disk sync it renames every temporary
 * over its page, then renames the file or folder itself, and finally changes the open pages
 * through OpenPages. The record is moved from "pending" to "last" in the undo folder, and undoLast
 * reverses the move first and then restores the backed-up bytes the same way.
 */
#include "core/site/siteoperation.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace site {

namespace {

using Kind = OperationError::Kind;

// Builds an OperationError. The reason stays empty when the kind alone says enough.
OperationError failure(Kind kind, const QString &path, const QString &reason = {})
{
    OperationError e;
    e.kind = kind;
    e.path = path;
    e.reason = reason;
    return e;
}

// The file that gets the bytes: a symbolic link stays a link.
QString realFile(const QString &path)
{
    const QFileInfo info(path);
    // canonicalFilePath resolves the link to its final target. The temporary is then written
    // beside that target and renamed over it, which leaves the link itself in place.
    return info.isSymLink() ? info.canonicalFilePath() : path;
}

// A file written beside its page and not yet renamed over it.
struct Staged
{
    QString path;     // absolute, as the site names it
    QString real;     // the file renamed over
    // The hidden file made by writeTemporary beside `real`; it is empty until that call succeeds.
    QString temporary;
    qint64 backupOffset = 0; // the former bytes, in the undo folder's one backup file
    qint64 backupSize = 0;
    FileStamp after;
    QString former; // a second name of the page's former file, until the renames are over
};

// The former bytes of every page go to one file, so that thousands of pages cost no more
// files in the undo folder than one.
QByteArray readBackup(const QString &backupFile, qint64 offset, qint64 size, QString *reason)
{
    QFile file(backupFile);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        *reason = file.errorString();
        return {};
    }
    QByteArray bytes = file.read(size);
    // A short read sets a reason, and callers treat any non-empty reason as failure. The partial
    // bytes are still returned.
    if (bytes.size() != size)
        *reason = file.errorString();
    return bytes;
}

bool writeTemporary(const QString &real, QByteArrayView bytes, QString *temporary, QString *reason)
{
    const QFileInfo info(real);
    // The ".<name>.XXXXXX" pattern keeps the temporary in the real file's folder, so the later
    // rename stays on one file system. The leading dot makes listSiteFiles ignore it. For
    // "/s/a.htm" the name is "/s/.a.htm." followed by six random characters.
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // The file is kept after close, because the caller either renames it over the page or removes
    // it.
    file.setAutoRemove(false);
    if (!file.open()) {
        *reason = file.errorString();
        return false;
    }
    *temporary = file.fileName();
    const bool written = file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush();
    // Where QFile recorded no error for the failed write, errno gives the reason.
    if (!written) {
        *reason = file.error() != QFileDevice::NoError ? file.errorString() : qt_error_string(errno);
        file.close();
        QFile::remove(*temporary);
        return false;
    }
    file.close();
    // The temporary takes the page's permissions so that the rename leaves them unchanged. When
    // there is no page yet, it keeps the permissions QTemporaryFile gave it.
    if (info.exists())
        QFile::setPermissions(*temporary, QFile::permissions(real));
    return true;
}

bool syncDisk(const QString &pathOnIt)
{
    // The folder is opened only to get a descriptor on its file system. syncfs then flushes that
    // whole file system in one call.
    const int fd = ::open(QFile::encodeName(QFileInfo(pathOnIt).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

// Writes the record file in one piece. On any failure the partial file is removed, so no half
// record is left.
bool writeWhole(const QString &path, QByteArrayView bytes, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()) {
        *reason = file.errorString();
        file.close();
        QFile::remove(path);
        return false;
    }
    return true;
}

bool renameFile(const QString &from, const QString &to, QString *reason)
{
    // rename(2) replaces an existing target in one step. On failure, errno gives the reason.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *reason = qt_error_string(errno);
    return false;
}

// Renames the new bytes over a page. The former file keeps a second, hidden name beside it
// meanwhile, so that the rename frees none of its blocks: on a disk that discards freed blocks
// that costs milliseconds a file, one after the other. dropFormer() lets them all go at once.
bool replaceFile(Staged &s, QString *reason)
{
    const QString former = s.temporary + QStringLiteral(".former");
    // If the hard link fails, s.former stays empty and the rename goes ahead without a second
    // name.
    if (::link(QFile::encodeName(s.real).constData(), QFile::encodeName(former).constData()) == 0)
        s.former = former;
    if (renameFile(s.temporary, s.real, reason))
        return true;
    // After a failed rename the second name is dropped at once, since the page was not replaced.
    if (!s.former.isEmpty())
        ::unlink(QFile::encodeName(std::exchange(s.former, {})).constData());
    return false;
}

void dropFormer(QList<Staged> &staged)
{
    QStringList names;
    // Names are taken out of the Staged entries, so a second call finds none and unlinks nothing
    // twice.
    for (Staged &s : staged) {
        if (!s.former.isEmpty())
            names << std::exchange(s.former, {});
    }
    if (names.isEmpty())
        return;
    // Each waits for the disk, not the processor: many at a time.
    QThreadPool pool;
    // Sixteen unlinks run at a time. blockingMap returns only when all are done.
    pool.setMaxThreadCount(16);
    QtConcurrent::blockingMap(&pool, names, [](const QString &name) { ::unlink(QFile::encodeName(name).constData()); });
}

// Renames a file or folder without replacing anything already at `to` (rename(2) would
// replace a file or an empty folder); a name differing only in letter case on a disk that
// ignores it is the same file and is renamed.
bool moveNoReplace(const QString &from, const QString &to, QString *reason)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    // With RENAME_NOREPLACE, the call fails with EEXIST instead of replacing anything at `to`.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    const int error = errno;
    struct stat sf = {};
    struct stat st = {};
    // EEXIST is accepted only when both names lead to the same inode on the same device, as
    // "A.htm" and "a.htm" do on a disk that ignores case. lstat keeps links from being followed.
    const bool same = error == EEXIST && ::lstat(f.constData(), &sf) == 0 && ::lstat(t.constData(), &st) == 0
            && sf.st_dev == st.st_dev && sf.st_ino == st.st_ino;
    if (same || error == EINVAL || error == ENOSYS) // EINVAL, ENOSYS: a file system without the flag
        return renameFile(from, to, reason);
    *reason = qt_error_string(error);
    return false;
}

// Called with 0 before any rename. After a failed rename it is called with that index, because the
// entries before it were renamed over their pages and no longer exist as temporaries.
void removeTemporaries(const QList<Staged> &staged, qsizetype from)
{
    for (qsizetype i = from; i < staged.size(); ++i)
        QFile::remove(staged[i].temporary);
}

// Puts the former bytes back into files already renamed over; returns those that would not go back.
QStringList putBack(const QString &backupFile, const QList<Staged> &staged, qsizetype count)
{
    // Only the first `count` entries were renamed over. Each is rewritten from its byte range in
    // the backup file.
    QStringList failed;
    for (qsizetype i = 0; i < count; ++i) {
        QString reason;
        const QByteArray bytes = readBackup(backupFile, staged[i].backupOffset, staged[i].backupSize, &reason);
        pagefile::Error error;
        // A page whose former bytes cannot be read or rewritten is listed by its path, and the
        // loop goes on with the rest.
        if (!reason.isEmpty() || !pagefile::writeFile(staged[i].real, bytes, &error))
            failed.append(staged[i].path);
    }
    return failed;
}

// Replacements of a page's document, ascending.
QList<TextReplacement> replacementsOf(const PageChange &change)
{
    QList<TextReplacement> out;
    for (const LinkChange &c : change.changes) {
        // Changes that are not rewritten are still checked against the page by apply, but they are
        // not replaced.
        if (c.rewritten)
            out.append({c.start, c.end, c.newValue});
    }
    // Sorting by start lets replaced work from the end and lets inverseOf keep a running shift.
    std::sort(out.begin(), out.end(), [](const TextReplacement &a, const TextReplacement &b) { return a.start < b.start; });
    return out;
}

QByteArray replaced(QByteArray text, const QList<TextReplacement> &replacements)
{
    // Working from last to first keeps the earlier offsets valid. With spans [2,4) and [10,12),
    // replacing [10,12) first leaves [2,4) in place. Replacing [2,4) with 4 bytes first would push
    // the second span to [12,14).
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
        text.replace(it->start, it->end - it->start, it->text);
    return text;
}

// The replacements that turn the replaced text back.
QList<TextReplacement> inverseOf(const QByteArray &original, const QList<TextReplacement> &replacements)
{
    QList<TextReplacement> out;
    qsizetype delta = 0;
    // Each inverse span covers where the new text landed, shifted by the length changes of the
    // spans before it. Example: {2,4,"abcd"} then {10,12,"x"} give {2,6,original[2,4)}, and then,
    // with delta 2, {12,13,original[10,12)}.
    for (const TextReplacement &r : replacements) {
        const qsizetype start = r.start + delta;
        out.append({start, start + r.text.size(), original.mid(r.start, r.end - r.start)});
        delta += r.text.size() - (r.end - r.start);
    }
    return out;
}

QJsonArray toJson(const QList<TextReplacement> &replacements)
{
    // The text is stored as base64 so that any bytes survive JSON; replacementsFromJson decodes
    // it.
    QJsonArray array;
    for (const TextReplacement &r : replacements)
        array.append(QJsonObject{{"start", qint64(r.start)}, {"end", qint64(r.end)}, {"text", QString::fromLatin1(r.text.toBase64())}});
    return array;
}

QList<TextReplacement> replacementsFromJson(const QJsonArray &array)
{
    QList<TextReplacement> out;
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        // A missing field reads as 0, or as empty text.
        out.append({qsizetype(o["start"].toInteger()), qsizetype(o["end"].toInteger()),
                    QByteArray::fromBase64(o["text"].toString().toLatin1())});
    }
    return out;
}

void tellMoved(OpenPages *openPages, const QString &root, const markup::PathMove &move)
{
    if (!openPages)
        return;
    // Only open files under root + '/' count. Paths are cleaned first, so "a/./b.htm" and
    // "a/b.htm" compare alike.
    const QString prefix = root + '/';
    for (const QString &path : openPages->openFiles()) {
        const QString clean = QDir::cleanPath(path);
        if (!clean.startsWith(prefix))
            continue;
        const QString sitePath = clean.mid(prefix.size());
        // moved() is called only for paths the move actually changes, and it gets the new absolute
        // path.
        const QString moved = move.apply(sitePath);
        if (moved != sitePath)
            openPages->moved(clean, absolutePath(root, moved));
    }
}

} // namespace

SiteOperation::SiteOperation(QString undoFolder) : m_folder(std::move(undoFolder)) {}

QString SiteOperation::defaultUndoFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An empty or relative XDG_STATE_HOME is ignored, as the XDG base directory rules require.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/zantry/site-undo");
}

OperationResult SiteOperation::apply(const RenamePlan &plan, OpenPages *openPages)
{
    OperationResult result;
    // An invalid plan changes nothing. The error names the path that was to be moved.
    if (!plan.isValid()) {
        result.error = failure(Kind::InvalidPlan, absolutePath(plan.root, plan.move.from));
        return result;
    }
    // Open pages first: nothing is written while one of them is not as the plan read it.
    for (const PageChange &change : plan.pages) {
        if (!change.open)
            continue;
        const QString path = absolutePath(plan.root, change.path);
        const std::optional<OpenDocument> document = openPages ? openPages->document(path) : std::nullopt;
        // Only the hash of the held text is compared. A page that is not held by openPages, or any
        // open page when openPages is null, counts as changed.
        if (!document || stampOf(document->text, 0).hash != change.stamp.hash) {
            result.error = failure(Kind::Changed, path);
            return result;
        }
    }

    const QString pending = m_folder + QStringLiteral("/pending");
    // Any leftover pending folder is cleared first, so the backup file starts empty and its
    // offsets count from 0.
    QDir(pending).removeRecursively();
    if (!QDir().mkpath(pending)) {
        result.error = failure(Kind::CannotWrite, pending, qt_error_string(errno));
        return result;
    }
    QList<Staged> staged;
    QJsonArray files;
    const QString backupFile = pending + QStringLiteral("/backup");
    QFile backup(backupFile);
    if (!backup.open(QIODevice::WriteOnly)) {
        result.error = failure(Kind::CannotWrite, backupFile, backup.errorString());
        return result;
    }
    // stop undoes everything done before the first rename: it closes the backup, deletes every
    // temporary and the pending folder, and returns the error. It is used only up to the disk
    // sync.
    const auto stop = [&](OperationError error) {
        backup.close();
        removeTemporaries(staged, 0);
        QDir(pending).removeRecursively();
        result.error = std::move(error);
        return result;
    };
    for (const PageChange &change : plan.pages) {
        // Open pages are changed in their windows later, and a page with nothing rewritten needs
        // no new file.
        if (change.open || change.rewrittenCount() == 0)
            continue;
        const QString path = absolutePath(plan.root, change.path);
        QByteArray bytes;
        pagefile::Error readError;
        if (!pagefile::readFile(path, &bytes, &readError))
            return stop(failure(Kind::CannotRead, path, readError.reason));
        // Size, modification time and hash must all equal the stamp the plan was made with.
        if (stampOf(bytes, QFileInfo(path).lastModified().toMSecsSinceEpoch()) != change.stamp)
            return stop(failure(Kind::Changed, path));
        const QString real = realFile(path);
        // Permission is checked on the link's target, because that file gets the new bytes.
        if (!(QFile::permissions(real) & QFileDevice::WriteOwner))
            return stop(failure(Kind::ReadOnly, path));
        const DecodedPage decoded = pagefile::decode(bytes);
        const QList<TextReplacement> replacements = replacementsOf(change);
        // Every change, rewritten or not, must still find its old value at its offsets in the
        // decoded document. An end past the document's size counts as changed.
        for (const LinkChange &c : change.changes) {
            if (c.end > decoded.document.size() || decoded.document.mid(c.start, c.end - c.start) != c.oldValue)
                return stop(failure(Kind::Changed, path));
        }
        QByteArray newBytes;
        pagefile::Error encodeError;
        // The new document is encoded back in the page's own format. A character that the format
        // cannot hold stops the whole plan with CannotEncode.
        if (!pagefile::encode(replaced(decoded.document, replacements), decoded.format, &newBytes, &encodeError))
            return stop(failure(Kind::CannotEncode, path, encodeError.character));
        // The offset is taken before writing, so the page's former bytes lie at [offset, offset +
        // size) in the backup file. The new bytes are stamped with time 0, so only size and hash
        // matter to undo.
        Staged s{path, real, {}, backup.pos(), bytes.size(), stampOf(newBytes, 0), {}};
        QString reason;
        if (backup.write(bytes) != bytes.size())
            return stop(failure(Kind::CannotWrite, backupFile, backup.errorString()));
        if (!writeTemporary(real, newBytes, &s.temporary, &reason))
            return stop(failure(Kind::CannotWrite, path, reason));
        staged.append(s);
        // The record names each page by where it will be after the move, because that is where
        // undoLast looks for it.
        files.append(QJsonObject{{"path", plan.move.apply(change.path)},
                                 {"offset", s.backupOffset},
                                 {"bytes", s.backupSize},
                                 {"size", qint64(newBytes.size())},
                                 {"hash", QString::fromLatin1(s.after.hash.toHex())}});
    }

    if (!backup.flush())
        return stop(failure(Kind::CannotWrite, backupFile, backup.errorString()));
    backup.close();
    // Every new file is written: on the disk before any is renamed over its page (one sync for
    // all of them, as thousands of fsyncs would take longer than the rest), then the renames,
    // which need no room on the disk.
    if (!staged.isEmpty() && !syncDisk(staged.first().real)) {
        const QString reason = qt_error_string(errno);
        return stop(failure(Kind::CannotWrite, staged.first().path, reason));
    }
    // Renames go in plan order. If one fails, the pages before it get their former bytes back from
    // the backup, and the pages from it on keep their old files.
    for (qsizetype i = 0; i < staged.size(); ++i) {
        QString reason;
        if (!replaceFile(staged[i], &reason)) {
            OperationError error = failure(Kind::CannotWrite, staged[i].path, reason);
            error.rollbackFailed = putBack(backupFile, staged, i);
            removeTemporaries(staged, i);
            // The second names of pages already renamed are released too, now that those pages
            // hold their restored bytes.
            dropFormer(staged);
            QDir(pending).removeRecursively();
            result.error = error;
            return result;
        }
    }
    dropFormer(staged); // before the move, which may take them along
    const QString fromPath = absolutePath(plan.root, plan.move.from);
    const QString toPath = absolutePath(plan.root, plan.move.to);
    QString reason;
    // An existing file or folder at the target stops the operation, and every page already
    // rewritten is put back.
    if (!moveNoReplace(fromPath, toPath, &reason)) {
        OperationError error = failure(Kind::CannotMove, fromPath, reason);
        error.rollbackFailed = putBack(backupFile, staged, staged.size());
        QDir(pending).removeRecursively();
        result.error = error;
        return result;
    }
    // Paths are reported as they are after the move: root + '/' is cut from s.path, and the move
    // is applied to what is left.
    for (const Staged &s : std::as_const(staged))
        result.writtenFiles.append(absolutePath(plan.root, plan.move.apply(s.path.mid(plan.root.size() + 1))));

    QJsonArray openRecords;
    if (openPages) {
        for (const PageChange &change : plan.pages) {
            if (!change.open)
                continue;
            const QString path = absolutePath(plan.root, change.path);
            const std::optional<OpenDocument> document = openPages->document(path);
            const QList<TextReplacement> replacements = replacementsOf(change);
            // An open page that is gone or refuses the change is skipped. Nothing on disk is
            // undone for it, and it gets no undo record.
            if (!document || !openPages->replace(path, replacements))
                continue;
            result.changedOpenPages.append(path);
            const QByteArray after = replaced(document->text, replacements);
            // The hash of the changed text lets undoLast see whether the page was edited since.
            // The inverse replacements turn the text back.
            openRecords.append(QJsonObject{{"path", plan.move.apply(change.path)},
                                           {"hash", QString::fromLatin1(stampOf(after, 0).hash.toHex())},
                                           {"inverse", toJson(inverseOf(document->text, replacements))}});
        }
        // Windows are told of the move only after their text is changed, so the replace calls
        // above still use the old paths.
        tellMoved(openPages, plan.root, plan.move);
    }

    // The record of the operation replaces the one before.
    const QJsonObject record{{"root", plan.root},
                             {"from", plan.move.from},
                             {"to", plan.move.to},
                             {"folder", plan.move.folder},
                             {"when", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                             {"files", files},
                             {"open", openRecords}};
    // The new record is written into pending before the old last is removed, and pending then
    // becomes last by one rename. If the record cannot be written, the old last stays and undoKept
    // remains false.
    const QString last = m_folder + QStringLiteral("/last");
    QString recordReason;
    if (writeWhole(pending + QStringLiteral("/record.json"), QJsonDocument(record).toJson(), &recordReason)) {
        QDir(last).removeRecursively();
        result.undoKept = QDir().rename(pending, last);
    }
    if (!result.undoKept)
        QDir(pending).removeRecursively();
    return result;
}

std::optional<UndoSummary> SiteOperation::lastOperation() const
{
    QFile file(m_folder + QStringLiteral("/last/record.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Unreadable text, or JSON that is not an object, gives an empty object and so no summary.
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    if (record.isEmpty())
        return std::nullopt;
    UndoSummary summary;
    summary.root = record["root"].toString();
    summary.move = markup::PathMove{record["from"].toString(), record["to"].toString(), record["folder"].toBool()};
    // This counts only the pages rewritten on disk, not the open pages.
    summary.files = int(record["files"].toArray().size());
    summary.when = QDateTime::fromString(record["when"].toString(), Qt::ISODateWithMs);
    return summary;
}

OperationResult SiteOperation::undoLast(OpenPages *openPages)
{
    OperationResult result;
    const QString last = m_folder + QStringLiteral("/last");
    QFile recordFile(last + QStringLiteral("/record.json"));
    if (!recordFile.open(QIODevice::ReadOnly)) {
        result.error = failure(Kind::NothingToUndo, {});
        return result;
    }
    const QJsonObject record = QJsonDocument::fromJson(recordFile.readAll()).object();
    const QString root = record["root"].toString();
    // from and to are swapped, so move.apply maps a path after the operation back to the path it
    // had before.
    const markup::PathMove move{record["to"].toString(), record["from"].toString(), record["folder"].toBool()};
    const QString movedPath = absolutePath(root, move.from);
    const QString formerPath = absolutePath(root, move.to);
    const QFileInfo moved(movedPath);
    // A record with no root, or a moved file or folder that is no longer there, refuses the undo.
    // A link counts as there even when its target is gone.
    if (root.isEmpty() || (!moved.exists() && !moved.isSymLink())) {
        result.error = failure(Kind::Changed, movedPath);
        return result;
    }

    // Every file and open page must be as the operation left it.
    struct Restore
    {
        QString sitePath; // before the operation
        qint64 offset = 0;
        qint64 bytes = 0;
    };
    QList<Restore> restores;
    for (const QJsonValue &v : record["files"].toArray()) {
        const QJsonObject f = v.toObject();
        const QString path = absolutePath(root, f["path"].toString());
        QByteArray bytes;
        pagefile::Error error;
        // Each page must have exactly the size and hash apply wrote. Its time is not checked,
        // since apply recorded no time.
        if (!pagefile::readFile(path, &bytes, &error) || bytes.size() != f["size"].toInteger()
            || stampOf(bytes, 0).hash.toHex() != f["hash"].toString().toLatin1()) {
            result.error = failure(Kind::Changed, path);
            return result;
        }
        // f["path"] is the page's path after the operation. move.apply gives the path it had
        // before, which is where it will be once the rename back is done.
        restores.append({move.apply(f["path"].toString()), f["offset"].toInteger(), f["bytes"].toInteger()});
    }
    const QJsonArray openRecords = record["open"].toArray();
    for (const QJsonValue &v : openRecords) {
        const QString path = absolutePath(root, v.toObject()["path"].toString());
        const std::optional<OpenDocument> document = openPages ? openPages->document(path) : std::nullopt;
        if (!document || stampOf(document->text, 0).hash.toHex() != v.toObject()["hash"].toString().toLatin1()) {
            result.error = failure(Kind::Changed, path);
            return result;
        }
    }

    // The rename back first, so that the former bytes go to the former paths.
    QString reason;
    if (!moveNoReplace(movedPath, formerPath, &reason)) {
        result.error = failure(Kind::CannotMove, movedPath, reason);
        return result;
    }
    QList<Staged> staged;
    for (const Restore &r : std::as_const(restores)) {
        Staged s;
        s.path = absolutePath(root, r.sitePath);
        s.real = realFile(s.path);
        QString backupReason;
        const QByteArray bytes = readBackup(last + QStringLiteral("/backup"), r.offset, r.bytes, &backupReason);
        // No page has been touched yet at this point, so removing the temporaries and renaming
        // back is all that is needed. A failed rename back is not reported.
        if (!backupReason.isEmpty() || !writeTemporary(s.real, bytes, &s.temporary, &reason)) {
            removeTemporaries(staged, 0);
            QString ignored;
            renameFile(formerPath, movedPath, &ignored);
            result.error = backupReason.isEmpty() ? failure(Kind::CannotWrite, s.path, reason)
                                                  : failure(Kind::CannotRead, last + QStringLiteral("/backup"), backupReason);
            return result;
        }
        staged.append(s);
    }
    // One sync covers every temporary before any of them replaces a page, as in apply.
    if (!staged.isEmpty() && !syncDisk(staged.first().real)) {
        result.error = failure(Kind::CannotWrite, staged.first().path, qt_error_string(errno));
        removeTemporaries(staged, 0);
        renameFile(formerPath, movedPath, &reason);
        return result;
    }
    // On a failed replace, the pages before it already hold their former bytes. That page and
    // every one after it are listed in rollbackFailed, and the rename back stays done.
    for (qsizetype i = 0; i < staged.size(); ++i) {
        if (!replaceFile(staged[i], &reason)) {
            result.error = failure(Kind::CannotWrite, staged[i].path, reason);
            removeTemporaries(staged, i);
            dropFormer(staged);
            for (qsizetype k = i; k < staged.size(); ++k)
                result.error.rollbackFailed.append(staged[k].path);
            return result;
        }
        result.writtenFiles.append(staged[i].path);
    }
    dropFormer(staged);
    if (openPages) {
        // Windows are told of the move back first, so the paths from move.apply below name the
        // files as they are now.
        tellMoved(openPages, root, move);
        for (const QJsonValue &v : openRecords) {
            const QString path = absolutePath(root, move.apply(v.toObject()["path"].toString()));
            if (openPages->replace(path, replacementsFromJson(v.toObject()["inverse"].toArray())))
                result.changedOpenPages.append(path);
        }
    }
    // The record is removed only after a full undo, so the same operation cannot be undone twice.
    // Every early return keeps it.
    QDir(last).removeRecursively();
    return result;
}

}
