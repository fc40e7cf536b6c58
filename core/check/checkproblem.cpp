/*
 * Encodes and decodes the two messages between the editor and its checker process. A request is a
 * text header followed by the raw page. A response is a length line followed by a QDataStream of
 * problems behind a magic number. Both streams fix the stream version so the two sides agree on
 * the layout. takeCheckResponse works on a buffer that grows as bytes arrive: it leaves the buffer
 * untouched until one whole response is there, then cuts off exactly that response.
 */
#include "core/check/checkproblem.h"
#include <QDataStream>
#include <QIODevice>

namespace checkprotocol {

namespace {
constexpr quint32 ResponseMagic = 0x5a434b31; // "ZCK1"

QByteArray ruleName(CheckRules rules)
{
    return rules == CheckRules::Html5 ? "html5" : "legacy";
}
} // namespace

QByteArray encodeCheckRequest(CheckRules rules, QByteArrayView page)
{
    // For example, Html5 and a 1234-byte page give "check html5 1234\n" followed by the 1234
    // bytes.
    QByteArray request = "check " + ruleName(rules) + ' ' + QByteArray::number(page.size()) + '\n';
    request.append(page);
    return request;
}

bool decodeCheckRequestHeader(QByteArrayView line, CheckRules *rules, qint64 *length)
{
    // trimmed() drops the newline the header line ends with; a doubled space gives an empty part,
    // so "check  html5 5" has four parts and is refused.
    const QList<QByteArray> parts = line.trimmed().toByteArray().split(' ');
    if (parts.size() != 3 || parts[0] != "check")
        return false;
    if (parts[1] == "html5")
        *rules = CheckRules::Html5;
    else if (parts[1] == "legacy")
        *rules = CheckRules::Legacy;
    else
        return false;
    bool ok = false;
    *length = parts[2].toLongLong(&ok);
    // Non-numeric and negative lengths are refused; "0" passes for an empty page.
    return ok && *length >= 0;
}

QByteArray encodeCheckResponse(const QList<CheckProblem> &problems)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        // The count, then each problem's fields in the order takeCheckResponse reads them back.
        out << ResponseMagic << quint32(problems.size());
        for (const CheckProblem &p : problems)
            out << qint32(p.kind) << qint32(p.line) << qint32(p.column) << p.key << p.arguments << p.text;
    }
    return QByteArray::number(payload.size()) + '\n' + payload;
}

bool takeCheckResponse(QByteArray &buffer, QList<CheckProblem> *problems, bool *malformed)
{
    *malformed = false;
    const qsizetype eol = buffer.indexOf('\n');
    if (eol < 0) {
        *malformed = buffer.size() > 20;
        return false;
    }
    bool ok = false;
    const qint64 length = buffer.left(eol).toLongLong(&ok);
    if (!ok || length < 0) {
        *malformed = true;
        return false;
    }
    // Waits for the whole payload: with eol 3 and length 100 the buffer needs at least 104 bytes.
    if (buffer.size() - eol - 1 < length)
        return false;
    const QByteArray payload = buffer.mid(eol + 1, length);
    // Removed before decoding, so a payload that proves malformed is consumed as well.
    buffer.remove(0, eol + 1 + length);

    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    if (magic != ResponseMagic) {
        *malformed = true;
        return false;
    }
    problems->clear();
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        CheckProblem p;
        qint32 kind = 0, line = 0, column = 0;
        in >> kind >> line >> column >> p.key >> p.arguments >> p.text;
        // An out-of-range kind is clamped, so 7 becomes Info.
        p.kind = CheckProblem::Kind(qBound(0, int(kind), 2));
        p.line = line;
        p.column = column;
        problems->append(p);
    }
    if (in.status() != QDataStream::Ok) {
        *malformed = true;
        return false;
    }
    return true;
}

} // namespace checkprotocol
