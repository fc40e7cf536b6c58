/*
 * Page files. The editing area holds UTF-8; a file is decoded when it is opened and encoded
 * again when it is saved. Opening picks the encoding in this order:
 *
 *  1. A UTF-8 byte-order mark: UTF-8 with the mark.
 *  2. Bytes that read as UTF-8 and either hold a non-ASCII character or declare UTF-8: UTF-8.
 *     A few stray invalid bytes (a pasted Latin-1 letter, a cut-off character) do not spoil
 *     that: one is allowed per 32 valid multi-byte characters, one per 4 when the page
 *     declares UTF-8. GB text gives several invalid bytes per sequence that happens to be
 *     valid UTF-8, far beyond either ratio.
 *  3. A charset the page declares, when Qt's converters know it, it keeps ASCII as ASCII and
 *     the file comes back byte for byte through it. GB2312 and GBK declarations mean GB18030,
 *     their superset: the editor's own template declares gb2312, and characters typed outside
 *     GB2312 must survive the next save.
 *  4. Anything else: GB18030.
 *
 * Raw bytes: whatever GB18030 does not decode, or would not give back identically, stays in
 * the document as the same bytes. They are invalid UTF-8 there, so encode() recognises them
 * and writes them back unchanged; opening and saving never alters a byte the user did not
 * edit. Every decode is checked by encoding it again; should that ever differ (raw bytes
 * forming valid UTF-8 with their neighbours), the file is taken as UTF-8 with all bytes kept
 * as they are, which is an identity too.
 */
#include "core/pagefile.h"
#include "core/encodingdeclaration.h"
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using Flag = QStringConverter::Flag;

constexpr QByteArrayView kUtf8Bom = "\xEF\xBB\xBF";
constexpr const char *kGb18030 = "GB18030";
constexpr const char *kUtf8 = "UTF-8";

// Stray invalid bytes tolerated in a UTF-8 page: one per this many valid multi-byte characters.
constexpr qint64 kValidPerStrayByte = 32;
constexpr qint64 kValidPerStrayByteDeclared = 4;

// Linux's own limit on a chain of symbolic links.
constexpr int kMaxLinkDepth = 40;

std::atomic<pagefile::WriteProbe> g_writeProbe{nullptr};

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// --- UTF-8 as the editing area holds it -------------------------------------------------

// Length of the well-formed UTF-8 character at p, or 0 when the byte there starts none and
// is therefore a raw byte of the document.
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

// Calls fn(piece, isRaw, offset) for each maximal run of characters and of raw bytes.
template <typename Fn>
void forEachPiece(QByteArrayView document, Fn &&fn)
{
    const auto *p = reinterpret_cast<const uchar *>(document.data());
    const qsizetype n = document.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        const bool raw = utf8Length(p + i, n - i) == 0;
        if (raw) {
            do
                ++i;
            while (i < n && utf8Length(p + i, n - i) == 0);
        } else {
            qsizetype length;
            while (i < n && (length = utf8Length(p + i, n - i)) != 0)
                i += length;
        }
        fn(document.sliced(start, i - start), raw, start);
    }
}

// A U+FEFF at the start of a piece is a character of the page: QString::fromUtf8 would drop it.
QString utf8ToString(QByteArrayView text)
{
    QStringDecoder decoder(QStringConverter::Utf8, Flag::Stateless | Flag::ConvertInitialBom);
    return decoder.decode(text);
}

struct Utf8Census
{
    qint64 multiByte = 0;
    qint64 invalid = 0;
};

// True when the eight bytes at p are all ASCII.
bool asciiWord(const uchar *p)
{
    quint64 word;
    std::memcpy(&word, p, 8);
    return (word & 0x8080808080808080ULL) == 0;
}

// Sequences are at most four bytes long, so a block can be read up to its last three bytes
// without knowing what follows; those are left for the next block, unless it is the last.
qsizetype blockEnd(qsizetype n, bool last)
{
    return last ? n : n - 3;
}

// Adds a block's characters to the census and returns how many bytes it used.
qsizetype countUtf8(Utf8Census &census, const uchar *p, qsizetype n, bool last)
{
    const qsizetype end = blockEnd(n, last);
    qsizetype i = 0;
    while (i < end) {
        if (n - i >= 8 && asciiWord(p + i)) {
            i += 8;
            continue;
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const qsizetype length = utf8Length(p + i, n - i);
        if (length == 0) {
            ++census.invalid;
            ++i;
        } else {
            ++census.multiByte;
            i += length;
        }
    }
    return i;
}

bool readsAsUtf8(const Utf8Census &census, bool declaresUtf8)
{
    if (census.invalid == 0)
        return census.multiByte > 0 || declaresUtf8;
    return census.invalid * (declaresUtf8 ? kValidPerStrayByteDeclared : kValidPerStrayByte) <= census.multiByte;
}

bool readsAsUtf8(QByteArrayView bytes, bool declaresUtf8)
{
    Utf8Census census;
    countUtf8(census, reinterpret_cast<const uchar *>(bytes.data()), bytes.size(), true);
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

// --- GB18030 ------------------------------------------------------------------------------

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

constexpr int kTwoByteCodes = 126 * 190;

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
    Gb18030Table() : m_twoByte(kTwoByteCodes), m_fourByte(kFourByteBmpEnd)
    {
        QByteArray codes;
        codes.reserve(kTwoByteCodes * 2);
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
    }

    char32_t twoByte(const uchar *p) const { return m_twoByte[twoByteIndex(p[0], p[1])]; }
    char32_t fourByteBmp(qint64 index) const { return m_fourByte[index]; }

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
};

const Gb18030Table &gb18030Table()
{
    static const Gb18030Table table;
    return table;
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

// Decodes GB18030 by its byte structure so that every byte is accounted for: Qt's decoder
// would turn invalid bytes into U+FFFD and silently drop a lead byte cut off at the end.
// A sequence is decoded when the converters read it as a character that they write back as the
// same bytes; anything else (invalid, unassigned or not coming back identically) is kept as the
// same raw bytes, and `keptRaw` is set. Writes a block's document at `out`, which has room for
// one and a half times the block, and returns how many bytes of the block it used.
qsizetype decodeGb18030(const uchar *p, qsizetype n, bool last, char *&out, bool *keptRaw)
{
    const qsizetype end = blockEnd(n, last);
    const Gb18030Table *table = nullptr;
    qsizetype i = 0;
    while (i < end) {
        if (n - i >= 8 && asciiWord(p + i)) {
            std::memcpy(out, p + i, 8);
            out += 8;
            i += 8;
            continue;
        }
        if (p[i] < 0x80) {
            *out++ = char(p[i++]);
            continue;
        }
        if (!table)
            table = &gb18030Table();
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
            out = appendUtf8(out, cp);
        } else {
            std::memcpy(out, p + i, length);
            out += length;
            *keptRaw = true;
        }
        i += length;
    }
    return i;
}

QByteArray decodeGb18030(QByteArrayView bytes, bool *keptRaw)
{
    // Two-byte sequences grow by half at most as UTF-8; everything else keeps its size or shrinks.
    QByteArray document(bytes.size() + bytes.size() / 2, Qt::Uninitialized);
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

// --- Declared charsets --------------------------------------------------------------------

enum class CharsetFamily { None, Utf8, Gb, Other };

struct CharsetAlias
{
    const char *label;
    CharsetFamily family;
};

// UTF-16 declarations count as UTF-8: a page whose declaration can be read as ASCII is not
// UTF-16, and browsers read it as UTF-8 too.
constexpr std::array kCharsetAliases = {
    CharsetAlias{.label = "utf-8", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "utf8", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "unicode-1-1-utf-8", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "utf-16", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "utf-16le", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "utf-16be", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "unicode", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "gb18030", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "gb2312", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "gbk", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "cp936", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "x-gbk", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "gb_2312-80", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "gb_2312", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "csgb2312", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "chinese", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "ms936", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "windows-936", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "euc-cn", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "x-euc-cn", .family = CharsetFamily::Gb},
};

CharsetFamily familyOf(const QByteArray &label)
{
    if (label.isEmpty())
        return CharsetFamily::None;
    const auto it = std::find_if(kCharsetAliases.begin(), kCharsetAliases.end(),
                                 [&](const CharsetAlias &alias) { return label == alias.label; });
    return it == kCharsetAliases.end() ? CharsetFamily::Other : it->family;
}

// Rules out encodings such as UTF-16, UTF-7, HZ or EBCDIC, in which the page's markup
// would not be the ASCII it was found to be.
bool keepsAscii(const QByteArray &charset)
{
    QByteArray ascii = "\t\r\n";
    for (char c = 0x20; c < 0x7F; ++c)
        ascii += c;
    QStringDecoder decoder(charset.constData(), Flag::Stateless);
    QStringEncoder encoder(charset.constData(), Flag::Stateless);
    const QString text = decoder.decode(ascii);
    return text == QLatin1StringView(ascii) && QByteArray(encoder.encode(text)) == ascii;
}

std::optional<DecodedPage> decodeDeclared(QByteArrayView bytes, const QByteArray &charset)
{
    QStringDecoder decoder(charset.constData(), Flag::Stateless | Flag::ConvertInitialBom);
    if (!decoder.isValid() || !keepsAscii(charset))
        return std::nullopt;
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    DecodedPage page{text.toUtf8(), PageFormat{charset, false}};
    QByteArray again;
    if (!pagefile::encode(page.document, page.format, &again, nullptr) || again != bytes)
        return std::nullopt;
    return page;
}

// --- Encoding -----------------------------------------------------------------------------

// Reading back also catches encoders that write '?' or a look-alike without reporting an error.
bool readsBackAs(const QByteArray &encoding, const QByteArray &bytes, QStringView text)
{
    QStringDecoder decoder(encoding.constData(), Flag::Stateless | Flag::ConvertInitialBom);
    return QString(decoder.decode(bytes)) == text;
}

bool survives(const QByteArray &encoding, QStringView text)
{
    QStringEncoder encoder(encoding.constData(), Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    return !encoder.hasError() && readsBackAs(encoding, bytes, text);
}

QString unrepresentableMessage(QByteArrayView document, qsizetype pieceOffset, const QString &text, const QByteArray &encoding)
{
    const QString name = QString::fromLatin1(encoding);
    // Narrow down block by block so that a long page costs few conversions.
    constexpr qsizetype kBlock = 4096;
    qsizetype index = -1;
    qsizetype length = 0;
    for (qsizetype start = 0; start < text.size() && index < 0;) {
        qsizetype end = std::min(start + kBlock, text.size());
        if (end < text.size() && text.at(end - 1).isHighSurrogate())
            ++end;
        if (!survives(encoding, QStringView(text).sliced(start, end - start))) {
            for (qsizetype k = start; k < end; k += length) {
                length = text.at(k).isHighSurrogate() && k + 1 < end ? 2 : 1;
                if (!survives(encoding, QStringView(text).sliced(k, length))) {
                    index = k;
                    break;
                }
            }
            if (index < 0)
                break;
        }
        start = end;
    }
    if (index < 0)
        return QStringLiteral("这一页无法用 %1 编码保存。").arg(name);
    const qsizetype byteOffset = pieceOffset + text.first(index).toUtf8().size();
    const qsizetype line = 1 + lineBreaksBefore(document, byteOffset);
    return QStringLiteral("第 %1 行有“%2”，无法用 %3 编码保存。").arg(QString::number(line), text.sliced(index, length), name);
}

// Encodes with an encoding other than UTF-8. With `strict`, a character the encoding cannot
// represent fails the whole encoding; without, it takes the encoder's substitute (for lengths).
bool encodeText(QByteArrayView document, const PageFormat &format, bool strict, QByteArray *fileBytes, QString *error)
{
    QStringEncoder encoder(format.encoding.constData(), Flag::Stateless);
    if (!encoder.isValid()) {
        setError(error, QStringLiteral("不认识的编码“%1”，无法保存。").arg(QString::fromLatin1(format.encoding)));
        return false;
    }
    // GB18030 has a form for every Unicode character; other encodings are checked by reading back.
    const bool verify = strict && !format.isGb18030();
    QByteArray bytes;
    bytes.reserve(document.size() + document.size() / 2);
    bool ok = true;
    forEachPiece(document, [&](QByteArrayView piece, bool raw, qsizetype offset) {
        if (!ok)
            return;
        if (raw) {
            bytes += piece;
            return;
        }
        const QString text = utf8ToString(piece);
        const QByteArray encoded = encoder.encode(text);
        if (strict && (encoder.hasError() || (verify && !readsBackAs(format.encoding, encoded, text)))) {
            ok = false;
            setError(error, unrepresentableMessage(document, offset, text, format.encoding));
            return;
        }
        bytes += encoded;
    });
    if (ok && fileBytes)
        *fileBytes = std::move(bytes);
    return ok;
}

// --- Files --------------------------------------------------------------------------------

QString notRegularFile(const QFileInfo &info, const QString &path)
{
    return info.isDir() ? qt_error_string(EISDIR) : QStringLiteral("“%1”不是普通文件。").arg(path);
}

// Follows a chain of symbolic links to the file that is to get the bytes, so that the link
// itself stays a link.
bool resolveLinks(const QString &path, QString *target, QString *error)
{
    QString current = path;
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink()) {
            *target = current;
            return true;
        }
        current = info.symLinkTarget();
        if (current.isEmpty())
            break;
    }
    setError(error, qt_error_string(ELOOP));
    return false;
}

// Opens a page file for reading. A folder has no bytes to read, and a pipe or a device could
// block or never end.
bool openForReading(QFile &file, QString *error)
{
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile()) {
        setError(error, notRegularFile(info, file.fileName()));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

// Hands `scan(p, n, last)` the file from its start, block by block; the bytes a block leaves
// unused (the scan returns how many it used) start the next one. Returns the bytes read.
template <typename Scan>
std::optional<qint64> scanFile(QFile &file, qint64 blockSize, QString *error, Scan &&scan)
{
    if (!file.seek(0)) {
        setError(error, file.errorString());
        return std::nullopt;
    }
    QByteArray buffer(blockSize + 8, Qt::Uninitialized);
    qint64 total = 0;
    qsizetype kept = 0;
    for (bool last = false; !last;) {
        const qint64 got = file.read(buffer.data() + kept, blockSize);
        if (got < 0 || file.error() != QFileDevice::NoError) {
            setError(error, file.errorString());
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

bool PageFormat::isUtf8() const
{
    return encoding.compare("UTF-8", Qt::CaseInsensitive) == 0 || encoding.compare("UTF8", Qt::CaseInsensitive) == 0;
}

bool PageFormat::isGb18030() const
{
    return encoding.compare(kGb18030, Qt::CaseInsensitive) == 0;
}

namespace pagefile {

DecodedPage decode(QByteArrayView fileBytes)
{
    if (fileBytes.startsWith(kUtf8Bom))
        return {fileBytes.sliced(kUtf8Bom.size()).toByteArray(), PageFormat{kUtf8, true}};

    const QByteArray declared = declaredCharset(fileBytes);
    const CharsetFamily family = familyOf(declared);
    if (readsAsUtf8(fileBytes, family == CharsetFamily::Utf8))
        return {fileBytes.toByteArray(), PageFormat{kUtf8, false}};

    if (family == CharsetFamily::Other) {
        if (std::optional<DecodedPage> page = decodeDeclared(fileBytes, declared))
            return *std::move(page);
    }

    bool keptRaw = false;
    DecodedPage page{decodeGb18030(fileBytes, &keptRaw), PageFormat{kGb18030, false}};
    // Each decoded sequence was checked to come back as its own bytes, so only raw bytes can
    // spoil the whole: they might read as UTF-8 together with their neighbours.
    if (!keptRaw)
        return page;
    QByteArray again;
    if (encode(page.document, page.format, &again, nullptr) && again == fileBytes)
        return page;
    return {fileBytes.toByteArray(), PageFormat{kUtf8, false}};
}

bool encode(QByteArrayView document, const PageFormat &format, QByteArray *fileBytes, QString *error)
{
    if (format.isUtf8()) {
        QByteArray bytes;
        bytes.reserve(document.size() + kUtf8Bom.size());
        if (format.utf8Bom)
            bytes += kUtf8Bom;
        bytes += document;
        *fileBytes = std::move(bytes);
        return true;
    }
    return encodeText(document, format, true, fileBytes, error);
}

qint64 encodedLength(QByteArrayView document, const PageFormat &format)
{
    if (format.isUtf8())
        return document.size();
    if (format.isGb18030())
        return gb18030Length(document);
    QByteArray bytes;
    if (!encodeText(document, format, false, &bytes, nullptr))
        return document.size();
    return bytes.size();
}

bool readFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!openForReading(file, error))
        return false;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return false;
    }
    *bytes = std::move(data);
    return true;
}

bool readDocument(const QString &path, DocumentSink &sink, QString *error, qint64 blockSize)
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
            setError(error, file.errorString());
            return false;
        }
        const DecodedPage page = decode(bytes);
        bytes = QByteArray();
        sink.start(page.format, page.document.size());
        sink.append(page.document);
        return true;
    };

    // The head holds any byte-order mark and declaration, as decode() reads them.
    const QByteArray head = file.read(kDeclarationScanBytes);
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return false;
    }
    const bool bom = head.startsWith(kUtf8Bom);
    const CharsetFamily family = bom ? CharsetFamily::None : familyOf(declaredCharset(head));
    std::optional<qint64> fileBytes;
    PageFormat format{kUtf8, bom};
    qint64 sizeHint = 0;
    if (bom) {
        fileBytes = file.size();
        sizeHint = *fileBytes - kUtf8Bom.size();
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
    qint64 skip = bom ? kUtf8Bom.size() : 0;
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

bool writeFile(const QString &path, QByteArrayView bytes, QString *error)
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
        setError(error, file.errorString());
        return false;
    }
    const WriteProbe probe = g_writeProbe.load();
    for (qint64 offset = 0; offset < bytes.size(); offset += kWriteBlockSize) {
        const qint64 length = std::min(kWriteBlockSize, qint64(bytes.size()) - offset);
        if (probe) {
            file.flush();
            if (!probe(offset)) {
                setError(error, qt_error_string(ENOSPC));
                file.cancelWriting();
                return false;
            }
        }
        if (file.write(bytes.data() + offset, length) != length) {
            setError(error, file.errorString());
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

void setWriteProbe(WriteProbe probe)
{
    g_writeProbe.store(probe);
}

} // namespace pagefile
