#include "core/page/encodedlengthcounter.h"
#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr qint64 kReadBlock = 64 * 1024;

bool isContinuation(char c)
{
    return (uchar(c) & 0xC0) == 0x80;
}

} // namespace

// Encodings whose length is the sum of their characters' lengths.
bool EncodedLengthCounter::countsRunning() const
{
    if (m_format.isUtf8() || m_format.isGb18030())
        return true;
    static const QRegularExpression stateful(QStringLiteral("2022|utf-?(16|32|7)|ucs|hz"),
                                             QRegularExpression::CaseInsensitiveOption);
    return !stateful.match(QString::fromLatin1(m_format.encoding)).hasMatch();
}

EncodedLengthCounter::Window EncodedLengthCounter::before(qint64 position, qint64 inserted, qint64 deleted)
{
    const qint64 bytes = m_text.length();
    Window window;
    if (m_counted && countsRunning()) {
        const qint64 editEnd = position + deleted;
        window.start = startBefore(position);
        const qint64 tail = startAfter(editEnd, bytes) - editEnd;
        window.end = position + inserted + tail;
        window.oldLength = window.start == 0 && editEnd + tail == bytes ? m_length : measure(window.start, editEnd + tail);
    }
    m_bytes = bytes + inserted - deleted;
    return window;
}

void EncodedLengthCounter::after(const Window &window)
{
    const qint64 bytes = m_text.length();
    if (bytes != m_bytes) {
        // The text changed without a word (another document was attached): count it again.
        m_counted = false;
        m_bytes = bytes;
    } else if (m_counted && countsRunning()) {
        m_length += measure(window.start, window.end) - window.oldLength;
    }
}

qint64 EncodedLengthCounter::length()
{
    if (m_format.isUtf8())
        return m_text.length();
    if (!m_counted || !countsRunning()) {
        m_bytes = m_text.length();
        m_length = measure(0, m_bytes);
        m_counted = countsRunning();
    }
    return m_length;
}

// The nearest position at or before `position` where a sequence starts, found from the bytes
// before it, which a change at `position` leaves alone.
qint64 EncodedLengthCounter::startBefore(qint64 position) const
{
    const qint64 from = std::max<qint64>(0, position - 4);
    const QByteArray before = m_text.read(from, position);
    for (qint64 at = position;; --at) {
        const qint64 i = at - from;
        if (at == 0 || (at < position && !isContinuation(before[i])))
            return at;
        if (i >= 3 && isContinuation(before[i - 1]) && isContinuation(before[i - 2]) && isContinuation(before[i - 3]))
            return at;
    }
}

// The nearest position at or after `position` where a sequence starts, found from the bytes
// from `position` on, which a change ending there leaves alone.
qint64 EncodedLengthCounter::startAfter(qint64 position, qint64 bytes) const
{
    const QByteArray after = m_text.read(position, std::min(bytes, position + 3));
    for (qint64 i = 0; i < after.size(); ++i) {
        if (!isContinuation(after[i]))
            return position + i;
    }
    return position + after.size();
}

// Length in the page's format of the text between two sequence starts, read in blocks cut at
// sequence starts.
qint64 EncodedLengthCounter::measure(qint64 from, qint64 to) const
{
    if (from == 0 && to == m_text.length())
        return pagefile::encodedLength(m_text.view(), m_format);
    qint64 total = 0;
    while (from < to) {
        qint64 end = std::min(to, from + kReadBlock);
        const QByteArray block = m_text.read(from, std::min(to, end + 3));
        auto startsSequence = [&](qint64 at) {
            const qint64 i = at - from;
            return (isContinuation(block[i - 1]) && isContinuation(block[i - 2]) && isContinuation(block[i - 3]))
                   || !isContinuation(block[i]);
        };
        while (end < to && !startsSequence(end))
            ++end;
        total += pagefile::encodedLength(QByteArrayView(block).first(end - from), m_format);
        from = end;
    }
    return total;
}
