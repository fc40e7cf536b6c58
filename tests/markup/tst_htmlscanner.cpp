/*
 * Checks the HTML scanner three ways: the token kinds it gives for short fragments, whether a scan
 * restarted at a line start matches a full scan, and what the end state says about where a text
 * stops. Expected tokens are written as kind and text pieces. The pieces are joined into the
 * input, and the scanner's tokens are cut back into pieces for comparison, so each table row is
 * both the input and the answer. scan takes a token sink that returns whether to go on, plus an
 * optional callback that receives states as lines end.
 */
#include "markup/htmlscanner.h"
#include <QtTest>

using markup::HtmlKind;
using markup::HtmlScanner;
using markup::HtmlToken;
using K = HtmlKind;

namespace {

// One expected token: its kind and the exact bytes it covers. The defaulted equality lets whole
// lists be compared in a single check.
struct Piece
{
    K kind;
    QByteArray text;
    friend bool operator==(const Piece &, const Piece &) = default;
};
using Pieces = QList<Piece>;

// Concatenates the pieces' bytes to rebuild the scanner input for a row, so the expected tokens
// are contiguous by construction; {"<p", ">"} gives "<p>".
QByteArray joined(const Pieces &pieces)
{
    QByteArray text;
    for (const Piece &p : pieces)
        text += p.text;
    return text;
}

// Cuts each token's half-open range [start, end) out of the text. For "<a href", a token from 3 to
// 5 gives mid(3, 2) == "hr".
Pieces piecesOf(const QByteArray &text, const QList<HtmlToken> &tokens)
{
    Pieces pieces;
    for (const HtmlToken &t : tokens)
        pieces.append({t.kind, text.mid(t.start, t.end - t.start)});
    return pieces;
}

// Renders pieces as "kind:text" joined by " | " for the failure message; kinds print as their
// integer values.
QString describe(const Pieces &pieces)
{
    QStringList parts;
    for (const Piece &p : pieces)
        parts << QStringLiteral("%1:%2").arg(int(p.kind)).arg(QString::fromUtf8(p.text));
    return parts.join(QLatin1String(" | "));
}

// Uses CR LF breaks inside constructs that span lines: a JavaScript block comment, a quoted
// attribute value, an HTML comment, an ASP directive, CDATA, a DOCTYPE and an attribute whose
// value is on the next line. Restarting at each line start therefore lands inside every one of
// them.
const QByteArray MixedPage = "<html>\r\n<head><title>t&amp;t</title>\r\n"
                             "<script language=\"JavaScript\">\r\nvar s = 'a</b>'; /* two\r\nlines */\r\n</script>\r\n"
                             "<script language=vbscript>\r\nDim a ' note\r\n</script>\r\n"
                             "<body bgcolor=\"#fff\r\n\" onload=x>\r\n<!-- a\r\ncomment -->\r\n"
                             "<% If a Then %>\r\n<a href=\"<%= url %>\">链接</a>\r\n<%@ LANGUAGE = VBSCRIPT\r\n%>\r\n"
                             "<![CDATA[ x\r\n]]><?xml version=\"1.0\"?>\r\n<!DOCTYPE\r\nhtml>AT&T<img alt=\r\nx><br/>\r\n";

} // namespace

// Needed so a QTest column can hold Pieces.
Q_DECLARE_METATYPE(Pieces)

class TestHtmlScanner : public QObject
{
    Q_OBJECT
private slots:
    void tokens_data();
    void tokens();
    void everyByteOnceFromAnyLine();
    void stateAtAnOffset_data();
    void stateAtAnOffset();
    void scanEndsWhenTheSinkSaysSo();
};

void TestHtmlScanner::tokens_data()
{
    QTest::addColumn<Pieces>("pieces");
    // Whitespace inside a tag, including CR LF followed by a space, is its own TagSpace token, and
    // spaces around '=' stay apart from the name and the value.
    QTest::newRow("tag with every kind of value")
        << Pieces{{K::StartTag, "<IMG"}, {K::TagSpace, " "}, {K::AttributeName, "src"}, {K::Equals, "="},
                  {K::DoubleQuoted, "\"a.gif\""}, {K::TagSpace, "\r\n "}, {K::AttributeName, "alt"}, {K::Equals, "="},
                  {K::SingleQuoted, "'x y'"}, {K::TagSpace, " "}, {K::AttributeName, "width"}, {K::TagSpace, " "},
                  {K::Equals, "="}, {K::TagSpace, " "}, {K::Unquoted, "10"}, {K::TagSpace, " "},
                  {K::AttributeName, "ismap"}, {K::EmptyTagClose, "/>"}};
    QTest::newRow("end tag, text and entity")
        << Pieces{{K::Text, "a "}, {K::Entity, "&lt;"}, {K::Text, " b"}, {K::EndTag, "</p"}, {K::TagClose, ">"}};
    // A server block inside a quoted value splits the value: the opening quote and the text before
    // the block form one DoubleQuoted token, and the closing quote forms another.
    QTest::newRow("ASP inside a quoted value")
        << Pieces{{K::StartTag, "<a"},  {K::TagSpace, " "},    {K::AttributeName, "href"}, {K::Equals, "="},
                  {K::DoubleQuoted, "\"x?"}, {K::AspDelimiter, "<%"}, {K::AspText, "="}, {K::AspWord, "url"},
                  {K::AspDelimiter, "%>"}, {K::DoubleQuoted, "\""}, {K::TagClose, ">"}};
    // A block right after '=' is the whole value, with no Unquoted token around it.
    QTest::newRow("ASP as an unquoted value")
        << Pieces{{K::StartTag, "<img"}, {K::TagSpace, " "},      {K::AttributeName, "src"}, {K::Equals, "="},
                  {K::AspDelimiter, "<%"}, {K::AspText, " ="},    {K::AspWord, "pic"},       {K::AspText, " "},
                  {K::AspDelimiter, "%>"}, {K::TagClose, ">"}};
    QTest::newRow("ASP inside an unquoted value")
        << Pieces{{K::StartTag, "<img"}, {K::TagSpace, " "},      {K::AttributeName, "src"}, {K::Equals, "="},
                  {K::Unquoted, "a"},    {K::AspDelimiter, "<%"}, {K::AspText, "="},       {K::AspWord, "n"},
                  {K::AspDelimiter, "%>"}, {K::Unquoted, ".gif"}, {K::TagSpace, " "},      {K::AttributeName, "alt"},
                  {K::Equals, "="},      {K::Unquoted, "x"},      {K::TagClose, ">"}};
    QTest::newRow("ASP between attributes")
        << Pieces{{K::StartTag, "<option"}, {K::TagSpace, " "}, {K::AspDelimiter, "<%"}, {K::AspText, " "},
                  {K::AspWord, "If"}, {K::AspText, " "}, {K::AspWord, "s"}, {K::AspText, " "}, {K::AspDelimiter, "%>"},
                  {K::AttributeName, "selected"}, {K::AspDelimiter, "<%"}, {K::AspText, " "}, {K::AspWord, "End"},
                  {K::AspText, " "}, {K::AspWord, "If"}, {K::AspText, " "}, {K::AspDelimiter, "%>"},
                  {K::TagClose, ">"}};
    // The @ directive is one token up to its closing delimiter, while a plain block is split into
    // delimiters, words, strings, numbers and a quote comment that stops before "%>". The '%'
    // inside the string does not end the block.
    QTest::newRow("ASP string, comment, number, directive")
        << Pieces{{K::AspDirective, "<%@ LANGUAGE=\"VBSCRIPT\" %>"}, {K::AspDelimiter, "<%"}, {K::AspText, " "},
                  {K::AspString, "\"%\""}, {K::AspText, " "}, {K::AspNumber, "12"}, {K::AspText, " "},
                  {K::AspComment, "' c "}, {K::AspDelimiter, "%>"}};
    QTest::newRow("comment, declaration, CDATA, processing instruction")
        << Pieces{{K::Comment, "<!-- <a> -->"}, {K::Declaration, "<!DOCTYPE html>"}, {K::Cdata, "<![CDATA[<b>]]>"},
                  {K::Processing, "<?xml ?>"}};
    // A script with no language attribute is scanned as JavaScript. '<' and markup inside strings
    // or comments stay script tokens, and the line comment stops at "</script".
    QTest::newRow("JavaScript body")
        << Pieces{{K::StartTag, "<script"}, {K::TagClose, ">"}, {K::ScriptWord, "if"}, {K::ScriptSymbol, "("},
                  {K::ScriptNumber, "1"}, {K::ScriptSymbol, "<"}, {K::ScriptWord, "a"}, {K::ScriptSymbol, ")"},
                  {K::ScriptText, " "}, {K::ScriptDoubleQuoted, "\"<b>\""}, {K::ScriptText, " "},
                  {K::ScriptSingleQuoted, "'x'"}, {K::ScriptText, " "}, {K::ScriptBlockComment, "/* <p> */"},
                  {K::ScriptText, " "}, {K::ScriptLineComment, "// z"}, {K::EndTag, "</script"}, {K::TagClose, ">"}};
    // language=VBScript switches the body to the VbScript kinds, where ' starts a comment.
    QTest::newRow("VBScript body")
        << Pieces{{K::StartTag, "<script"}, {K::TagSpace, " "}, {K::AttributeName, "language"}, {K::Equals, "="},
                  {K::Unquoted, "VBScript"}, {K::TagClose, ">"}, {K::VbScriptWord, "Dim"}, {K::VbScriptText, " "},
                  {K::VbScriptString, "\"s\""}, {K::VbScriptText, " "}, {K::VbScriptNumber, "2"},
                  {K::VbScriptText, " "}, {K::VbScriptComment, "' n"}, {K::EndTag, "</script"}, {K::TagClose, ">"}};
    // An unclosed tag does not swallow the next "<b"; a new StartTag begins there.
    QTest::newRow("tag left open, next tag starts")
        << Pieces{{K::StartTag, "<a"}, {K::TagSpace, " "}, {K::StartTag, "<b"}, {K::TagClose, ">"}};
    // A '<' followed by a space or '>', and an '&' that forms no entity, stay inside a single Text
    // token.
    QTest::newRow("lone brackets and ampersands are text")
        << Pieces{{K::Text, "1 < 2 & 3 <> AT&T 中文"}};
}

void TestHtmlScanner::tokens()
{
    QFETCH(Pieces, pieces);
    const QByteArray text = joined(pieces);
    // Cutting the scanner's tokens back into pieces means a failure message shows exactly which
    // boundary or kind differs.
    const Pieces got = piecesOf(text, HtmlScanner::tokens(text));
    QVERIFY2(got == pieces, qPrintable(describe(got)));
}

// Tokens are contiguous and cover the page; starting again at any line with the state the
// previous line ended in gives the tokens a scan from the start gives from there on.
void TestHtmlScanner::everyByteOnceFromAnyLine()
{
    QList<HtmlToken> whole;
    QList<qsizetype> lineStarts{0};
    QList<HtmlScanner::State> states{0};
    // Arguments are the text, the start and end offsets, the starting state, the token sink and
    // the per-line state callback.
    HtmlScanner::scan(
        MixedPage, 0, MixedPage.size(), 0,
        [&](const HtmlToken &t) {
            whole.append(t);
            return true;
        },
        [&](HtmlScanner::State s) { states.append(s); });
    // Each token must begin where the previous one ended and be non-empty, and the last must end
    // at the page size: no gaps, overlaps or empty tokens.
    qsizetype at = 0;
    for (const HtmlToken &t : std::as_const(whole)) {
        QCOMPARE(t.start, at);
        QVERIFY(t.end > t.start);
        at = t.end;
    }
    QCOMPARE(at, MixedPage.size());

    // Only '\n' is looked at, so a CR LF pair counts as one line start.
    for (qsizetype i = 0; i < MixedPage.size(); ++i)
        if (MixedPage[i] == '\n')
            lineStarts.append(i + 1);
    // Equal sizes show the state callback ran once for each line feed.
    QCOMPARE(states.size(), lineStarts.size());
    for (int line = 1; line < lineStarts.size(); ++line) {
        QList<HtmlToken> rest;
        HtmlScanner::scan(MixedPage, lineStarts[line], MixedPage.size(), states[line], [&](const HtmlToken &t) {
            rest.append(t);
            return true;
        });
        // The first token may be the tail of one that began on an earlier line.
        QList<HtmlToken> expected;
        for (HtmlToken t : std::as_const(whole)) {
            if (t.end <= lineStarts[line])
                continue;
            // A resumed scan can only report a token from the point where it started reading. For
            // example, a comment spanning 10..40 that is resumed at 25 is expected as 25..40.
            t.start = std::max(t.start, lineStarts[line]);
            expected.append(t);
        }
        QVERIFY2(rest == expected, qPrintable(QStringLiteral("line %1").arg(line)));
    }
}

void TestHtmlScanner::stateAtAnOffset_data()
{
    // Each text is scanned to its end and the final state is classified. A closed script goes back
    // to text, and a half-written quoted value still counts as tag.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("where");
    QTest::newRow("text") << QByteArray("<p>a") << "text";
    QTest::newRow("after a script's end tag") << QByteArray("<script>x</script>") << "text";
    QTest::newRow("tag") << QByteArray("<p class=a ") << "tag";
    QTest::newRow("quoted value") << QByteArray("<p class=\"a ") << "tag";
    QTest::newRow("comment") << QByteArray("<!-- <p") << "comment";
    QTest::newRow("ASP") << QByteArray("<% x") << "asp";
    QTest::newRow("ASP inside a value") << QByteArray("<a href=\"<%= x") << "asp";
    QTest::newRow("script") << QByteArray("<script type=x>if (a") << "script";
    QTest::newRow("script comment") << QByteArray("<script>/* a") << "script";
}

void TestHtmlScanner::stateAtAnOffset()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, where);
    // The empty sink collects nothing; only the returned end state is used.
    const HtmlScanner::State s = HtmlScanner::scan(text, 0, text.size(), 0, {});
    // The checks run in this order, and anything unmatched counts as tag. The ASP-inside-a-value
    // row depends on isInAsp being asked before that fallback.
    const QString got = HtmlScanner::isText(s)        ? QStringLiteral("text")
                        : HtmlScanner::isInAsp(s)     ? QStringLiteral("asp")
                        : HtmlScanner::isInScript(s)  ? QStringLiteral("script")
                        : HtmlScanner::isInComment(s) ? QStringLiteral("comment")
                                                      : QStringLiteral("tag");
    QCOMPARE(got, where);
}

void TestHtmlScanner::scanEndsWhenTheSinkSaysSo()
{
    // The tokens are "<a", " ", "href", "=", "x", ">", so returning false on the first TagClose
    // stops the scan after six. That '>' sits at offset 9 and ends at 10.
    const QByteArray text = "<a href=x>b</a><p>";
    QList<HtmlToken> seen;
    HtmlScanner::scan(text, 0, text.size(), 0, [&](const HtmlToken &t) {
        seen.append(t);
        return t.kind != K::TagClose;
    });
    QCOMPARE(seen.size(), 6);
    QCOMPARE(seen.last(), (HtmlToken{K::TagClose, 9, 10}));
}

QTEST_MAIN(TestHtmlScanner)
#include "tst_htmlscanner.moc"
