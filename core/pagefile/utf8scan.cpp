#include "core/pagefile/utf8scan.h"
#include <QStringDecoder>
#include <cstring>

namespace pagefile::detail {
namespace {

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

bool asciiWord(const uchar *p)
{
    quint64 word;
    std::memcpy(&word, p, 8);
    return (word & 0x8080808080808080ULL) == 0;
}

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
