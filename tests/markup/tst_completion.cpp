#include "markup/completion.h"
#include "support/markedtext.h"
#include "markup/htmlvocabulary.h"
#include <QtTest>

using namespace markup;
using Kind = Completion::Kind;

namespace {

} // namespace

class TestCompletion : public QObject
{
    Q_OBJECT
private slots:
    void offered_data();
    void offered();
    void endTagAfterAClosedElement();
    void insert_data();
    void insert();
    void autoEndTag_data();
    void autoEndTag();
    void vocabulary();
};

void TestCompletion::offered_data()
{
    QTest::addColumn<QByteArray>("marked");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("typed");     // the word a choice replaces
    QTest::addColumn<QByteArrayList>("first"); // the list starts with these
    QTest::addColumn<QByteArrayList>("absent");
    const auto none = int(Kind::None);
    QTest::newRow("< offers every tag") << QByteArray("<p>x <|") << int(Kind::TagName) << QByteArray()
                                        << QByteArrayList{"a", "abbr", "abbrev", "acronym"} << QByteArrayList{};
    QTest::newRow("< with a prefix") << QByteArray("<ta|") << int(Kind::TagName) << QByteArray("ta")
                                     << QByteArrayList{"tab", "table"} << QByteArrayList{"td", "a"};
    QTest::newRow("capitals answer capitals") << QByteArray("<TA|") << int(Kind::TagName) << QByteArray("TA")
                                              << QByteArrayList{"TAB", "TABLE"} << QByteArrayList{"table"};
    QTest::newRow("reference list tags") << QByteArray("<mar|") << int(Kind::TagName) << QByteArray("mar")
                                         << QByteArrayList{"mark", "marquee"} << QByteArrayList{};
    QTest::newRow("</ offers the nearest open element first")
        << QByteArray("<html><body><div><p>a</p><SPAN>b</|") << int(Kind::EndTagName) << QByteArray()
        << QByteArrayList{"SPAN", "div", "body", "html", "a"} << QByteArrayList{"span"};
    QTest::newRow("</ with a prefix") << QByteArray("<ul><li><b>x</l|") << int(Kind::EndTagName) << QByteArray("l")
                                      << QByteArrayList{"li", "label"} << QByteArrayList{"b", "ul"};
    QTest::newRow("blank in a start tag offers its attributes")
        << QByteArray("<a |") << int(Kind::AttributeName) << QByteArray()
        << QByteArrayList{"charset", "coords", "download", "href"} << QByteArrayList{"src"};
    QTest::newRow("attributes already there are left out")
        << QByteArray("<img src=\"a.gif\" alt='' w|") << int(Kind::AttributeName) << QByteArray("w")
        << QByteArrayList{"width"} << QByteArrayList{"src"};
    QTest::newRow("attributes after a line break") << QByteArray("<form action=x\r\n  me|") << int(Kind::AttributeName)
                                                   << QByteArray("me") << QByteArrayList{"method"} << QByteArrayList{};
    QTest::newRow("target values") << QByteArray("<a href=\"x\" target=\"|") << int(Kind::AttributeValue)
                                   << QByteArray() << QByteArrayList{"_blank", "_self", "_parent", "_top"}
                                   << QByteArrayList{};
    QTest::newRow("input type values with a prefix") << QByteArray("<input type=\"pa|") << int(Kind::AttributeValue)
                                                     << QByteArray("pa") << QByteArrayList{"password"}
                                                     << QByteArrayList{"text"};
    QTest::newRow("button type values") << QByteArray("<button type='|") << int(Kind::AttributeValue) << QByteArray()
                                        << QByteArrayList{"button", "submit", "reset"} << QByteArrayList{"text"};
    QTest::newRow("align of an image") << QByteArray("<img align=|") << int(Kind::AttributeValue) << QByteArray()
                                       << QByteArrayList{"top", "middle", "bottom"} << QByteArrayList{};
    QTest::newRow("align of a paragraph") << QByteArray("<p align=\"|") << int(Kind::AttributeValue) << QByteArray()
                                          << QByteArrayList{"left", "center", "right"} << QByteArrayList{"top"};
    QTest::newRow("form method") << QByteArray("<form method=\"|") << int(Kind::AttributeValue) << QByteArray()
                                 << QByteArrayList{"post", "get"} << QByteArrayList{};
    QTest::newRow("& offers the toolbar's entities first")
        << QByteArray("a &|") << int(Kind::Entity) << QByteArray()
        << QByteArrayList{"#8482", "reg", "copy", "para", "pound", "cent", "yen", "sect", "#8240", "AElig"}
        << QByteArrayList{};
    QTest::newRow("& with a prefix") << QByteArray("x &nb|") << int(Kind::Entity) << QByteArray("nb")
                                     << QByteArrayList{"nbsp"} << QByteArrayList{"amp"};
    QTest::newRow("& inside a value") << QByteArray("<a href=\"?a=1&am|") << int(Kind::Entity) << QByteArray("am")
                                      << QByteArrayList{"amp"} << QByteArrayList{};
    QTest::newRow("nothing in plain text") << QByteArray("<p>word|") << none << QByteArray() << QByteArrayList{}
                                           << QByteArrayList{};
    QTest::newRow("nothing in a comment") << QByteArray("<!-- <|") << none << QByteArray() << QByteArrayList{}
                                          << QByteArrayList{};
    QTest::newRow("nothing in ASP") << QByteArray("<% if a <|") << none << QByteArray() << QByteArrayList{}
                                    << QByteArrayList{};
    QTest::newRow("nothing in a script") << QByteArray("<script>if (a <|") << none << QByteArray()
                                         << QByteArrayList{} << QByteArrayList{};
    QTest::newRow("nothing in an end tag's blank") << QByteArray("</p |") << none << QByteArray() << QByteArrayList{}
                                                   << QByteArrayList{};
    QTest::newRow("nothing for a value without known ones")
        << QByteArray("<a href=\"|") << int(Kind::AttributeValue) << QByteArray() << QByteArrayList{}
        << QByteArrayList{"_blank"};
}

void TestCompletion::offered()
{
    QFETCH(QByteArray, marked);
    QFETCH(int, kind);
    QFETCH(QByteArray, typed);
    QFETCH(QByteArrayList, first);
    QFETCH(QByteArrayList, absent);
    const auto [text, caret] = withCaret(marked);
    const Completion c = completionAt(text, caret);
    QCOMPARE(int(c.kind), kind);
    if (c.kind == Kind::None)
        return;
    QCOMPARE(text.mid(c.from, caret - c.from), typed);
    QCOMPARE(c.items.mid(0, first.size()), first);
    for (const QByteArray &word : absent)
        QVERIFY2(!c.items.contains(word), word.constData());
}

void TestCompletion::endTagAfterAClosedElement()
{
    // Starting the scan further on gives what a scan from the start gives, given the state there.
    const QByteArray text = "<table>\r\n<tr><td>a</td>\r\n</|";
    const auto [page, caret] = withCaret(text);
    const Completion whole = completionAt(page, caret);
    QCOMPARE(whole.items.mid(0, 2), (QByteArrayList{"tr", "table"}));
    const Completion part = completionAt(page, caret, ScanStart{page.indexOf("<tr>"), 0});
    QCOMPARE(part.items.first(), QByteArray("tr"));
}

void TestCompletion::insert_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("caret");
    QTest::newRow("tag name") << int(Kind::TagName) << QByteArray("table") << QByteArray("table") << 5;
    QTest::newRow("end tag") << int(Kind::EndTagName) << QByteArray("div") << QByteArray("div>") << 4;
    QTest::newRow("attribute") << int(Kind::AttributeName) << QByteArray("href") << QByteArray("href=\"\"") << 6;
    QTest::newRow("value") << int(Kind::AttributeValue) << QByteArray("_blank") << QByteArray("_blank") << 6;
    QTest::newRow("entity") << int(Kind::Entity) << QByteArray("nbsp") << QByteArray("nbsp;") << 5;
    QTest::newRow("numeric entity") << int(Kind::Entity) << QByteArray("#8482") << QByteArray("#8482;") << 6;
}

void TestCompletion::insert()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, item);
    QFETCH(QByteArray, bytes);
    QFETCH(int, caret);
    const CompletionInsert in = completionInsert(Kind(kind), item);
    QCOMPARE(in.bytes, bytes);
    QCOMPARE(in.caret, qsizetype(caret));
}

void TestCompletion::autoEndTag_data()
{
    QTest::addColumn<QByteArray>("marked"); // the ">" just typed stands before the caret
    QTest::addColumn<QByteArray>("end");
    QTest::newRow("start tag") << QByteArray("<p>|") << QByteArray("</p>");
    QTest::newRow("case kept") << QByteArray("<TD align=left>|") << QByteArray("</TD>");
    QTest::newRow("attributes with > in a value") << QByteArray("<a title=\"a>b\" href=x>|") << QByteArray("</a>");
    QTest::newRow("ASP inside the tag") << QByteArray("<a href=\"<%=u%>\">|") << QByteArray("</a>");
    QTest::newRow("script start tag") << QByteArray("<script type=\"text/javascript\">|") << QByteArray("</script>");
    QTest::newRow("void element") << QByteArray("<br>|") << QByteArray();
    QTest::newRow("void element in capitals") << QByteArray("<IMG SRC=x>|") << QByteArray();
    QTest::newRow("input") << QByteArray("<input type=text>|") << QByteArray();
    QTest::newRow("self-closing") << QByteArray("<div/>|") << QByteArray();
    QTest::newRow("end tag") << QByteArray("<b>x</b>|") << QByteArray();
    QTest::newRow("already closed right after") << QByteArray("<b>|</b>") << QByteArray();
    QTest::newRow("already closed in other case") << QByteArray("<b>|</B>") << QByteArray();
    QTest::newRow("a longer name after is no close") << QByteArray("<b>|</body>") << QByteArray("</b>");
    QTest::newRow("inside ASP") << QByteArray("<% If a <b>|") << QByteArray();
    QTest::newRow("inside ASP string") << QByteArray("<% s = \"<b>|\" %>") << QByteArray();
    QTest::newRow("inside a script") << QByteArray("<script>var s = '<b>|") << QByteArray();
    QTest::newRow("inside a script comparison") << QByteArray("<script>if (a<b && c>|") << QByteArray();
    QTest::newRow("inside a style sheet") << QByteArray("<style>\r\n<b>|") << QByteArray();
    QTest::newRow("inside a comment") << QByteArray("<!-- <b>|") << QByteArray();
    QTest::newRow("greater-than in text") << QByteArray("a >|") << QByteArray();
}

void TestCompletion::autoEndTag()
{
    QFETCH(QByteArray, marked);
    QFETCH(QByteArray, end);
    const auto [text, caret] = withCaret(marked);
    QCOMPARE(markup::autoEndTag(text, caret), end);
}

// The tables hold what the lists promise: sorted names without duplicates, every void element
// known, every entity of the toolbar first.
void TestCompletion::vocabulary()
{
    const QByteArrayList &elements = vocabulary::elements();
    QVERIFY(std::is_sorted(elements.cbegin(), elements.cend()));
    QCOMPARE(std::adjacent_find(elements.cbegin(), elements.cend()), elements.cend());
    for (const char *name : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                             "source", "track", "wbr", "article", "video", "font", "center", "bgsound"})
        QVERIFY2(elements.contains(name), name);
    QVERIFY(isVoidElement("wbr") && isVoidElement("source") && !isVoidElement("p"));
    QCOMPARE(vocabulary::entities().size(), 9 + 252 - 7); // seven of the toolbar's nine are named ones
    QVERIFY(vocabulary::attributes("td").contains("colspan"));
    QCOMPARE(vocabulary::attributes("td").indexOf("colspan") < vocabulary::attributes("td").indexOf("class"), true);
}

QTEST_MAIN(TestCompletion)
#include "tst_completion.moc"
