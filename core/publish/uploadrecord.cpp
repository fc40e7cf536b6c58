/*
 * Reads and writes the record of the last upload for one site and server as compact JSON, and
 * scans a site folder into LocalFile entries with SHA-1 hashes. load() and save() share one shape:
 * a "files" object mapping each relative path to a five-element array of size, mtime, hex hash,
 * remote size and remote stamp. scanSite() takes such a record so that a file whose size and time
 * still match its entry reuses the recorded hash instead of being read again.
 */
#include "core/publish/uploadrecord.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace uploadrecord {

QString pathFor(const QString &siteFolder, const ServerSettings &server)
{
    // $XDG_STATE_HOME counts only when set to an absolute path; otherwise ~/.local/state is used,
    // or ~/.qttest/state in Qt's test mode.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        state = QDir::homePath() + (QStandardPaths::isTestModeEnabled() ? QStringLiteral("/.qttest/state")
                                                                         : QStringLiteral("/.local/state"));
    }
    // The server is identified by its credential key plus remote folder, hashed with SHA-1 and cut
    // to 12 hex digits, giving <siteKey>-<12 hex>.json; another remote folder on the same account
    // gets its own record.
    const QByteArray serverId = (server.credentialKey() + server.remoteFolder).toUtf8();
    const QString name = ServerSettings::siteKey(siteFolder) + QLatin1Char('-')
        + QString::fromLatin1(QCryptographicHash::hash(serverId, QCryptographicHash::Sha1).toHex().left(12));
    return state + QStringLiteral("/zantry/publish/") + name + QStringLiteral(".json");
}

UploadRecordEntries load(const QString &path, QString *error)
{
    UploadRecordEntries entries;
    QFile file(path);
    // No file yet is no error: an empty record.
    if (!file.exists())
        return entries;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取上传记录 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return entries;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse failure or a top level that is not an object gives an empty record and an error
    // message.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("上传记录 %1 已损坏，将重新比较").arg(QDir::toNativeSeparators(path));
        return entries;
    }
    const QJsonObject files = doc.object().value(QLatin1String("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonArray v = it.value().toArray();
        // An entry that is not exactly five long is skipped alone; the other entries still load.
        if (v.size() != 5)
            continue;
        // Numbers are kept as JSON doubles and read back to qint64; a missing or non-number
        // element reads as 0, a non-string stamp or hash as empty.
        entries.insert(it.key(), RecordEntry{.size = qint64(v.at(0).toDouble()), .mtime = qint64(v.at(1).toDouble()),
                                             .hash = v.at(2).toString().toLatin1(),
                                             .remoteSize = qint64(v.at(3).toDouble()), .remoteStamp = v.at(4).toString()});
    }
    return entries;
}

bool save(const QString &path, const UploadRecordEntries &entries, QString *error)
{
    QJsonObject files;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // The hash is hex ASCII, so Latin-1 carries it unchanged both ways.
        files.insert(it.key(), QJsonArray{double(it->size), double(it->mtime), QString::fromLatin1(it->hash),
                                          double(it->remoteSize), it->remoteStamp});
    }
    // The folder is made first; QSaveFile replaces the old record only on commit, so a failed
    // write leaves the previous one in place.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject{{QLatin1String("files"), files}}).toJson(QJsonDocument::Compact)) < 0
        || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入上传记录 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

}

// Returns the SHA-1 as lowercase hex; any readable file, even an empty one, gives 40 characters,
// so callers take an empty result as failure.
QByteArray hashFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // addData reads the device in pieces and returns false on a read error partway.
    if (!hash.addData(&file)) {
        if (error)
            *error = file.errorString();
        return QByteArray();
    }
    return hash.result().toHex();
}

QList<LocalFile> scanSite(const QString &siteFolder, const QStringList &excludePatterns,
                          const UploadRecordEntries &record, QStringList *unreadable)
{
    QList<LocalFile> files;
    const QDir root(siteFolder);
    // Folders one level at a time, so that an excluded folder is never entered.
    QStringList pending{QString()};
    while (!pending.isEmpty()) {
        const QString relativeFolder = pending.takeFirst();
        // The empty relative folder stands for the site's root.
        const QDir folder(relativeFolder.isEmpty() ? siteFolder : root.filePath(relativeFolder));
        // Hidden entries are listed and symbolic links skipped; sorting by name orders only within
        // one folder.
        const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                                                           QDir::Name);
        for (const QFileInfo &info : entries) {
            const QString relative = relativeFolder.isEmpty() ? info.fileName() : relativeFolder + QLatin1Char('/') + info.fileName();
            // Patterns are tested against the entry's own name at each level; an excluded folder
            // is never queued, so nothing below it is listed.
            if (isExcluded(info.fileName(), excludePatterns))
                continue;
            if (info.isDir()) {
                pending << relative;
                continue;
            }
            LocalFile file{.path = relative, .size = info.size(), .mtime = info.lastModified().toMSecsSinceEpoch()};
            const auto last = record.constFind(relative);
            // The recorded hash is reused only when both size and millisecond mtime match and the
            // entry has a hash; a file merely touched is read and hashed again, and gives the same
            // hash.
            if (last != record.constEnd() && last->size == file.size && last->mtime == file.mtime && !last->hash.isEmpty()) {
                file.hash = last->hash;
            } else {
                QString reason;
                file.hash = hashFile(info.filePath(), &reason);
                // An unreadable file is left out of the result, with its native path and the
                // reason.
                if (file.hash.isEmpty()) {
                    if (unreadable)
                        *unreadable << QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(info.filePath()), reason);
                    continue;
                }
            }
            files << file;
        }
    }
    // Folders are walked level by level, so the result is sorted by its full relative path as
    // QString compares them.
    std::sort(files.begin(), files.end(), [](const LocalFile &a, const LocalFile &b) { return a.path < b.path; });
    return files;
}
