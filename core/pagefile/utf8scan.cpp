#include "core/pagefile/utf8scan.h"
#include <QStringDecoder>
#include <algorithm>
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
        if (n - i >= 16 && asciiWord(p + i) && asciiWord(p + i + 8)) {
            i += 16;
            continue;
        }
        if (n - i >= 8 && asciiWord(p + i)) {
            i += 8;
            continue;
        }
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Most Chinese text: three bytes whose lead has no overlong or surrogate forms.
        if (c >= 0xE1 && c != 0xED && c <= 0xEF && n - i >= 3 && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            ++census.multiByte;
            i += 3;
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

bool readsAsUtf8(QByteArrayView bytes, bool declaresUtf8, bool *wellFormed)
{
    // In slices, so that a file the stray bytes already rule out is not read to its end: what
    // is left can add at most one multi-byte character per two bytes.
    constexpr qsizetype Slice = 4096;
    const qint64 perStray = declaresUtf8 ? kValidPerStrayByteDeclared : kValidPerStrayByte;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    Utf8Census census;
    for (qsizetype at = 0; at < n;) {
        const qsizetype length = std::min(Slice, n - at);
        const bool last = at + length == n;
        at += countUtf8(census, p + at, last ? length : std::min(length + 3, n - at), last);
        if (census.invalid * perStray > census.multiByte + (n - at) / 2) {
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
