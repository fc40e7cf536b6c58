/*
 * Tests the tag reader and writer on small marked pages and on a corpus of real pages. Each read
 * case takes a caret from its marked text, reads the tag model there with readTag, and compares a
 * one-line summary built by describe. Write cases collect edits with setAttribute, or list them by
 * attribute index, and compare what writeTag makes of the page. The corpus test finds each start
 * tag with HtmlScanner, reads it with readTagAt, and checks that writing it back with no edits
 * gives its bytes, and that one changed value alters only that value's bytes.
 */
#include "markup/tagreader.h"
#include "markup/tagwriter.h"
#include "support/markedtext.h"
#include <QDir>
#include <QtTest>

using namespace markup;

namespace {

// A tag model in one line: name, then each attribute as name, "=" and the value in its quotes.
QByteArray describe(const TagReading &r)
{
    // Any problem becomes a fixed label and no tag is shown; only None goes on to list the tag's
    // name and attributes.
    switch (r.problem) {
    case TagProblem::None: break;
    case TagProblem::NoTag: return "no tag";
    case TagProblem::Unclosed: return "unclosed";
    case TagProblem::InComment: return "in comment";
    case TagProblem::InScript: return "in script";
    case TagProblem::InAsp: return "in asp";
    case TagProblem::NoStartTag: return "no start tag";
    }
    QByteArray d = r.tag.name;
    for (const TagAttribute &a : r.tag.attributes) {
        d += ' ';
        // A server block among the attributes is shown in braces, as in "{<% End If %>}", so the
        // rows can tell it apart from a real attribute.
        if (a.asp) {
            d += "{" + a.name + "}";
            continue;
        }
        d += a.name;
        // The quote stored with the attribute is put back around the value. The "a href=" row
        // shows that a bare '=' counts as having a value, an empty one.
        if (a.hasValue())
            d += '=' + (a.quote ? QByteArray(1, a.quote) : QByteArray()) + a.value
                    + (a.quote ? QByteArray(1, a.quote) : QByteArray());
    }
    return d;
}

// Reads the installed *.zh-cn.html pages and every file in the test data asp directory. A file
// that fails to open is left out, so the list may be short or empty.
QList<QByteArray> corpusFiles()
{
    QList<QByteArray> pages;
    const QDir reference(QStringLiteral("/usr/share/debian-reference"));
    for (const QString &name : reference.entryList({QStringLiteral("*.zh-cn.html")}, QDir::Files)) {
        QFile f(reference.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            pages.append(f.readAll());
    }
    const QDir asp(QStringLiteral(ZANTRY_TEST_DATA "/asp"));
    for (const QString &name : asp.entryList(QDir::Files)) {
        QFile f(asp.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            pages.append(f.readAll());
    }
    return pages;
}

} // namespace

class TestTagReader : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void rangesPointAtTheBytes();
    void write_data();
    void write();
    void editsByIndex();
    void openElements_data();
    void openElements();
    void corpus();
};

void TestTagReader::read_data()
{
    QTest::addColumn<QByteArray>("marked");
    QTest::addColumn<QByteArray>("expected");
    // The caret counts as in the tag on the '<', anywhere up to and including the '>', and on the
    // byte just after the '>'.
    QTest::newRow("caret in the name") << QByteArray("x<i|mg src=a.gif>") << QByteArray("img src=a.gif");
    QTest::newRow("caret on the <") << QByteArray("x|<br>") << QByteArray("br");
    QTest::newRow("caret just inside the >") << QByteArray("<p class=\"a\"|>") << QByteArray("p class=\"a\"");
    QTest::newRow("caret right after the >") << QByteArray("<b>|text") << QByteArray("b");
    QTest::newRow("caret in a quoted value over lines")
        << QByteArray("<a title=\"one\r\nt|wo\">") << QByteArray("a title=\"one\r\ntwo\"");
    QTest::newRow("quotes, case and spacing")
        << QByteArray("<IMG SRC = 'a b.gif'\r\n\tAlt=\"x\" width=10|>")
        << QByteArray("IMG SRC='a b.gif' Alt=\"x\" width=10");
    QTest::newRow("attributes without values") << QByteArray("<input checked| disabled>")
                                               << QByteArray("input checked disabled");
    QTest::newRow("equals with nothing after it") << QByteArray("<a href=|>") << QByteArray("a href=");
    QTest::newRow("duplicate attributes") << QByteArray("<a id=1 ID=\"2\"|>") << QByteArray("a id=1 ID=\"2\"");
    QTest::newRow("ASP inside a quoted value")
        << QByteArray("<a href=\"<%=url%>\" |>") << QByteArray("a href=\"<%=url%>\"");
    QTest::newRow("ASP with quotes inside a quoted value")
        << QByteArray("<a href=\"s.asp?id=<%=rs(\"id\")%>\"|>") << QByteArray("a href=\"s.asp?id=<%=rs(\"id\")%>\"");
    QTest::newRow("ASP as an unquoted value")
        << QByteArray("<img src=<% =pic %> |>") << QByteArray("img src=<% =pic %>");
    QTest::newRow("ASP joined to an unquoted value")
        << QByteArray("<td class=x<%=n%>y|>") << QByteArray("td class=x<%=n%>y");
    QTest::newRow("ASP between attributes")
        << QByteArray("<option <% If a Then %>selected<% End If %> value=1|>")
        << QByteArray("option {<% If a Then %>} selected {<% End If %>} value=1");
    QTest::newRow("self-closing") << QByteArray("<br /|>") << QByteArray("br");
    // A caret in an end tag gives the model of its start tag. Nested tags with the same name are
    // skipped, so the outer start tag is found.
    QTest::newRow("end tag edits its start tag")
        << QByteArray("<div id=a><p>x</p></d|iv>") << QByteArray("div id=a");
    QTest::newRow("end tag after nested ones of the same name")
        << QByteArray("<b id=1><b id=2></b></b|>") << QByteArray("b id=1");
    // The byte just after a script start tag still reads that tag, and not the script body.
    QTest::newRow("script start tag right before its body")
        << QByteArray("<script language=\"VBScript\">|Dim a</script>") << QByteArray("script language=\"VBScript\"");
    // A tag with no '>' before the next '<', or before the end of the text, reads as unclosed.
    QTest::newRow("no closing >") << QByteArray("<a href=\"x\"| <b>") << QByteArray("unclosed");
    QTest::newRow("page ends in a tag") << QByteArray("<a href=x|") << QByteArray("unclosed");
    QTest::newRow("plain text") << QByteArray("<p>te|xt</p>") << QByteArray("no tag");
    QTest::newRow("comment") << QByteArray("<!-- <a |href=x> -->") << QByteArray("in comment");
    QTest::newRow("script body") << QByteArray("<script>if (a <b| ) {}</script>") << QByteArray("in script");
    QTest::newRow("ASP block") << QByteArray("<% x = \"<a h|ref>\" %>") << QByteArray("in asp");
    QTest::newRow("ASP block inside a value") << QByteArray("<a href=\"<%=u|rl%>\">") << QByteArray("in asp");
    QTest::newRow("end tag without start tag") << QByteArray("x</sp|an>") << QByteArray("no start tag");
}

void TestTagReader::read()
{
    QFETCH(QByteArray, marked);
    QFETCH(QByteArray, expected);
    // withCaret returns the text without its mark and the caret offset within it.
    const auto [text, caret] = withCaret(marked);
    QCOMPARE(describe(readTag(text, caret)), expected);
}

void TestTagReader::rangesPointAtTheBytes()
{
    // One tag with mixed case, blanks around '=', a line break, an attribute with no value, a
    // server block and an unquoted value. The leading "<p>" puts the tag at offset 3.
    const QByteArray text = "<p><A  Href = 'x.html'\r\n title=\"t\" checked <%=a%> target=_top></A>";
    const TagReading r = readTag(text, text.indexOf("title"));
    QCOMPARE(r.problem, TagProblem::None);
    const TagModel &t = r.tag;
    // The end offset is one past the tag's '>', so ranges are half-open.
    QCOMPARE(text.mid(t.start, t.end - t.start), text.mid(3, text.indexOf("></A>") + 1 - 3));
    QCOMPARE(text.mid(t.nameStart, t.nameEnd - t.nameStart), QByteArray("A"));
    // Five entries: Href, title, checked, the server block and target. The block takes up an index
    // like a real attribute.
    QCOMPARE(t.attributes.size(), 5);
    const TagAttribute &href = t.attributes[0];
    QCOMPARE(text.mid(href.start, href.end - href.start), QByteArray("Href = 'x.html'"));
    QCOMPARE(text.mid(href.start, href.nameEnd - href.start), QByteArray("Href"));
    QCOMPARE(text.at(href.equals), '=');
    // The value range keeps the quotes around the value, while the value field itself has none.
    QCOMPARE(text.mid(href.valueStart, href.valueEnd - href.valueStart), QByteArray("'x.html'"));
    QCOMPARE(href.quote, '\'');
    QCOMPARE(t.attributes[2].name, QByteArray("checked"));
    // An attribute with no value ends where its name ends.
    QCOMPARE(t.attributes[2].end, t.attributes[2].nameEnd);
    QVERIFY(t.attributes[3].asp);
    QCOMPARE(text.mid(t.attributes[3].start, t.attributes[3].end - t.attributes[3].start), QByteArray("<%=a%>"));
    // Attribute lookup ignores case: "TARGET" finds target.
    QCOMPARE(t.attribute("TARGET")->value, QByteArray("_top"));
}

using Edit = std::pair<QByteArray, std::optional<QByteArray>>;
using Edits = QList<Edit>;

// Each edit names an attribute and gives a new value, or no value to remove it. An empty string
// keeps a bare attribute such as checked bare.
void TestTagReader::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("no edit") << QByteArray("<A  HREF = 'x'\r\n\tid=1 checked <%=a%>>") << Edits{}
                             << QByteArray("<A  HREF = 'x'\r\n\tid=1 checked <%=a%>>");
    // Giving a value it already has leaves the tag's bytes as they were, spacing and case
    // included.
    QTest::newRow("same value again") << QByteArray("<a href='x' checked>")
                                      << Edits{{"HREF", "x"}, {"checked", ""}} << QByteArray("<a href='x' checked>");
    QTest::newRow("value keeps its double quotes") << QByteArray("<a href=\"x\" id=1>") << Edits{{"href", "y.html"}}
                                                   << QByteArray("<a href=\"y.html\" id=1>");
    QTest::newRow("value keeps its single quotes") << QByteArray("<a href='x'>") << Edits{{"href", "a b"}}
                                                   << QByteArray("<a href='a b'>");
    // The quoting rules, shown by the rows: an existing quote is kept unless the value holds it,
    // and then the other quote is used. If the value holds both, single quotes are used and the
    // single quote is written as &#39;. Quotes inside a server block do not count. An unquoted
    // value stays bare until it needs quotes, and new values get double quotes.
    QTest::newRow("value holding the quote switches quotes")
        << QByteArray("<a title=\"x\">") << Edits{{"title", "say \"hi\""}} << QByteArray("<a title='say \"hi\"'>");
    QTest::newRow("value holding both quotes") << QByteArray("<a title='x'>") << Edits{{"title", "it's \"x\""}}
                                               << QByteArray("<a title='it&#39;s \"x\"'>");
    QTest::newRow("quote inside ASP keeps the quotes")
        << QByteArray("<a href=\"x\">") << Edits{{"href", "<%=rs(\"id\")%>"}} << QByteArray("<a href=\"<%=rs(\"id\")%>\">");
    QTest::newRow("unquoted stays unquoted") << QByteArray("<td width=10 align=left>") << Edits{{"width", "20%"}}
                                             << QByteArray("<td width=20% align=left>");
    QTest::newRow("unquoted gets quotes when it needs them") << QByteArray("<td title=a>") << Edits{{"title", "a b"}}
                                                             << QByteArray("<td title=\"a b\">");
    QTest::newRow("ASP value replaced") << QByteArray("<img src=<% =pic %> border=0>") << Edits{{"src", "a.gif"}}
                                        << QByteArray("<img src=a.gif border=0>");
    QTest::newRow("value given to an attribute without one") << QByteArray("<input checked>")
                                                             << Edits{{"checked", "checked"}}
                                                             << QByteArray("<input checked=\"checked\">");
    QTest::newRow("value after a bare =") << QByteArray("<a href=>") << Edits{{"href", "x"}} << QByteArray("<a href=\"x\">");
    // Removing an attribute also takes the blanks before it, line breaks included. Removing by
    // name takes every duplicate, while changing a value touches only the first.
    QTest::newRow("removed with its blanks") << QByteArray("<a href=\"x\"\r\n   title=\"t\" id=1>") << Edits{{"title", {}}}
                                             << QByteArray("<a href=\"x\" id=1>");
    QTest::newRow("first removed") << QByteArray("<a href=\"x\" title=\"t\">") << Edits{{"href", {}}}
                                   << QByteArray("<a title=\"t\">");
    QTest::newRow("duplicates: first changed") << QByteArray("<a id=1 ID=2>") << Edits{{"id", "3"}}
                                               << QByteArray("<a id=3 ID=2>");
    QTest::newRow("duplicates: all removed") << QByteArray("<a id=1 x ID=2>") << Edits{{"id", {}}} << QByteArray("<a x>");
    // New attributes go after the last one and before any trailing blank or "/>", in the order
    // they were added.
    QTest::newRow("added at the end") << QByteArray("<img src=a.gif >") << Edits{{"alt", "图"}, {"width", "1"}}
                                      << QByteArray("<img src=a.gif alt=\"图\" width=\"1\" >");
    QTest::newRow("added after ASP") << QByteArray("<td <%=x%>>") << Edits{{"id", "a"}} << QByteArray("<td <%=x%> id=\"a\">");
    QTest::newRow("added to a self-closing tag") << QByteArray("<br/>") << Edits{{"class", "c"}}
                                                 << QByteArray("<br class=\"c\"/>");
    QTest::newRow("ASP between attributes kept") << QByteArray("<option <% If a Then %>selected<% End If %> value=1>")
                                                 << Edits{{"value", "2"}}
                                                 << QByteArray("<option <% If a Then %>selected<% End If %> value=2>");
}

void TestTagReader::write()
{
    QFETCH(QByteArray, before);
    QFETCH(Edits, edits);
    QFETCH(QByteArray, after);
    // Wrapping in "<p>" puts the tested tag at offset 3, so caret 4 is inside its name and the tag
    // is neither first nor last in the page.
    const QByteArray page = "<p>" + before + "</p>";
    const TagReading r = readTag(page, 4);
    QCOMPARE(r.problem, TagProblem::None);
    QList<AttributeEdit> list;
    // setAttribute adds each edit to the list against the read model; writeTag then applies the
    // whole list at once.
    for (const Edit &e : edits)
        setAttribute(list, r.tag, e.first, e.second);
    QCOMPARE(writeTag(page, r.tag, list), after);
}

void TestTagReader::editsByIndex()
{
    const QByteArray text = "<font FACE=Arial <%=s%> size=2 color='red'>";
    const TagModel tag = readTag(text, 1).tag;
    // Indexes count the server block, so 1 is "<%=s%>" and 3 is color. A remove ignores any value
    // given with it, a name in an edit replaces the old one (FACE becomes face), and index -1
    // appends a new attribute. The unquoted value stays bare even when it is not ASCII.
    const QList<AttributeEdit> edits{
        {.index = 0, .name = QByteArray("face"), .value = QByteArray("宋体")},
        {.index = 1, .remove = true},
        {.index = 3, .remove = true, .value = QByteArray("ignored")},
        {.index = -1, .name = QByteArray("nowrap")},
    };
    QCOMPARE(writeTag(text, tag, edits), QByteArray("<font face=宋体 size=2 nowrap>"));
}

void TestTagReader::openElements_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("open");
    // The names of the elements still open at the end of the text, outermost first and in lower
    // case. Void and self-closed tags never open one. An end tag closes every element inside its
    // match, and a stray end tag changes nothing. A new li or p closes the one before it, and a
    // tag still being typed is not counted.
    QTest::newRow("nested") << QByteArray("<html><body><div><p>x") << QByteArray("html body div p");
    QTest::newRow("closed and void") << QByteArray("<div><br><img src=x><span>a</span><hr/>") << QByteArray("div");
    QTest::newRow("end tag closes what it holds") << QByteArray("<div><b><i>x</div><ul>") << QByteArray("ul");
    QTest::newRow("stray end tag ignored") << QByteArray("<td></b>") << QByteArray("td");
    QTest::newRow("list items and paragraphs follow one another")
        << QByteArray("<ul><li>a<li>b<p>x<p>y") << QByteArray("ul li p");
    QTest::newRow("comments, scripts and ASP are not tags")
        << QByteArray("<td><!-- <b> --><script>if(a<b)x()</script><% s=\"<i>\" %>") << QByteArray("td");
    QTest::newRow("tag being typed") << QByteArray("<div><span cla") << QByteArray("div");
    QTest::newRow("case") << QByteArray("<TABLE><TR></tr>") << QByteArray("table");
}

void TestTagReader::openElements()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, open);
    QByteArrayList names;
    for (const OpenElement &e : markup::openElements(text, text.size()))
        names << e.name;
    QCOMPARE(names.join(' '), open);
}

// Every start tag of real pages: written back unchanged it gives its bytes; a changed value
// changes exactly that value's bytes.
void TestTagReader::corpus()
{
    const QList<QByteArray> pages = corpusFiles();
    // Fewer than three pages means the installed pages are missing, and the test is skipped rather
    // than failed.
    if (pages.size() < 3)
        QSKIP("the debian-reference-zh-cn pages are not installed");
    int tags = 0;
    int changed = 0;
    for (const QByteArray &page : pages) {
        QList<qsizetype> starts;
        // Only the offsets of start tags are kept; the callback returns true for every token.
        HtmlScanner::scan(page, 0, page.size(), 0, [&](const HtmlToken &t) {
            if (t.kind == HtmlKind::StartTag)
                starts.append(t.start);
            return true;
        });
        for (qsizetype start : std::as_const(starts)) {
            const TagReading r = readTagAt(page, start);
            // Tags that read with a problem are left out of both counts.
            if (r.problem != TagProblem::None)
                continue;
            ++tags;
            const QByteArray original = page.mid(r.tag.start, r.tag.end - r.tag.start);
            QCOMPARE(writeTag(page, r.tag, {}), original);
            // Takes the first attribute that has a value and is not a server block; a tag with
            // none is checked for the round trip only.
            int index = -1;
            for (int i = 0; i < r.tag.attributes.size() && index < 0; ++i)
                if (r.tag.attributes[i].hasValue() && !r.tag.attributes[i].asp)
                    index = i;
            if (index < 0)
                continue;
            const TagAttribute &a = r.tag.attributes[index];
            const QByteArray value = a.value + "z";
            const QByteArray rewritten = writeTag(page, r.tag, {{.index = index, .value = value}});
            // head runs from the tag start to the value with its opening quote, and tail from
            // after its closing quote to the tag end. For "<a href='x'>" head is 8 and tail is 1,
            // so only the middle, "'xz'", may differ.
            const qsizetype head = a.valueStart - r.tag.start;
            const qsizetype tail = r.tag.end - a.valueEnd;
            // A quoted value keeps its quote. A bare value stays bare unless it holds a blank, a
            // quote, '=', '<', '>' or a backtick; if it does, it gets double quotes.
            bool bare = a.quote == 0 && !value.isEmpty();
            for (char c : value)
                bare = bare && !QByteArrayView(" \t\r\n\"'=<>`").contains(c);
            const QByteArray quote = a.quote ? QByteArray(1, a.quote) : bare ? QByteArray() : QByteArray("\"");
            // The message on failure is the tag's original text.
            QVERIFY2(rewritten.left(head) == original.left(head) && rewritten.right(tail) == original.right(tail)
                             && rewritten.mid(head, rewritten.size() - head - tail) == quote + value + quote,
                     original.constData());
            ++changed;
        }
    }
    // The minimum counts make sure the corpus actually tested many tags and many value changes.
    QVERIFY(tags > 1000);
    QVERIFY(changed > 500);
}

QTEST_MAIN(TestTagReader)
#include "tst_tagreader.moc"
