/*
 * Encodes and decodes the crash-recovery journal of one page: functions append framed, checksummed
 * records to a byte buffer, and readJournal() replays a journal into the text, caret and header it
 * describes. Each record is framed by recordStart() and sealed with a CRC-32 of its type byte and
 * payload. A snapshot can also be written in three pieces, snapshotStart(), the raw text and
 * snapshotEnd(), so the text need not be copied into a payload first. Reading stops at the first
 * short, corrupt or unusable record and keeps everything applied before it.
 */
#include "core/recovery/journalformat.h"
#include "core/desktop/statefolder.h"
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>
#include <array>

// Journal layout: the 8 bytes "ZANTRYJ1", then records. A record is its payload length
// (u32 LE), a type byte, the payload and a CRC-32 (u32 LE) of the type byte and the payload.
// The first records are a header and a snapshot of the whole text; edits, carets and new
// headers follow in the order they happened.
namespace {

constexpr QByteArrayView Magic = "ZANTRYJ1";
// Length field, type byte and CRC: 9 bytes around every payload.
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
    // Built once on first use: the byte-at-a-time table of the reflected CRC-32 polynomial.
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
    // Inverting on entry and exit lets a result be fed back in, so crc32(crc32(0, a), b) equals
    // crc32(0, a followed by b).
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
    // The length is cut to 32 bits, so a payload must fit in a u32.
    putU32(out, quint32(payloadLength));
    out.append(type);
    return out;
}

void appendRecord(QByteArray &out, char type, QByteArrayView payload)
{
    out += recordStart(type, payload.size());
    out.append(payload.data(), payload.size());
    // The CRC covers the type byte then the payload, the same bytes readJournal checks as one
    // slice.
    putU32(out, crc32(crc32(0, QByteArrayView(&type, 1)), payload));
}

QByteArray headerPayload(const RecoveryHeader &h)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // A fixed stream version keeps the header's bytes independent of the Qt version that writes
    // them.
    out.setVersion(QDataStream::Qt_6_0);
    out << HeaderVersion << h.path << h.format.encoding << h.format.utf8Bom << h.fileSize << h.fileMtimeNs << h.fileHash;
    return payload;
}

bool parseHeader(QByteArrayView payload, RecoveryHeader *h)
{
    // QDataStream needs a QByteArray to read from, hence the copy.
    QByteArray copy = payload.toByteArray();
    QDataStream in(&copy, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    in >> version;
    // An unknown version is refused, which stops readJournal with the record unusable.
    if (version != HeaderVersion)
        return false;
    RecoveryHeader r;
    in >> r.path >> r.format.encoding >> r.format.utf8Bom >> r.fileSize >> r.fileMtimeNs >> r.fileHash;
    // A truncated payload leaves a non-Ok status, and `h` is not touched.
    if (in.status() != QDataStream::Ok)
        return false;
    *h = r;
    return true;
}

} // namespace

namespace recovery {

QString defaultFolder()
{
    return editorStateFolder() + QStringLiteral("/recovery");
}

RecoveredPage readJournal(QByteArrayView bytes)
{
    RecoveredPage page;
    page.journalBytes = bytes.size();
    // A short input that is a prefix of the magic is a journal cut short, e.g. "ZANT"; anything
    // else is not a journal.
    if (!bytes.startsWith(Magic)) {
        page.problem = bytes.size() < Magic.size() && Magic.startsWith(bytes) ? QStringLiteral("副本不完整")
                                                                             : QStringLiteral("不是恢复副本");
        return page;
    }
    qint64 at = Magic.size();
    // readBytes marks the end of the last record applied, starting just after the magic.
    page.readBytes = at;
    bool haveHeader = false;
    while (at < bytes.size()) {
        if (bytes.size() - at < RecordOverhead) {
            page.problem = QStringLiteral("最后一条记录不完整");
            break;
        }
        const quint32 length = qFromLittleEndian<quint32>(bytes.data() + at);
        // Compared as 64-bit against what remains, so a huge length cannot overflow; e.g. with 20
        // bytes left, a payload over 11 bytes is incomplete.
        if (qint64(length) > bytes.size() - at - RecordOverhead) {
            page.problem = QStringLiteral("最后一条记录不完整");
            break;
        }
        // The type byte and payload that the CRC covers; the stored CRC follows them at at + 5 +
        // length.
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
            // A later valid header replaces the earlier one; an invalid one still ends reading.
            haveHeader = haveHeader || ok;
            break;
        case SnapshotRecord:
            // A snapshot before any header is unusable; each snapshot restarts the text and sets
            // anchor and caret to 0.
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
            // The removed range must lie inside the text; testing removed against size minus
            // position avoids overflow. E.g. for 10 bytes of text at position 8, at most 2 can be
            // removed.
            ok = position <= quint64(page.text.size()) && removed <= quint64(page.text.size()) - position;
            if (ok)
                page.text.replace(qsizetype(position), qsizetype(removed), payload.sliced(16));
            break;
        }
        case CaretRecord:
            // Caret values are not checked here; they are clamped after the loop.
            ok = page.usable && payload.size() == 16;
            if (ok) {
                page.anchor = qint64(qFromLittleEndian<quint64>(payload.data()));
                page.caret = qint64(qFromLittleEndian<quint64>(payload.data() + 8));
            }
            break;
        default:
            ok = false;
        }
        // The page keeps the state reached before this record.
        if (!ok) {
            page.problem = QStringLiteral("记录无法使用");
            break;
        }
        at += RecordOverhead + length;
        page.readBytes = at;
    }
    // An existing problem is kept; otherwise a journal without any snapshot says so.
    if (!page.usable && page.problem.isEmpty())
        page.problem = QStringLiteral("没有完整的网页快照");
    const qint64 length = page.text.size();
    // e.g. a caret of 50 in a 30-byte text becomes 30.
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

QByteArray journalStart()
{
    // Only the magic; a header and a snapshot must follow before the journal can be read back as
    // usable.
    return Magic.toByteArray();
}

void appendHeaderRecord(QByteArray &out, const RecoveryHeader &header)
{
    appendRecord(out, HeaderRecord, headerPayload(header));
}

void appendEditRecord(QByteArray &out, qint64 position, qint64 removed, QByteArrayView inserted)
{
    QByteArray payload;
    payload.reserve(16 + inserted.size());
    // Position and removed count are byte offsets into the text, u64 LE, followed by the inserted
    // bytes.
    putU64(payload, quint64(position));
    putU64(payload, quint64(removed));
    payload += inserted;
    appendRecord(out, EditRecord, payload);
}

void appendCaretRecord(QByteArray &out, qint64 anchor, qint64 caret)
{
    QByteArray payload;
    putU64(payload, quint64(anchor));
    putU64(payload, quint64(caret));
    appendRecord(out, CaretRecord, payload);
}

QByteArray snapshotStart(qint64 textLength)
{
    // Writes only the length and type; the caller must follow it with exactly textLength bytes of
    // text and snapshotEnd() of the same text.
    return recordStart(SnapshotRecord, textLength);
}

QByteArray snapshotEnd(QByteArrayView text)
{
    QByteArray end;
    const char type = SnapshotRecord;
    // The same CRC that appendRecord computes for a snapshot record, so readJournal cannot tell
    // the two ways of writing apart.
    putU32(end, crc32(crc32(0, QByteArrayView(&type, 1)), text));
    return end;
}

} // namespace recovery
