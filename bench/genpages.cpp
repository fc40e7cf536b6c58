// Writes the pages the benchmarks open and type into: a hand-written-looking HTML page with
// much Chinese text, in GB18030 and the same page in UTF-8, at several sizes, plus the start-up
// page (the editor's own new-page template) for the baseline. The output is deterministic.
#include "core/page/templates.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

struct PageSize
{
    // Used in the output file names.
    const char *name;
    qint64 bytes; // GB18030 size the page is cut to, at a line end
};

constexpr PageSize kSizes[] = {
    {.name = "1k", .bytes = 1024},
    {.name = "1m", .bytes = 1024 * 1024},
    {.name = "20m", .bytes = 20 * 1024 * 1024},
};

// Level-1 GB2312 hanzi (rows B0..D7) and common full-width punctuation, as Unicode.
QString hanziPool()
{
    QByteArray gb;
    // Rows B0 to D7 are 40 rows of 94 cells each, except that row D7 stops at F9 and has 89. That
    // makes 39 × 94 + 89 = 3755 two-byte codes, which are decoded to Unicode below.
    for (int row = 0xB0; row <= 0xD7; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            if (row == 0xD7 && cell > 0xF9)
                break;
            gb += char(row);
            gb += char(cell);
        }
    }
    QStringDecoder decoder("GB18030");
    return decoder.decode(gb);
}

class PageWriter
{
public:
    // Only the pointer is stored, so the charset text must outlive the writer; main passes string
    // literals.
    explicit PageWriter(const char *charset) : m_charset(charset) {}

    QString page(qint64 gbBytes)
    {
        // The fixed seed, re-applied on every call, gives the same block sequence each time. A
        // smaller page's body is therefore the start of a larger one, and repeated runs write
        // identical files.
        std::mt19937 random(20240611);
        const QString pool = hanziPool();
        const QString punctuation = QStringLiteral("，。、；：？！“”（）《》");
        auto hanzi = [&](int count) {
            QString text;
            for (int i = 0; i < count; ++i) {
                // Punctuation never starts a run. After the first character, about one character
                // in nine is punctuation.
                if (i > 0 && random() % 9 == 0)
                    text += punctuation[random() % punctuation.size()];
                else
                    text += pool[random() % pool.size()];
            }
            return text;
        };
        QString head = QStringLiteral("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\r\n"
                                      "<title>%2</title>\r\n</head>\r\n\r\n<body>\r\n")
                           .arg(QLatin1String(m_charset), hanzi(12));
        const QString tail = QStringLiteral("</body>\r\n</html>\r\n");
        QStringEncoder gb("GB18030");
        // Sizes are always measured in GB18030 bytes, whatever charset the page declares, starting
        // from the head and tail the page must keep.
        qint64 size = QByteArray(gb.encode(head + tail)).size();
        QString body;
        int section = 0;
        while (true) {
            QString block;
            // Picks one of four block kinds with equal odds: heading, linked paragraph, three-row
            // table or plain paragraph.
            switch (random() % 4) {
            case 0:
                block = QStringLiteral("<h2 id=\"s%1\">%2</h2>\r\n").arg(++section).arg(hanzi(8 + random() % 10));
                break;
            case 1:
                block = QStringLiteral("<p>%1<a href=\"news/%2.asp?id=%3\" target=\"_blank\">%4</a>%5</p>\r\n")
                            .arg(hanzi(20 + random() % 40))
                            .arg(random() % 9000 + 1000)
                            .arg(random() % 100000)
                            .arg(hanzi(6 + random() % 8), hanzi(10 + random() % 30));
                break;
            case 2:
                block = QStringLiteral("<table width=\"100%\" border=\"0\" cellpadding=\"2\">\r\n");
                for (int row = 0; row < 3; ++row)
                    block += QStringLiteral("  <tr><td class=\"item\">%1</td><td align=\"right\">%2</td></tr>\r\n")
                                 .arg(hanzi(6 + random() % 12))
                                 .arg(random() % 1000);
                block += QStringLiteral("</table>\r\n");
                break;
            default:
                block = QStringLiteral("<p class=\"text\">&nbsp;&nbsp;%1</p>\r\n").arg(hanzi(40 + random() % 80));
                break;
            }
            const qint64 blockSize = QByteArray(gb.encode(block)).size();
            // Stops at the first block that would pass the limit. Every block ends in CRLF, so the
            // page is cut at a line end and never exceeds the size. If head and tail alone exceed
            // it, the body stays empty.
            if (size + blockSize > gbBytes)
                break;
            body += block;
            size += blockSize;
        }
        return head + body + tail;
    }

private:
    const char *m_charset;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Fails both when the file cannot be opened and when fewer bytes than given are written.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Exit status 2 means wrong usage, and 1 means a folder or file could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath creates any missing parent folders and also succeeds if the folder already exists.
    if (!QDir().mkpath(out.path()))
        return 1;

    // The baseline starts on the same text the editor starts on, as the editor would save it.
    QByteArray start;
    // The template pieces are joined as UTF-8 and then re-encoded to GB18030.
    for (const char *piece : templates::pieces(templates::Kind::Html))
        start += piece;
    QStringEncoder gbEncoder("GB18030");
    if (!writeFile(out.filePath(QStringLiteral("start.html")), gbEncoder.encode(QString::fromUtf8(start))))
        return 1;

    for (const PageSize &size : kSizes) {
        const QString gbText = PageWriter("gb2312").page(size.bytes);
        QString utf8Text = gbText;
        // Only the charset declaration changes, so both files hold the same characters. The UTF-8
        // file is larger because each hanzi takes three bytes there instead of two.
        utf8Text.replace(QStringLiteral("charset=gb2312"), QStringLiteral("charset=utf-8"));
        const QByteArray gbBytes = gbEncoder.encode(gbText);
        const QByteArray utf8Bytes = utf8Text.toUtf8();
        qint64 hanziBytes = 0;
        // Counts two bytes for each character at or above U+3000 and nothing for the rest, so the
        // percentage leaves out ASCII and any punctuation below that point.
        for (QChar c : gbText)
            hanziBytes += c.unicode() >= 0x3000 ? 2 : 0;
        if (!writeFile(out.filePath(QStringLiteral("page-%1-gb18030.html").arg(QLatin1String(size.name))), gbBytes)
            || !writeFile(out.filePath(QStringLiteral("page-%1-utf8.html").arg(QLatin1String(size.name))), utf8Bytes))
            return 1;
        std::printf("page-%s: GB18030 %lld bytes (%.0f%% in Chinese characters), UTF-8 %lld bytes\n", size.name,
                    qlonglong(gbBytes.size()), 100.0 * double(hanziBytes) / double(gbBytes.size()),
                    qlonglong(utf8Bytes.size()));
    }
    // A page declared in another charset, which the editor counts character by character too.
    {
        // Uses the same 4 MiB GB18030 budget. The written Big5 size can differ from it, and the
        // printed line reports that size.
        const QString text = PageWriter("big5").page(4 * 1024 * 1024);
        QStringEncoder big5("Big5"); // characters Big5 lacks become '?'
        const QByteArray bytes = big5.encode(text);
        if (!writeFile(out.filePath(QStringLiteral("page-4m-big5.html")), bytes))
            return 1;
        std::printf("page-4m: Big5 %lld bytes\n", qlonglong(bytes.size()));
    }
    return 0;
}
