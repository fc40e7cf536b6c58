/*
 * Data-driven Qt tests for the markup helpers that turn a file dropped into the editor into a
 * relative link, a file kind, inserted markup and a page title. Each `*_data` slot builds a table
 * of named rows, and QtTest runs the matching slot once per row, where QFETCH reads that row's
 * columns and QCOMPARE checks the helper's result. The slots share no state, so any row can fail
 * on its own without affecting the others.
 */
#include "markup/droppedfile.h"
#include <QtTest>

using markup::DropTarget;
using markup::SiteFileKind;
// These declarations let both enums be used as QTest column types and QFETCH targets; without
// them, addColumn<SiteFileKind> and addColumn<DropTarget> do not compile.
Q_DECLARE_METATYPE(SiteFileKind)
Q_DECLARE_METATYPE(DropTarget)

class TestDroppedFile : public QObject
{
    Q_OBJECT
private slots:
    void relativeLink_data();
    void relativeLink();
    void kinds_data();
    void kinds();
    void markup_data();
    void markup();
    void title_data();
    void title();
};

// Here `from` is a folder and `target` a file path. The expected link climbs out of `from` with
// `..` and then descends. For example, from /s/news/2024 to /s/index.html climbs two folders,
// giving ../../index.html.
void TestDroppedFile::relativeLink_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("link");
    QTest::newRow("same folder") << "/s" << "/s/a.html" << "a.html";
    QTest::newRow("down") << "/s" << "/s/images/logo.gif" << "images/logo.gif";
    QTest::newRow("up") << "/s/news/2024" << "/s/index.html" << "../../index.html";
    QTest::newRow("across") << "/s/news" << "/s/images/a.png" << "../images/a.png";
    // The shared text /s/im must not count as a common folder, so paths are compared by whole
    // segments and not by string prefix.
    QTest::newRow("sibling with common prefix") << "/s/img" << "/s/images/a.png" << "../images/a.png";
    // Even when the target path equals the folder, the target is treated as an entry of its
    // parent, giving ../a rather than an empty link.
    QTest::newRow("folder named like the file") << "/s/a" << "/s/a" << "../a";
    // The `from` folder must be normalised first: `.`, doubled slashes and a trailing slash all
    // collapse, so /s/./news// behaves like /s/news.
    QTest::newRow("untidy from") << "/s/./news//" << "/s/a.html" << "../a.html";
    // From here on, the rows fix which characters are percent-encoded (blank, %, #, ?, quote,
    // angle brackets, backslash, tab) and which pass through unchanged (non-ASCII letters, & and
    // +).
    QTest::newRow("blank") << "/s" << "/s/my pics/a b.png" << "my%20pics/a%20b.png";
    QTest::newRow("reserved") << "/s" << "/s/100%#1?.htm" << "100%25%231%3F.htm";
    QTest::newRow("quote and brackets") << "/s" << "/s/\"<x>\".gif" << "%22%3Cx%3E%22.gif";
    QTest::newRow("backslash") << "/s" << "/s/a\\b.gif" << "a%5Cb.gif";
    QTest::newRow("control") << "/s" << QStringLiteral("/s/a\tb.gif") << "a%09b.gif";
    QTest::newRow("chinese stays") << "/s/新闻" << "/s/图片/标志.gif" << "../图片/标志.gif";
    QTest::newRow("ampersand and plus stay") << "/s" << "/s/a&b+c.htm" << "a&b+c.htm";
}

void TestDroppedFile::relativeLink()
{
    QFETCH(QString, from);
    QFETCH(QString, target);
    QFETCH(QString, link);
    QCOMPARE(markup::relativeLink(from, target), link);
}

// The kind comes from the text after the last dot, compared case-insensitively. A name without a
// dot, even one spelled "css", is Other. The `txt` row shows that opening in the editor is not
// simply "kind is not Other".
void TestDroppedFile::kinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<SiteFileKind>("kind");
    QTest::addColumn<bool>("editor");
    QTest::newRow("gif") << "a.gif" << SiteFileKind::Picture << false;
    QTest::newRow("JPG upper") << "A.JPG" << SiteFileKind::Picture << false;
    QTest::newRow("png") << "x.y.png" << SiteFileKind::Picture << false;
    QTest::newRow("htm") << "index.htm" << SiteFileKind::Page << true;
    QTest::newRow("asp") << "list.Asp" << SiteFileKind::Page << true;
    QTest::newRow("css") << "site.css" << SiteFileKind::StyleSheet << true;
    QTest::newRow("js") << "menu.js" << SiteFileKind::Script << true;
    QTest::newRow("inc") << "conn.inc" << SiteFileKind::Include << true;
    QTest::newRow("txt") << "readme.txt" << SiteFileKind::Other << true;
    QTest::newRow("zip") << "site.zip" << SiteFileKind::Other << false;
    QTest::newRow("no extension") << "Makefile" << SiteFileKind::Other << false;
    QTest::newRow("dot only") << "css" << SiteFileKind::Other << false;
}

void TestDroppedFile::kinds()
{
    QFETCH(QString, name);
    QFETCH(SiteFileKind, kind);
    QFETCH(bool, editor);
    QCOMPARE(markup::siteFileKind(name), kind);
    QCOMPARE(markup::opensInEditor(name), editor);
}

// Each row fixes the exact bytes inserted for one kind and target. The title is inserted as given,
// so "&amp;" is not escaped twice, while the fallback file name is escaped (R&D becomes R&amp;D)
// and the link is left as given.
void TestDroppedFile::markup_data()
{
    QTest::addColumn<SiteFileKind>("kind");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QString>("title");
    QTest::addColumn<DropTarget>("target");
    QTest::addColumn<QByteArray>("expected");
    const auto H = DropTarget::Html;
    const auto C = DropTarget::Css;
    QTest::newRow("picture") << SiteFileKind::Picture << "images/logo.gif" << "logo.gif" << QSize(120, 60) << "" << H
                             << QByteArray("<img src=\"images/logo.gif\" width=\"120\" height=\"60\" alt=\"\">");
    // An invalid QSize drops the width and height attributes but keeps the empty alt.
    QTest::newRow("picture of unknown size") << SiteFileKind::Picture << "a.png" << "a.png" << QSize() << "" << H
                                             << QByteArray("<img src=\"a.png\" alt=\"\">");
    QTest::newRow("page with title") << SiteFileKind::Page << "../news/a.htm" << "a.htm" << QSize() << "新闻 &amp; 公告" << H
                                     << QByteArray("<a href=\"../news/a.htm\">\xe6\x96\xb0\xe9\x97\xbb &amp; \xe5\x85\xac\xe5\x91\x8a</a>");
    QTest::newRow("page without title") << SiteFileKind::Page << "a%20b.htm" << "a b.htm" << QSize() << "" << H
                                        << QByteArray("<a href=\"a%20b.htm\">a b.htm</a>");
    QTest::newRow("style sheet") << SiteFileKind::StyleSheet << "css/site.css" << "site.css" << QSize() << "" << H
                                 << QByteArray("<link rel=\"stylesheet\" href=\"css/site.css\" type=\"text/css\" />");
    QTest::newRow("script") << SiteFileKind::Script << "js/menu.js" << "menu.js" << QSize() << "" << H
                            << QByteArray("<script src=\"js/menu.js\"></script>");
    QTest::newRow("include") << SiteFileKind::Include << "inc/conn.inc" << "conn.inc" << QSize() << "" << H
                             << QByteArray("<!--#include file=\"inc/conn.inc\"-->");
    QTest::newRow("other") << SiteFileKind::Other << "files/R&D.zip" << "R&D.zip" << QSize() << "" << H
                           << QByteArray("<a href=\"files/R&D.zip\">R&amp;D.zip</a>");
    // For a Css target, pictures become url(...), style sheets become @import, and other kinds
    // become the bare link.
    QTest::newRow("picture into a style sheet") << SiteFileKind::Picture << "../images/bg.png" << "bg.png" << QSize(8, 8) << "" << C
                                                << QByteArray("url(\"../images/bg.png\")");
    QTest::newRow("style sheet into a style sheet") << SiteFileKind::StyleSheet << "base.css" << "base.css" << QSize() << "" << C
                                                    << QByteArray("@import url(\"base.css\");");
    QTest::newRow("page into a style sheet") << SiteFileKind::Page << "a.htm" << "a.htm" << QSize() << "A" << C << QByteArray("a.htm");
}

void TestDroppedFile::markup()
{
    QFETCH(SiteFileKind, kind);
    QFETCH(QString, link);
    QFETCH(QString, fileName);
    QFETCH(QSize, pixels);
    QFETCH(QString, title);
    QFETCH(DropTarget, target);
    QFETCH(QByteArray, expected);
    // Designated initializers must follow the declaration order of DroppedFile's members.
    const markup::DroppedFile file{.link = link, .fileName = fileName, .kind = kind, .pixels = pixels, .title = title};
    // The result is compared as UTF-8 bytes so that expected non-ASCII output can be written as
    // byte escapes in the data table.
    QCOMPARE(markup::droppedFileMarkup(file, target).toUtf8(), expected);
}

// The title tag is matched case-insensitively and may carry attributes. Runs of blanks, CR, LF and
// tabs collapse to one space and are trimmed. A missing, unclosed or empty title yields an empty
// string, and <titles> is not taken for <title>.
void TestDroppedFile::title_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "<html><head><title>Home</title></head>" << "Home";
    QTest::newRow("upper case, blanks run together") << "<TITLE>\r\n  About\t us </TITLE>" << "About us";
    QTest::newRow("attributes") << "<title lang=\"zh\">首页</title>" << "首页";
    QTest::newRow("none") << "<html><body>x</body>" << "";
    QTest::newRow("not closed") << "<title>half" << "";
    QTest::newRow("titles is another tag") << "<titles>no</titles><title>yes</title>" << "yes";
    QTest::newRow("empty") << "<title></title>" << "";
}

void TestDroppedFile::title()
{
    QFETCH(QString, page);
    QFETCH(QString, title);
    QCOMPARE(markup::pageTitle(page), title);
}

// This supplies main() with a QCoreApplication. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestDroppedFile)
#include "tst_droppedfile.moc"
