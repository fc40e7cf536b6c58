#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// How a page is kept on disk: its encoding and byte-order mark. The editing area
// always holds UTF-8; bytes of the file that no encoding accepts stand in it as
// the same raw bytes (invalid UTF-8), so that they are written back unchanged.
struct PageFormat
{
    QByteArray encoding = "GB18030"; // a name Qt's converters know: "GB18030", "UTF-8", ...
    bool utf8Bom = false;            // only meaningful for UTF-8

    bool isUtf8() const;    // ignores case; "UTF8" counts too
    bool isGb18030() const; // ignores case
    friend bool operator==(const PageFormat &, const PageFormat &) = default;
};

struct DecodedPage
{
    QByteArray document; // UTF-8 with raw bytes where the file had undecodable ones
    PageFormat format;
};

namespace pagefile {

// Why reading, encoding or writing a page file failed, as codes and positions; the caller
// words the message for the user.
struct Error
{
    enum class Kind {
        None,
        UnknownEncoding,  // `encoding` has no converter
        Unrepresentable,  // `encoding` cannot hold `character` on `line`, or somewhere when line is 0
        NotRegularFile,   // `path` is a pipe, a device or another special file
        System,           // the system refused; `reason` says why, in its own words
    };
    Error() = default;
    Error(Kind kind, QByteArray encoding = {}) : kind(kind), encoding(std::move(encoding)) {}

    Kind kind = Kind::None;
    QByteArray encoding;
    qint64 line = 0;     // 1-based
    qint64 offset = -1;  // byte offset of `character` in the document
    QString character;
    QString path;
    QString reason;
};

// Chooses the encoding of the file's bytes and decodes them for the editing area.
// Encoding the result again with encode() gives back exactly `fileBytes`.
DecodedPage decode(QByteArrayView fileBytes);

// What decode() gives, without copying: a UTF-8 file's document is a view of `fileBytes`,
// any other is written into `storage` (kept by the caller, so that it can serve file after file).
struct DecodedView
{
    QByteArrayView document;
    PageFormat format;
    bool wellFormed = false; // every byte of the document belongs to a valid UTF-8 character
};
DecodedView decodeView(QByteArrayView fileBytes, QByteArray &storage);

// Decodes the file's bytes in the given encoding instead of the detected one. Bytes the
// encoding does not decode, or would not give back identically, stay raw; a UTF-8 byte-order
// mark is kept as the format's mark. Encoding the result gives back exactly `fileBytes`.
DecodedPage decodeAs(QByteArrayView fileBytes, const QByteArray &encoding);

// The file bytes for a document in the given format. Returns false and sets `error`
// when a character cannot be represented in the format's encoding.
bool encode(QByteArrayView document, const PageFormat &format, QByteArray *fileBytes, Error *error);

// Length in bytes of the document's text in the given format (without a byte-order mark).
// Fast enough to run after every edit for UTF-8 and GB18030. Where encode() would fail, it is
// the length with the encoder's substitutes.
qint64 encodedLength(QByteArrayView document, const PageFormat &format);

// Reads a whole file; on failure returns false with the reason in `error`.
// Folders, pipes and devices are refused.
bool readFile(const QString &path, QByteArray *bytes, Error *error);

// Receives a page's document piece by piece while its file is read.
class DocumentSink
{
public:
    virtual ~DocumentSink() = default;
    // Comes first, and again if the reading starts over: the file's format and a length at least
    // that of the whole document (exact for UTF-8 files).
    virtual void start(const PageFormat &format, qint64 documentBytes) = 0;
    virtual void append(QByteArrayView text) = 0;
};

inline constexpr qint64 kReadBlockSize = 1024 * 1024;

// Reads the file at `path` as readFile() and decode() do, block by block, so that neither the
// whole file nor the whole document is held at once; only files decode() has to judge as a
// whole (charsets declared other than UTF-8 and GB18030, GB18030 with bytes kept raw) are read
// whole. On failure returns false with the system's reason in `error`, maybe after start().
bool readDocument(const QString &path, DocumentSink &sink, Error *error, qint64 blockSize = kReadBlockSize);

// Writes the bytes through a temporary file beside the target and renames it over the
// target, so that a failure never leaves a truncated file. Keeps the permissions of an
// existing target and writes through a symbolic link to its target.
bool writeFile(const QString &path, QByteArrayView bytes, Error *error);

// Writing many files, each whole or not at all, with one wait for the disk for all of them:
// stageFile() writes the bytes to a new temporary file beside the target (followed through
// symbolic links, with the target's permissions) and starts the disk on them without waiting;
// syncStaged() waits until the disk holds one (several at once on threads); commitStaged()
// renames one over its target, and syncFolders() makes the renames last. A staged file that is not committed is removed
// with discardStaged(), which leaves the target as it was.
struct StagedFile
{
    QString target;    // the file that gets the bytes (links followed)
    QString temporary;
};
bool stageFile(const QString &path, QByteArrayView bytes, StagedFile *staged, Error *error);
bool syncStaged(const StagedFile &file, Error *error);
bool commitStaged(const StagedFile &file, Error *error);
void discardStaged(const StagedFile &file);
void syncFolders(const QList<StagedFile> &files);

// Test seam for failures in the middle of a write. writeFile() hands the bytes to the
// temporary file in blocks of kWriteBlockSize; when a probe is set it is asked before each
// block, and a false answer fails the write at that offset as a full disk would, after the
// earlier blocks went to the temporary file. nullptr restores normal writing.
inline constexpr qint64 kWriteBlockSize = 64 * 1024;
using WriteProbe = bool (*)(qint64 offset);
void setWriteProbe(WriteProbe probe);

}
