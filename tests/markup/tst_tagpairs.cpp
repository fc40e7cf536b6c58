// Which tag, server block or bracket pairs with the one the caret stands on.
#include "markup/tagpairs.h"
#include <QtTest>

using markup::pairAt;
using markup::Span;

class TestTagPairs : public QObject
{
    Q_OBJECT
private slots:
    void pairs_data();
    void pairs();
};

// The rows cover pairing in both directions, nesting, case, quoted '>' in attributes, unclosed and
// void tags, comments, script bodies, server blocks and plain brackets; an empty partner means
// pairAt must find nothing.
void TestTagPairs::pairs_data()
{
    // `page` marks the caret with '|'; `partner` is the text from its '@' to its '#' in
    // the page without the marks, or empty for no partner.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("partner");

    // The partner span covers only the name of the closing tag, without "</" or ">": in
    // "<div>x</div>" that is bytes 8 up to 11.
    QTest::newRow("opening to closing") << QByteArray("<d|iv>x</div>") << QByteArray("<div>x</@div#>");
    QTest::newRow("closing to opening") << QByteArray("<div>x</di|v>") << QByteArray("<@div#>x</div>");
    QTest::newRow("caret at name end") << QByteArray("<p|>a</p>") << QByteArray("<p>a</@p#>");
    QTest::newRow("nested same name") << QByteArray("<|div><div></div></div>") << QByteArray("<div><div></div></@div#>");
    QTest::newRow("inner of nested") << QByteArray("<div><div></d|iv></div>") << QByteArray("<div><@div#></div></div>");
    QTest::newRow("case ignored") << QByteArray("<T|D>x</td>") << QByteArray("<TD>x</@td#>");
    QTest::newRow("attributes with > in quotes") << QByteArray("<|a title=\"x>y\" href='>'>z</a>") << QByteArray("<a title=\"x>y\" href='>'>z</@a#>");
    QTest::newRow("unclosed") << QByteArray("<|ul><li>x</ul") << QByteArray("<ul><li>x</@ul#");
    QTest::newRow("unclosed has no partner") << QByteArray("<|li>x<li>y") << QByteArray();
    QTest::newRow("unclosed inner skipped") << QByteArray("<|ul><li>x</ul>") << QByteArray("<ul><li>x</@ul#>");
    QTest::newRow("void element") << QByteArray("<b|r><br></br>") << QByteArray();
    QTest::newRow("self-closed") << QByteArray("<|a/><a>x</a>") << QByteArray();
    QTest::newRow("commented closing skipped") << QByteArray("<|p><!-- </p> --></p>") << QByteArray("<p><!-- </p> --></@p#>");
    QTest::newRow("caret in comment") << QByteArray("<p><!-- <|p> --></p>") << QByteArray();
    QTest::newRow("script text holds no tags") << QByteArray("<|b><script>'</b>'</script></b>") << QByteArray("<b><script>'</b>'</script></@b#>");
    QTest::newRow("script pairs itself") << QByteArray("<scr|ipt>if(a<b)x</script>") << QByteArray("<script>if(a<b)x</@script#>");
    QTest::newRow("tags in server block skipped") << QByteArray("<|i><% s = \"</i>\" %></i>") << QByteArray("<i><% s = \"</i>\" %></@i#>");
    // For a server block the partner is the delimiter at the other end: "<%" pairs with "%>", and
    // "%>" with "<%".
    QTest::newRow("server block opening") << QByteArray("<|% x %>") << QByteArray("<% x @%>#");
    QTest::newRow("server block closing") << QByteArray("<%= x %|>") << QByteArray("@<%#= x %>");
    QTest::newRow("server block in attribute") << QByteArray("<|a href=\"<%=u%>\">x</a>") << QByteArray("<a href=\"<%=u%>\">x</@a#>");
    QTest::newRow("bracket after caret") << QByteArray("f|(a(b)c)") << QByteArray("f(a(b)c@)#");
    QTest::newRow("bracket before caret") << QByteArray("{[x]}|") << QByteArray("@{#[x]}");
    QTest::newRow("unmatched bracket") << QByteArray("(|x(y)") << QByteArray();
    QTest::newRow("Chinese between tags") << QByteArray("<|h1>标题</h1>") << QByteArray("<h1>标题</@h1#>");
    QTest::newRow("plain text") << QByteArray("a|b") << QByteArray();
}

void TestTagPairs::pairs()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, partner);
    // The offset of '|' is also the caret offset in the page once the mark is removed, because
    // removing it shifts only later bytes; "<p|>" gives caret 2, on the '>'.
    const qint64 caret = page.indexOf('|');
    page.remove(caret, 1);
    // Left default-constructed when no partner is expected, so pairAt must then report that same
    // default span.
    Span expected;
    if (!partner.isEmpty()) {
        // The '@' comes before the '#', so the '#' offset is one past where it sits in the clean
        // text; subtracting one makes to the exclusive end there. For "<div>x</@div#>", from is 8
        // and '#' is at 12, so to is 11 and the span covers "div".
        expected.from = partner.indexOf('@');
        expected.to = partner.indexOf('#') - 1;
        // The '#' is removed first, at its marked offset to+1, so the offset of the '@' is still
        // right for the second removal.
        partner.remove(expected.to + 1, 1).remove(expected.from, 1);
        // Checks the table itself: the partner row must be the same page as the caret row.
        QCOMPARE(partner, page);
    }
    const Span found = pairAt(page, caret).partner;
    QCOMPARE(found.from, expected.from);
    QCOMPARE(found.to, expected.to);
}

QTEST_GUILESS_MAIN(TestTagPairs)
#include "tst_tagpairs.moc"
