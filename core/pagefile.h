#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How a page is kept on disk: its encoding and byte-order mark. The editing area
// always holds UTF-8; bytes of the file that no encoding accepts stand in it as
// the same raw bytes (invalid UTF-8), so that they are written back unchanged.
struct PageFormat
{
    QByteArray encoding = "GB18030"; // a name Qt's converters know: "GB18030", "UTF-8", ...
    bool utf8Bom = false;

    bool isUtf8() const;
    bool isGb18030() const;
    friend bool operator==(const PageFormat &, const PageFormat &) = default;
};

struct DecodedPage
{
    QByteArray document; // UTF-8 with raw bytes where the file had undecodable ones
    PageFormat format;
};

namespace pagefile {

// Chooses the encoding of the file's bytes and decodes them for the editing area.
// Encoding the result again with encode() gives back exactly `fileBytes`.
DecodedPage decode(QByteArrayView fileBytes);

// The file bytes for a document in the given format. Returns false and sets `error`
// when a character cannot be represented in the format's encoding.
bool encode(QByteArrayView document, const PageFormat &format, QByteArray *fileBytes, QString *error);

// Length in bytes of the document's text in the given format (without a byte-order mark).
qint64 encodedLength(QByteArrayView document, const PageFormat &format);

// Reads a whole file; on failure returns false with the system's reason in `error`.
bool readFile(const QString &path, QByteArray *bytes, QString *error);

// Writes the bytes through a temporary file beside the target and renames it over the
// target, so that a failure never leaves a truncated file. Keeps the permissions of an
// existing target and writes through a symbolic link to its target.
bool writeFile(const QString &path, QByteArrayView bytes, QString *error);

}
