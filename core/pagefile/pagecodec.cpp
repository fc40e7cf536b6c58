/*
 * The page codec. Opening picks the encoding in this order:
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
#include "core/pagefile/encodingdeclaration.h"
#include "core/pagefile/pagefile.h"
#include "core/pagefile/charsets.h"
#include "core/pagefile/gb18030.h"
#include "core/pagefile/utf8scan.h"
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <optional>

using namespace pagefile::detail;

namespace {

using Flag = QStringConverter::Flag;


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

// Where the first character the encoding cannot hold is; line 0 when no single character
// fails on its own.
pagefile::Error unrepresentable(QByteArrayView document, qsizetype pieceOffset, const QString &text, const QByteArray &encoding)
{
    pagefile::Error error(pagefile::Error::Kind::Unrepresentable, encoding);
    // Narrow down block by block so that a long page costs few conversions.
    constexpr qsizetype Block = 4096;
    qsizetype index = -1;
    qsizetype length = 0;
    for (qsizetype start = 0; start < text.size() && index < 0;) {
        qsizetype end = std::min(start + Block, text.size());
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
        return error;
    error.offset = pieceOffset + text.first(index).toUtf8().size();
    error.line = 1 + lineBreaksBefore(document, error.offset);
    error.character = text.sliced(index, length);
    return error;
}

// Encodes with an encoding other than UTF-8. With `strict`, a character the encoding cannot
// represent fails the whole encoding; without, it takes the encoder's substitute (for lengths).
bool encodeText(QByteArrayView document, const PageFormat &format, bool strict, QByteArray *fileBytes, pagefile::Error *error)
{
    QStringEncoder encoder(format.encoding.constData(), Flag::Stateless);
    if (!encoder.isValid()) {
        if (error)
            *error = pagefile::Error(pagefile::Error::Kind::UnknownEncoding, format.encoding);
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
            if (error)
                *error = unrepresentable(document, offset, text, format.encoding);
            return;
        }
        bytes += encoded;
    });
    if (ok && fileBytes)
        *fileBytes = std::move(bytes);
    return ok;
}

// Decodes character by character, for bytes that the encoding does not take as a whole: each
// position gets the shortest sequence that reads as one character and comes back as the
// same bytes, or stays a raw byte.
QByteArray decodePiecewise(QByteArrayView bytes, const QByteArray &encoding)
{
    constexpr qsizetype LongestSequence = 4;
    QByteArray document;
    document.reserve(bytes.size() + bytes.size() / 2);
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype used = 0;
        for (qsizetype length = 1; length <= LongestSequence && i + length <= bytes.size() && used == 0; ++length) {
            // Fresh converters each time: resetState() leaves Qt 6.4's ICU converters unusable.
            QStringDecoder decoder(encoding.constData(), Flag::Stateless | Flag::ConvertInitialBom);
            QStringEncoder encoder(encoding.constData(), Flag::Stateless);
            const QByteArrayView code = bytes.sliced(i, length);
            const QString text = decoder.decode(code);
            const bool one = text.size() == 1 || (text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate());
            if (!decoder.hasError() && one && text != QChar(QChar::ReplacementCharacter)) {
                const QByteArray back = encoder.encode(text);
                if (!encoder.hasError() && back == code) {
                    document += text.toUtf8();
                    used = length;
                }
            }
        }
        if (used == 0) {
            document += bytes[i];
            used = 1;
        }
        i += used;
    }
    return document;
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

DecodedView decodeView(QByteArrayView fileBytes, QByteArray &storage)
{
    if (fileBytes.startsWith(Utf8Bom))
        return {fileBytes.sliced(Utf8Bom.size()), PageFormat{kUtf8, true}, false};

    const QByteArray declared = declaredCharset(fileBytes);
    const CharsetFamily family = familyOf(declared);
    bool wellFormed = false;
    if (readsAsUtf8(fileBytes, family == CharsetFamily::Utf8, &wellFormed))
        return {fileBytes, PageFormat{kUtf8, false}, wellFormed};

    if (family == CharsetFamily::Other) {
        if (std::optional<DecodedPage> page = decodeDeclared(fileBytes, declared)) {
            storage = std::move(page->document);
            return {storage, std::move(page->format), false};
        }
    }

    bool keptRaw = false;
    // Two-byte sequences grow by half at most as UTF-8; everything else keeps its size or shrinks.
    storage.resize(fileBytes.size() + fileBytes.size() / 2 + 4);
    char *out = storage.data();
    decodeGb18030(reinterpret_cast<const uchar *>(fileBytes.data()), fileBytes.size(), true, out, &keptRaw);
    const QByteArrayView document(storage.constData(), out - storage.constData());
    const PageFormat format{kGb18030, false};
    // Each decoded sequence was checked to come back as its own bytes, so only raw bytes can
    // spoil the whole: they might read as UTF-8 together with their neighbours.
    if (!keptRaw)
        return {document, format, true};
    QByteArray again;
    if (encode(document, format, &again, nullptr) && again == fileBytes)
        return {document, format, false};
    return {fileBytes, PageFormat{kUtf8, false}, false};
}

DecodedPage decode(QByteArrayView fileBytes)
{
    QByteArray storage;
    DecodedView view = decodeView(fileBytes, storage);
    if (!storage.isNull() && view.document.data() == storage.constData()) {
        storage.truncate(view.document.size());
        return {std::move(storage), std::move(view.format)};
    }
    return {view.document.toByteArray(), std::move(view.format)};
}

DecodedPage decodeAs(QByteArrayView fileBytes, const QByteArray &encoding)
{
    const PageFormat format{encoding, false};
    if (format.isUtf8()) {
        const bool bom = fileBytes.startsWith(Utf8Bom);
        return {fileBytes.sliced(bom ? Utf8Bom.size() : 0).toByteArray(), PageFormat{kUtf8, bom}};
    }
    DecodedPage page{QByteArray(), format};
    if (format.isGb18030()) {
        bool keptRaw = false;
        page.document = decodeGb18030(fileBytes, &keptRaw);
    } else {
        QStringDecoder decoder(encoding.constData(), Flag::Stateless | Flag::ConvertInitialBom);
        if (!decoder.isValid())
            return {fileBytes.toByteArray(), PageFormat{kUtf8, false}};
        const QString text = decoder.decode(fileBytes);
        page.document = decoder.hasError() ? QByteArray() : text.toUtf8();
    }
    QByteArray again;
    if (!page.document.isNull() && encode(page.document, page.format, &again, nullptr) && again == fileBytes)
        return page;
    if (!format.isGb18030()) {
        page.document = decodePiecewise(fileBytes, encoding);
        if (encode(page.document, page.format, &again, nullptr) && again == fileBytes)
            return page;
    }
    // Raw bytes that read as UTF-8 together: only the bytes as they are come back identically.
    return {fileBytes.toByteArray(), PageFormat{kUtf8, false}};
}

bool encode(QByteArrayView document, const PageFormat &format, QByteArray *fileBytes, Error *error)
{
    if (format.isUtf8()) {
        QByteArray bytes;
        bytes.reserve(document.size() + Utf8Bom.size());
        if (format.utf8Bom)
            bytes += Utf8Bom;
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

} // namespace pagefile
