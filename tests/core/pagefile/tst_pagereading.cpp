// Opening a page block by block: the editor gets exactly what decoding the whole file gives,
// whatever the block size, and a file that cannot be read leaves the page alone.
#include "core/page/pagebuffer.h"
#include "core/pagefile/pagefile.h"
#include "core/pagefile/pagefilemessages.h"
#include <Qsci/qsciscintilla.h>
#include <QAccessible>
#include <QDir>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include "support/pagefixtures.h"

namespace {

// GB18030 covers all of Unicode, so every page built here encodes without loss, including the
// supplementary character in chinesePage.
QByteArray gb18030(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

// Chinese prose in GB18030 with markup, long enough for many blocks.
QByteArray chinesePage(int paragraphs)
{
    // The meta tag names gb2312 while the bytes are GB18030. Each paragraph mixes two-byte Chinese
    // with a supplementary character that GB18030 writes in four bytes, so small blocks often end
    // inside a sequence.
    QString text = QStringLiteral("<meta charset=gb2312>\r\n");
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("<p>第%1段：网页制作，中文字符“测试”。𠀀€</p>\r\n").arg(i);
    return gb18030(text);
}

// Keeps whatever readDocument hands over. A reader may call start more than once, so each start
// throws away the text gathered so far, and only the last pass is compared.
class RecordingSink : public pagefile::DocumentSink
{
public:
    // More than one start means the reader began the document again; rows marked inOneGo require
    // exactly one.
    int starts = 0;
    PageFormat format;
    // Stays -1 until start is called, which would fail the length check against the document size.
    qint64 documentBytes = -1;
    QByteArray document;

    void start(const PageFormat &f, qint64 bytes) override
    {
        ++starts;
        format = f;
        documentBytes = bytes;
        document.clear();
    }
    void append(QByteArrayView text) override { document += text; }
};

} // namespace

class TestPageReading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsDecodingTheWholeFile_data();
    void sameAsDecodingTheWholeFile();
    void editorLoadsTheFile_data();
    void editorLoadsTheFile();
    void unreadableFileKeepsThePage_data();
    void unreadableFileKeepsThePage();
    void largePageHasNoColours_data();
    void largePageHasNoColours();

private:
    // Holds every page written during the run; QTemporaryDir removes it when the test object goes
    // away.
    QTemporaryDir m_dir;
    QString write(const QByteArray &bytes);
};

void TestPageReading::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestPageReading::write(const QByteArray &bytes)
{
    // The static counter gives each call a new name, page1.html, page2.html and so on, so no row
    // overwrites another row's file.
    static int count = 0;
    const QString path = m_dir.filePath(QStringLiteral("page%1.html").arg(++count));
    QFile file(path);
    // A short write would leave the reader comparing against bytes the row never meant, so the
    // whole run stops instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPageReading::sameAsDecodingTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("inOneGo"); // no bytes kept raw: the blocks go straight to the sink
    const QStringList fixtures = QDir(QStringLiteral(ZANTRY_TEST_DATA "/pagefile")).entryList(QDir::Files);
    // An empty or missing fixture folder fails here rather than yielding no rows and passing.
    QVERIFY(!fixtures.isEmpty());
    for (const QString &name : fixtures)
        QTest::addRow("%s", qPrintable(name)) << fixture(name) << false;

    QTest::newRow("gb18030 over many blocks") << chinesePage(400) << true;
    QTest::newRow("utf-8 over many blocks") << QByteArray("<meta charset=utf-8>") + QByteArray("中文网页，测试。").repeated(600) << true;
    QTest::newRow("utf-8 with bom over many blocks") << "\xEF\xBB\xBF" + QByteArray("<p>中文</p>\r\n").repeated(500) << true;
    QByteArray raw = chinesePage(200);
    // Inserts bytes that cannot decode in the middle of the prose. Rows like this may make the
    // reader start again, so they only require at least one start.
    raw.insert(1000, "\x80\xFF");
    raw.insert(3001, "\x84\x31\xA5\x30"); // unassigned four-byte sequence
    raw.append("\xC4");                   // cut-off lead byte at the very end
    QTest::newRow("gb18030 with raw bytes") << raw << false;
    // Raw bytes that read as UTF-8 next to their neighbours make the whole file UTF-8.
    QTest::newRow("raw bytes forming utf-8") << QByteArray("\xD6\xD0\xE4\xB8\xAD").repeated(3) + chinesePage(50) << false;
    // 2000 repeats of the same four bytes under a big5 declaration, far longer than the small
    // block sizes.
    QTest::newRow("declared big5 over many blocks") << QByteArray("<meta charset=big5>") + QByteArray("\xA4\xA4\xA4\xE5").repeated(2000) << true;
    // A single stray 0xFF between two long UTF-8 runs is still expected to go through with one
    // start.
    QTest::newRow("utf-8 with stray bytes over many blocks") << QByteArray("中文网页").repeated(300) + "\xFF" + QByteArray("中文网页").repeated(300) << true;
    // The fixed seed makes the random rows identical on every run. bounded(1, 5000) gives lengths
    // from 1 to 4999, and bounded(256) gives every byte value from 0 to 255.
    QRandomGenerator random(42);
    for (int i = 0; i < 6; ++i) {
        QByteArray bytes(int(random.bounded(1, 5000)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        QTest::addRow("random bytes %d", i) << bytes << false;
    }
}

// Every block size, down to blocks barely longer than a sequence, gives decode()'s document and
// format, and announces a length at least as long as the document (exact for UTF-8).
void TestPageReading::sameAsDecodingTheWholeFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, inOneGo);
    const QString path = write(bytes);
    const DecodedPage expected = pagefile::decode(bytes);
    // The odd and prime sizes put block boundaries at every offset inside two-, three- and
    // four-byte sequences. kReadBlockSize is the size used outside tests.
    for (qint64 blockSize : {8, 9, 10, 11, 13, 64, 4096, int(pagefile::kReadBlockSize)}) {
        RecordingSink sink;
        pagefile::Error error;
        QVERIFY2(pagefile::readDocument(path, sink, &error, blockSize), qPrintable(pageFileErrorText(error)));
        QVERIFY(sink.starts >= 1);
        if (inOneGo)
            QCOMPARE(sink.starts, 1);
        QCOMPARE(sink.format, expected.format);
        // QFAIL names the block size without printing documents that can run to thousands of
        // bytes.
        if (sink.document != expected.document)
            QFAIL(qPrintable(QStringLiteral("block size %1: document differs").arg(blockSize)));
        // The announced length is a lower bound on what start may report; only for UTF-8 must it
        // match the final document exactly.
        QVERIFY(sink.documentBytes >= sink.document.size());
        if (expected.format.isUtf8())
            QCOMPARE(sink.documentBytes, sink.document.size());
    }
}

void TestPageReading::editorLoadsTheFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("screenReader");
    QTest::newRow("gb18030") << chinesePage(3000) << false;
    QTest::newRow("gb18030, screen reader on") << chinesePage(3000) << true;
    QTest::newRow("utf-8 with bom") << "\xEF\xBB\xBF" + QByteArray("<p>中文</p>\r\n").repeated(5000) << false;
    QTest::newRow("gb18030 with raw bytes") << chinesePage(100) + "\x80" << false;
    QTest::newRow("empty") << QByteArray() << false;
}

// The page shows decode()'s document in its format, counts it, and has no undo history.
void TestPageReading::editorLoadsTheFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, screenReader);
    // Loading must give the same page whether or not assistive technology is reported active. The
    // setting is switched off again right after the load so it does not carry over into later
    // tests.
    QAccessible::setActive(screenReader);
    QsciScintilla editor;
    PageBuffer page(&editor);
    // Puts an old page with undo history in the editor and marks it unmodified, so the checks
    // below can see that loadFile replaced all of it.
    page.InsertAtCaret(QStringLiteral("<p>old page</p>"));
    page.setModified(0);
    QString error;
    QVERIFY2(page.loadFile(write(bytes), &error), qPrintable(error));
    QAccessible::setActive(false);
    const DecodedPage expected = pagefile::decode(bytes);
    QCOMPARE(page.GetText(), expected.document);
    QCOMPARE(page.format(), expected.format);
    QCOMPARE(page.encodedLength(), pagefile::encodedLength(expected.document, expected.format));
    QCOMPARE(page.status().size, sizeText(page.encodedLength()));
    QCOMPARE(page.status().lineCount, QString::number(page.GetLineCount()));
    // After a load the page reports itself modified, and the old page's undo history is gone.
    QCOMPARE(page.Modified(), 1);
    QVERIFY(!page.CanUndo());
    // The caret starts at byte 0 of the loaded text.
    QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0L);
    // Typing goes on as usual afterwards.
    page.InsertAtCaret(QStringLiteral("中"));
    QVERIFY(page.CanUndo());
    QCOMPARE(page.encodedLength(), pagefile::encodedLength(page.GetText(), page.format()));
}

void TestPageReading::unreadableFileKeepsThePage_data()
{
    QTest::addColumn<QString>("path");
    // A missing file and a folder both fail to open as a page.
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("no-such-page.html"));
    QTest::newRow("folder") << m_dir.path();
}

void TestPageReading::unreadableFileKeepsThePage()
{
    QFETCH(QString, path);
    QsciScintilla editor;
    PageBuffer page(&editor);
    page.InsertAtCaret(QStringLiteral("<p>中文</p>"));
    // Sets a known format, text, undo history and an unmodified flag, so the test can check that a
    // failed load changes none of them.
    page.setFormat(PageFormat{"UTF-8", false});
    page.setModified(0);
    QString error;
    QVERIFY(!page.loadFile(path, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(page.text(), QStringLiteral("<p>中文</p>"));
    QCOMPARE(page.format(), (PageFormat{"UTF-8", false}));
    QCOMPARE(page.Modified(), 0);
    QVERIFY(page.CanUndo());
}

void TestPageReading::largePageHasNoColours_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("screenReader");
    QTest::addColumn<bool>("coloured");

    const QString paragraph = QStringLiteral("<p>网页制作，中文字符“测试”。𠀀€ 0123456789abcdef</p>\r\n");
    // The editor holds UTF-8, so perParagraph is 75: 3 for "<p>", 3 bytes for each of the 16 BMP
    // characters, 4 for the supplementary one, 18 ASCII characters in the digits and space, and 6
    // more for "</p>\r\n".
    const qint64 perParagraph = paragraph.toUtf8().size(); // the bytes it takes in the editor
    const qint64 limit = PageBuffer::ColourLimit;
    const QByteArray head = "<meta charset=gb2312>\r\n"; // the same bytes in both
    // A GB18030 page whose text takes exactly documentBytes in the editor.
    auto gbPage = [&](qint64 documentBytes) {
        // The 23-byte head, then whole paragraphs, then 'x' padding, which is one byte in both
        // encodings. For example, 1000 gives (1000 - 23) / 75 = 13 paragraphs of 975 bytes, plus 2
        // padding bytes.
        const qint64 count = (documentBytes - head.size()) / perParagraph;
        return head + gb18030(paragraph).repeated(count) + QByteArray(documentBytes - head.size() - count * perParagraph, 'x');
    };
    // The page is coloured one byte under the limit but not at it, so ColourLimit is the smallest
    // size held without colours.
    QTest::newRow("gb18030 at the limit") << gbPage(limit) << false << false;
    QTest::newRow("gb18030 a byte under the limit") << gbPage(limit - 1) << false << true;
    QTest::newRow("gb18030 at the limit, screen reader on") << gbPage(limit) << true << false;
    // Each repeat is 15 UTF-8 bytes, so limit / 15 + 1 repeats exceed the limit by 1 to 15 bytes.
    QTest::newRow("utf-8 at the limit") << "\xEF\xBB\xBF" + QByteArray("<p>中文</p>\r\n").repeated(limit / 15 + 1) << false << false;
}

// A page too large for colours is held without style bytes; everything else about the editor
// stays as it was, and the next smaller page has its colours again.
void TestPageReading::largePageHasNoColours()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, screenReader);
    QFETCH(bool, coloured);
    using S = QsciScintillaBase;
    QAccessible::setActive(screenReader);
    QsciScintilla editor;
    PageBuffer page(&editor);
    // Custom word characters set before the load let the test check that loading a large page
    // keeps the editor's other settings.
    editor.SendScintilla(S::SCI_SETWORDCHARS, uintptr_t(0), "abc-");
    page.InsertAtCaret(QStringLiteral("<p>old page</p>"));
    QVERIFY(page.coloured());

    QString error;
    QVERIFY2(page.loadFile(write(bytes), &error), qPrintable(error));
    QAccessible::setActive(false);
    const DecodedPage expected = pagefile::decode(bytes);
    QCOMPARE(page.coloured(), coloured);
    // The editor's no-styles document option is on exactly when the page has no colours.
    QCOMPARE(bool(editor.SendScintilla(S::SCI_GETDOCUMENTOPTIONS) & S::SC_DOCUMENTOPTION_STYLES_NONE), !coloured);
    QVERIFY(page.GetText() == expected.document);
    QCOMPARE(page.encodedLength(), pagefile::encodedLength(expected.document, expected.format));
    QCOMPARE(page.status().lineCount, QString::number(page.GetLineCount()));
    QCOMPARE(editor.SendScintilla(S::SCI_GETCODEPAGE), long(S::SC_CP_UTF8));
    QCOMPARE(editor.SendScintilla(S::SCI_GETEOLMODE), long(S::SC_EOL_CRLF));
    // The first call with a null buffer returns the length. The second call fills the buffer, and
    // sorting makes the comparison independent of the order Scintilla reports.
    QByteArray wordChars(int(editor.SendScintilla(S::SCI_GETWORDCHARS, 0UL, static_cast<void *>(nullptr))), '\0');
    editor.SendScintilla(S::SCI_GETWORDCHARS, 0UL, static_cast<void *>(wordChars.data()));
    std::sort(wordChars.begin(), wordChars.end());
    QCOMPARE(wordChars, QByteArray("-abc"));
    QVERIFY(!page.CanUndo());

    // Typing and undoing work as on any page, and the size follows.
    editor.SendScintilla(S::SCI_GOTOPOS, 5L);
    // Inserts 5 UTF-8 bytes at byte 5: 3 for 中 and 2 for the CRLF. The next line finds exactly
    // those bytes at that offset.
    page.InsertAtCaret(QStringLiteral("中\r\n"));
    QCOMPARE(page.GetText().mid(5, 5), QByteArray("中\r\n"));
    QCOMPARE(page.encodedLength(), pagefile::encodedLength(page.GetText(), page.format()));
    QVERIFY(page.CanUndo());
    // Undo brings back the loaded document byte for byte, and the encoded length follows it.
    page.Undo();
    QVERIFY(page.GetText() == expected.document);
    QCOMPARE(page.encodedLength(), pagefile::encodedLength(expected.document, expected.format));

    // A new page is small again.
    page.SetText("");
    page.InsertAtCaret(QStringLiteral("<p>新页</p>"));
    QVERIFY(page.coloured());
    QCOMPARE(page.text(), QStringLiteral("<p>新页</p>"));
    QCOMPARE(page.encodedLength(), pagefile::encodedLength(page.GetText(), page.format()));
    QCOMPARE(editor.SendScintilla(S::SCI_GETCODEPAGE), long(S::SC_CP_UTF8));
    QVERIFY(page.CanUndo());
}

QTEST_MAIN(TestPageReading)
#include "tst_pagereading.moc"
