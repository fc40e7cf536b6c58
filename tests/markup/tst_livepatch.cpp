/*
 * Tests the step that compares a page before and after an edit, together with the marked page
 * served for each, and decides how the preview changes. servePage adds a numbered mark attribute
 * to each element and records each element's offsets, parent and whether it was closed. livePatch
 * compares the two results and answers with a kind (Nothing, Region, Attributes, Kept or Reload),
 * a reason for reloads, the element numbers that place new markup, and how later marks are
 * renumbered. Rows are tabled in patches_data and checked in patches.
 */
#include "markup/livepatch.h"
#include <QTest>

using markup::LivePatch;
using Kind = LivePatch::Kind;
using Why = LivePatch::Why;

namespace {

// <html>0 <head>1 <title>2 <style>3 <body>4 <p id=a>5 <b>6 <p>7
const QByteArray Page = "<html><head><title>t</title><style>p{}</style></head><body>\r\n"
                        "<p id=a>一段 <b>粗</b> text</p>\r\n<p>more</p>\r\n</body></html>";
// Marks number table 0, tr 1, td 2 in document order, as the table rows' places show.
const QByteArray Table = "<table><tr><td>1</td></tr></table>";

// page is taken by value, so the shared constants stay untouched; replace changes every occurrence
// of from.
QByteArray with(QByteArray page, const QByteArray &from, const QByteArray &to)
{
    return page.replace(from, to);
}

} // namespace

class TestLivePatch : public QObject
{
    Q_OBJECT
private slots:
    // The scanner's view of each element, which the patch is read from.
    void elementShapes()
    {
        const auto served = markup::servePage("<div><p>a<b>x</div><br></i><title>t</title>", false);
        // Offsets into the text: the div's end tag at 13..19 also ends the p and the b left open.
        // Those two share its content end of 13 but are marked not closed. The void br has all its
        // ends at 23. The </i> at 23..27 matches nothing and is the single stray end tag. The
        // title's content is 34..35.
        const QList<markup::MarkedElement> expected = {
            {.start = 0, .end = 19, .tagEnd = 5, .contentEnd = 13, .parent = -1, .closed = true},
            {.start = 5, .end = 19, .tagEnd = 8, .contentEnd = 13, .parent = 0, .closed = false},
            {.start = 9, .end = 19, .tagEnd = 12, .contentEnd = 13, .parent = 1, .closed = false},
            {.start = 19, .end = 23, .tagEnd = 23, .contentEnd = 23, .parent = -1, .closed = true},
            {.start = 27, .end = 43, .tagEnd = 34, .contentEnd = 34 + 1, .parent = -1, .closed = true},
        };
        QCOMPARE(served.elements, expected);
        QCOMPARE(served.strayEndTags, 1);
        // A part numbered as inside its page.
        QCOMPARE(markup::servePage("<i>x</i>", false, 7).html, QByteArray("<i data-zantry-mark=\"7\">x</i>"));
    }

    void patches_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("asp");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("why");
        QTest::addColumn<QList<int>>("places"); // element, after, before, renumberFrom, shift
        QTest::addColumn<QByteArray>("html");   // the new markup; null: not compared
        // row defaults to no places, a null html that is not compared, no reason and a non-ASP
        // page. reload fills in Kind::Reload and only a reason.
        const auto row = [](const char *name, const QByteArray &before, const QByteArray &after, Kind kind,
                            QList<int> places = {}, const QByteArray &html = {}, Why why = Why::None, bool asp = false) {
            QTest::newRow(name) << before << after << asp << int(kind) << int(why) << places << html;
        };
        const auto reload = [&](const char *name, const QByteArray &before, const QByteArray &after, Why why,
                                bool asp = false) { row(name, before, after, Kind::Reload, {}, {}, why, asp); };

        row("nothing changed", Page, Page, Kind::Nothing);
        // "text" lies after the b (6) inside paragraph 5, so the region is after 6 with nothing
        // before it (-1 means no neighbour). In these rows renumberFrom is the first mark past the
        // changed element and its descendants.
        row("a letter in a paragraph: the text after its bold child", Page, with(Page, "text", "texts"), Kind::Region,
            {5, 6, -1, 7, 0}, " texts");
        row("a character out of a nested element", Page, with(Page, "<b>粗</b>", "<b></b>"), Kind::Region,
            {6, -1, -1, 7, 0}, "");
        row("an entity typed", Page, with(Page, "more", "more &amp;"), Kind::Region, {7, -1, -1, 8, 0}, "more &amp;");
        row("text straight in the body, between its last paragraph and its end", Page,
            with(Page, "</p>\r\n</body>", "</p>\r\nend\r\n</body>"), Kind::Region, {4, 7, -1, 8, 0}, "\r\nend\r\n");
        // Without end tags each p runs to the next one. The region is the body's whole content,
        // re-served with marks 1 and 2 because the body is 0.
        row("paragraphs closed by the next one: the body's content", "<body><p>abc<p>def</body>",
            "<body><p>abXc<p>def</body>", Kind::Region, {0, -1, -1, 3, 0},
            "<p data-zantry-mark=\"1\">abXc<p data-zantry-mark=\"2\">def");
        // The unclosed body (1) still bounds the change. The hr goes between p 2 and p 3 and takes
        // mark 3, and the old 3 onward shift up by one.
        row("a body without its end tag still holds the change", "<html><body><p>a</p><p>b</p></html>",
            "<html><body><p>a</p><hr><p>b</p></html>", Kind::Region, {1, 2, 3, 3, 1}, "<hr data-zantry-mark=\"3\">");
        // Element -1 is the top level; the region ends before element 0.
        row("text before any tag: the body up to the first element", "a<p>b</p>", "ab<p>b</p>", Kind::Region,
            {-1, -1, 0, 0, 0}, "ab");
        row("a comment", "<p><!-- a --></p>", "<p><!-- ab --></p>", Kind::Region, {0, -1, -1, 1, 0}, "<!-- ab -->");

        // A half-typed tag, an open quote, a half end tag, a stray end tag or a newly unclosed
        // element all give Kept instead of a region.
        row("a tag half typed", Page, with(Page, "text", "te<i"), Kind::Kept);
        // The complete new element takes mark 7, and the old 7 onward move up by one.
        row("a tag typed with its end tag: later marks move up", Page, with(Page, "text", "te<i>x</i>xt"),
            Kind::Region, {5, 6, -1, 7, 1}, " te<i data-zantry-mark=\"7\">x</i>xt");
        row("a quote left open", Page, with(Page, "<p>more", "<p class=\"x>more"), Kind::Kept);
        row("an end tag half typed", Page, with(Page, "text", "text</b"), Kind::Kept);
        row("a stray end tag", Page, with(Page, "text", "text</i>"), Kind::Kept);
        row("a bold left open would spread over the paragraphs after it", Page, with(Page, "text", "<b>text"),
            Kind::Kept);
        row("a comment left open", Page, with(Page, "text", "<!-- text"), Kind::Kept);
        // Deleting b (6) leaves paragraph 5's text with both surrounding spaces, and marks from 7
        // move down by one.
        row("an element deleted: later marks move down", Page, with(Page, "<b>粗</b>", ""), Kind::Region,
            {5, -1, -1, 7, -1}, "一段  text");

        row("a whole paragraph deleted, read as ending where the next one ends",
            "<body><p>a</p><p>b</p></body>", "<body><p>b</p></body>", Kind::Region, {0, -1, 2, 2, -1}, "");

        // The expected attribute text puts the mark attribute first and runs to the tag's '>'.
        row("an attribute value changed", Page, with(Page, "id=a", "id=ab"), Kind::Attributes, {5},
            " data-zantry-mark=\"5\" id=ab>");
        row("an attribute added", Page, with(Page, "<p>more", "<p class=x>more"), Kind::Attributes, {7},
            " data-zantry-mark=\"7\" class=x>");
        row("an attribute removed", Page, with(Page, " id=a", ""), Kind::Attributes, {5}, " data-zantry-mark=\"5\">");
        row("the tag's name changed: the element goes, its end tag is left stray", Page,
            with(Page, "<b>粗", "<i>粗"), Kind::Kept);

        // The new row goes after tr 1 inside table 0 and brings two marks, tr 3 and td 4, so the
        // shift is 2.
        row("a table row added", Table, with(Table, "</tr>", "</tr><tr><td>2</td></tr>"), Kind::Region,
            {0, 1, -1, 3, 2}, "<tr data-zantry-mark=\"3\"><td data-zantry-mark=\"4\">2</td></tr>");
        // The region is the table's whole content, with the leading CR LF included. The new tr
        // takes mark 3, which the following p held before.
        row("a row typed into a new table, its end tag added with it",
            "<body><p>a</p>\r\n<table>\r\n</table>\r\n<p>b</p></body>",
            "<body><p>a</p>\r\n<table>\r\n<tr></tr></table>\r\n<p>b</p></body>", Kind::Region, {2, -1, -1, 3, 1},
            "\r\n<tr data-zantry-mark=\"3\"></tr>");
        row("a cell's text", Table, with(Table, ">1<", ">12<"), Kind::Region, {2, -1, -1, 3, 0}, "12");
        row("a '<' typed between rows", Table, with(Table, "</tr>", "</tr><"), Kind::Kept);
        // Text that the parser would move elsewhere (before the table, into the body, or out of a
        // paragraph closed by a block) has no place for a region, so the patch asks for a reload
        // with Unplaced.
        reload("text between rows is moved before the table", Table, with(Table, "</tr>", "</tr>x"), Why::Unplaced);
        row("a list item added", "<ul><li>a</li></ul>", "<ul><li>a</li><li>b</li></ul>", Kind::Region,
            {0, 1, -1, 2, 1}, "<li data-zantry-mark=\"2\">b</li>");
        reload("a list item inside a list item", "<ul><li>a</li></ul>", "<ul><li>a<li>b</li></li></ul>",
               Why::Unplaced);
        reload("a block inside a paragraph closes it", Page, with(Page, "text", "te<div>x</div>xt"), Why::Unplaced);

        row("the title", Page, with(Page, ">t<", ">t &amp; u<"), Kind::Region, {2, -1, -1, 3, 0}, "t &amp; u");
        row("style rules", Page, with(Page, "p{}", "p{color:red}"), Kind::Region, {3, -1, -1, 4, 0}, "p{color:red}");
        // The link in the head goes after style 3 and takes mark 4.
        row("a style sheet linked", Page, with(Page, "</style>", "</style><link rel=stylesheet href=a.css>"),
            Kind::Region, {1, 3, -1, 4, 1}, "<link data-zantry-mark=\"4\" rel=stylesheet href=a.css>");
        reload("text in the head goes to the body", Page, with(Page, "</style>", "</style>x"), Why::Unplaced);

        // Editing inside a script, or adding one, reloads with Script, but an edit elsewhere in
        // the same page is still a region. The script takes mark 4, so the second paragraph
        // becomes 8.
        const QByteArray scripted = with(Page, "</style>", "</style><script>var a = 1;</script>");
        reload("inside a script", scripted, with(scripted, "a = 1", "a = 2"), Why::Script);
        reload("a script added", Page, scripted, Why::Script);
        row("text elsewhere in a page with a script", scripted, with(scripted, "more", "mores"), Kind::Region,
            {8, -1, -1, 9, 0}, "mores");
        // Changing or adding the onclick handler reloads with Handler. Changing another attribute
        // of the same element is an attribute patch that keeps the handler text.
        const QByteArray handled = with(Page, "<p>more", "<p onclick=\"go(1)\">more");
        reload("an event handler changed", handled, with(handled, "go(1)", "go(2)"), Why::Handler);
        reload("an event handler added", Page, handled, Why::Handler);
        row("another attribute of an element with a handler", handled,
            with(handled, "<p onclick", "<p class=x onclick"), Kind::Attributes, {7},
            " data-zantry-mark=\"7\" class=x onclick=\"go(1)\">");

        // With asp set, server blocks in the new markup come back escaped, both the existing one
        // in the href and a newly typed one. An unclosed block is Kept, and a block put inside a
        // tag reloads with Asp.
        const QByteArray asp = "<p><a href=\"<%=u%>\">x</a> y</p>";
        row("text in an ASP page", asp, with(asp, " y", " yz"), Kind::Region, {0, -1, -1, 1, 0},
            "<a href=\"&lt;%=u%&gt;\">x</a> yz", Why::None, true);
        row("a server block typed in text", asp, with(asp, " y", " <%=v%>y"), Kind::Region, {0, -1, -1, 1, 0},
            "<a href=\"&lt;%=u%&gt;\">x</a> &lt;%=v%&gt;y", Why::None, true);
        row("a server block left open", asp, with(asp, " y", " <%=v y"), Kind::Kept, {}, {}, Why::None, true);
        reload("a server block put inside a tag", "<p><a href=\"u\">x</a></p>", "<p><a href=\"<%=u%>\">x</a></p>",
               Why::Asp, true);
    }
    void patches()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, asp);
        QFETCH(int, kind);
        QFETCH(int, why);
        QFETCH(QList<int>, places);
        QFETCH(QByteArray, html);
        // servePage runs on both texts so livePatch gets the marked view of before and after.
        // Places are compared only as far as a row gives them: one number for attribute patches,
        // five for regions.
        const LivePatch patch = markup::livePatch(before, markup::servePage(before, asp), after,
                                                  markup::servePage(after, asp), asp);
        QCOMPARE(int(patch.kind), kind);
        QCOMPARE(int(patch.why), why);
        if (!places.isEmpty())
            QCOMPARE(patch.element, places[0]);
        if (places.size() > 1) {
            QCOMPARE(patch.after, places[1]);
            QCOMPARE(patch.before, places[2]);
            QCOMPARE(patch.renumberFrom, places[3]);
            QCOMPARE(patch.shift, places[4]);
        }
        if (!html.isNull())
            QCOMPARE(patch.newHtml, html);
    }
};

QTEST_MAIN(TestLivePatch)
#include "tst_livepatch.moc"
