#include "core/recovery/recoveryjournal.h"
#include "core/recovery/journalsnapshot.h"
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return qt_error_string(error);
}

// Why a folder takes no new file (the lock file says only that it failed): one byte tried.
QString folderProblem(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return qt_error_string(errno);
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.probe-%1").arg(::getpid()));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return qt_error_string(errno);
    const int error = ::write(fd, "x", 1) == 1 ? 0 : errno;
    ::close(fd);
    ::unlink(probe.constData());
    return qt_error_string(error);
}

} // namespace

RecoveryJournal::RecoveryJournal(const QString &folder, Source source, QObject *parent)
    : QObject(parent), m_folder(folder), m_source(std::move(source))
{
    m_id = QStringLiteral("%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // The folder and the lock are made with the first copy: most windows never need one, and
    // a window's start-up should not wait for the disk.
    m_lock = std::make_unique<QLockFile>(m_folder + QLatin1Char('/') + m_id + QLatin1String(recovery::LockSuffix));
    m_lock->setStaleLockTime(0); // only a lock whose process is gone counts as stale
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { write(true); });
}

// A snapshot still being written is waited for: its writer needs nothing from this thread.
RecoveryJournal::~RecoveryJournal()
{
    if (m_keeping)
        flush();
    else if (m_job)
        finishSnapshot();
    closeFile();
}

QString RecoveryJournal::journalPath() const
{
    return m_folder + QLatin1Char('/') + m_id + QLatin1String(recovery::JournalSuffix);
}

bool RecoveryJournal::takeLock()
{
    if (m_lock->isLocked())
        return true;
    QDir().mkpath(m_folder);
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return m_lock->tryLock(0);
}

bool RecoveryJournal::locked() const
{
    return m_lock->isLocked();
}

void RecoveryJournal::setHeader(const RecoveryHeader &header)
{
    if (header == m_header)
        return;
    m_header = header;
    m_headerDirty = true;
    if (m_keeping)
        schedule(FlushDelay);
}

void RecoveryJournal::keep()
{
    if (!m_keeping) {
        m_keeping = true;
        m_needSnapshot = true;
    }
    schedule(FlushDelay);
}

void RecoveryJournal::requestSnapshot()
{
    m_needSnapshot = true;
    m_hasPendingEdit = false;
    m_pending.clear();
    if (m_keeping)
        schedule(FlushDelay);
}

// The typing path: no system call, at most a merge into the edit waiting in memory.
void RecoveryJournal::recordChange(const PageChange &change)
{
    if (!m_keeping)
        keep();
    else if (!m_timer.isActive())
        schedule(FlushDelay);
    m_caretDirty = true;
    if (m_needSnapshot)
        return; // the snapshot will hold this change
    PendingEdit &last = m_pendingEdit;
    if (m_hasPendingEdit && change.removed.isEmpty() && change.position == last.position + last.inserted.size()) {
        last.inserted += change.inserted;
        return;
    }
    if (m_hasPendingEdit && change.inserted.isEmpty() && !last.inserted.isEmpty()
        && change.position + change.removed.size() == last.position + last.inserted.size()
        && change.position >= last.position) {
        last.inserted.chop(change.removed.size()); // backspace over what was just typed
        return;
    }
    encodePendingEdit();
    last.position = change.position;
    last.removed = change.removed.size();
    last.inserted = change.inserted;
    m_hasPendingEdit = true;
}

void RecoveryJournal::caretMoved()
{
    m_caretDirty = true;
    if (m_keeping && !m_timer.isActive())
        schedule(FlushDelay);
}

void RecoveryJournal::encodePendingEdit()
{
    if (!m_hasPendingEdit)
        return;
    recovery::appendEditRecord(m_pending, m_pendingEdit.position, m_pendingEdit.removed, m_pendingEdit.inserted);
    m_hasPendingEdit = false;
    m_pendingEdit = {};
}

void RecoveryJournal::schedule(int delay)
{
    if (!m_timer.isActive())
        m_timer.start(delay);
}

void RecoveryJournal::discard()
{
    m_keeping = false;
    m_timer.stop();
    m_pending.clear();
    m_hasPendingEdit = false;
    m_needSnapshot = true;
    m_flushWhenWritten = false;
    if (m_job) {
        std::lock_guard lock(m_job->mutex);
        m_job->cancelled = true;
    }
    closeFile();
    QFile::remove(journalPath());
    QFile::remove(journalPath() + QLatin1String(".new"));
    succeeded();
}

bool RecoveryJournal::flush()
{
    return write(false);
}

// The timer writes in the background: a snapshot goes to its own thread, and while one is
// being written the next write waits for it. flush() does everything before it returns.
bool RecoveryJournal::write(bool inBackground)
{
    m_timer.stop();
    if (m_job) {
        if (inBackground) {
            m_flushWhenWritten = true;
            return true;
        }
        finishSnapshot();
    }
    m_flushWhenWritten = false;
    if (!m_keeping)
        return true;
    if (m_source.busy && m_source.busy()) {
        m_timer.start(BusyDelay);
        return true;
    }
    if (!m_needSnapshot) {
        QString error;
        if (!appendPending(&error)) {
            failed(error);
            return false;
        }
        if (!m_needSnapshot) {
            succeeded();
            // Edits beyond the size of the page make the next write a snapshot, so that
            // replaying stays quick and the journal stays within a few times the page.
            if (m_sinceSnapshot > qMax(m_snapshotSize, m_minSnapshotGrowth))
                m_needSnapshot = true;
            return true;
        }
    }
    if (!takeLock()) {
        failed(QStringLiteral("无法在“%1”中建立文件：%2").arg(m_folder, folderProblem(m_folder)));
        return false;
    }
    m_job = takeSnapshot();
    if (inBackground) {
        startInBackground();
        return true;
    }
    m_job->run();
    return finishSnapshot();
}

// The page as it is now, taken here: the text, header and caret of one moment.
std::unique_ptr<JournalSnapshot> RecoveryJournal::takeSnapshot()
{
    auto job = std::make_unique<JournalSnapshot>();
    job->generation = ++m_jobGeneration;
    job->folder = QFile::encodeName(m_folder);
    job->target = QFile::encodeName(journalPath());
    job->temporary = job->target + ".new";
    job->text = m_source.text ? m_source.text() : QByteArray();
    job->head = recovery::journalStart();
    recovery::appendHeaderRecord(job->head, m_header);
    job->head += recovery::snapshotStart(job->text.size());
    recovery::appendCaretRecord(job->caret, m_source.anchor ? m_source.anchor() : 0,
                                m_source.caret ? m_source.caret() : 0);
    // What happens from here on follows the snapshot.
    m_needSnapshot = false;
    m_hasPendingEdit = false;
    m_pendingEdit = {};
    m_pending.clear();
    m_headerDirty = false;
    m_caretDirty = false;
    return job;
}

void RecoveryJournal::startInBackground()
{
    JournalSnapshot *job = m_job.get();
    job->hook = m_writerHook;
    const quint64 generation = job->generation;
    try {
        job->thread = std::thread([this, job, generation] {
            job->run();
            QMetaObject::invokeMethod(this, [this, generation] { snapshotDone(generation); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        job->run(); // no thread to be had: write it here
        finishSnapshot();
    }
}

void RecoveryJournal::snapshotDone(quint64 generation)
{
    if (!m_job || m_job->generation != generation)
        return; // flush() took it already
    finishSnapshot();
    if (m_flushWhenWritten)
        write(true);
}

// Joins the writer and takes over the journal it wrote. Edits made meanwhile stay pending
// and go after it; when it failed, the next snapshot holds them.
bool RecoveryJournal::finishSnapshot()
{
    const std::unique_ptr<JournalSnapshot> job = std::move(m_job);
    if (job->thread.joinable())
        job->thread.join();
    if (job->cancelled) {
        if (job->fd >= 0)
            ::close(job->fd);
        return true;
    }
    if (job->error) {
        m_needSnapshot = true;
        m_hasPendingEdit = false;
        m_pendingEdit = {};
        m_pending.clear();
        m_flushWhenWritten = false;
        failed(systemError(job->error));
        return false;
    }
    closeFile();
    m_fd = job->fd;
    m_bytesWritten += job->size;
    m_goodSize = job->size;
    m_snapshotSize = job->size;
    m_sinceSnapshot = 0;
    if (m_fd < 0) {
        m_needSnapshot = true;
        m_hasPendingEdit = false;
        m_pendingEdit = {};
        m_pending.clear();
    }
    succeeded();
    return true;
}

void RecoveryJournal::failed(const QString &reason)
{
    if (!m_failing) {
        m_failing = true;
        emit writeFailed(reason);
    }
    m_timer.start(RetryDelay);
}

void RecoveryJournal::succeeded()
{
    if (m_failing) {
        m_failing = false;
        emit writeResumed();
    }
}

bool RecoveryJournal::appendPending(QString *error)
{
    encodePendingEdit();
    if (m_headerDirty)
        recovery::appendHeaderRecord(m_pending, m_header);
    m_headerDirty = false;
    if (m_caretDirty) {
        recovery::appendCaretRecord(m_pending, m_source.anchor ? m_source.anchor() : 0,
                                    m_source.caret ? m_source.caret() : 0);
        m_caretDirty = false;
    }
    if (m_pending.isEmpty())
        return true;
    if (m_fd < 0) {
        m_needSnapshot = true; // the snapshot holds these edits
        m_pending.clear();
        return true;
    }
    // A write that failed part-way left a torn record at the end: cut it off first.
    int err = ::ftruncate(m_fd, m_goodSize) == 0 ? 0 : errno;
    if (!err)
        err = recovery::writeAll(m_fd, m_pending);
    if (!err && ::fdatasync(m_fd) != 0)
        err = errno;
    if (err) {
        // Records that did fit are whole and would replay, but keep the disk at one known state.
        if (::ftruncate(m_fd, m_goodSize) != 0)
            m_needSnapshot = true;
        *error = systemError(err);
        return false;
    }
    m_goodSize += m_pending.size();
    m_sinceSnapshot += m_pending.size();
    m_bytesWritten += m_pending.size();
    m_pending.clear();
    return true;
}

void RecoveryJournal::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
