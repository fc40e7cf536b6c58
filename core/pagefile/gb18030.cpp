#include "core/pagefile/gb18030.h"
#include "core/pagefile/vectorsupport.h"
#include "core/pagefile/utf8scan.h"
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace pagefile::detail {
namespace {

using Flag = QStringConverter::Flag;

// The ranges of four-byte sequences GB18030 assigns, counted from 81 30 81 30: the rest of
// the BMP, then U+10000..U+10FFFF from 90 30 81 30. Sequences outside them are kept raw as
// one unit instead of being found by halving runs.
constexpr qint64 kFourByteBmpEnd = 39420;
constexpr qint64 kFourByteSupplementaryStart = 189000;
constexpr qint64 kFourByteSupplementaryEnd = kFourByteSupplementaryStart + 0x100000;

struct GbSequence
{
    qsizetype length; // 0 when the byte starts no sequence
    bool assigned;
};

// The GB18030 sequence at p by its byte structure: 00-7F; 81-FE then 40-7E or 80-FE;
// 81-FE, 30-39, 81-FE, 30-39.
GbSequence gb18030Sequence(const uchar *p, qsizetype left)
{
    const uchar c = p[0];
    if (c < 0x80)
        return {1, true};
    if (c == 0x80 || c == 0xFF || left < 2)
        return {0, false};
    const uchar c1 = p[1];
    if ((c1 >= 0x40 && c1 <= 0x7E) || (c1 >= 0x80 && c1 <= 0xFE))
        return {2, true};
    if (c1 >= 0x30 && c1 <= 0x39 && left >= 4 && p[2] >= 0x81 && p[2] <= 0xFE && p[3] >= 0x30 && p[3] <= 0x39) {
        const qint64 index = (((c - 0x81) * 10 + (c1 - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
        const bool assigned = index < kFourByteBmpEnd || (index >= kFourByteSupplementaryStart && index < kFourByteSupplementaryEnd);
        return {4, assigned};
    }
    return {0, false};
}

constexpr int TwoByteCodes = 126 * 190;

int twoByteIndex(uchar lead, uchar trail)
{
    return (lead - 0x81) * 190 + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
}

qint64 fourByteIndex(const uchar *p)
{
    return (((p[0] - 0x81) * 10 + (p[1] - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
}

// Whether the bytes decode to exactly the code point and it encodes back to exactly them.
char32_t roundTrip(QByteArrayView code)
{
    QStringDecoder decoder(kGb18030, Flag::Stateless | Flag::ConvertInitialBom);
    const QString text = decoder.decode(code);
    if (decoder.hasError() || text.isEmpty() || text.size() > 2)
        return 0;
    const char32_t cp = text.size() == 2 ? QChar::surrogateToUcs4(text[0], text[1]) : text[0].unicode();
    if (text.size() == 2 && !(text[0].isHighSurrogate() && text[1].isLowSurrogate()))
        return 0;
    QStringEncoder encoder(kGb18030, Flag::Stateless);
    return QByteArray(encoder.encode(text)) == code ? cp : 0;
}

// The code points of the two-byte codes and of the four-byte codes of the BMP range, as the
// converters that save pages read them; 0 where a code would not be written back identically,
// so that it stays in the page as raw bytes. Built once, from the converters themselves.
class Gb18030Table
{
public:
    Gb18030Table() : m_twoByte(TwoByteCodes), m_fourByte(kFourByteBmpEnd)
    {
        QByteArray codes;
        codes.reserve(TwoByteCodes * 2);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail != 0x7F) {
                    codes += char(lead);
                    codes += char(trail);
                }
            }
        }
        fill(m_twoByte, codes, 2);
        codes.clear();
        codes.reserve(kFourByteBmpEnd * 4);
        for (qint64 index = 0; index < kFourByteBmpEnd; ++index) {
            codes += char(0x81 + index / 12600);
            codes += char(0x30 + index / 1260 % 10);
            codes += char(0x81 + index / 10 % 126);
            codes += char(0x30 + index % 10);
        }
        fill(m_fourByte, codes, 4);
        m_twoByteUtf8.resize(m_twoByte.size());
        for (size_t i = 0; i < m_twoByte.size(); ++i) {
            char utf8[4] = {};
            const qsizetype length = m_twoByte[i] ? appendUtf8(utf8, m_twoByte[i]) - utf8 : 0;
            // Two-byte codes are all in the BMP, so three bytes at most.
            m_twoByteUtf8[i] = length == 0 || length > 3
                                   ? 0
                                   : quint32(uchar(utf8[0])) | quint32(uchar(utf8[1])) << 8 | quint32(uchar(utf8[2])) << 16
                                         | quint32(length) << 24;
        }
    }

    char32_t twoByte(const uchar *p) const { return m_twoByte[twoByteIndex(p[0], p[1])]; }
    char32_t fourByteBmp(qint64 index) const { return m_fourByte[index]; }
    // The two-byte codes as UTF-8, ready to store: the bytes from the lowest, the length in
    // the top byte; 0 for a code kept raw.
    quint32 twoByteUtf8(uchar lead, uchar trail) const { return m_twoByteUtf8[twoByteIndex(lead, trail)]; }
    const quint32 *twoByteUtf8Table() const { return m_twoByteUtf8.data(); }

private:
    // Decodes all codes in one go and encodes the result back; a code whose character does
    // not come back as the same bytes, or a reading that does not give one character per code,
    // is settled code by code.
    static void fill(std::vector<char32_t> &table, const QByteArray &codes, int codeLength)
    {
        QStringDecoder decoder(kGb18030, Flag::Stateless | Flag::ConvertInitialBom);
        const QString text = decoder.decode(codes);
        const qsizetype count = codes.size() / codeLength;
        bool aligned = !decoder.hasError() && text.size() == count
                       && std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
        QByteArray again;
        if (aligned) {
            QStringEncoder encoder(kGb18030, Flag::Stateless);
            again = encoder.encode(text);
            aligned = !encoder.hasError();
        }
        const auto *back = reinterpret_cast<const uchar *>(again.constData());
        qsizetype at = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const QByteArrayView code = QByteArrayView(codes).sliced(i * codeLength, codeLength);
            if (aligned) {
                const qsizetype length = at < again.size() ? gb18030Sequence(back + at, again.size() - at).length : 0;
                if (length == 0) {
                    aligned = false;
                } else {
                    table[i] = length == codeLength && QByteArrayView(back + at, length) == code ? text[i].unicode() : 0;
                    at += length;
                    continue;
                }
            }
            table[i] = roundTrip(code);
        }
    }

    std::vector<char32_t> m_twoByte;
    std::vector<char32_t> m_fourByte;
    std::vector<quint32> m_twoByteUtf8;
};

const Gb18030Table &gb18030Table()
{
    static const Gb18030Table table;
    return table;
}

// BMP code points that GB18030 writes in two bytes; all other non-ASCII ones take four.
class Gb18030TwoByteSet
{
public:
    Gb18030TwoByteSet()
    {
        // Taken from the encoder that saves, so that lengths always match what is written.
        QString all;
        all.reserve(0x10000);
        forEachBmpCodePoint([&](char16_t cp) { all.append(QChar(cp)); });
        QStringEncoder encoder(kGb18030, Flag::Stateless);
        const QByteArray bytes = encoder.encode(all);
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        qsizetype at = 0;
        bool aligned = true;
        forEachBmpCodePoint([&](char16_t cp) {
            const qsizetype length = aligned && at < bytes.size() ? gb18030Sequence(p + at, bytes.size() - at).length : 0;
            if (length < 2) {
                aligned = false;
                return;
            }
            if (length == 2)
                insert(cp);
            at += length;
        });
        if (aligned && at == bytes.size())
            return;
        // The one-pass reading lost step; ask character by character instead.
        m_bits.fill(0);
        forEachBmpCodePoint([&](char16_t cp) {
            const QChar c(cp);
            if (QByteArray(encoder.encode(QStringView(&c, 1))).size() == 2)
                insert(cp);
        });
    }

    bool contains(char32_t cp) const { return (m_bits[cp >> 6] >> (cp & 63)) & 1; }

private:
    template <typename Fn>
    static void forEachBmpCodePoint(Fn &&fn)
    {
        for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
            if (cp < 0xD800 || cp > 0xDFFF)
                fn(char16_t(cp));
        }
    }

    void insert(char32_t cp) { m_bits[cp >> 6] |= quint64(1) << (cp & 63); }

    std::array<quint64, 0x10000 / 64> m_bits{};
};

const Gb18030TwoByteSet &gb18030TwoByteSet()
{
    static const Gb18030TwoByteSet set;
    return set;
}

} // namespace

#ifdef ZANTRY_AVX2
namespace {

// Eight two-byte codes at a time while the next sixteen bytes are all 81..FE (so each pair is
// a lead and a trail) and every code becomes three bytes of UTF-8: their table entries are
// gathered at once and packed. Returns where it stopped, at a code's start; the caller goes on
// one code at a time. Writes up to four bytes past the output, as the caller's stores do.
__attribute__((target("avx2"))) qsizetype decodeTwoByteRunAvx2(const uchar *p, qsizetype i, qsizetype end, char *&out,
                                                               const quint32 *utf8)
{
    const __m128i below = _mm_set1_epi8(char(0x80));
    const __m128i above = _mm_set1_epi8(char(0xFF));
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i leadBase = _mm_set1_epi16(0x81);
    const __m128i trailBase = _mm_set1_epi16(0x41);
    const __m128i perLead = _mm_set1_epi16(190);
    const __m256i three = _mm256_set1_epi32(3);
    // Bytes 0, 1, 2 of each entry, in each half.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13,
                                          14, -1, -1, -1, -1);
    char *o = out;
    while (i + 16 <= end) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        // Unsigned 81..FE: neither 00..80 (min with 80 equals it) nor FF.
        const __m128i outside = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, below), x), _mm_cmpeq_epi8(x, above));
        if (!_mm_testz_si128(outside, outside))
            break;
        const __m128i lead = _mm_and_si128(x, lowByte);
        const __m128i trail = _mm_srli_epi16(x, 8);
        // Trails here are all above 7F, which the index skips.
        const __m128i index = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(lead, leadBase), perLead), _mm_sub_epi16(trail, trailBase));
        const __m256i codes = _mm256_i32gather_epi32(reinterpret_cast<const int *>(utf8), _mm256_cvtepu16_epi32(index), 4);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(codes, 24), three)) != -1)
            break;
        const __m256i packed = _mm256_shuffle_epi8(codes, pack);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 12), _mm256_extracti128_si256(packed, 1));
        o += 24;
        i += 16;
    }
    out = o;
    return i;
}

} // namespace
#endif

// Decodes GB18030 by its byte structure so that every byte is accounted for: Qt's decoder
// would turn invalid bytes into U+FFFD and silently drop a lead byte cut off at the end.
// A sequence is decoded when the converters read it as a character that they write back as the
// same bytes; anything else (invalid, unassigned or not coming back identically) is kept as the
// same raw bytes, and `keptRaw` is set. Writes a block's document at `out`, which has room for
// one and a half times the block and four bytes more, and returns how many bytes of the block
// it used.
qsizetype decodeGb18030(const uchar *p, qsizetype n, bool last, char *&out, bool *keptRaw)
{
    const qsizetype end = blockEnd(n, last);
    const Gb18030Table *table = nullptr;
    const quint32 *utf8 = nullptr;
    // Kept in locals: stores through `out` could otherwise be taken to change the table.
    char *o = out;
    qsizetype i = 0;
    while (i < end) {
        if (n - i >= 8 && asciiWord(p + i)) {
            std::memcpy(o, p + i, 8);
            o += 8;
            i += 8;
            continue;
        }
        if (p[i] < 0x80) {
            *o++ = char(p[i++]);
            continue;
        }
        if (!table) {
            table = &gb18030Table();
            utf8 = table->twoByteUtf8Table();
        }
        // Most Chinese text: a run of two-byte codes, each stored four bytes at once and the
        // length kept.
#ifdef ZANTRY_AVX2
        if (end - i >= 16 && hasAvx2())
            i = decodeTwoByteRunAvx2(p, i, end, o, utf8);
#endif
        while (i < end && n - i >= 2) {
            const uchar lead = p[i];
            const uchar trail = p[i + 1];
            if (lead < 0x81 || lead == 0xFF || trail < 0x40 || trail == 0x7F || trail == 0xFF)
                break;
            const quint32 code = utf8[twoByteIndex(lead, trail)];
            if (code == 0)
                break;
            std::memcpy(o, &code, 4);
            o += code >> 24;
            i += 2;
        }
        if (i >= end || p[i] < 0x80)
            continue;
        const GbSequence sequence = gb18030Sequence(p + i, n - i);
        char32_t cp = 0;
        if (sequence.length == 2) {
            cp = table->twoByte(p + i);
        } else if (sequence.length == 4 && sequence.assigned) {
            const qint64 index = fourByteIndex(p + i);
            cp = index < kFourByteBmpEnd ? table->fourByteBmp(index)
                                         : roundTrip(QByteArrayView(p + i, 4));
        }
        const qsizetype length = std::max<qsizetype>(sequence.length, 1);
        if (cp != 0) {
            o = appendUtf8(o, cp);
        } else {
            std::memcpy(o, p + i, length);
            o += length;
            *keptRaw = true;
        }
        i += length;
    }
    out = o;
    return i;
}

QByteArray decodeGb18030(QByteArrayView bytes, bool *keptRaw)
{
    // Two-byte sequences grow by half at most as UTF-8; everything else keeps its size or shrinks.
    QByteArray document(bytes.size() + bytes.size() / 2 + 4, Qt::Uninitialized);
    char *out = document.data();
    *keptRaw = false;
    decodeGb18030(reinterpret_cast<const uchar *>(bytes.data()), bytes.size(), true, out, keptRaw);
    document.truncate(out - document.constData());
    return document;
}

// Adds to `bound` at least the UTF-8 length of a block's document, from the byte structure
// alone, and returns how many bytes of the block it used. Two-byte sequences of Chinese text
// become three bytes, so for them the bound is the length.
qsizetype boundGb18030(qint64 &bound, const uchar *p, qsizetype n, bool last)
{
    const qsizetype end = blockEnd(n, last);
    qsizetype i = 0;
    while (i < end) {
        if (n - i >= 8 && asciiWord(p + i)) {
            bound += 8;
            i += 8;
            continue;
        }
        const GbSequence sequence = gb18030Sequence(p + i, n - i);
        if (sequence.length == 2) {
            bound += 3;
        } else if (sequence.length == 4) {
            bound += sequence.assigned && fourByteIndex(p + i) < kFourByteBmpEnd ? 3 : 4;
        } else {
            bound += 1;
        }
        i += std::max<qsizetype>(sequence.length, 1);
    }
    return i;
}

// Counts in place from the UTF-8 length: ASCII and raw bytes stay one byte, four-byte
// characters stay four, two- and three-byte ones become two or four.
qint64 gb18030Length(QByteArrayView document)
{
    const Gb18030TwoByteSet *twoByte = nullptr; // made on the first non-ASCII byte
    const auto *p = reinterpret_cast<const uchar *>(document.data());
    const auto *end = p + document.size();
    qint64 length = document.size();
    while (p < end) {
        if (end - p >= 8 && asciiWord(p)) {
            p += 8;
            continue;
        }
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        if (!twoByte)
            twoByte = &gb18030TwoByteSet();
        // Most Chinese text: a three-byte sequence without the overlong and surrogate cases.
        if (c >= 0xE1 && c <= 0xEF && c != 0xED && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const char32_t cp = char32_t((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            length += twoByte->contains(cp) ? -1 : 1;
            p += 3;
            continue;
        }
        const qsizetype n = utf8Length(p, end - p);
        if (n == 2) {
            length += twoByte->contains(char32_t((p[0] & 0x1F) << 6 | (p[1] & 0x3F))) ? 0 : 2;
        } else if (n == 3) {
            const char32_t cp = char32_t((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            length += twoByte->contains(cp) ? -1 : 1;
        }
        p += std::max<qsizetype>(n, 1);
    }
    return length;
}

}
