#include "core/search/linecount.h"
#include "core/pagefile/vectorsupport.h"
#include "core/search/filesearch.h"
#include "core/search/matcher.h"
#include <algorithm>
#include <bit>
#include <cstring>

namespace search::detail {

namespace {

#ifdef ZANTRY_AVX2
using pagefile::detail::hasAvx2;
#endif

constexpr qint64 ContextBefore = 80;  // bytes of a long line shown before a match
constexpr qint64 ContextAfter = 160;

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The start of the character that holds the byte at `at` (itself when it begins one or is raw).
qint64 characterStartAtOrBefore(QByteArrayView bytes, qint64 at)
{
    if (at <= 0 || at >= bytes.size())
        return std::clamp<qint64>(at, 0, bytes.size());
    for (qint64 s = at; s >= 0 && s >= at - 3; --s) {
        if ((quint8(bytes[s]) & 0xC0) != 0x80)
            return characterAt(bytes, s).second > at - s ? s : at;
    }
    return at;
}

// Line breaks in [from, to): each LF, and each CR not followed by an LF. A CR LF split by `to`
// is counted at its LF, so not here.
qint64 countBreaksScalar(const char *p, qint64 n, qint64 from, qint64 to)
{
    qint64 breaks = 0;
    for (qint64 i = from; i < to; ++i) {
        if (p[i] == '\n' || (p[i] == '\r' && (i + 1 >= n || p[i + 1] != '\n')))
            ++breaks;
    }
    return breaks;
}

#ifdef ZANTRY_AVX2
__attribute__((target("avx2"))) qint64 countBreaksAvx2(const char *p, qint64 n, qint64 from, qint64 to)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    qint64 breaks = 0;
    qint64 i = from;
    // A block's last byte is judged with the byte after it, which must be in the document.
    for (; i + 32 <= to && i + 32 < n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 1));
        const __m256i loneCr = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(x, cr));
        breaks += std::popcount(unsigned(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(x, lf), loneCr))));
    }
    return breaks + countBreaksScalar(p, n, i, to);
}
#endif

qint64 countBreaks(const char *p, qint64 n, qint64 from, qint64 to)
{
#ifdef ZANTRY_AVX2
    if (hasAvx2())
        return countBreaksAvx2(p, n, from, to);
#endif
    return countBreaksScalar(p, n, from, to);
}

// Where the last line that starts in (from, to] starts, or -1 when no line break is in [from, to).
qint64 lastLineStart(const char *p, qint64 n, qint64 from, qint64 to)
{
    const void *lf = memrchr(p + from, '\n', size_t(to - from));
    qint64 start = lf ? static_cast<const char *>(lf) - p + 1 : -1;
    // A lone CR after that LF, rare in pages.
    for (qint64 at = start >= 0 ? start : from; at < to;) {
        const void *c = std::memchr(p + at, '\r', size_t(to - at));
        if (!c)
            break;
        const qint64 cr = static_cast<const char *>(c) - p;
        if (cr + 1 >= n || p[cr + 1] != '\n')
            start = cr + 1;
        at = cr + 1;
    }
    return start;
}

// Characters in [from, to) of well-formed UTF-8 without tabs: the bytes that are not continuations.
qint64 countCharacters(const char *p, qint64 from, qint64 to)
{
    qint64 continuations = 0;
    qint64 i = from;
    for (; i + 8 <= to; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        // Top bit set and the next one clear.
        continuations += std::popcount(word & ~(word << 1) & 0x8080808080808080ULL);
    }
    for (; i < to; ++i)
        continuations += (quint8(p[i]) & 0xC0) == 0x80;
    return (to - from) - continuations;
}

} // namespace

void LineCounter::moveTo(qint64 offset)
{
    const char *p = m_doc.data();
    const qint64 n = m_doc.size();
    if (offset <= m_at)
        return;
    m_line += int(countBreaks(p, n, m_at, offset));
    const qint64 lineStart = lastLineStart(p, n, m_at, offset);
    if (lineStart >= 0) {
        m_lineStart = lineStart;
        m_colAt = lineStart;
        m_column = 0;
    }
    m_at = offset;
    // A CR whose LF is at the offset ends no line yet and takes no column.
    qint64 end = offset;
    if (end > m_colAt && p[end - 1] == '\r' && end < n && p[end] == '\n')
        --end;
    if (end <= m_colAt)
        return;
    if (m_wellFormed && !std::memchr(p + m_colAt, '\t', size_t(end - m_colAt))) {
        m_column += int(countCharacters(p, m_colAt, end));
        m_colAt = end;
        return;
    }
    for (qint64 i = m_colAt; i < end;) {
        const quint8 c = quint8(p[i]);
        if (c == '\t') {
            m_column = (m_column / EditorTabWidth + 1) * EditorTabWidth;
            ++i;
        } else if (c < 0x80) {
            ++m_column;
            ++i;
        } else {
            ++m_column;
            i += characterAt(m_doc, i).second;
        }
    }
    m_colAt = end;
}

// A line of the page for the list, around the match on a long line, leading blanks left out.
void describeLine(QByteArrayView document, qint64 lineStart, LineHit &hit)
{
    qint64 start = lineStart;
    if (hit.from - start > ContextBefore)
        start = characterStartAtOrBefore(document, hit.from - ContextBefore);
    else
        while (start < hit.from && (document[start] == ' ' || document[start] == '\t'))
            ++start;
    qint64 end = hit.to;
    const qint64 limit = std::min<qint64>(document.size(), hit.to + ContextAfter);
    while (end < limit && !isBreak(document[end]))
        ++end;
    if (end < document.size() && !isBreak(document[end]))
        end = characterStartAtOrBefore(document, end);
    const qint64 markEnd = std::min(hit.to, end);
    // A match across lines is marked to the end of its first line, and the line ends there.
    qint64 firstBreak = hit.from;
    while (firstBreak < markEnd && !isBreak(document[firstBreak]))
        ++firstBreak;
    if (firstBreak < markEnd)
        end = firstBreak;
    hit.context = document.sliced(start, end - start).toByteArray();
    hit.contextFrom = int(hit.from - start);
    hit.contextLength = int(firstBreak - hit.from);
}

} // namespace search::detail
