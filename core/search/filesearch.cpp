#include "core/search/filesearch.h"
#include "core/search/linecount.h"
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QtConcurrent>
#include <algorithm>
#include <cstring>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace search {

using detail::LineCounter;
using detail::describeLine;

namespace {

constexpr qint64 BinaryProbeBytes = 8 * 1024;

// Reads a regular file whole into `buffer` with as few calls as the system allows, reusing the
// buffer's memory. False on any failure, which the caller words through the page-file library.
bool readWhole(const QString &path, QByteArray &buffer)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    qint64 size = 0;
    if (ok) {
        // One byte more than the file, so that one that grew meanwhile is seen to.
        qint64 room = qint64(st.st_size) + 1;
        buffer.resize(room);
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data() + size, size_t(room - size));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            if (got == 0)
                break;
            size += got;
            if (size == room) {
                room *= 2;
                buffer.resize(room);
            }
        }
    }
    ::close(fd);
    if (!ok)
        return false;
    buffer.resize(size);
    return true;
}

} // namespace

QString LineHit::text(int *markFrom, int *markLength) const
{
    // In three pieces, as a raw byte next to the match must not run into it.
    const QByteArrayView bytes = context;
    const QString before = QString::fromUtf8(bytes.first(contextFrom));
    const QString marked = QString::fromUtf8(bytes.sliced(contextFrom, contextLength));
    const QString after = QString::fromUtf8(bytes.sliced(contextFrom + contextLength));
    if (markFrom)
        *markFrom = int(before.size());
    if (markLength)
        *markLength = int(marked.size());
    return before + marked + after;
}

quint64 stampOf(QByteArrayView bytes)
{
    return quint64(qHashBits(bytes.data(), size_t(bytes.size()), 0x5A4E5452)) ^ (quint64(bytes.size()) << 40);
}

bool readForSearch(const QString &path, DecodedPage *page, quint64 *stamp, bool *binary, QString *reason)
{
    ReadBuffers buffers;
    pagefile::DecodedView view;
    if (!readForSearch(path, buffers, &view, stamp, binary, reason))
        return false;
    *page = {view.document.toByteArray(), view.format};
    return true;
}

bool readForSearch(const QString &path, ReadBuffers &buffers, pagefile::DecodedView *page, quint64 *stamp, bool *binary,
                   QString *reason)
{
    *binary = false;
    if (!readWhole(path, buffers.bytes)) {
        // The slow way again, for the reason in the words 打开 uses.
        pagefile::Error error;
        if (!pagefile::readFile(path, &buffers.bytes, &error)) {
            *reason = error.kind == pagefile::Error::Kind::NotRegularFile ? QStringLiteral("不是普通文件") : error.reason;
            return false;
        }
    }
    const QByteArrayView bytes = buffers.bytes;
    *stamp = stampOf(bytes);
    *page = pagefile::decodeView(bytes, buffers.decoded);
    if (std::memchr(bytes.data(), 0, size_t(std::min<qint64>(bytes.size(), BinaryProbeBytes)))
        && (!page->wellFormed && firstRawByte(page->document) >= 0)) {
        *binary = true;
        *page = {};
        return false;
    }
    return true;
}

std::pair<int, int> lineAndColumn(QByteArrayView document, qint64 offset)
{
    LineCounter counter(document);
    counter.moveTo(offset);
    return {counter.line(), counter.column()};
}

bool findInDocument(QByteArrayView document, const SearchPattern &pattern, qint64 listLimit, QList<LineHit> *hits,
                    qint64 *count, const std::atomic<bool> *stop, std::atomic<qint64> *listed, bool wellFormed,
                    std::atomic<qint64> *described, qsizetype *describedHits)
{
    Matcher matcher(pattern, document, wellFormed);
    LineCounter lines(document, wellFormed);
    *count = 0;
    bool describing = true;
    if (describedHits)
        *describedHits = 0;
    for (qint64 at = 0;;) {
        const Found m = matcher.next(at);
        if (!m.found())
            return true;
        ++*count;
        const bool listing = listed ? listed->load(std::memory_order_relaxed) < listLimit && listed->fetch_add(1) < listLimit
                                    : listLimit < 0 || hits->size() < listLimit;
        if (listing) {
            LineHit hit;
            lines.moveTo(m.from);
            hit.line = lines.line();
            hit.column = lines.column();
            hit.from = m.from;
            hit.to = m.to;
            describing = describing
                         && (!described || (described->load(std::memory_order_relaxed) < DescribedLineLimit
                                            && described->fetch_add(1) < DescribedLineLimit));
            if (describing) {
                describeLine(document, lines.lineStart(), hit);
                if (describedHits)
                    ++*describedHits;
            }
            hits->append(std::move(hit));
        }
        if (stop && (*count & 255) == 0 && stop->load(std::memory_order_relaxed))
            return false;
        at = matcher.after(m);
    }
}

bool describeHits(FileResult &result, QString *reason)
{
    if (result.describedHits >= result.hits.size())
        return true;
    ReadBuffers buffers;
    pagefile::DecodedView page;
    quint64 stamp = 0;
    bool binary = false;
    const bool read = readForSearch(result.path, buffers, &page, &stamp, &binary, reason);
    if (!read && !binary)
        return false;
    if (!read || stamp != result.stamp) {
        *reason = QStringLiteral("查找之后文件已改动");
        return false;
    }
    LineCounter lines(page.document, page.wellFormed);
    for (qsizetype i = result.describedHits; i < result.hits.size(); ++i) {
        LineHit &hit = result.hits[i];
        lines.moveTo(hit.from);
        describeLine(page.document, lines.lineStart(), hit);
    }
    result.describedHits = result.hits.size();
    return true;
}

QStringList filePatternList(const QString &patterns)
{
    QStringList out;
    for (const QString &p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

struct FileSearch::Job
{
    FileSearch *owner = nullptr;
    SearchPattern pattern;
    std::atomic<bool> stop{false};
    std::atomic<qint64> listed{0};
    std::atomic<qint64> described{0};

    QMutex mutex;
    // Guarded by the mutex: the walk, the work not yet taken and what is found.
    std::unique_ptr<QDirIterator> walk;
    std::deque<OpenPage> openPages;
    QHash<QString, bool> openPaths; // searched in a window's text, not on disk
    QList<FileResult> pending;
    SearchSummary summary;
    int running = 0;
    bool done = false;
    bool firstFound = false;

    // Takes the next open page or file; false when there is none left.
    bool take(OpenPage *page, QString *path)
    {
        QMutexLocker lock(&mutex);
        if (stop) // nothing more is handed out once stopped
            return false;
        if (!openPages.empty()) {
            *page = std::move(openPages.front());
            openPages.pop_front();
            return true;
        }
        while (walk && walk->hasNext()) {
            const QString next = walk->next();
            if (!openPaths.contains(next)) {
                *path = next;
                return true;
            }
        }
        walk.reset();
        return false;
    }

    void work()
    {
        ReadBuffers buffers;
        for (;;) {
            OpenPage page;
            QString path;
            if (!take(&page, &path))
                break;
            FileResult result;
            pagefile::DecodedView decoded;
            bool binary = false;
            QString reason;
            if (path.isEmpty()) {
                result.path = page.path;
                result.title = page.title;
                result.openPage = true;
                result.stamp = stampOf(page.document);
                decoded.document = page.document;
            } else {
                result.path = path;
                if (!readForSearch(path, buffers, &decoded, &result.stamp, &binary, &reason)) {
                    QMutexLocker lock(&mutex);
                    ++summary.searched;
                    if (binary)
                        ++summary.binary;
                    else
                        summary.unreadable.append({path, reason});
                    continue;
                }
                result.format = decoded.format;
            }
            // An open page's lines are all kept: its text is not there to read again.
            if (!findInDocument(decoded.document, pattern, ListedMatchLimit, &result.hits, &result.count, &stop, &listed,
                                decoded.wellFormed, result.openPage ? nullptr : &described, &result.describedHits))
                break;
            QMutexLocker lock(&mutex);
            ++summary.searched;
            if (result.count == 0)
                continue;
            summary.matches += result.count;
            ++summary.files;
            if (result.hits.size() < result.count)
                summary.capped = true;
            pending.append(std::move(result));
            // The first result is shown at once; the rest come with the ticks.
            if (!firstFound) {
                firstFound = true;
                QMetaObject::invokeMethod(owner, [search = owner] { search->deliver(); }, Qt::QueuedConnection);
            }
        }
        bool last = false;
        {
            QMutexLocker lock(&mutex);
            last = --running == 0;
            if (last)
                done = true;
        }
        // The window hears of the end now rather than at the next tick. The search waits for its
        // workers before it goes, so it is there to be told.
        if (last)
            QMetaObject::invokeMethod(owner, [search = owner] { search->deliver(); }, Qt::QueuedConnection);
    }
};

FileSearch::FileSearch(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<search::FileResult>();
    qRegisterMetaType<search::SearchSummary>();
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &FileSearch::deliver);
}

FileSearch::~FileSearch()
{
    if (m_job)
        m_job->stop = true;
    for (QFuture<void> &f : m_workers)
        f.waitForFinished();
}

bool FileSearch::start(const SearchRequest &request)
{
    if (m_job)
        stop();
    for (QFuture<void> &f : m_workers)
        f.waitForFinished();
    m_workers.clear();
    m_pattern = SearchPattern(request.text, request.options);
    m_error = m_pattern.errorString();
    if (m_pattern.isEmpty() || !m_pattern.isValid())
        return false;

    auto job = std::make_shared<Job>();
    job->owner = this;
    job->pattern = m_pattern;
    const QString folder = request.folder.isEmpty() ? QString() : QDir(request.folder).absolutePath();
    const QStringList names = filePatternList(request.filePatterns);
    QList<QRegularExpression> nameMatchers;
    for (const QString &n : names)
        nameMatchers << QRegularExpression(QRegularExpression::wildcardToRegularExpression(n, QRegularExpression::UnanchoredWildcardConversion).prepend(u'^').append(u'$'),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const OpenPage &page : request.openPages) {
        if (!folder.isEmpty()) {
            // With a folder, only its pages that the patterns take are searched in their windows.
            const QString abs = QFileInfo(page.path).absoluteFilePath();
            if (page.path.isEmpty() || !abs.startsWith(folder + u'/'))
                continue;
            const QString name = QFileInfo(abs).fileName();
            if (!std::any_of(nameMatchers.cbegin(), nameMatchers.cend(), [&](const QRegularExpression &r) { return r.match(name).hasMatch(); }))
                continue;
            job->openPaths.insert(abs, true);
            OpenPage copy = page;
            copy.path = abs;
            job->openPages.push_back(std::move(copy));
        } else {
            job->openPages.push_back(page);
        }
    }
    if (!folder.isEmpty()) {
        // Hidden folders and files are left out, and links to folders are not followed.
        job->walk = std::make_unique<QDirIterator>(folder, names, QDir::Files | QDir::NoDotAndDotDot,
                                                   QDirIterator::Subdirectories);
    }
    const int threads = std::max(1, QThread::idealThreadCount());
    job->running = threads;
    m_job = job;
    for (int i = 0; i < threads; ++i)
        m_workers << QtConcurrent::run(&m_pool, [job] { job->work(); });
    m_timer.start();
    return true;
}

void FileSearch::deliver()
{
    if (!m_job)
        return;
    // The list takes a batch in one insertion, so a tick's results go together: each batch
    // costs the window a repaint, which on two cores is time taken from the search. Only a
    // very large backlog is split, a batch per turn of the event loop.
    constexpr qsizetype MaxBatch = 20000;
    QList<FileResult> batch;
    bool done;
    bool more;
    {
        // A worker may hold the lock while the walk waits for the disk: the window does not wait
        // with it, the batch comes at the next tick.
        if (!m_job->mutex.tryLock())
            return;
        QList<FileResult> &pending = m_job->pending;
        more = pending.size() > MaxBatch;
        if (more) {
            batch = QList<FileResult>(std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.begin() + MaxBatch));
            pending.remove(0, MaxBatch);
        } else {
            batch.swap(pending);
        }
        done = m_job->done && !more;
        m_job->mutex.unlock();
    }
    if (!batch.isEmpty())
        emit resultsReady(batch);
    if (done)
        finish(false);
    else if (more)
        QMetaObject::invokeMethod(this, &FileSearch::deliver, Qt::QueuedConnection);
}

void FileSearch::stop()
{
    if (!m_job)
        return;
    m_job->stop = true;
    finish(true);
}

void FileSearch::finish(bool stopped)
{
    m_timer.stop();
    SearchSummary summary;
    QList<FileResult> batch;
    {
        // What the workers still have in hand after this is neither delivered nor counted.
        QMutexLocker lock(&m_job->mutex);
        summary = m_job->summary;
        batch.swap(m_job->pending);
    }
    summary.stopped = stopped;
    m_job.reset();
    if (!batch.isEmpty())
        emit resultsReady(batch);
    emit finished(summary);
}

} // namespace search
