/*
 * Detects changes another program makes to one page file. A stamp of existence, size, nanosecond
 * mtime and SHA-1 of the bytes is kept for it, and compare() reads and hashes the file only when
 * size or time moved. FileWatch funnels QFileSystemWatcher events for the file and its folder
 * through a 50 ms single-shot timer into check(), which renews the watch, compares with the known
 * stamp and emits changedOnDisk once for each new state; react() maps the result to what the
 * editor does.
 */
#include "core/recovery/filewatch.h"
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

bool statFile(const QString &path, FileStamp *stamp)
{
    struct stat st = {};
    // Only a regular file counts; a missing path or a folder leaves the stamp as not existing.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp->exists = true;
    stamp->size = st.st_size;
    // e.g. 2 s and 5 ns give 2000000005.
    stamp->mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

}

QByteArray FileStamp::hashOf(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

FileStamp FileStamp::of(const QString &path)
{
    FileStamp stamp;
    if (path.isEmpty() || !statFile(path, &stamp))
        return stamp;
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // A file that can be stat'ed but not read yields a stamp that exists with an empty hash.
    if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
        stamp.hash = hash.result();
    return stamp;
}

namespace filewatch {

DiskChange compare(const FileStamp &known, const QString &path, FileStamp *now)
{
    FileStamp quick;
    if (!statFile(path, &quick)) {
        if (now)
            *now = quick;
        // Removed only when it existed before; absent both times is no change.
        return known.exists ? DiskChange::Removed : DiskChange::None;
    }
    // Same size and time are trusted without reading; the known stamp, hash included, is handed
    // back.
    if (known.exists && quick.size == known.size && quick.mtimeNs == known.mtimeNs) {
        if (now)
            *now = known;
        return DiskChange::None;
    }
    const FileStamp full = FileStamp::of(path);
    if (now)
        *now = full;
    // The file went away between the stat and the read.
    if (!full.exists)
        return known.exists ? DiskChange::Removed : DiskChange::None;
    // Absent before and present now is always Changed; otherwise equal hashes mean the same bytes
    // were written again.
    return known.exists && full.hash == known.hash ? DiskChange::None : DiskChange::Changed;
}

Reaction react(DiskChange change, bool pageModified)
{
    switch (change) {
    case DiskChange::None: return Reaction::Ignore;
    case DiskChange::Removed: return Reaction::TellRemoved;
    case DiskChange::Changed: return pageModified ? Reaction::Ask : Reaction::Reload;
    }
    return Reaction::Ignore;
}

}

FileWatch::FileWatch(QObject *parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    // Each event restarts the running timer, so a burst of writes ends in a single check.
    m_settle.setInterval(50);
    connect(&m_settle, &QTimer::timeout, this, &FileWatch::check);
    const auto later = [this] { m_settle.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, later);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, later);
}

void FileWatch::watch(const QString &path, const FileStamp &known)
{
    // Cancels a check still due for the previous file and drops every watched path before
    // following the new one.
    m_settle.stop();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_path = path;
    m_known = known;
    // Nothing of the new known state has been reported.
    m_haveReported = false;
    renewWatch();
}

void FileWatch::watch(const QString &path)
{
    watch(path, FileStamp::of(path));
}

void FileWatch::renewWatch()
{
    if (m_path.isEmpty())
        return;
    // A missing file cannot be watched; the folder watch below notices it coming back.
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
    // The folder tells of a file that comes back after it was removed or renamed away.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
}

filewatch::DiskChange FileWatch::check()
{
    if (m_path.isEmpty())
        return filewatch::DiskChange::None;
    renewWatch();
    FileStamp now;
    const filewatch::DiskChange change = filewatch::compare(m_known, m_path, &now);
    if (change == filewatch::DiskChange::None) {
        if (now.exists && now.hash == m_known.hash)
            m_known = now; // same bytes, newer time: remember it so they are not hashed again
        // Back at the known state, a later change to a state reported earlier is reported again.
        m_haveReported = false;
        return change;
    }
    // Compare what was reported by size, time and existence only; the hash was just read.
    const bool same = m_haveReported && now.exists == m_reported.exists && now.size == m_reported.size
                      && now.mtimeNs == m_reported.mtimeNs && now.hash == m_reported.hash;
    // e.g. two checks that both see the same edit emit once; a further edit or a removal emits
    // again.
    if (!same) {
        m_reported = now;
        m_haveReported = true;
        emit changedOnDisk(change, now);
    }
    return change;
}
