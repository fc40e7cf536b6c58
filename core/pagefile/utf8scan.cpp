#include "core/pagefile/utf8scan.h"
#include "core/pagefile/vectorsupport.h"
#include <QStringDecoder>
#include <algorithm>
#include <bit>
#include <cstring>

namespace pagefile::detail {
namespace {

#ifdef ZANTRY_AVX2
// Each byte is judged with the one, two and three before it, 32 at a time, by looking up the
// faults that a pair of bytes can show in three tables of bit sets (after Keiser and Lemire,
// "Validating UTF-8 in less than one instruction per byte").
constexpr uchar TooShort = 1 << 0; // lead then no continuation
constexpr uchar TooLong = 1 << 1; // ASCII then continuation
constexpr uchar Overlong3 = 1 << 2;
constexpr uchar TooLarge = 1 << 3;
constexpr uchar Surrogate = 1 << 4;
constexpr uchar Overlong2 = 1 << 5;
constexpr uchar TooLarge1000 = 1 << 6;
constexpr uchar Overlong4 = 1 << 6;
constexpr uchar TwoConts = 1 << 7;
constexpr uchar Carry = TooShort | TooLong | TwoConts;

__attribute__((target("avx2"))) inline __m256i table16(uchar a0, uchar a1, uchar a2, uchar a3, uchar a4, uchar a5, uchar a6, uchar a7,
                                                       uchar a8, uchar a9, uchar a10, uchar a11, uchar a12, uchar a13, uchar a14, uchar a15)
{
    return _mm256_setr_epi8(char(a0), char(a1), char(a2), char(a3), char(a4), char(a5), char(a6), char(a7), char(a8), char(a9),
                            char(a10), char(a11), char(a12), char(a13), char(a14), char(a15), char(a0), char(a1), char(a2), char(a3),
                            char(a4), char(a5), char(a6), char(a7), char(a8), char(a9), char(a10), char(a11), char(a12), char(a13),
                            char(a14), char(a15));
}

// The bytes of `in` moved up by `k` places, the last ones of `prev` coming in below.
template <int K>
__attribute__((target("avx2"))) inline __m256i before(__m256i in, __m256i prev)
{
    return _mm256_alignr_epi8(in, _mm256_permute2x128_si256(prev, in, 0x21), 16 - K);
}

__attribute__((target("avx2"))) qsizetype validPrefixAvx2(const uchar *p, qsizetype n, qint64 *multiByte)
{
    const __m256i high1 = table16(TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TwoConts, TwoConts, TwoConts,
                                  TwoConts, TooShort | Overlong2, TooShort, TooShort | Overlong3 | Surrogate,
                                  TooShort | TooLarge | TooLarge1000 | Overlong4);
    const __m256i low1 = table16(Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry, Carry | TooLarge,
                                 Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
                                 Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
                                 Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
                                 Carry | TooLarge | TooLarge1000 | Surrogate, Carry | TooLarge | TooLarge1000,
                                 Carry | TooLarge | TooLarge1000);
    const __m256i high2 = table16(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
                                  TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4,
                                  TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge, TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,
                                  TooLong | Overlong2 | TwoConts | Surrogate | TooLarge, TooShort, TooShort, TooShort, TooShort);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i third = _mm256_set1_epi8(char(0xE0 - 0x80));
    const __m256i fourth = _mm256_set1_epi8(char(0xF0 - 0x80));
    const __m256i bit7 = _mm256_set1_epi8(char(0x80));
    const __m256i lastCont = _mm256_set1_epi8(char(0xBF));

    __m256i prev = _mm256_setzero_si256();
    qint64 leads = 0;
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        const unsigned nonAscii = unsigned(_mm256_movemask_epi8(in));
        if (nonAscii == 0 && _mm256_movemask_epi8(prev) == 0) {
            prev = in;
            continue;
        }
        const __m256i prev1 = before<1>(in, prev);
        const __m256i faults = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(high1, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                             _mm256_shuffle_epi8(low1, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(high2, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
        const __m256i mustContinue = _mm256_and_si256(
            _mm256_or_si256(_mm256_subs_epu8(before<2>(in, prev), third), _mm256_subs_epu8(before<3>(in, prev), fourth)), bit7);
        if (!_mm256_testz_si256(_mm256_xor_si256(mustContinue, faults), _mm256_xor_si256(mustContinue, faults)))
            break;
        // Leads are the bytes from 0xC0 up: high bit set and, as signed, above 0xBF.
        leads += std::popcount(nonAscii & unsigned(_mm256_movemask_epi8(_mm256_cmpgt_epi8(in, lastCont))));
        prev = in;
    }
    // A character may run on past i; it is left out.
    for (qsizetype j = i - 1; j >= 0 && j >= i - 3; --j) {
        const uchar c = p[j];
        if (c < 0x80)
            break;
        if (c >= 0xC0) {
            if (j + (c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2) > i) {
                i = j;
                --leads;
            }
            break;
        }
    }
    *multiByte += leads;
    return i;
}

#endif

// Bounds for the census of bytes from a character boundary on, without walking them: every
// byte C2..F4 starts a character or is stray, so there are at most that many characters; such
// a byte not followed by a continuation byte is stray, and so is every C0, C1 and F5..FF.
void strayBoundsScalar(const uchar *p, qsizetype n, qint64 *strayAtLeast, qint64 *multiByteAtMost)
{
    qint64 stray = 0;
    qint64 leads = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = p[i];
        if (c < 0xC0)
            continue;
        if (c >= 0xC2 && c <= 0xF4) {
            ++leads;
            if (i + 1 < n && (p[i + 1] & 0xC0) != 0x80)
                ++stray;
        } else {
            ++stray;
        }
    }
    *strayAtLeast = stray;
    *multiByteAtMost = leads;
}

#ifdef ZANTRY_AVX2
__attribute__((target("avx2"))) void strayBoundsAvx2(const uchar *p, qsizetype n, qint64 *strayAtLeast, qint64 *multiByteAtMost)
{
    // As signed bytes: C0 C1 are -64 -63, C2..F4 are -62..-12, F5..FF are -11..-1, continuations -128..-65.
    const __m256i belowLead = _mm256_set1_epi8(-63);
    const __m256i aboveLead = _mm256_set1_epi8(-11);
    const __m256i belowC0 = _mm256_set1_epi8(-65);
    const __m256i aboveContinuation = _mm256_set1_epi8(-64);
    const __m256i zero = _mm256_setzero_si256();
    qint64 stray = 0;
    qint64 leads = 0;
    qsizetype i = 0;
    for (; i + 33 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        if (_mm256_movemask_epi8(x) == 0)
            continue;
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 1));
        const __m256i lead = _mm256_and_si256(_mm256_cmpgt_epi8(x, belowLead), _mm256_cmpgt_epi8(aboveLead, x));
        const __m256i negative = _mm256_cmpgt_epi8(zero, x);
        const __m256i fromC0 = _mm256_cmpgt_epi8(x, belowC0);
        const __m256i never = _mm256_andnot_si256(lead, _mm256_and_si256(fromC0, negative));
        const __m256i nextContinues = _mm256_cmpgt_epi8(aboveContinuation, next);
        const __m256i strays = _mm256_or_si256(never, _mm256_andnot_si256(nextContinues, lead));
        stray += std::popcount(unsigned(_mm256_movemask_epi8(strays)));
        leads += std::popcount(unsigned(_mm256_movemask_epi8(lead)));
    }
    qint64 s = 0;
    qint64 l = 0;
    strayBoundsScalar(p + i, n - i, &s, &l);
    *strayAtLeast = stray + s;
    *multiByteAtMost = leads + l;
}
#endif

void strayBounds(const uchar *p, qsizetype n, qint64 *strayAtLeast, qint64 *multiByteAtMost)
{
#ifdef ZANTRY_AVX2
    if (hasAvx2())
        return strayBoundsAvx2(p, n, strayAtLeast, multiByteAtMost);
#endif
    strayBoundsScalar(p, n, strayAtLeast, multiByteAtMost);
}

// Stray invalid bytes tolerated in a UTF-8 page: one per this many valid multi-byte characters.
constexpr qint64 kValidPerStrayByte = 32;
constexpr qint64 kValidPerStrayByteDeclared = 4;

}

qsizetype utf8Length(const uchar *p, qsizetype left)
{
    const uchar c = p[0];
    if (c < 0x80)
        return 1;
    qsizetype length;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (c < 0xC2) {
        return 0;
    } else if (c < 0xE0) {
        length = 2;
    } else if (c < 0xF0) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0; // overlong
        else if (c == 0xED)
            high = 0x9F; // surrogates
    } else if (c < 0xF5) {
        length = 4;
        if (c == 0xF0)
            low = 0x90; // overlong
        else if (c == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

QString utf8ToString(QByteArrayView text)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(text);
}

namespace {

// One step of the census: a run of ASCII, a character or a stray byte; returns its length.
qsizetype countOne(Utf8Census &census, const uchar *p, qsizetype n)
{
    if (n >= 16 && asciiWord(p) && asciiWord(p + 8))
        return 16;
    if (n >= 8 && asciiWord(p))
        return 8;
    const uchar c = p[0];
    if (c < 0x80)
        return 1;
    // Most Chinese text: three bytes whose lead has no overlong or surrogate forms.
    if (c >= 0xE1 && c != 0xED && c <= 0xEF && n >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        ++census.multiByte;
        return 3;
    }
    const qsizetype length = utf8Length(p, n);
    if (length == 0) {
        ++census.invalid;
        return 1;
    }
    ++census.multiByte;
    return length;
}

}

qsizetype validUtf8Prefix(const uchar *p, qsizetype n, qint64 *multiByte)
{
#ifdef ZANTRY_AVX2
    if (hasAvx2())
        return validPrefixAvx2(p, n, multiByte);
#endif
    Q_UNUSED(p);
    Q_UNUSED(n);
    Q_UNUSED(multiByte);
    return 0;
}

qsizetype countUtf8(Utf8Census &census, const uchar *p, qsizetype n, bool last)
{
    const qsizetype end = blockEnd(n, last);
    qsizetype i = 0;
    // Stray bytes, and the last few, are counted one at a time; the fast check resumes after them.
    constexpr qsizetype ByHand = 64;
    while (i < end) {
        i += validUtf8Prefix(p + i, n - i, &census.multiByte);
        const qsizetype stop = std::min(end, i + ByHand);
        while (i < stop)
            i += countOne(census, p + i, n - i);
    }
    return i;
}

bool readsAsUtf8(const Utf8Census &census, bool declaresUtf8)
{
    if (census.invalid == 0)
        return census.multiByte > 0 || declaresUtf8;
    return census.invalid * (declaresUtf8 ? kValidPerStrayByteDeclared : kValidPerStrayByte) <= census.multiByte;
}

bool readsAsUtf8(QByteArrayView bytes, bool declaresUtf8, bool *wellFormed)
{
    // In slices, so that a file the stray bytes already rule out is not read to its end: what
    // is left can add at most one multi-byte character per two bytes. Once a stray byte is
    // seen, bounds taken over the rest at vector speed usually settle it: a page in another
    // encoding is not counted byte by byte.
    const qint64 perStray = declaresUtf8 ? kValidPerStrayByteDeclared : kValidPerStrayByte;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    Utf8Census census;
    bool bounded = false;
    // The first slice is short: a page's first stray bytes are soon seen.
    qsizetype slice = 512;
    for (qsizetype at = 0; at < n; slice = 4096) {
        const qsizetype length = std::min(slice, n - at);
        const bool last = at + length == n;
        at += countUtf8(census, p + at, last ? length : std::min(length + 3, n - at), last);
        bool ruledOut = census.invalid * perStray > census.multiByte + (n - at) / 2;
        if (!ruledOut && !bounded && census.invalid > 0 && at < n) {
            bounded = true;
            qint64 strayAtLeast = 0;
            qint64 multiByteAtMost = 0;
            strayBounds(p + at, n - at, &strayAtLeast, &multiByteAtMost);
            ruledOut = (census.invalid + strayAtLeast) * perStray > census.multiByte + multiByteAtMost;
        }
        if (ruledOut) {
            if (wellFormed)
                *wellFormed = false;
            return false;
        }
    }
    if (wellFormed)
        *wellFormed = census.invalid == 0;
    return readsAsUtf8(census, declaresUtf8);
}

qsizetype lineBreaksBefore(QByteArrayView document, qsizetype offset)
{
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        if (document[i] == '\n' || (document[i] == '\r' && (i + 1 >= document.size() || document[i + 1] != '\n')))
            ++breaks;
    }
    return breaks;
}

char *appendUtf8(char *out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | cp >> 6);
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | cp >> 12);
        *out++ = char(0x80 | (cp >> 6 & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | cp >> 18);
        *out++ = char(0x80 | (cp >> 12 & 0x3F));
        *out++ = char(0x80 | (cp >> 6 & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

}
