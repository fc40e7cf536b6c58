#include "core/search/bytefinder.h"
#include "core/pagefile/vectorsupport.h"
#include <bit>
#include <cstring>

namespace search {

namespace {

#ifdef ZANTRY_AVX2
using pagefile::detail::hasAvx2;
#endif

// How often a byte turns up in a web page, roughly: markup and ASCII text most, then the lead
// bytes of CJK characters, then continuation bytes, which spread over 64 values.
int commonness(quint8 b)
{
    if ((b >= 'a' && b <= 'z') || b == ' ' || b == '<' || b == '>' || b == '"' || b == '=' || b == '/')
        return 10;
    if (b >= 0xE4 && b <= 0xE9)
        return 9;
    if (b < 0x80)
        return b == '\n' || b == '\r' || b == '\t' || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ? 6 : 4;
    if (b < 0xC0)
        return 3;
    return 5;
}

#ifdef ZANTRY_AVX2
// Candidates are the starts k where text[k + first] and text[k + second] are the needle's.
__attribute__((target("avx2"))) qint64 findAvx2(const char *text, qint64 from, qint64 end, const QByteArray &needle,
                                                qsizetype first, qsizetype second)
{
    const qint64 m = needle.size();
    const __m256i a = _mm256_set1_epi8(needle[first]);
    const __m256i b = _mm256_set1_epi8(needle[second]);
    qint64 k = from;
    // The loads reach k + second + 31, which must stay inside the page.
    for (; k + second + 32 <= end; k += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + k + first));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + k + second));
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, a), _mm256_cmpeq_epi8(y, b))));
        while (mask) {
            const qint64 at = k + std::countr_zero(mask);
            if (at + m <= end && std::memcmp(text + at, needle.constData(), size_t(m)) == 0)
                return at;
            mask &= mask - 1;
        }
    }
    if (k + m > end)
        return -1;
    const void *hit = memmem(text + k, size_t(end - k), needle.constData(), size_t(m));
    return hit ? static_cast<const char *>(hit) - text : -1;
}
#endif

} // namespace

ByteFinder::ByteFinder(const QByteArray &needle) : m_needle(needle)
{
    const qsizetype m = needle.size();
    if (m < 2)
        return;
    // The rarest byte, then the rarest at another place; among equals the later ones, which
    // differ more between similar words.
    qsizetype best = m - 1;
    for (qsizetype i = m - 1; i >= 0; --i) {
        if (commonness(quint8(needle[i])) < commonness(quint8(needle[best])))
            best = i;
    }
    qsizetype other = best == m - 1 ? 0 : m - 1;
    for (qsizetype i = m - 1; i >= 0; --i) {
        if (i != best && commonness(quint8(needle[i])) < commonness(quint8(needle[other])))
            other = i;
    }
    m_first = std::min(best, other);
    m_second = std::max(best, other);
}

qint64 ByteFinder::find(const char *text, qint64 from, qint64 end) const
{
    const qint64 m = m_needle.size();
    if (m == 0 || from + m > end)
        return m == 0 && from <= end ? from : -1;
    if (m == 1) {
        const void *hit = std::memchr(text + from, m_needle[0], size_t(end - from));
        return hit ? static_cast<const char *>(hit) - text : -1;
    }
#ifdef ZANTRY_AVX2
    if (hasAvx2())
        return findAvx2(text, from, end, m_needle, m_first, m_second);
#endif
    const void *hit = memmem(text + from, size_t(end - from), m_needle.constData(), size_t(m));
    return hit ? static_cast<const char *>(hit) - text : -1;
}

} // namespace search
