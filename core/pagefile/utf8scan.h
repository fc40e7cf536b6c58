#pragma once
// The UTF-8 scanner of the page-file library: the editing area's UTF-8 with raw bytes, and
// the census that decides whether a file reads as UTF-8.
#include <QByteArrayView>
#include <QString>
#include <cstring>

namespace pagefile::detail {

inline constexpr QByteArrayView Utf8Bom = "\xEF\xBB\xBF";
inline constexpr const char *kUtf8 = "UTF-8";

// Length of the well-formed UTF-8 character at p, or 0 when the byte there starts none and
// is therefore a raw byte of the document.
qsizetype utf8Length(const uchar *p, qsizetype left);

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
QString utf8ToString(QByteArrayView text);

struct Utf8Census
{
    qint64 multiByte = 0;
    qint64 invalid = 0;
};

// True when the eight bytes at p are all ASCII.
inline bool asciiWord(const uchar *p)
{
    quint64 word;
    std::memcpy(&word, p, 8);
    return (word & 0x8080808080808080ULL) == 0;
}

// Sequences are at most four bytes long, so a block can be read up to its last three bytes
// without knowing what follows; those are left for the next block, unless it is the last.
inline qsizetype blockEnd(qsizetype n, bool last)
{
    return last ? n : n - 3;
}

// How far from p the bytes are whole, valid UTF-8 characters (at least, and at a character
// boundary); `multiByte` gets the count of multi-byte characters among them. A fast check with
// vector instructions where the processor has them; 0 otherwise, or for short input.
qsizetype validUtf8Prefix(const uchar *p, qsizetype n, qint64 *multiByte);

// Adds a block's characters to the census and returns how many bytes it used.
qsizetype countUtf8(Utf8Census &census, const uchar *p, qsizetype n, bool last);

bool readsAsUtf8(const Utf8Census &census, bool declaresUtf8);
// The whole file's census; `wellFormed` tells whether every byte belongs to a character.
bool readsAsUtf8(QByteArrayView bytes, bool declaresUtf8, bool *wellFormed = nullptr);

qsizetype lineBreaksBefore(QByteArrayView document, qsizetype offset);

// Writes the code point as UTF-8 at out and returns the end.
char *appendUtf8(char *out, char32_t cp);

}
