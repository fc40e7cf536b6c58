/*
 * Tests PageBuffer, which is built fresh on a new QsciScintilla for each test, and the free
 * function sizeText. Text goes in through SetText, InsertAtCaret and loadDocument, and comes back
 * as raw bytes from GetText or as decoded text from text(). Each change updates a status with a
 * size text and a line count, sent by statusChanged, and sets the Modified flag, which the tests
 * clear with setModified(0) before the step under check.
 */
#include "core/page/pagebuffer.h"
#include <Qsci/qsciscintilla.h>
#include <QSignalSpy>
#include <QtTest>

class TestPageBuffer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sizeText_data();
    void sizeText();
    void insertionsAppearInCallOrder();
    void insertReplacesSelection_data();
    void insertReplacesSelection();
    void emptyInsertWithoutSelectionChangesNothing();
    void pageChangedRunsAfterEachPiece();
    void everyKindOfChangeRefreshesStatus();
    void textWithNulAndRawBytesSurvives();
    void loadForgetsUndo();

private:
    QsciScintilla *m_editor = nullptr;
    // Owning raw pointers; cleanup deletes the page before the editor it wraps.
    PageBuffer *m_page = nullptr;
};

void TestPageBuffer::init()
{
    m_editor = new QsciScintilla;
    m_page = new PageBuffer(m_editor);
}

void TestPageBuffer::cleanup()
{
    delete m_page;
    delete m_editor;
}

void TestPageBuffer::sizeText_data()
{
    // The size is bytes/1024 rounded to two decimals with trailing zeros dropped: 6/1024≈0.0059
    // gives 0.01k, 128/1024=0.125 rounds up to 0.13k, and 1126/1024≈1.0996 gives 1.10, shown as
    // 1.1k.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << "0k";
    QTest::newRow("5 bytes rounds to 0") << qint64(5) << "0k";
    QTest::newRow("6 bytes rounds up to 0.01") << qint64(6) << "0.01k";
    QTest::newRow("128") << qint64(128) << "0.13k";
    QTest::newRow("just under a half rounds down") << qint64(1029) << "1k";
    QTest::newRow("1023") << qint64(1023) << "1k";
    QTest::newRow("1024") << qint64(1024) << "1k";
    QTest::newRow("1536") << qint64(1536) << "1.5k";
    QTest::newRow("one decimal") << qint64(1126) << "1.1k";
    // No larger unit is ever used; even 20 MiB is shown in k.
    QTest::newRow("20 MiB") << qint64(20 * 1024 * 1024) << "20480k";
    QTest::newRow("3 GiB stays exact") << qint64(3) * 1024 * 1024 * 1024 + 512 << "3145728.5k";
}

void TestPageBuffer::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(::sizeText(bytes), text);
}

void TestPageBuffer::insertionsAppearInCallOrder()
{
    m_page->InsertAtCaret(QStringLiteral("a"));
    m_page->InsertAtCaret(QStringLiteral("b"));
    m_page->InsertAtCaret(QStringLiteral("c"));
    QCOMPARE(m_page->GetText(), QByteArray("abc"));
    // The caret sits after the last insertion, at byte 3.
    QCOMPARE(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 3L);
    QCOMPARE(m_page->GetSelectionLength(), 0);
    // From the middle of the text, later pieces follow earlier ones too.
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 1L);
    m_page->InsertAtCaret(QStringLiteral("中"));
    m_page->InsertAtCaret(QStringLiteral("文"));
    QCOMPARE(m_page->text(), QStringLiteral("a中文bc"));
}

void TestPageBuffer::insertReplacesSelection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");
    // Replacing bytes 4..7 with the four bytes of "<hr>" leaves the caret at 4+4=8. A backwards
    // selection covers the same range, and "X" leaves the caret at 5.
    QTest::newRow("replace word") << "one two three" << 4 << 7 << "<hr>" << "one <hr> three" << 8;
    QTest::newRow("backwards selection") << "one two three" << 7 << 4 << "X" << "one X three" << 5;
    QTest::newRow("empty text deletes selection") << "one two" << 3 << 7 << "" << "one" << 3;
    QTest::newRow("select all") << "abc" << 0 << 3 << "<p></p>" << "<p></p>" << 7;
}

void TestPageBuffer::insertReplacesSelection()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, insert);
    QFETCH(QString, expected);
    QFETCH(int, caret);
    // SetText takes bytes, so the row's text is converted to UTF-8 first.
    m_page->SetText(text.toUtf8());
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, long(from), long(to));
    m_page->InsertAtCaret(insert);
    QCOMPARE(m_page->text(), expected);
    QCOMPARE(m_page->GetSelectionLength(), 0);
    QCOMPARE(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), long(caret));
}

void TestPageBuffer::emptyInsertWithoutSelectionChangesNothing()
{
    m_page->SetText("abc");
    // The flag is cleared so the test can see that the empty insert does not set it.
    m_page->setModified(0);
    m_page->InsertAtCaret(QString());
    QCOMPARE(m_page->GetText(), QByteArray("abc"));
    QCOMPARE(m_page->Modified(), 0);
}

void TestPageBuffer::pageChangedRunsAfterEachPiece()
{
    QStringList sizes;
    connect(m_page, &PageBuffer::statusChanged, this, [&](const PageStatus &s) { sizes << s.size + "/" + s.lineCount; });
    // 128 bytes show as 0.13k on one line; adding "\r\n" makes 130 bytes, still 0.13k but two
    // lines.
    m_page->InsertAtCaret(QString(128, QLatin1Char('x')));
    m_page->InsertAtCaret(QStringLiteral("\r\n"));
    // Checked with contains, so extra status signals in between do not matter.
    QVERIFY(sizes.contains(QStringLiteral("0.13k/1")));
    QCOMPARE(sizes.last(), QStringLiteral("0.13k/2"));
    QCOMPARE(m_page->Modified(), 1);
}

void TestPageBuffer::everyKindOfChangeRefreshesStatus()
{
    m_page->SetText("abc");
    QSignalSpy spy(m_page, &PageBuffer::statusChanged);
    m_page->setModified(0);
    m_page->SelectAll();
    m_page->Cut();
    QCOMPARE(m_page->status().size, QStringLiteral("0k"));
    QCOMPARE(m_page->Modified(), 1);
    m_page->setModified(0);
    m_page->Undo();
    QCOMPARE(m_page->GetText(), QByteArray("abc"));
    QCOMPARE(m_page->Modified(), 1);
    m_page->setModified(0);
    m_page->Paste();
    QCOMPARE(m_page->Modified(), 1);
    // The cut, the undo and the paste each refresh the status.
    QVERIFY(spy.count() >= 3);
}

void TestPageBuffer::textWithNulAndRawBytesSurvives()
{
    // The explicit length keeps the NUL; the \r\n, \r and \n breaks make four lines.
    const QByteArray doc("a\0b\xff\r\nc\rd\n", 10);
    m_page->SetText(doc);
    QCOMPARE(m_page->GetText(), doc);
    QCOMPARE(m_page->GetLineCount(), 4);
}

void TestPageBuffer::loadForgetsUndo()
{
    m_page->InsertAtCaret(QStringLiteral("typed"));
    QVERIFY(m_page->CanUndo());
    DecodedPage page;
    page.document = "<p>loaded</p>";
    // Loading replaces the text, clears the undo history, and still marks the page modified.
    m_page->loadDocument(page);
    QVERIFY(!m_page->CanUndo());
    QCOMPARE(m_page->GetText(), QByteArray("<p>loaded</p>"));
    QCOMPARE(m_page->Modified(), 1);
}

// A full application is needed because QsciScintilla is a widget.
QTEST_MAIN(TestPageBuffer)
#include "tst_pagebuffer.moc"
