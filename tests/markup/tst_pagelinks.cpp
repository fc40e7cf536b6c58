#include "markup/pagelinks.h"
#include <QtTest>
#include <algorithm>

using namespace markup;

namespace {

QByteArray kindName(LinkKind kind)
{
    // Short tags used in the expected strings; "?" is reached only for a value outside the listed
    // kinds.
    switch (kind) {
    case LinkKind::Relative: return "rel";
    case LinkKind::RootRelative: return "root";
    case LinkKind::Fragment: return "frag";
    case LinkKind::External: return "ext";
    case LinkKind::LocalDisk: return "disk";
    case LinkKind::AspBuilt: return "asp";
    }
    return "?";
}

// Each link as "kind tag.attribute value@line:column", checking that its range holds the value.
QByteArrayList describe(QByteArrayView text, const QList<PageLink> &links)
{
    QByteArrayList out;
    for (const PageLink &l : links) {
        // A range that does not hold the value adds an extra entry, so the comparison fails
        // instead of the mismatch going unseen.
        if (text.sliced(l.start, l.end - l.start) != l.value)
            out << "range does not hold " + l.value;
        // The format is "kind tag.attribute value@line:column", where the column is that of the
        // value's first character.
        out << kindName(l.kind) + ' ' + l.tag + '.' + l.attribute + ' ' + l.value + '@' + QByteArray::number(l.line) + ':'
                        + QByteArray::number(l.column);
    }
    return out;
}

// The text with every link given its value after the moves.
QByteArray applyMoves(const QByteArray &text, PageTextKind kind, const QString &oldPage, const QString &newPage,
                      const QList<PathMove> &moves, const QByteArray &encoding)
{
    QByteArray result = text;
    QList<PageLink> links = extractLinks(text, kind);
    // Replacing from the end keeps earlier offsets valid: turning b.htm into c d.htm adds 2 bytes
    // and would shift every later start and end.
    std::reverse(links.begin(), links.end());
    for (const PageLink &l : links) {
        // No value means the link stays as written.
        if (const std::optional<QByteArray> value = movedLinkValue(l, oldPage, newPage, moves, encoding))
            result.replace(l.start, l.end - l.start, *value);
    }
    return result;
}

} // namespace

class TestPageLinks : public QObject
{
    Q_OBJECT

private slots:
    void extract_data();
    void extract();
    void anchors();
    void percentForms_data();
    void percentForms();
    void moved_data();
    void moved();
    void relativePaths_data();
    void relativePaths();
};

void TestPageLinks::extract_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("css");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("attributes") << QByteArray("<a href=\"a.htm\">x</a><img src='i/b.gif' lowsrc=c.gif>\r\n"
                                              "<form action=\"/cgi/f.asp\"><body background=\"bg.jpg\">"
                                              "<video poster=\"p.png\"></video><img usemap=\"#m\">"
                                              "<blockquote cite=\"q.htm\"><img longdesc=\"d.htm\">"
                                              "<object codebase=\"o/\" data=\"o/m.swf\"><button formaction=\"go.asp\">")
                                << false
                                << QByteArrayList{"rel a.href a.htm@1:10",         "rel img.src i/b.gif@1:32",
                                                  "rel img.lowsrc c.gif@1:48",     "root form.action /cgi/f.asp@2:15",
                                                  "rel body.background bg.jpg@2:45", "rel video.poster p.png@2:68",
                                                  "frag img.usemap #m@2:96",       "rel blockquote.cite q.htm@2:118",
                                                  "rel img.longdesc d.htm@2:140",  "rel object.codebase o/@2:165",
                                                  "rel object.data o/m.swf@2:175", "rel button.formaction go.asp@2:204"};
    // Schemes and protocol-relative // are ext, file:, drive letters and backslash UNC paths are
    // disk, and any value holding <% %> is asp.
    QTest::newRow("kinds") << QByteArray("<a href=\"http://x.cn/\"><a href=\"mailto:a@b\"><a href=\"javascript:go()\">"
                                         "<a href=\"file:///c:/a.htm\"><a href=\"C:\\site\\a.htm\"><a href=\"//cdn/x.js\">"
                                         "<a href=\"\\\\srv\\a.htm\"><a href=\"list.asp?id=<%= id %>\"><a href=\"<%= u %>\">")
                           << false
                           << QByteArrayList{"ext a.href http://x.cn/@1:10",        "ext a.href mailto:a@b@1:33",
                                             "ext a.href javascript:go()@1:54",     "disk a.href file:///c:/a.htm@1:80",
                                             "disk a.href C:\\site\\a.htm@1:107",   "ext a.href //cdn/x.js@1:131",
                                             "disk a.href \\\\srv\\a.htm@1:152",     "asp a.href list.asp?id=<%= id %>@1:174",
                                             "asp a.href <%= u %>@1:206"};
    // srcset yields one link per entry without its descriptor, param only when its name is Movie,
    // refresh only the URL= part, and spaces around a value stay outside its range.
    QTest::newRow("srcset, param, refresh, blanks")
            << QByteArray("<img srcset=\"a.jpg 1x, b%20c.jpg 2x,d.jpg\"><param name=\"Movie\" value=\"f.swf\">"
                          "<param name=\"quality\" value=\"high\"><meta http-equiv=\"refresh\" content=\"0; URL=next.htm\">"
                          "<a href=\" sp.htm \">")
            << false
            << QByteArrayList{"rel img.srcset a.jpg@1:14", "rel img.srcset b%20c.jpg@1:24", "rel img.srcset d.jpg@1:37",
                              "rel param.value f.swf@1:71", "rel meta.content next.htm@1:156", "rel a.href sp.htm@1:176"};
    // In style text, comments are skipped and quoted or spaced url() values are taken; #include
    // comments are read while a link inside an ordinary HTML comment is not.
    QTest::newRow("style block and attribute, includes")
            << QByteArray("<style type=\"text/css\">\n@import \"base.css\";\n@import url(print.css);\n"
                          "/* url(no.gif) */ body { background: url( 'bg.gif' ) }\n</style>\n"
                          "<div style=\"background:URL(d.png)\"></div>\n"
                          "<!--#include file=\"inc/top.inc\"-->\n<!-- #INCLUDE virtual=\"/inc/menu.asp\" -->\n"
                          "<!-- <a href=\"hidden.htm\"> -->")
            << false
            << QByteArrayList{"rel style.@import base.css@2:10", "rel style.url print.css@3:13",
                              "rel style.url bg.gif@4:44", "rel div.url d.png@6:28",
                              "rel #include.file inc/top.inc@7:20", "root #include.virtual /inc/menu.asp@8:24"};
    // Neither script content nor ASP blocks nor attributes like title yield links.
    QTest::newRow("not links: scripts, ASP code, other attributes")
            << QByteArray("<script>var s = '<a href=\"x.htm\">';</script><% Response.Write \"<img src=y.gif>\" %>"
                          "<a title=\"t.htm\" name=\"n\">")
            << false << QByteArrayList{};
    // Columns count characters, not bytes: 3 for <p>, 3 for the Chinese text and 10 for `<img
    // src="` put the value at column 17.
    QTest::newRow("chinese names, columns in characters")
            << QByteArray("<p>图片：<img src=\"图片/标志.gif\"></p>") << false
            << QByteArrayList{"rel img.src 图片/标志.gif@1:17"};
    // In CSS mode the tag is empty, giving ".url", and url(no) inside a string is not a link.
    QTest::newRow("style sheet")
            << QByteArray("@import url(\"a.css\");\r\n.x { background: url(../i/x.gif) no-repeat; }\r\n"
                          ".y { content: \"url(no)\" }")
            << true << QByteArrayList{"rel .url a.css@1:14", "rel .url ../i/x.gif@2:22"};
}

void TestPageLinks::extract()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, css);
    QFETCH(QByteArrayList, expected);
    const QByteArrayList actual = describe(text, extractLinks(text, css ? PageTextKind::Css : PageTextKind::Html));
    if (actual != expected)
        qWarning().noquote() << actual.join('\n');
    QCOMPARE(actual, expected);
}

void TestPageLinks::anchors()
{
    // Anchors come from id on any tag and name only on a, case-insensitively; the name on div is
    // ignored.
    const QByteArray text = "<h1 id=\"top\">x</h1><a name=\"sec1\"></a><div name=\"no\"><p ID='p2'>";
    QCOMPARE(extractAnchors(text), (QList<QByteArray>{"top", "sec1", "p2"}));
    QList<QByteArray> fromLinks;
    // The optional third argument of extractLinks collects the same anchor list.
    extractLinks(text, PageTextKind::Html, &fromLinks);
    QCOMPARE(fromLinks, extractAnchors(text));
}

void TestPageLinks::percentForms_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QByteArray>("rewritten");

    QTest::newRow("plain") << QByteArray("a/b.htm") << QByteArray("UTF-8") << "a/b.htm" << "a/c d.htm"
                           << QByteArray("a/c d.htm");
    // The escapes were UTF-8 although the page is GB18030, so the new name is escaped as UTF-8
    // too, space included.
    QTest::newRow("utf-8 escapes") << QByteArray("%E5%9B%BE.gif") << QByteArray("GB18030") << "图.gif" << "片 新.gif"
                                   << QByteArray("%E7%89%87%20%E6%96%B0.gif");
    QTest::newRow("lower-case escapes") << QByteArray("a%20b/%e5%9b%be.gif") << QByteArray("UTF-8") << "a b/图.gif"
                                        << "a b/新.gif" << QByteArray("a%20b/%e6%96%b0.gif");
    // Escapes that decode in the page's encoding are written back in that encoding.
    QTest::newRow("page encoding escapes") << QByteArray("%CD%BC%C6%AC.gif") << QByteArray("GB18030") << "图片.gif"
                                           << "新.gif" << QByteArray("%D0%C2.gif");
    QTest::newRow("raw chinese") << QByteArray("图片/a.gif") << QByteArray("GB18030") << "图片/a.gif" << "新/a.gif"
                                 << QByteArray("新/a.gif");
    // The form remembers backslashes, so the new path is written back with them.
    QTest::newRow("backslashes") << QByteArray("img\\a.gif") << QByteArray("UTF-8") << "img/a.gif" << "pic/a.gif"
                                 << QByteArray("pic\\a.gif");
    // &amp; decodes to &, and # and ? in a new name are escaped so they cannot start a fragment or
    // query.
    QTest::newRow("entity, and a # in a new name") << QByteArray("a&amp;b.htm") << QByteArray("UTF-8") << "a&b.htm"
                                                   << "c#1?.htm" << QByteArray("c%231%3F.htm");
}

void TestPageLinks::percentForms()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, decoded);
    QFETCH(QString, newPath);
    QFETCH(QByteArray, rewritten);
    PathForm form;
    QCOMPARE(decodeLinkPath(written, encoding, &form), decoded);
    QCOMPARE(encodeLinkPath(newPath, form, encoding), rewritten);
    // Written again in its own form, an unchanged path gives its own bytes back.
    if (!written.contains("&amp;"))
        QCOMPARE(encodeLinkPath(decoded, form, encoding), written);
}

void TestPageLinks::moved_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("oldPage");
    QTest::addColumn<QString>("newPage");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("expected");

    // Only links resolving to b.htm may change: B.HTM, the external link, the ASP-built one and
    // bb.htm are expected untouched.
    const QByteArray links = "<a href=\"b.htm?x=1&amp;y=2#top\">\r\n<a href=\"/b.htm\"><a href=\"./b.htm\">"
                             "<a href=\"B.HTM\"><a href=\"http://h/b.htm\"><a href=\"<%= p %>b.htm\"><a href=\"bb.htm\">\r\n";
    QTest::newRow("target renamed: query, fragment, root form, ./ kept; others untouched")
            << links << "a.htm" << "a.htm" << "b.htm" << "c d.htm" << false << QByteArray("UTF-8")
            << QByteArray("<a href=\"c d.htm?x=1&amp;y=2#top\">\r\n<a href=\"/c d.htm\"><a href=\"./c d.htm\">"
                          "<a href=\"B.HTM\"><a href=\"http://h/b.htm\"><a href=\"<%= p %>b.htm\"><a href=\"bb.htm\">\r\n");
    QTest::newRow("target moved down")
            << QByteArray("<img src=\"i/x.gif\"><link href=\"s.css\">") << "p/a.htm" << "p/a.htm" << "p/s.css" << "p/css/s.css"
            << false << QByteArray("UTF-8") << QByteArray("<img src=\"i/x.gif\"><link href=\"css/s.css\">");
    // From p/, ../i/x.gif means i/x.gif; seen from q/r/ it becomes ../../i/x.gif, while root,
    // fragment-only and query-only links stay.
    QTest::newRow("page moved: its relative links follow, root links stay")
            << QByteArray("<a href=\"b.htm#x\"><img src=\"../i/x.gif\"><a href=\"/c.htm\"><a href=\"#top\"><a href=\"?q\">")
            << "p/a.htm" << "q/r/a.htm" << "p/a.htm" << "q/r/a.htm" << false << QByteArray("UTF-8")
            << QByteArray("<a href=\"../../p/b.htm#x\"><img src=\"../../i/x.gif\"><a href=\"/c.htm\"><a href=\"#top\"><a href=\"?q\">");
    // A link to the page itself follows it: from sub/, the page is now a2.htm, and the fragment is
    // kept.
    QTest::newRow("page links to itself while it moves")
            << QByteArray("<a href=\"a.htm#t\">") << "a.htm" << "sub/a2.htm" << "a.htm" << "sub/a2.htm" << false
            << QByteArray("UTF-8") << QByteArray("<a href=\"a2.htm#t\">");
    // Only whole path segments match, so imgs/c.gif is not inside img; a link to the folder keeps
    // its trailing slash.
    QTest::newRow("folder renamed: links into it, folder link keeps its slash")
            << QByteArray("<img src=\"img/a.gif\"><a href=\"img/\"><a href=\"/img/sub/b.gif\"><a href=\"imgs/c.gif\">")
            << "index.htm" << "index.htm" << "img" << "pic" << true << QByteArray("UTF-8")
            << QByteArray("<img src=\"pic/a.gif\"><a href=\"pic/\"><a href=\"/pic/sub/b.gif\"><a href=\"imgs/c.gif\">");
    // Moving d to e/f carries the page's sibling b.htm and sub/ along, so only the link leaving
    // the folder needs one more ../.
    QTest::newRow("page inside a moved folder: links within stay, links out change")
            << QByteArray("<a href=\"b.htm\"><a href=\"../top.htm\"><img src=\"sub/x.gif\">") << "d/a.htm" << "e/f/a.htm"
            << "d" << "e/f" << true << QByteArray("UTF-8")
            << QByteArray("<a href=\"b.htm\"><a href=\"../../top.htm\"><img src=\"sub/x.gif\">");
    QTest::newRow("css url and import, CR LF")
            << QByteArray("@import \"../css/b.css\";\r\nbody{background:url(../img/bg.gif)}\r\n") << "css/a.css"
            << "css/a.css" << "img" << "images" << true << QByteArray("UTF-8")
            << QByteArray("@import \"../css/b.css\";\r\nbody{background:url(../images/bg.gif)}\r\n");
    QTest::newRow("include file and virtual")
            << QByteArray("<!--#include file=\"inc/top.inc\"-->\n<!--#include virtual=\"/inc/top.inc\"-->")
            << "a.asp" << "a.asp" << "inc/top.inc" << "inc/head.inc" << false << QByteArray("UTF-8")
            << QByteArray("<!--#include file=\"inc/head.inc\"-->\n<!--#include virtual=\"/inc/head.inc\"-->");
    // Each link keeps its own form: raw text stays raw, and GB18030 escapes get the new folder
    // name escaped in GB18030.
    QTest::newRow("GB18030 page, Chinese names, escapes in the page's encoding")
            << QByteArray("<img src=\"图片/标志.gif\"><img src=\"%CD%BC%C6%AC/%B1%EA%D6%BE.gif\">") << "a.htm"
            << "a.htm" << "图片" << "新图片" << true << QByteArray("GB18030")
            << QByteArray("<img src=\"新图片/标志.gif\"><img src=\"%D0%C2%CD%BC%C6%AC/%B1%EA%D6%BE.gif\">");
    // Only the srcset entry equal to the moved file changes; a2.jpg stays.
    QTest::newRow("srcset entries and style attribute")
            << QByteArray("<img srcset=\"a.jpg 1x, a2.jpg 2x\" style=\"background:url('a.jpg')\">") << "p.htm" << "p.htm"
            << "a.jpg" << "i/a.jpg" << false << QByteArray("UTF-8")
            << QByteArray("<img srcset=\"i/a.jpg 1x, a2.jpg 2x\" style=\"background:url('i/a.jpg')\">");
}

void TestPageLinks::moved()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, oldPage);
    QFETCH(QString, newPage);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, folder);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, expected);
    // The text kind follows the old page's name, so a .css page is read as a style sheet.
    const PageTextKind kind = oldPage.endsWith(".css") ? PageTextKind::Css : PageTextKind::Html;
    QCOMPARE(applyMoves(text, kind, oldPage, newPage, {PathMove{from, to, folder}}, encoding), expected);
}

void TestPageLinks::relativePaths_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same folder") << "a" << "a/b.htm" << "b.htm";
    QTest::newRow("up and down") << "a/b" << "a/c/d.htm" << "../c/d.htm";
    QTest::newRow("from the root") << "" << "x/y.htm" << "x/y.htm";
    // An empty target is the site root, two levels up from a/b.
    QTest::newRow("to the root folder") << "a/b" << "" << "../../";
    QTest::newRow("the folder itself") << "a" << "a/" << "./";
    // The file a sits in the root beside folder a, so from a it is ../a.
    QTest::newRow("file named like the folder") << "a" << "a" << "../a";
}

void TestPageLinks::relativePaths()
{
    QFETCH(QString, from);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QCOMPARE(relativeSitePath(from, target), expected);
    QCOMPARE(normalizeSitePath(from.isEmpty() ? expected : from + '/' + expected).value_or("outside"), target);
}

// Tests the markup link functions: extractLinks finds link values in HTML and CSS with a byte
// range and a line:column, extractAnchors lists targets, decodeLinkPath and encodeLinkPath
// round-trip a path in its written form, movedLinkValue rewrites a link after pages or folders
// move, and relativeSitePath and normalizeSitePath convert between relative and site paths.
// describe turns a link list into compact strings and also checks each range against the text.
// applyMoves feeds every extracted link through movedLinkValue and splices the new values back
// into the text.
QTEST_GUILESS_MAIN(TestPageLinks)
#include "tst_pagelinks.moc"
