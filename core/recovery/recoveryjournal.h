#pragma once
#include "core/page/pagechange.h"
#include "core/recovery/journalformat.h"
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QLockFile;
struct JournalSnapshot;

// The kept copy of one window's page: a file of checksummed records in the recovery folder,
// a snapshot of the whole text followed by the edits made since, locked by this process for
// as long as the object lives. Edits only go to memory when they happen; a timer writes them
// and syncs them to disk at most FlushDelay after the first unwritten one. A new snapshot
// replaces the journal (written beside it and renamed) when the edits since the last one
// outgrow the page. A failed write is reported once by writeFailed and tried again later
// with nothing dropped.
//
// A snapshot due at the timer is written by a thread of its own, so that a large page does
// not hold up the window: the text is taken here, edits made meanwhile wait in memory and are
// appended once the snapshot is in place. One snapshot is written at a time.
class RecoveryJournal : public QObject
{
    Q_OBJECT
public:
    struct Source
    {
        std::function<QByteArray()> text;
        std::function<qint64()> anchor;
        std::function<qint64()> caret;
        // True while the page is half through a long edit: the write waits until it is whole.
        std::function<bool()> busy;
    };

    static constexpr int FlushDelay = 900;      // ms; leaves room in the one second we promise
    static constexpr int BusyDelay = 100;       // ms between looks at a page in a long edit
    static constexpr int RetryDelay = 5000;     // ms between attempts after a failed write
    static constexpr qint64 MinSnapshotGrowth = 1024 * 1024;

    RecoveryJournal(const QString &folder, Source source, QObject *parent = nullptr);
    // Writes what is pending; the journal stays on disk unless discard() was called.
    ~RecoveryJournal() override;

    QString id() const { return m_id; }
    QString journalPath() const;
    // Whether the lock is held: it is taken with the first copy written, and fails only when
    // the folder cannot be written.
    bool locked() const;

    void setHeader(const RecoveryHeader &header);
    const RecoveryHeader &header() const { return m_header; }

    // The page differs from its file from now on: keep it (a snapshot comes at the next write).
    void keep();
    bool keeping() const { return m_keeping; }
    // One change of the text; starts keeping the page.
    void recordChange(const PageChange &change);
    // The caret moved; written with the next edits.
    void caretMoved();
    // The page no longer needs a copy (saved, discarded, closed cleanly): the journal goes.
    void discard();
    // Writes and syncs everything pending now (waiting for a snapshot being written first);
    // false when the disk refused.
    bool flush();
    // Writes a fresh snapshot at the next flush (the text was replaced as a whole).
    void requestSnapshot();

    bool failing() const { return m_failing; }
    // A snapshot is being written by its thread.
    bool writing() const { return m_job != nullptr; }
    // Tests hold a snapshot in flight: runs on the writing thread before it touches the disk.
    void setWriterHook(std::function<void()> hook) { m_writerHook = std::move(hook); }
    // Tests make snapshots come sooner.
    void setMinSnapshotGrowth(qint64 bytes) { m_minSnapshotGrowth = bytes; }
    // Bytes written to the recovery folder by this journal, for the benchmarks.
    qint64 bytesWritten() const { return m_bytesWritten; }

signals:
    // A write failed (a full disk, a folder that went away); comes once until one succeeds.
    void writeFailed(const QString &reason);
    void writeResumed();

private:
    bool takeLock();
    struct PendingEdit
    {
        qint64 position = 0;
        qint64 removed = 0;
        QByteArray inserted;
    };

    void schedule(int delay);
    void encodePendingEdit();
    bool write(bool inBackground);
    std::unique_ptr<JournalSnapshot> takeSnapshot();
    void startInBackground();
    bool finishSnapshot();
    void snapshotDone(quint64 generation);
    bool appendPending(QString *error);
    void closeFile();
    void failed(const QString &reason);
    void succeeded();

    QString m_folder;
    QString m_id;
    Source m_source;
    std::unique_ptr<QLockFile> m_lock;
    RecoveryHeader m_header;
    QTimer m_timer;
    std::unique_ptr<JournalSnapshot> m_job; // the snapshot being written in the background
    quint64 m_jobGeneration = 0;
    bool m_flushWhenWritten = false;    // the timer came while a snapshot was being written
    std::function<void()> m_writerHook;
    bool m_keeping = false;
    bool m_needSnapshot = true;
    bool m_headerDirty = false;
    bool m_caretDirty = false;
    bool m_failing = false;
    bool m_hasPendingEdit = false;
    PendingEdit m_pendingEdit;   // typing runs merge here before they are encoded
    QByteArray m_pending;        // encoded records not yet written
    int m_fd = -1;
    qint64 m_goodSize = 0;       // the journal's size after the last whole write
    qint64 m_sinceSnapshot = 0;
    qint64 m_snapshotSize = 0;
    qint64 m_bytesWritten = 0;
    qint64 m_minSnapshotGrowth = MinSnapshotGrowth;
};
