/*
 * Tests the byte-level page format helpers: encoding and line-break labels, counting line breaks
 * in full and after each change, converting line breaks, decoding a file in a chosen encoding and
 * encoding it back, and rewriting charset declarations. Every helper works on QByteArray with no
 * editor, so the test runs without a GUI. Each test takes its rows from a matching _data method.
 */
#include "core/pagefile/declarationupdate.h"
#include "core/page/pageformatlabel.h"
#include "core/pagefile/pagefile.h"
#include <QRandomGenerator>
#include <QtTest>

// Registers LineBreakStyle so it can be carried in QVariant and QTest data columns.
Q_DECLARE_METATYPE(LineBreakStyle)

class TestPageFormat : public QObject
{
    Q_OBJECT
private slots:
    void encodingLabels_data();
    void encodingLabels();
    void lineBreaks_data();
    void lineBreaks();
    void countsFollowChanges();
    void convert_data();
    void convert();
    void decodeAs_data();
    void decodeAs();
    void declarations_data();
    void declarations();
};

void TestPageFormat::encodingLabels_data()
{
    // Rows show the label's spelling normalised: "utf8" with a BOM reads "UTF-8 BOM", and a name
    // not otherwise listed is upper-cased, e.g. koi8-r becomes KOI8-R.
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("label");
    QTest::newRow("new page") << QByteArray("GB18030") << false << "GB18030";
    QTest::newRow("utf-8") << QByteArray("UTF-8") << false << "UTF-8";
    QTest::newRow("utf-8 bom") << QByteArray("UTF-8") << true << "UTF-8 BOM";
    QTest::newRow("utf8 spelling") << QByteArray("utf8") << true << "UTF-8 BOM";
    QTest::newRow("declared big5") << QByteArray("big5") << false << "Big5";
    QTest::newRow("declared shift_jis") << QByteArray("shift_jis") << false << "Shift_JIS";
    QTest::newRow("declared euc-kr") << QByteArray("euc-kr") << false << "EUC-KR";
    QTest::newRow("declared windows-1252") << QByteArray("windows-1252") << false << "Windows-1252";
    QTest::newRow("declared iso-8859-1") << QByteArray("iso-8859-1") << false << "ISO-8859-1";
    QTest::newRow("any other") << QByteArray("koi8-r") << false << "KOI8-R";
}

void TestPageFormat::encodingLabels()
{
    QFETCH(QByteArray, encoding);
    QFETCH(bool, bom);
    QFETCH(QString, label);
    QCOMPARE(encodingLabel(PageFormat{encoding, bom}), label);
}

void TestPageFormat::lineBreaks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("crLf");
    QTest::addColumn<qint64>("lf");
    QTest::addColumn<qint64>("cr");
    QTest::addColumn<QString>("label");
    // Text with no breaks is labelled CRLF. "\n\r" is an LF followed by a CR, not a pair, so
    // "a\n\rb" counts 0, 1, 1 and is labelled mixed. High bytes around the breaks do not disturb
    // the count.
    QTest::newRow("none: typed ones") << QByteArray("<p>") << 0ll << 0ll << 0ll << "CRLF";
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << 2ll << 0ll << 0ll << "CRLF";
    QTest::newRow("lf") << QByteArray("\na\nb") << 0ll << 2ll << 0ll << "LF";
    QTest::newRow("cr") << QByteArray("a\rb\r") << 0ll << 0ll << 2ll << "CR";
    QTest::newRow("lf cr is two") << QByteArray("a\n\rb") << 0ll << 1ll << 1ll << "混合";
    QTest::newRow("crlf and lf") << QByteArray("a\r\nb\n") << 1ll << 1ll << 0ll << "混合";
    QTest::newRow("cr cr lf") << QByteArray("\r\r\n") << 1ll << 0ll << 1ll << "混合";
    QTest::newRow("beside raw bytes") << QByteArray("\xFF\r\n\xE4\r\n") << 2ll << 0ll << 0ll << "CRLF";
}

void TestPageFormat::lineBreaks()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, crLf);
    QFETCH(qint64, lf);
    QFETCH(qint64, cr);
    QFETCH(QString, label);
    const LineBreakCounts counts = countLineBreaks(text);
    // The aggregate's fields are in CRLF, LF, CR order, matching the columns.
    QCOMPARE(counts, (LineBreakCounts{crLf, lf, cr}));
    QCOMPARE(lineBreakLabel(counts.style()), label);
}

// Counting after each change must agree with counting the whole text, also where a change
// splits or joins a CR LF pair.
void TestPageFormat::countsFollowChanges()
{
    // A fixed seed makes a failing step reproducible from run to run.
    QRandomGenerator random(20261214);
    // CR and LF appear twice among five pieces, so edits often split or join CR LF pairs.
    const char pieces[] = {'\r', '\n', 'a', '\r', '\n'};
    QByteArray text = "\r\n";
    LineBreakCounts counts = countLineBreaks(text);
    for (int step = 0; step < 4000; ++step) {
        // from lies in 0..size, and to removes up to three bytes, clipped at the end of the text.
        const qint64 from = random.bounded(text.size() + 1);
        const qint64 to = std::min<qint64>(text.size(), from + random.bounded(4));
        QByteArray inserted;
        for (int k = random.bounded(4); k > 0; --k)
            inserted += pieces[random.bounded(5)];
        // The change is built before text.replace so it records the bytes that are about to be
        // removed.
        const PageChange change{from, text.mid(from, to - from), inserted, PageChange::Origin::Replace};
        text.replace(from, to - from, inserted);
        const qint64 end = from + inserted.size();
        // Passes the bytes just before and after the new range, or -1 at either edge, so a CR or
        // LF next to the edit can pair up. E.g. with "\r\n", replacing the "\n" at 1 with "a"
        // gives neighbour '\r' and -1, and the counts go from one CRLF to one CR.
        applyChange(counts, change, from > 0 ? uchar(text[from - 1]) : -1, end < text.size() ? uchar(text[end]) : -1);
        QVERIFY2(counts == countLineBreaks(text), qPrintable(QStringLiteral("step %1").arg(step)));
    }
}

void TestPageFormat::convert_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::addColumn<QByteArray>("result");
    // Each CRLF, lone LF and lone CR becomes one target break. The trailing "\n\r" is two breaks,
    // so it becomes "\r\n\r\n".
    QTest::newRow("mixed to crlf") << QByteArray("a\nb\rc\r\nd\n\r") << QByteArray("\r\n") << QByteArray("a\r\nb\r\nc\r\nd\r\n\r\n");
    QTest::newRow("mixed to lf") << QByteArray("a\nb\rc\r\nd\n\r") << QByteArray("\n") << QByteArray("a\nb\nc\nd\n\n");
    QTest::newRow("raw bytes kept") << QByteArray("\xFF\r\n\xE4\xBD\r") << QByteArray("\n") << QByteArray("\xFF\n\xE4\xBD\n");
    QTest::newRow("no breaks") << QByteArray("中文") << QByteArray("\n") << QByteArray("中文");
    QTest::newRow("empty") << QByteArray() << QByteArray("\r\n") << QByteArray();
}

void TestPageFormat::convert()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, lineBreak);
    QFETCH(QByteArray, result);
    QCOMPARE(convertLineBreaks(text, lineBreak), result);
}

void TestPageFormat::decodeAs_data()
{
    // document is the page as the editor holds it. A row may keep file bytes that do not decode as
    // they are, and a BOM is dropped from document but recorded in the format.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("formatEncoding");
    QTest::addColumn<bool>("bom");
    QTest::newRow("utf-8 as gb18030") << QByteArray("中") << QByteArray("GB18030") << QByteArray("涓\xAD") << QByteArray("GB18030") << false;
    QTest::newRow("gb18030 as utf-8 stays raw") << QByteArray("\xD6\xD0") << QByteArray("UTF-8") << QByteArray("\xD6\xD0")
                                                << QByteArray("UTF-8") << false;
    QTest::newRow("utf-8 keeps its bom") << QByteArray("\xEF\xBB\xBF" "a") << QByteArray("UTF-8") << QByteArray("a") << QByteArray("UTF-8")
                                         << true;
    QTest::newRow("big5") << QByteArray("\xA4\xA4\xA4\xE5") << QByteArray("Big5") << QByteArray("中文") << QByteArray("Big5") << false;
    QTest::newRow("big5 with a cut-off character") << QByteArray("\xA4\xA4\xA4\n") << QByteArray("Big5") << QByteArray("中\xA4\n")
                                            << QByteArray("Big5") << false;
    QTest::newRow("shift_jis") << QByteArray("\x93\xFA\x96\x7B") << QByteArray("Shift_JIS") << QByteArray("日本") << QByteArray("Shift_JIS")
                               << false;
    QTest::newRow("euc-kr") << QByteArray("\xC7\xD1") << QByteArray("EUC-KR") << QByteArray("한") << QByteArray("EUC-KR") << false;
    QTest::newRow("windows-1252") << QByteArray("caf\xE9 \x80") << QByteArray("Windows-1252") << QByteArray("café €")
                                  << QByteArray("Windows-1252") << false;
    QTest::newRow("iso-8859-1") << QByteArray("caf\xE9") << QByteArray("ISO-8859-1") << QByteArray("café") << QByteArray("ISO-8859-1")
                                << false;
}

// Reading in another encoding keeps the file: encoding the page again gives the same bytes.
void TestPageFormat::decodeAs()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, formatEncoding);
    QFETCH(bool, bom);
    const DecodedPage page = pagefile::decodeAs(file, encoding);
    QCOMPARE(page.document, document);
    QCOMPARE(page.format, (PageFormat{formatEncoding, bom}));
    QByteArray again;
    // Encoding back must reproduce the file exactly, including any raw bytes and the BOM.
    QVERIFY(pagefile::encode(page.document, page.format, &again, nullptr));
    QCOMPARE(again, file);
}

void TestPageFormat::declarations_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("result");
    // Only real declarations change: "charset=gb2312" in body text and inside a comment is left
    // alone, and a GBK declaration already fits GB18030. ASP code page numbers and Response lines
    // are rewritten together.
    QTest::newRow("meta charset to utf-8") << QByteArray("<head><meta charset=\"gb2312\"></head>") << QByteArray("UTF-8")
                                           << QByteArray("<head><meta charset=\"utf-8\"></head>");
    QTest::newRow("http-equiv to utf-8")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n<p>charset=gb2312</p>")
        << QByteArray("UTF-8") << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n<p>charset=gb2312</p>");
    QTest::newRow("gbk already means gb18030") << QByteArray("<meta charset=GBK>") << QByteArray("GB18030") << QByteArray("<meta charset=GBK>");
    QTest::newRow("utf-8 to gb18030") << QByteArray("<META CHARSET='UTF-8'>") << QByteArray("GB18030") << QByteArray("<META CHARSET='gb18030'>");
    QTest::newRow("asp code page and response")
        << QByteArray("<%@ LANGUAGE=\"VBSCRIPT\" CODEPAGE=\"936\" %>\r\n<%\r\nResponse.CodePage = 936\r\nResponse.Charset = \"gb2312\"\r\n%>")
        << QByteArray("UTF-8")
        << QByteArray("<%@ LANGUAGE=\"VBSCRIPT\" CODEPAGE=\"65001\" %>\r\n<%\r\nResponse.CodePage = 65001\r\nResponse.Charset = \"utf-8\"\r\n%>");
    QTest::newRow("asp to gb18030") << QByteArray("<%@ CodePage=65001 %><% Response.Charset=\"utf-8\" %>") << QByteArray("GB18030")
                                    << QByteArray("<%@ CodePage=54936 %><% Response.Charset=\"gb18030\" %>");
    QTest::newRow("commented out") << QByteArray("<!-- <meta charset=gb2312> -->") << QByteArray("UTF-8")
                                   << QByteArray("<!-- <meta charset=gb2312> -->");
    QTest::newRow("none") << QByteArray("<p>中</p>") << QByteArray("UTF-8") << QByteArray("<p>中</p>");
}

void TestPageFormat::declarations()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, result);
    QByteArray text = page;
    // Each edit holds byte offsets into the original page.
    const QList<DeclarationEdit> edits = declarationEdits(page, PageFormat{encoding, false});
    // Edits go in from last to first so earlier offsets stay valid; replacing "gb2312" with
    // "utf-8" shrinks the text by one byte and would shift any later range.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        text.replace(it->from, it->to - it->from, it->bytes);
    QCOMPARE(text, result);
    // No edits means no change, so a page that already matches gets an empty list.
    QCOMPARE(edits.isEmpty(), page == result);
}

// No widget is involved, so no GUI application is created.
QTEST_GUILESS_MAIN(TestPageFormat)
#include "tst_pageformat.moc"
