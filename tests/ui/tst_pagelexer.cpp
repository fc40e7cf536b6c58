/*
 * Tests that PageLexer::scan gives every byte of a page the QsciLexerHTML style number expected
 * for it, and that an editor using PageLexer ends up with the same styles. Expected results are
 * written as pieces of text with one style each, and both the pieces and the lexer's runs are
 * expanded to one style per byte before they are compared. The editor tests read styles back with
 * SCI_GETSTYLEAT and compare them with a whole scan of the same bytes. This is done for texts that
 * abort the editor's built-in HTML lexer, after an insertion and a deletion at every character
 * boundary of a mixed page, and for a page too large to be coloured.
 */
#include "core/page/pagebuffer.h"
#include "ui/mainwindow.h"
#include "ui/pagelexer.h"
#include <Qsci/qsciscintilla.h>
#include <QtTest>

using H = QsciLexerHTML;

namespace {

// A piece of page text and the style every byte of it gets.
struct Piece
{
    // Raw bytes, so a Chinese character counts once for each of its UTF-8 bytes and gets its style
    // that many times.
    QByteArray text;
    int style;
};
using Pieces = QList<Piece>;

// Concatenates the pieces in order; this is the text handed to the lexer, and an empty list gives
// an empty array.
QByteArray joined(const Pieces &pieces)
{
    QByteArray text;
    for (const Piece &p : pieces)
        text += p.text;
    return text;
}

// Expands each piece to one entry per byte; for example {"<p", Tag} gives two Tag entries.
// Comparing per byte means the lexer may split or merge runs differently from the table, and a
// failure points at a single byte.
QList<int> bytewise(const Pieces &pieces)
{
    QList<int> styles;
    for (const Piece &p : pieces)
        styles += QList<int>(p.text.size(), p.style);
    return styles;
}

// Does the same for the runs that scan returns; run lengths are in bytes, so the result lines up
// with the byte-wise list built from pieces.
QList<int> bytewise(const QList<PageLexer::Run> &runs)
{
    QList<int> styles;
    for (const PageLexer::Run &run : runs)
        styles += QList<int>(run.length, run.style);
    return styles;
}

// Reads the style of every position from 0 up to the document length. Scintilla positions are byte
// offsets, so the list lines up with bytewise of the same bytes.
QList<int> editorStyles(QsciScintilla &editor)
{
    QList<int> styles;
    const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    for (long i = 0; i < length; ++i)
        styles << int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, i));
    return styles;
}

// Lets the editor colour what it has not coloured yet, as a repaint would.
void colourPending(QsciScintilla &editor)
{
    // Colours from the first unstyled position to the end (-1). Only the part the last change
    // invalidated is restyled, so the lexer has to restart correctly from the state it left there.
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED), -1L);
}

// A page with every construct that spans lines.
const QByteArray MixedPage = "<html>\r\n<head><title>t&amp;t</title>\r\n"
                             "<script language=\"JavaScript\">\r\nvar s = 'a</b>'; /* two\r\nlines */ // end\r\n</script>\r\n"
                             "<script language=\"VBScript\">\r\nDim a ' note\r\n</script>\r\n"
                             "</head><body bgcolor=\"#fff\r\n\" onload=x>\r\n<!-- a\r\ncomment -->\r\n"
                             "<% If a Then %>\r\n<a href=\"<%= url %>\">链接</a>\r\n<%@ LANGUAGE = VBSCRIPT\r\n%>\r\n"
                             "<![CDATA[ x\r\n]]><?xml version=\"1.0\"?>\r\n<!DOCTYPE\r\nhtml>AT&T<img alt=\r\nx><br/></body>\r\n</html>\r\n";

} // namespace

class TestPageLexer : public QObject
{
    Q_OBJECT
private slots:
    void styles_data();
    void styles();
    void textsThatAbortTheBuiltInLexer_data();
    void textsThatAbortTheBuiltInLexer();
    void restylingAfterAnEditMatchesAWholeScan_data();
    void restylingAfterAnEditMatchesAWholeScan();
    void pageWithoutColours();
};

// Each row's pieces join into the text to scan. The rows with an entity lacking its semicolon and
// an ASP block opened twice are the same texts the abort test feeds to the editor, so their exact
// styles are pinned here.
void TestPageLexer::styles_data()
{
    QTest::addColumn<Pieces>("pieces");
    QTest::newRow("tag, attribute and entity")
        << Pieces{{"<p", H::Tag},       {" ", H::OtherInTag}, {"class", H::Attribute}, {"=", H::OtherInTag},
                  {"\"x\"", H::HTMLDoubleQuotedString}, {">", H::Tag}, {"a", H::Default}, {"&amp;", H::Entity},
                  {"b", H::Default},    {"</p", H::Tag},       {">", H::Tag}};
    QTest::newRow("unknown tag, unknown attribute, number, value")
        << Pieces{{"<zz", H::UnknownTag}, {" ", H::OtherInTag}, {"foo", H::UnknownAttribute}, {"=", H::OtherInTag},
                  {"10%", H::HTMLNumber},  {" ", H::OtherInTag}, {"href", H::Attribute},        {"=", H::OtherInTag},
                  {"a.html", H::HTMLValue}, {">", H::Tag}};
    QTest::newRow("comment over two lines")
        << Pieces{{"a", H::Default}, {"<!-- x\r\ny -->", H::HTMLComment}, {"b", H::Default}};
    QTest::newRow("entity without its semicolon before a comment")
        << Pieces{{"AT&T", H::Default}, {"<!-- note -->", H::HTMLComment}};
    QTest::newRow("ASP block opened twice before a declaration")
        << Pieces{{"<%", H::ASPStart}, {"<%", H::ASPVBScriptDefault}, {"%>", H::ASPStart}, {"<!DOCTYPE html>", H::SGMLDefault}};
    QTest::newRow("ASP keyword, string and comment")
        << Pieces{{"<%", H::ASPStart},         {" ", H::ASPVBScriptDefault}, {"If", H::ASPVBScriptKeyword},
                  {" ", H::ASPVBScriptDefault}, {"a", H::ASPVBScriptIdentifier}, {" = ", H::ASPVBScriptDefault},
                  {"\"%\"", H::ASPVBScriptString}, {" ", H::ASPVBScriptDefault}, {"' c ", H::ASPVBScriptComment},
                  {"%>", H::ASPStart}};
    QTest::newRow("ASP directive") << Pieces{{"<%@ LANGUAGE=\"VBSCRIPT\" %>", H::ASPAtStart}, {"x", H::Default}};
    QTest::newRow("ASP inside an attribute value")
        << Pieces{{"<a", H::Tag},       {" ", H::OtherInTag},  {"href", H::Attribute}, {"=", H::OtherInTag},
                  {"\"", H::HTMLDoubleQuotedString}, {"<%", H::ASPStart}, {"=", H::ASPVBScriptDefault},
                  {"url", H::ASPVBScriptIdentifier}, {"%>", H::ASPStart}, {"\"", H::HTMLDoubleQuotedString},
                  {">", H::Tag}};
    QTest::newRow("JavaScript")
        << Pieces{{"<script", H::Tag},        {">", H::Tag},          {"var", H::JavaScriptKeyword},
                  {" ", H::JavaScriptDefault}, {"s", H::JavaScriptWord}, {" ", H::JavaScriptDefault},
                  {"=", H::JavaScriptSymbol},  {" ", H::JavaScriptDefault}, {"\"a</b>\\\"\"", H::JavaScriptDoubleQuotedString},
                  {";", H::JavaScriptSymbol},  {" ", H::JavaScriptDefault}, {"/* x */", H::JavaScriptComment},
                  {" ", H::JavaScriptDefault}, {"// y", H::JavaScriptCommentLine}, {"\r\n", H::JavaScriptDefault},
                  {"</SCRIPT", H::Tag},        {">", H::Tag}};
    QTest::newRow("VBScript")
        << Pieces{{"<script", H::Tag},     {" ", H::OtherInTag},   {"language", H::Attribute}, {"=", H::OtherInTag},
                  {"\"VBScript\"", H::HTMLDoubleQuotedString}, {">", H::Tag}, {"Dim", H::VBScriptKeyword},
                  {" ", H::VBScriptDefault}, {"a", H::VBScriptIdentifier}, {" ", H::VBScriptDefault},
                  {"' c", H::VBScriptComment}, {"\r\n", H::VBScriptDefault}, {"</script", H::Tag}, {">", H::Tag}};
    QTest::newRow("processing instruction, CDATA, empty-element end")
        << Pieces{{"<?xml version=\"1.0\"?>", H::XMLStart}, {"<![CDATA[<a>]]>", H::CDATA}, {"<br", H::Tag},
                  {"/>", H::XMLTagEnd}};
    QTest::newRow("tag left open") << Pieces{{"<a", H::Tag}, {" ", H::OtherInTag}, {"<b", H::Tag}, {">", H::Tag}};
    QTest::newRow("Chinese text") << Pieces{{"<p", H::Tag}, {">", H::Tag}, {"中文 & <", H::Default}, {"</p", H::Tag}, {">", H::Tag}};
}

void TestPageLexer::styles()
{
    QFETCH(Pieces, pieces);
    // The whole joined text is scanned in one call, so runs that span piece boundaries, such as
    // the comment over two lines, are covered.
    QCOMPARE(bytewise(PageLexer::scan(joined(pieces))), bytewise(pieces));
}

void TestPageLexer::textsThatAbortTheBuiltInLexer_data()
{
    // Texts that make the editing area's built-in HTML lexer abort; the first and third rows also
    // appear in styles_data with exact expectations.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("entity without its semicolon before a comment") << QByteArray("AT&T<!-- note -->");
    QTest::newRow("entity name before a declaration") << QByteArray("x&amp<!DOCTYPE html>");
    QTest::newRow("ASP block opened twice before a declaration") << QByteArray("<%<%%><!DOCTYPE html>");
}

// The editing area's own HTML lexer aborts the program on these; the page's colouring takes them.
void TestPageLexer::textsThatAbortTheBuiltInLexer()
{
    QFETCH(QByteArray, text);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Emptying the page first makes the editor hold exactly the inserted bytes, so its styles line
    // up one to one with scan(text).
    w.page().SetText("");
    w.page().InsertAtCaret(QByteArrayView(text));
    // A repaint lets the editor style what it shows, as it would on screen; the full colourise
    // after it makes sure every byte has a style before they are read.
    w.editor()->viewport()->repaint();
    w.editor()->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
    // Reaching this comparison also shows that the window survived styling the text.
    QCOMPARE(editorStyles(*w.editor()), bytewise(PageLexer::scan(text)));
}

void TestPageLexer::restylingAfterAnEditMatchesAWholeScan_data()
{
    // Each inserted text changes a state that lasts past the end of a line: a line break, a tag
    // opening, a quote, the end of a comment, of an ASP block or of a script, and the start of a
    // block comment.
    QTest::addColumn<QByteArray>("inserted");
    QTest::newRow("line break") << QByteArray("\r\n");
    QTest::newRow("opening bracket") << QByteArray("<");
    QTest::newRow("double quote") << QByteArray("\"");
    QTest::newRow("comment end") << QByteArray("-->");
    QTest::newRow("ASP end") << QByteArray("%>");
    QTest::newRow("script end") << QByteArray("</script>");
    QTest::newRow("block comment start") << QByteArray("/*");
}

// The editor colours again from the line of an edit on; that must give what a scan of the whole
// page gives, wherever the edit is.
void TestPageLexer::restylingAfterAnEditMatchesAWholeScan()
{
    QFETCH(QByteArray, inserted);
    QsciScintilla editor;
    // UTF-8 mode makes editor positions match the byte offsets of MixedPage, which holds Chinese
    // text.
    editor.setUtf8(true);
    PageLexer lexer;
    editor.setLexer(&lexer);
    editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, MixedPage.constData());
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
    // Baseline: a full colourise of the unedited page has to match the whole scan before any edit
    // is tried.
    QCOMPARE(editorStyles(editor), bytewise(PageLexer::scan(MixedPage)));
    // The bound includes MixedPage.size(), so an insertion after the last byte is tried as well.
    for (long at = 0; at <= MixedPage.size(); ++at) {
        // A byte of the form 10xxxxxx continues a UTF-8 character. Skipping these keeps every
        // insertion on a character boundary; a three-byte character gets one insertion point
        // before it and none inside it.
        if (at < MixedPage.size() && (uchar(MixedPage.at(at)) & 0xC0) == 0x80)
            continue; // inside a character
        editor.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, at, inserted.constData());
        colourPending(editor);
        // The expected text is the page with the insertion spliced in at the same byte offset the
        // editor was given.
        const QByteArray edited = MixedPage.left(at) + inserted + MixedPage.mid(at);
        QVERIFY2(editorStyles(editor) == bytewise(PageLexer::scan(edited)), qPrintable(QStringLiteral("insertion at %1").arg(at)));
        // Deleting exactly the inserted bytes restores MixedPage. Restyling after the deletion
        // must then give the original styles again, which checks restyling after removals too.
        editor.SendScintilla(QsciScintillaBase::SCI_DELETERANGE, at, long(inserted.size()));
        colourPending(editor);
        QVERIFY2(editorStyles(editor) == bytewise(PageLexer::scan(MixedPage)), qPrintable(QStringLiteral("deletion at %1").arg(at)));
    }
}

// A page too large for colours is only marked as styled, and the next page is coloured again.
void TestPageLexer::pageWithoutColours()
{
    using S = QsciScintillaBase;
    QsciScintilla editor;
    PageLexer lexer;
    editor.setLexer(&lexer);
    PageBuffer page(&editor);
    // Integer division and one extra copy always make the text longer than ColourLimit. For
    // example, with a 600-byte page and a limit of 1000 this gives 1000 / 600 + 1 = 2 copies, 1200
    // bytes.
    QByteArray large = MixedPage.repeated(PageBuffer::ColourLimit / MixedPage.size() + 1);
    page.SetText(large);
    QVERIFY(!page.coloured());
    editor.SendScintilla(S::SCI_COLOURISE, 0L, -1L);
    // End-styled reaching the full length means the whole page counts as styled even though no
    // colour was applied.
    QCOMPARE(editor.SendScintilla(S::SCI_GETENDSTYLED), long(large.size()));
    // The first byte, the second, the middle and the last are all expected to keep style 0.
    for (const long at : {0L, 1L, long(large.size() / 2), long(large.size() - 1)})
        QCOMPARE(editor.SendScintilla(S::SCI_GETSTYLEAT, at), 0L);
    // Releases the large copy; the buffer already holds the text.
    large = QByteArray();

    // A page within the limit set on the same buffer and editor has to be coloured again, not left
    // in the uncoloured mode.
    page.SetText(MixedPage);
    QVERIFY(page.coloured());
    editor.SendScintilla(S::SCI_COLOURISE, 0L, -1L);
    QCOMPARE(editorStyles(editor), bytewise(PageLexer::scan(MixedPage)));
}

QTEST_MAIN(TestPageLexer)
#include "tst_pagelexer.moc"
