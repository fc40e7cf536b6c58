#include "core/recovery/recoveryjournal.h"
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtEndian>
#include <array>
#include <cerrno>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

// Journal layout: the 8 bytes "ZANTRYJ1", then records. A record is its payload length
// (u32 LE), a type byte, the payload and a CRC-32 (u32 LE) of the type byte and the payload.
// The first records are a header and a snapshot of the whole text; edits, carets and new
// headers follow in the order they happened.
namespace {

constexpr QByteArrayView Magic = "ZANTRYJ1";
constexpr int RecordOverhead = 4 + 1 + 4;
constexpr quint32 HeaderVersion = 1;

enum RecordType : char {
    HeaderRecord = 'H',
    SnapshotRecord = 'S',
    EditRecord = 'E',
    CaretRecord = 'C',
};

const std::array<quint32, 256> &crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Running CRC-32: start with 0, feed pieces in order.
quint32 crc32(quint32 crc, QByteArrayView bytes)
{
    const auto &table = crcTable();
    crc = ~crc;
    for (char ch : bytes)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putU64(QByteArray &out, quint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    out.append(b, 8);
}

QByteArray recordStart(char type, qint64 payloadLength)
{
    QByteArray out;
    putU32(out, quint32(payloadLength));
    out.append(type);
    return out;
}

void appendRecord(QByteArray &out, char type, QByteArrayView payload)
{
    out += recordStart(type, payload.size());
    out.append(payload.data(), payload.size());
    putU32(out, crc32(crc32(0, QByteArrayView(&type, 1)), payload));
}

QByteArray headerPayload(const RecoveryHeader &h)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << HeaderVersion << h.path << h.format.encoding << h.format.utf8Bom << h.fileSize << h.fileMtimeNs << h.fileHash;
    return payload;
}

bool parseHeader(QByteArrayView payload, RecoveryHeader *h)
{
    QByteArray copy = payload.toByteArray();
    QDataStream in(&copy, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    in >> version;
    if (version != HeaderVersion)
        return false;
    RecoveryHeader r;
    in >> r.path >> r.format.encoding >> r.format.utf8Bom >> r.fileSize >> r.fileMtimeNs >> r.fileHash;
    if (in.status() != QDataStream::Ok)
        return false;
    *h = r;
    return true;
}

QByteArray caretPayload(qint64 anchor, qint64 caret)
{
    QByteArray p;
    putU64(p, quint64(anchor));
    putU64(p, quint64(caret));
    return p;
}

QString systemError(int error)
{
    return qt_error_string(error);
}

// Writes all of `bytes` or returns the system's error number.
int writeAll(int fd, QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return 0;
}

void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

namespace recovery {

QString defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        state = QDir::homePath() + (QStandardPaths::isTestModeEnabled() ? QStringLiteral("/.qttest/state")
                                                                         : QStringLiteral("/.local/state"));
    }
    return state + QStringLiteral("/zantry/recovery");
}

RecoveredPage readJournal(QByteArrayView bytes)
{
    RecoveredPage page;
    page.journalBytes = bytes.size();
    if (!bytes.startsWith(Magic)) {
        page.problem = bytes.size() < Magic.size() && Magic.startsWith(bytes) ? QStringLiteral("副本不完整")
                                                                             : QStringLiteral("不是恢复副本");
        return page;
    }
    qint64 at = Magic.size();
    page.readBytes = at;
    bool haveHeader = false;
    while (at < bytes.size()) {
        if (bytes.size() - at < RecordOverhead) {
            page.problem = QStringLiteral("最后一条记录不完整");
            break;
        }
        const quint32 length = qFromLittleEndian<quint32>(bytes.data() + at);
        if (qint64(length) > bytes.size() - at - RecordOverhead) {
            page.problem = QStringLiteral("最后一条记录不完整");
            break;
        }
        const QByteArrayView typed = bytes.sliced(at + 4, 1 + length);
        const quint32 stored = qFromLittleEndian<quint32>(bytes.data() + at + 5 + length);
        if (crc32(0, typed) != stored) {
            page.problem = QStringLiteral("记录校验和不符");
            break;
        }
        const char type = typed[0];
        const QByteArrayView payload = typed.sliced(1);
        bool ok = true;
        switch (type) {
        case HeaderRecord:
            ok = parseHeader(payload, &page.header);
            haveHeader = haveHeader || ok;
            break;
        case SnapshotRecord:
            ok = haveHeader;
            if (ok) {
                page.text = payload.toByteArray();
                page.anchor = page.caret = 0;
                page.usable = true;
            }
            break;
        case EditRecord: {
            ok = page.usable && payload.size() >= 16;
            if (!ok)
                break;
            const quint64 position = qFromLittleEndian<quint64>(payload.data());
            const quint64 removed = qFromLittleEndian<quint64>(payload.data() + 8);
            ok = position <= quint64(page.text.size()) && removed <= quint64(page.text.size()) - position;
            if (ok)
                page.text.replace(qsizetype(position), qsizetype(removed), payload.sliced(16));
            break;
        }
        case CaretRecord:
            ok = page.usable && payload.size() == 16;
            if (ok) {
                page.anchor = qint64(qFromLittleEndian<quint64>(payload.data()));
                page.caret = qint64(qFromLittleEndian<quint64>(payload.data() + 8));
            }
            break;
        default:
            ok = false;
        }
        if (!ok) {
            page.problem = QStringLiteral("记录无法使用");
            break;
        }
        at += RecordOverhead + length;
        page.readBytes = at;
    }
    if (!page.usable && page.problem.isEmpty())
        page.problem = QStringLiteral("没有完整的网页快照");
    const qint64 length = page.text.size();
    page.anchor = qBound<qint64>(0, page.anchor, length);
    page.caret = qBound<qint64>(0, page.caret, length);
    return page;
}

RecoveredPage readJournalFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        RecoveredPage page;
        page.problem = QStringLiteral("无法读取：%1").arg(file.errorString());
        return page;
    }
    return readJournal(file.readAll());
}

} // namespace recovery

// One snapshot on its way to disk. Everything it writes is copied in before the writer starts;
// until the writer is joined, the window's thread touches only `cancelled`, under the mutex.
struct RecoveryJournal::SnapshotJob
{
    quint64 generation = 0;
    QByteArray folder;
    QByteArray target;
    QByteArray temporary;
    QByteArray head; // magic, header record and the start of the snapshot record
    QByteArray text;
    QByteArray caret; // the caret record after the snapshot
    std::function<void()> hook;

    std::mutex mutex;
    bool cancelled = false; // the copy was discarded: nothing may appear on disk

    int error = 0;
    int fd = -1; // the new journal, open for appending
    qint64 size = 0;
    std::thread thread;

    bool isCancelled()
    {
        std::lock_guard lock(mutex);
        return cancelled;
    }

    void run()
    {
        if (hook)
            hook();
        if (isCancelled())
            return;
        QByteArray tail;
        const char type = SnapshotRecord;
        putU32(tail, crc32(crc32(0, QByteArrayView(&type, 1)), text));
        tail += caret;
        const int out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) {
            error = errno;
            return;
        }
        int err = writeAll(out, head);
        if (!err)
            err = writeAll(out, text);
        if (!err)
            err = writeAll(out, tail);
        if (!err && ::fsync(out) != 0)
            err = errno;
        ::close(out);
        if (!err) {
            // discard() removes the journal after setting `cancelled` under this lock, so a
            // rename made here either comes before that removal or does not happen at all.
            std::lock_guard lock(mutex);
            if (cancelled) {
                ::unlink(temporary.constData());
                return;
            }
            if (::rename(temporary.constData(), target.constData()) != 0)
                err = errno;
        }
        if (err) {
            ::unlink(temporary.constData());
            error = err;
            return;
        }
        syncFolder(folder);
        size = head.size() + text.size() + tail.size();
        text = QByteArray();
        fd = ::open(target.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
};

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
    QByteArray payload;
    payload.reserve(16 + m_pendingEdit.inserted.size());
    putU64(payload, quint64(m_pendingEdit.position));
    putU64(payload, quint64(m_pendingEdit.removed));
    payload += m_pendingEdit.inserted;
    appendRecord(m_pending, EditRecord, payload);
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
std::unique_ptr<RecoveryJournal::SnapshotJob> RecoveryJournal::takeSnapshot()
{
    auto job = std::make_unique<SnapshotJob>();
    job->generation = ++m_jobGeneration;
    job->folder = QFile::encodeName(m_folder);
    job->target = QFile::encodeName(journalPath());
    job->temporary = job->target + ".new";
    job->text = m_source.text ? m_source.text() : QByteArray();
    job->head = Magic.toByteArray();
    appendRecord(job->head, HeaderRecord, headerPayload(m_header));
    job->head += recordStart(SnapshotRecord, job->text.size());
    appendRecord(job->caret, CaretRecord,
                 caretPayload(m_source.anchor ? m_source.anchor() : 0, m_source.caret ? m_source.caret() : 0));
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
    SnapshotJob *job = m_job.get();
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
    const std::unique_ptr<SnapshotJob> job = std::move(m_job);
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
        appendRecord(m_pending, HeaderRecord, headerPayload(m_header));
    m_headerDirty = false;
    if (m_caretDirty) {
        appendRecord(m_pending, CaretRecord,
                     caretPayload(m_source.anchor ? m_source.anchor() : 0, m_source.caret ? m_source.caret() : 0));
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
        err = writeAll(m_fd, m_pending);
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
