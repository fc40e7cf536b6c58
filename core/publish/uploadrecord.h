#pragma once
#include "core/publish/serversettings.h"
#include "core/publish/syncplan.h"

// The record of what was last uploaded from a site to a server: one JSON file per site and
// server in the editor's state folder ($XDG_STATE_HOME/zantry/publish), never in the site.
namespace uploadrecord {

// The file for a site and the server it is published to (a new server starts a new record).
QString pathFor(const QString &siteFolder, const ServerSettings &server);
// The entries of the file; a missing file gives none, an unreadable one gives none and `error`.
UploadRecordEntries load(const QString &path, QString *error = nullptr);
// Writes atomically; false and `error` (with the file's name) when it cannot.
bool save(const QString &path, const UploadRecordEntries &entries, QString *error = nullptr);

}

// Lists the site's files below `siteFolder`, skipping excluded ones, hashing only the files
// whose size or time differ from `record`. Unreadable files go to `unreadable` (with reason).
QList<LocalFile> scanSite(const QString &siteFolder, const QStringList &excludePatterns,
                          const UploadRecordEntries &record, QStringList *unreadable = nullptr);

// The hash LocalFile and RecordEntry keep of a file's bytes; empty and `error` when unreadable.
QByteArray hashFile(const QString &path, QString *error = nullptr);
