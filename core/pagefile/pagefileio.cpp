// Reading and writing page files. Reading goes block by block where it can, so that neither
// a large file nor its document is held whole; writing goes through a temporary file.
#include "core/pagefile/encodingdeclaration.h"
#include "core/pagefile/pagefile.h"
#include "core/pagefile/charsets.h"
#include "core/pagefile/gb18030.h"
#include "core/pagefile/utf8scan.h"
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pagefile::detail;

namespace {

// Linux's own limit on a chain of symbolic links.
constexpr int MaxLinkDepth = 40;

std::atomic<pagefile::WriteProbe> g_writeProbe{nullptr};

pagefile::Error systemError(const QString &reason)
{
    pagefile::Error error(pagefile::Error::Kind::System);
    error.reason = reason;
    return error;
}

void setError(pagefile::Error *error, pagefile::Error value)
{
    if (error)
        *error = std::move(value);
}

pagefile::Error notRegularFile(const QFileInfo &info, const QString &path)
{
    if (info.isDir())
        return systemError(qt_error_string(EISDIR));
    pagefile::Error error(pagefile::Error::Kind::NotRegularFile);
    error.path = path;
    return error;
}

// Follows a chain of symbolic links to the file that is to get the bytes, so that the link
// itself stays a link.
bool resolveLinks(const QString &path, QString *target, pagefile::Error *error)
{
    QString current = path;
    for (int depth = 0; depth <= MaxLinkDepth; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink()) {
            *target = current;
            return true;
        }
        current = info.symLinkTarget();
        if (current.isEmpty())
            break;
    }
    setError(error, systemError(qt_error_string(ELOOP)));
    return false;
}

// Opens a page file for reading. A folder has no bytes to read, and a pipe or a device could
// block or never end.
bool openForReading(QFile &file, pagefile::Error *error)
{
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile()) {
        setError(error, notRegularFile(info, file.fileName()));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, systemError(file.errorString()));
        return false;
    }
    return true;
}

// Hands `scan(p, n, last)` the file from its start, block by block; the bytes a block leaves
// unused (the scan returns how many it used) start the next one. Returns the bytes read.
template <typename Scan>
std::optional<qint64> scanFile(QFile &file, qint64 blockSize, pagefile::Error *error, Scan &&scan)
{
    if (!file.seek(0)) {
        setError(error, systemError(file.errorString()));
        return std::nullopt;
    }
    QByteArray buffer(blockSize + 8, Qt::Uninitialized);
    qint64 total = 0;
    qsizetype kept = 0;
    for (bool last = false; !last;) {
        const qint64 got = file.read(buffer.data() + kept, blockSize);
        if (got < 0 || file.error() != QFileDevice::NoError) {
            setError(error, systemError(file.errorString()));
            return std::nullopt;
        }
        total += got;
        last = got < blockSize;
        const qsizetype n = kept + qsizetype(got);
        const qsizetype used = scan(reinterpret_cast<const uchar *>(buffer.constData()), n, last);
        kept = n - used;
        std::memmove(buffer.data(), buffer.constData() + used, size_t(kept));
    }
    return total;
}

} // namespace

namespace pagefile {

bool readFile(const QString &path, QByteArray *bytes, Error *error)
{
    QFile file(path);
    if (!openForReading(file, error))
        return false;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, systemError(file.errorString()));
        return false;
    }
    *bytes = std::move(data);
    return true;
}

bool readDocument(const QString &path, DocumentSink &sink, Error *error, qint64 blockSize)
{
    QFile file(path);
    if (!openForReading(file, error))
        return false;
    blockSize = std::max<qint64>(blockSize, 8);
    // Files decode() has to judge as a whole, and files that changed while they were read.
    auto whole = [&]() -> bool {
        QByteArray bytes;
        if (file.seek(0))
            bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            setError(error, systemError(file.errorString()));
            return false;
        }
        const DecodedPage page = decode(bytes);
        bytes = QByteArray();
        sink.start(page.format, page.document.size());
        sink.append(page.document);
        return true;
    };

    // The head holds any byte-order mark and declaration, as decode() reads them.
    const QByteArray head = file.read(DeclarationScanBytes);
    if (file.error() != QFileDevice::NoError) {
        setError(error, systemError(file.errorString()));
        return false;
    }
    const bool bom = head.startsWith(Utf8Bom);
    const CharsetFamily family = bom ? CharsetFamily::None : familyOf(declaredCharset(head));
    std::optional<qint64> fileBytes;
    PageFormat format{kUtf8, bom};
    qint64 sizeHint = 0;
    if (bom) {
        fileBytes = file.size();
        sizeHint = *fileBytes - Utf8Bom.size();
    } else {
        Utf8Census census;
        fileBytes = scanFile(file, blockSize, error, [&](const uchar *p, qsizetype n, bool last) {
            return countUtf8(census, p, n, last);
        });
        if (!fileBytes)
            return false;
        if (readsAsUtf8(census, family == CharsetFamily::Utf8)) {
            sizeHint = *fileBytes;
        } else if (family == CharsetFamily::Other) {
            return whole();
        } else {
            format = PageFormat{kGb18030, false};
            if (!scanFile(file, blockSize, error, [&](const uchar *p, qsizetype n, bool last) {
                    return boundGb18030(sizeHint, p, n, last);
                }))
                return false;
        }
    }

    sink.start(format, sizeHint);
    bool keptRaw = false;
    QByteArray document(format.isGb18030() ? (blockSize + 8) * 3 / 2 : 0, Qt::Uninitialized);
    qint64 skip = bom ? Utf8Bom.size() : 0;
    const std::optional<qint64> read = scanFile(file, blockSize, error, [&](const uchar *p, qsizetype n, bool last) {
        if (keptRaw)
            return n;
        if (!format.isGb18030()) {
            const qsizetype from = qsizetype(std::min<qint64>(skip, n));
            skip -= from;
            sink.append(QByteArrayView(p + from, n - from));
            return n;
        }
        char *out = document.data();
        const qsizetype used = decodeGb18030(p, n, last, out, &keptRaw);
        if (!keptRaw)
            sink.append(QByteArrayView(document.constData(), out - document.constData()));
        return used;
    });
    if (!read)
        return false;
    // Raw bytes may read as UTF-8 with their neighbours, which only the whole file can tell.
    if (keptRaw || *read != *fileBytes)
        return whole();
    return true;
}

bool writeFile(const QString &path, QByteArrayView bytes, Error *error)
{
    QString target;
    if (!resolveLinks(path, &target, error))
        return false;
    // Renaming over a folder, a pipe or a device would replace it instead of writing to it.
    const QFileInfo info(target);
    if (info.exists() && !info.isFile()) {
        setError(error, notRegularFile(info, target));
        return false;
    }
    QSaveFile file(target);
    // Writing in place when the folder takes no new file would lose the old page on a failure.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, systemError(file.errorString()));
        return false;
    }
    const WriteProbe probe = g_writeProbe.load();
    for (qint64 offset = 0; offset < bytes.size(); offset += kWriteBlockSize) {
        const qint64 length = std::min(kWriteBlockSize, qint64(bytes.size()) - offset);
        if (probe) {
            file.flush();
            if (!probe(offset)) {
                setError(error, systemError(qt_error_string(ENOSPC)));
                file.cancelWriting();
                return false;
            }
        }
        if (file.write(bytes.data() + offset, length) != length) {
            setError(error, systemError(file.errorString()));
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        setError(error, systemError(file.errorString()));
        return false;
    }
    return true;
}

bool stageFile(const QString &path, QByteArrayView bytes, StagedFile *staged, Error *error)
{
    QString target;
    if (!resolveLinks(path, &target, error))
        return false;
    const QByteArray targetName = QFile::encodeName(target);
    struct stat st;
    const bool exists = ::stat(targetName.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        setError(error, notRegularFile(QFileInfo(target), target));
        return false;
    }
    // Hidden, so that a search or a listing of the folder passes it by meanwhile.
    const QFileInfo info(target);
    int fd = -1;
    QString temporary;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = QStringLiteral("%1/.%2.%3.tmp")
                        .arg(info.path(), info.fileName())
                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // Without the target's permissions at hand a new file takes the umask's, as any other would.
        fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) {
            setError(error, systemError(qt_error_string(errno)));
            return false;
        }
    }
    const auto fail = [&](int code) {
        setError(error, systemError(qt_error_string(code)));
        ::close(fd);
        ::unlink(QFile::encodeName(temporary).constData());
        return false;
    };
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0)
        return fail(errno);
    const WriteProbe probe = g_writeProbe.load();
    for (qint64 offset = 0; offset < bytes.size();) {
        if (probe && offset % kWriteBlockSize == 0 && !probe(offset))
            return fail(ENOSPC);
        const qint64 length = std::min(kWriteBlockSize - offset % kWriteBlockSize, qint64(bytes.size()) - offset);
        const ssize_t written = ::write(fd, bytes.data() + offset, size_t(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        offset += written;
    }
    // The disk starts on the bytes now, while the next files are made; the sync later only
    // waits for what is left, and does not drag along what other programs have not written.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd) != 0) {
        setError(error, systemError(qt_error_string(errno)));
        ::unlink(QFile::encodeName(temporary).constData());
        return false;
    }
    *staged = {target, temporary};
    return true;
}

bool syncStaged(const StagedFile &file, Error *error)
{
    const int fd = ::open(QFile::encodeName(file.temporary).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        setError(error, systemError(qt_error_string(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

bool commitStaged(const StagedFile &file, Error *error)
{
    if (::rename(QFile::encodeName(file.temporary).constData(), QFile::encodeName(file.target).constData()) != 0) {
        setError(error, systemError(qt_error_string(errno)));
        return false;
    }
    return true;
}

void discardStaged(const StagedFile &file)
{
    ::unlink(QFile::encodeName(file.temporary).constData());
}

void syncFolders(const QList<StagedFile> &files)
{
    QStringList folders;
    for (const StagedFile &file : files) {
        const QString folder = QFileInfo(file.target).path();
        if (folders.contains(folder))
            continue;
        folders.append(folder);
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

void setWriteProbe(WriteProbe probe)
{
    g_writeProbe.store(probe);
}

} // namespace pagefile
