#pragma once
// The GB18030 codec of the page-file library. Decoding keeps every byte accounted for:
// whatever the converters would not give back identically stays as the same raw bytes.
#include <QByteArray>
#include <QByteArrayView>

namespace pagefile::detail {

inline constexpr const char *kGb18030 = "GB18030";

// Decodes a block at p into `out`, which has room for one and a half times the block and four
// bytes more, and returns how many bytes of the block it used; sets `keptRaw` when bytes were
// kept raw.
qsizetype decodeGb18030(const uchar *p, qsizetype n, bool last, char *&out, bool *keptRaw);
QByteArray decodeGb18030(QByteArrayView bytes, bool *keptRaw);

// Adds to `bound` at least the UTF-8 length of a block's document and returns how many bytes
// of the block it used.
qsizetype boundGb18030(qint64 &bound, const uchar *p, qsizetype n, bool last);

// The GB18030 length of a document of the editing area, without encoding it.
qint64 gb18030Length(QByteArrayView document);

}
