#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The comparison of a site with its server, as pure code: (local tree, record of the last
// upload, remote listing) -> actions. Paths are relative to the site's root and the server's
// remote folder, '/'-separated, never starting with '/'.

// A file of the site on disk.
struct LocalFile
{
    QString path;
    qint64 size = 0;
    qint64 mtime = 0; // milliseconds since the epoch, for reusing the recorded hash
    QByteArray hash; // of the bytes (hex)
};

// A file as the server lists it. The stamp is the listed modification time, as precise as the
// listing gives it: "yyyyMMddHHmmss", "yyyyMMddHHmm" or "yyyyMMdd"; empty when not listed.
struct RemoteFile
{
    QString path;
    qint64 size = -1;
    QString stamp;
};

// What the editor last uploaded of one file, and how the server listed it afterwards.
struct RecordEntry
{
    qint64 size = 0;
    qint64 mtime = 0;
    QByteArray hash;
    qint64 remoteSize = -1;
    QString remoteStamp;
    bool operator==(const RecordEntry &) const = default;
};
using UploadRecordEntries = QHash<QString, RecordEntry>;

// Two stamps name the same time as far as the less precise of them tells; an unknown stamp
// matches any.
bool sameStamp(const QString &a, const QString &b);

struct SyncAction
{
    enum class Kind { Upload, DeleteRemote, Conflict };
    enum class Reason {
        New, // never uploaded and not on the server
        Changed, // changed here since the last upload
        MissingOnServer, // uploaded before, gone from the server
        DeletedLocally, // uploaded before, deleted here
        ChangedOnServer, // the server's copy differs from what was last uploaded
        UnknownOnServer, // on the server but never uploaded from here
    };
    Kind kind = Kind::Upload;
    Reason reason = Reason::New;
    QString path;
    qint64 size = 0; // bytes to send (uploads and conflicts)
    qint64 remoteSize = -1; // as listed, when on the server
    // Whether it runs when the user starts: uploads yes, deletions and conflicts only when
    // the user ticks them. A ticked conflict uploads the local file over the server's.
    bool ticked = true;
    bool operator==(const SyncAction &) const = default;
};

struct SyncPlan
{
    QList<SyncAction> actions; // sorted by path
    // Record entries of files gone from both sides: the next record drops them.
    QStringList forgotten;

    bool isEmpty() const { return actions.isEmpty(); }
    int tickedCount() const;
    qint64 tickedBytes() const;
    int count(SyncAction::Kind kind) const;
    // Ticks or unticks the action on `path`; false when there is none.
    bool setTicked(const QString &path, bool ticked);
};

SyncPlan makeSyncPlan(const QList<LocalFile> &local, const UploadRecordEntries &record,
                      const QList<RemoteFile> &remote);

// Whether `relativePath` or one of its folders matches one of the wildcard patterns.
bool isExcluded(const QString &relativePath, const QStringList &patterns);
