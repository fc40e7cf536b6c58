#pragma once
#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// A page file as it stands on disk: enough to tell whether another program changed it.
struct FileStamp
{
    bool exists = false;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    QByteArray hash; // of the file's bytes

    // Reads the file at `path` and hashes its bytes.
    static FileStamp of(const QString &path);
    static QByteArray hashOf(QByteArrayView bytes);
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

namespace filewatch {

enum class DiskChange { None, Changed, Removed };
enum class Reaction {
    Ignore,
    Reload,      // nothing unsaved: take the file's text at once
    Ask,         // unsaved edits: the bar offers reload, keep mine and compare
    TellRemoved, // the file went away: keep the page, mark it modified, say so
};

// Compares the file on disk with what the page was opened or saved from. A changed size or
// time is confirmed by the bytes: the same bytes written again are no change. `now` receives
// the file's stamp when it was read.
DiskChange compare(const FileStamp &known, const QString &path, FileStamp *now = nullptr);

// What the editor does about a change of its page's file.
Reaction react(DiskChange change, bool pageModified);

}

// Watches one page file for changes made by other programs. The system's watch is renewed on
// every check, since a file replaced by a rename loses it; check() is also run when a window
// is activated. `changedOnDisk` comes once for each new state of the file that differs from
// the known one.
class FileWatch : public QObject
{
    Q_OBJECT
public:
    explicit FileWatch(QObject *parent = nullptr);

    // Follows `path` from now on, as the page was opened or saved from it (an empty path stops).
    void watch(const QString &path, const FileStamp &known);
    // As watch(), reading the stamp from the disk now.
    void watch(const QString &path);
    QString path() const { return m_path; }
    const FileStamp &known() const { return m_known; }

    // Looks at the file now; emits changedOnDisk when it differs from the known state and this
    // state was not reported yet. Returns what it found.
    filewatch::DiskChange check();

signals:
    void changedOnDisk(filewatch::DiskChange change, const FileStamp &now);

private:
    void renewWatch();

    QFileSystemWatcher m_watcher;
    QTimer m_settle; // a burst of writes by another program is looked at once
    QString m_path;
    FileStamp m_known;
    FileStamp m_reported;
    bool m_haveReported = false;
};

Q_DECLARE_METATYPE(FileStamp)
Q_DECLARE_METATYPE(filewatch::DiskChange)
