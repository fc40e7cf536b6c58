/*
 * Tests the helpers around the page checker. Server blocks are masked so the checker sees plain
 * markup at the same line and column positions, and the checker's input is prepared. Other tests
 * cover recognising an HTML5 doctype, a fragment or a style sheet, and choosing which reported
 * problems to show under each rule set. The rest cover pulling problem positions back into the
 * page, dropping repeats, and turning keys and arguments into Chinese messages.
 */
#include "markup/checkmessages.h"
#include "markup/pagecheck.h"

#include <QtTest>

using markup::maskServerBlocks;

namespace {
// Builds a problem as the checker would report it. The fixed English text is what messages expects
// back for a key that has no translation.
CheckProblem problemAt(int line, int column, const QByteArray &key, const QStringList &arguments = {})
{
    CheckProblem p;
    p.line = line;
    p.column = column;
    p.key = key;
    p.arguments = arguments;
    p.text = QStringLiteral("English text");
    return p;
}
} // namespace

class TestPageCheck : public QObject
{
    Q_OBJECT
private slots:
    void masking_data();
    void masking();
    void maskingKeepsPositions();
    void prepared();
    void html5Doctype_data();
    void html5Doctype();
    void fragment_data();
    void fragment();
    void styleSheet_data();
    void styleSheet();
    void reported_data();
    void reported();
    void placing_data();
    void placing();
    void repeatedReportsDropped();
    void messages_data();
    void messages();
};

void TestPageCheck::masking_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("masked");

    // Blocks between tags, inside script text, inside comments or left unfinished are kept. A
    // block inside a tag becomes spaces, and one inside an attribute value becomes x, one per
    // character, so a later parse still sees a whole tag.
    QTest::newRow("between tags") << QByteArray("<p><%=x%></p><% If a > b Then %>") << QByteArray("<p><%=x%></p><% If a > b Then %>");
    QTest::newRow("between attributes")
        << QByteArray("<td <%If x%>class=\"a\"<%End If%>>a</td>") << QByteArray("<td         class=\"a\"          >a</td>");
    QTest::newRow("in a quoted value") << QByteArray("<img src=\"<%=p%>/a.gif\">") << QByteArray("<img src=\"xxxxxx/a.gif\">");
    QTest::newRow("quotes inside the block")
        << QByteArray("<a href=\"x.asp?id=<%=rs(\"id\")%>\">x</a>") << QByteArray("<a href=\"x.asp?id=xxxxxxxxxxxxx\">x</a>");
    QTest::newRow("single-quoted value") << QByteArray("<a title='<%=\"it's\"%>'>") << QByteArray("<a title='xxxxxxxxxxx'>");
    QTest::newRow("unquoted value") << QByteArray("<input value=<%=v%> name=n>") << QByteArray("<input value=xxxxxx name=n>");
    // Characters are counted, not bytes: the block's nine characters, including two Chinese ones,
    // give nine x.
    QTest::newRow("Chinese in the block") << QByteArray("<img alt=\"<%=\"中文\"%>\">") << QByteArray("<img alt=\"xxxxxxxxx\">");
    QTest::newRow("character outside the BMP")
        << QByteArray("<b <%=\"\xF0\x9D\x84\x9E\"%>>") << QByteArray("<b         >");
    // Each CR and LF in the block is kept where it was, and only the other characters turn into
    // spaces.
    QTest::newRow("line breaks kept")
        << QByteArray("<td <%If x Then\r\n y\rz\n%>>") << QByteArray("<td            \r\n  \r \n  >");
    QTest::newRow("two blocks in one value")
        << QByteArray("<a href=\"<%=a%>?<%=b%>\">") << QByteArray("<a href=\"xxxxxx?xxxxxx\">");
    // The '>' inside the block does not end the tag.
    QTest::newRow("block with > inside a tag") << QByteArray("<td <%If a>b Then%>x>") << QByteArray("<td                x>");
    QTest::newRow("script text") << QByteArray("<script>if(a<b){x=\"<%=y%>\"}</script>")
                                 << QByteArray("<script>if(a<b){x=\"<%=y%>\"}</script>");
    // The '<' in the script text does not confuse tag detection after "</script>".
    QTest::newRow("after a script") << QByteArray("<script>a<b</script><b <%=c%>>") << QByteArray("<script>a<b</script><b       >");
    QTest::newRow("comment") << QByteArray("<!-- <a <%=x%>> --><a <%=y%>>") << QByteArray("<!-- <a <%=x%>> --><a       >");
    QTest::newRow("unfinished block") << QByteArray("<a <%=x\n") << QByteArray("<a <%=x\n");
    // Each invalid byte counts as one character, so the six-character block plus the space before
    // it gives seven spaces.
    QTest::newRow("invalid byte") << QByteArray("<a <%\xFF\xFE%>>") << QByteArray("<a       >");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestPageCheck::masking()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, masked);
    QCOMPARE(maskServerBlocks(page), masked);
}

// Every character after a masked block keeps its line and code-point column.
void TestPageCheck::maskingKeepsPositions()
{
    const QByteArray page = "<p title=\"<%=\"中\xF0\x9D\x84\x9E\"%>\">\t<b <%=1%>>x</p>\r\n<i <%\r\n%>>y";
    const QByteArray masked = maskServerBlocks(page);
    // Numbers each code point by line and column. CR LF, a lone CR and LF each count as one break,
    // and a surrogate pair counts as one column.
    auto positions = [](const QByteArray &bytes) {
        QList<QPair<int, int>> out;
        int line = 1, column = 1;
        const QString text = QString::fromUtf8(bytes);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                ++line;
                column = 1;
                continue;
            }
            if (c.isHighSurrogate())
                ++i;
            out.append({line, column++});
        }
        return out;
    };
    QCOMPARE(positions(masked), positions(page));
    // The multi-line block inside <i> became spaces around its kept CR LF.
    QVERIFY(masked.endsWith(">x</p>\r\n<i   \r\n  >y"));
}

// What the checker reads counts characters as the editing area does, and the tags with blocks
// are known by position.
void TestPageCheck::prepared()
{
    using namespace std::string_view_literals;
    // The sv literal keeps the embedded NUL, where a plain C string would end. The split after
    // \xC3 stops the following d from being read as part of that hex escape.
    const std::string_view raw = "<p>a\0b\rc\xFF\xC3" "d\r\n<td <%=x%>>\n中<b\tclass=<%=c%>>\n<i>\xF0\x9D\x84\x9E</i>"sv;
    const QByteArray page(raw.data(), qsizetype(raw.size()));
    const markup::CheckInput input = markup::prepareCheck(page);
    // The NUL becomes a space, a lone CR becomes LF while CR LF stays, each invalid byte becomes
    // '?', and the tags holding blocks are masked.
    QCOMPARE(input.masked, QByteArray("<p>a b\nc??d\r\n<td       >\n中<b\tclass=xxxxxx>\n<i>\xF0\x9D\x84\x9E</i>"));
    QCOMPARE(input.blockTags, (QList<QPoint>{{3, 1}, {4, 2}}));
    // The page has no html element, so it is a fragment.
    QVERIFY(input.fragment);
    QVERIFY(!markup::prepareCheck("<html><body><p>").fragment);
}

void TestPageCheck::html5Doctype_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("html5");
    // Only a doctype naming just html counts: any case, extra blanks, or the legacy-compat system
    // id. Before it may come only a BOM, comments, an ASP directive and whitespace. A doctype
    // missing its '>' does not count.
    QTest::newRow("plain") << QByteArray("<!DOCTYPE html>\n<html>") << true;
    QTest::newRow("lower case, blanks") << QByteArray("  <!doctype  HTML >") << true;
    QTest::newRow("legacy compat") << QByteArray("<!DOCTYPE html SYSTEM \"about:legacy-compat\">") << true;
    QTest::newRow("after BOM, comment, ASP directive")
        << QByteArray("\xEF\xBB\xBF<%@ Language=VBScript %>\r\n<!-- x -->\r\n<!DOCTYPE html>") << true;
    QTest::newRow("HTML 4.01")
        << QByteArray("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">") << false;
    QTest::newRow("XHTML") << QByteArray("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">") << false;
    QTest::newRow("none") << QByteArray("<html><body>") << false;
    QTest::newRow("after an element") << QByteArray("<p>x</p><!DOCTYPE html>") << false;
    QTest::newRow("cut off") << QByteArray("<!DOCTYPE html") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPageCheck::html5Doctype()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, html5);
    QCOMPARE(markup::hasHtml5Doctype(page), html5);
    // The default rules follow the doctype: Html5 when present, otherwise Legacy.
    QCOMPARE(markup::defaultRules(page), html5 ? CheckRules::Html5 : CheckRules::Legacy);
}

void TestPageCheck::fragment_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("fragment");
    // An html element or a doctype makes a whole document. The name must match exactly, so htmlx
    // does not, and an empty page is a fragment.
    QTest::newRow("paragraphs") << QByteArray("<p>a</p><table><tr><td>b</td></tr></table>") << true;
    QTest::newRow("html element") << QByteArray("<HTML lang=zh>\n<body>") << false;
    QTest::newRow("bare html") << QByteArray("<html>") << false;
    QTest::newRow("doctype only") << QByteArray("<!DOCTYPE html>\n<p>x") << false;
    QTest::newRow("html-like name") << QByteArray("<htmlx>a</htmlx>") << true;
    QTest::newRow("empty") << QByteArray() << true;
}

void TestPageCheck::fragment()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, fragment);
    QCOMPARE(markup::isFragment(page), fragment);
}

void TestPageCheck::styleSheet_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("css");
    // A saved file is judged by its extension alone, in any case. An unsaved one is judged by
    // whether its text reads as rules rather than markup, and empty text does not count.
    QTest::newRow("named .css") << "/s/site.CSS" << QByteArray("<p>") << true;
    QTest::newRow("named .asp") << "/s/a.asp" << QByteArray("a{color:red}") << false;
    QTest::newRow("unsaved rules") << QString() << QByteArray("body { color: red }") << true;
    QTest::newRow("unsaved page") << QString() << QByteArray("<style>p{}</style>") << false;
    QTest::newRow("unsaved empty") << QString() << QByteArray() << false;
}

void TestPageCheck::styleSheet()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, page);
    QFETCH(bool, css);
    QCOMPARE(markup::isStyleSheet(path, page), css);
}

void TestPageCheck::reported_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fragment");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<bool>("html5");

    // After the key and arguments, the columns are: whether the page is a fragment, then whether
    // the problem shows under Legacy and under Html5. Newer attributes and runat are hidden under
    // both sets, and old elements, attributes and unquoted values are hidden only under Legacy.
    const QStringList none;
    QTest::newRow("newer attribute") << QByteArray("PROPRIETARY_ATTRIBUTE") << QStringList{"<video>", "playsinline"} << false << false << false;
    // Attribute names are matched regardless of case.
    QTest::newRow("newer attribute, upper case") << QByteArray("PROPRIETARY_ATTRIBUTE") << QStringList{"<img>", "LOADING"} << false << false << false;
    QTest::newRow("runat") << QByteArray("PROPRIETARY_ATTRIBUTE") << QStringList{"<form>", "runat"} << false << false << false;
    QTest::newRow("old attribute") << QByteArray("PROPRIETARY_ATTRIBUTE") << QStringList{"<body>", "topmargin"} << false << false << true;
    QTest::newRow("unknown attribute") << QByteArray("PROPRIETARY_ATTRIBUTE") << QStringList{"<p>", "foo"} << false << true << true;
    QTest::newRow("old element") << QByteArray("PROPRIETARY_ELEMENT") << QStringList{"<marquee>"} << false << false << true;
    QTest::newRow("old element placed") << QByteArray("TAG_NOT_ALLOWED_IN") << QStringList{"<bgsound>", "body"} << false << false << true;
    QTest::newRow("other element placed") << QByteArray("TAG_NOT_ALLOWED_IN") << QStringList{"<td>", "body"} << false << true << true;
    QTest::newRow("unquoted value") << QByteArray("MISSING_QUOTEMARK_OPEN") << QStringList{"align"} << false << false << true;
    QTest::newRow("missing doctype") << QByteArray("MISSING_DOCTYPE") << none << false << true << true;
    // For a fragment, a missing doctype or title and an implied body are hidden, but other implied
    // tags and missing end tags still show.
    QTest::newRow("missing doctype, fragment") << QByteArray("MISSING_DOCTYPE") << none << true << false << false;
    QTest::newRow("missing title, fragment") << QByteArray("MISSING_TITLE_ELEMENT") << none << true << false << false;
    QTest::newRow("implicit body, fragment") << QByteArray("INSERTING_TAG") << QStringList{"body"} << true << false << false;
    QTest::newRow("implicit b, fragment") << QByteArray("INSERTING_TAG") << QStringList{"b"} << true << true << true;
    QTest::newRow("end tag, fragment") << QByteArray("MISSING_ENDTAG_FOR") << QStringList{"b"} << true << true << true;
}

void TestPageCheck::reported()
{
    QFETCH(QByteArray, key);
    QFETCH(QStringList, arguments);
    QFETCH(bool, fragment);
    QFETCH(bool, legacy);
    QFETCH(bool, html5);
    const CheckProblem problem = problemAt(1, 1, key, arguments);
    QCOMPARE(markup::isReported(problem, CheckRules::Legacy, fragment), legacy);
    QCOMPARE(markup::isReported(problem, CheckRules::Html5, fragment), html5);
}

void TestPageCheck::placing_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QPoint>("reported"); // x: line, y: column
    QTest::addColumn<QPoint>("placed");

    QTest::newRow("inside") << QByteArray("ab\ncd") << QPoint(2, 2) << QPoint(2, 2);
    QTest::newRow("whole page") << QByteArray("ab") << QPoint(0, 5) << QPoint(0, 0);
    QTest::newRow("past the line's end") << QByteArray("ab\ncd\n") << QPoint(1, 9) << QPoint(1, 2);
    QTest::newRow("past the end, Chinese") << QByteArray("中文\n") << QPoint(1, 3) << QPoint(1, 2);
    // A line past the last becomes the last line with its column kept. An empty last line moves to
    // the last character of the line before, while an empty line in the middle keeps column 1.
    QTest::newRow("one line past the last") << QByteArray("ab\ncde") << QPoint(3, 1) << QPoint(2, 1);
    QTest::newRow("on the empty last line") << QByteArray("ab\ncde\n") << QPoint(3, 1) << QPoint(2, 3);
    QTest::newRow("two past, CR LF") << QByteArray("ab\r\ncde\r\n") << QPoint(4, 1) << QPoint(2, 3);
    QTest::newRow("lone CR") << QByteArray("ab\rcde\r") << QPoint(2, 7) << QPoint(2, 3);
    // Columns count code points, so the two characters outside the BMP give a last column of 2.
    QTest::newRow("character outside the BMP") << QByteArray("\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E") << QPoint(1, 3) << QPoint(1, 2);
    QTest::newRow("empty page") << QByteArray() << QPoint(1, 1) << QPoint(1, 1);
    QTest::newRow("empty line") << QByteArray("a\n\nb") << QPoint(2, 4) << QPoint(2, 1);
}

void TestPageCheck::placing()
{
    QFETCH(QByteArray, page);
    QFETCH(QPoint, reported);
    QFETCH(QPoint, placed);
    QList<CheckProblem> problems{problemAt(reported.x(), reported.y(), "X")};
    markup::placeProblems(problems, page);
    QCOMPARE(problems.size(), 1);
    QCOMPARE(QPoint(problems[0].line, problems[0].column), placed);
}

void TestPageCheck::repeatedReportsDropped()
{
    const CheckProblem title = problemAt(1, 1, "MISSING_TITLE_ELEMENT");
    const CheckProblem doctype = problemAt(1, 1, "MISSING_DOCTYPE");
    const CheckProblem later = problemAt(2, 1, "MISSING_TITLE_ELEMENT");
    // placeProblems sorts by position, keeps reports at one position in the order they came in
    // (title before doctype), and drops the identical second title report.
    QList<CheckProblem> problems{later, title, doctype, title};
    markup::placeProblems(problems, "a\nb");
    QCOMPARE(problems, (QList<CheckProblem>{title, doctype, later}));
}

void TestPageCheck::messages_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Arguments go into the template by position, so here the first argument appears second and is
    // wrapped as an end tag.
    QTest::newRow("arguments reordered") << QByteArray("MISSING_ENDTAG_BEFORE") << QStringList{"b", "</p>"} << "</p> 之前缺少 </b>";
    QTest::newRow("three arguments") << QByteArray("BAD_ATTRIBUTE_VALUE") << QStringList{"<body>", "bgcolor", "#fff"}
                                     << "<body> 的属性“bgcolor”的值“#fff”无效";
    QTest::newRow("no arguments") << QByteArray("MISSING_DOCTYPE") << QStringList() << "缺少 <!DOCTYPE> 声明";
    // An argument that contains "%1%2" is inserted as it stands and not expanded again.
    QTest::newRow("argument that looks like a place holder")
        << QByteArray("ANCHOR_NOT_UNIQUE") << QStringList{"<a>", "%1%2"} << "<a> 的锚点名“%1%2”已经定义过";
    QTest::newRow("first and last keys") << QByteArray("ADDED_MISSING_CHARSET") << QStringList{"<head>"} << "已在 <head> 中加入缺少的 <meta charset=...>";
    QTest::newRow("last key") << QByteArray("XML_ID_SYNTAX") << QStringList{"<a>", "x:y"} << "<a> 的 ID“x:y”使用了 XML ID 语法";
    // An unknown key falls back to the problem's own text.
    QTest::newRow("unknown key") << QByteArray("SOMETHING_NEW") << QStringList{"x"} << "English text";
}

void TestPageCheck::messages()
{
    QFETCH(QByteArray, key);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CheckProblem problem = problemAt(1, 1, key, arguments);
    QCOMPARE(markup::problemMessage(problem), message);
    // hasChineseMessage is true for every key in these rows except the unknown one.
    QCOMPARE(markup::hasChineseMessage(key), key != "SOMETHING_NEW");
}

QTEST_MAIN(TestPageCheck)
#include "tst_pagecheck.moc"
