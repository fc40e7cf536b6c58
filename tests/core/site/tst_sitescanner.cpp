// Reading a site folder into a link graph on threads, and keeping it current file by file.
#include "core/site/sitescanner.h"
#include "sitefixture.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace site;

namespace {

// "page -> value" for every link reaching `target`.
QStringList linksTo(const LinkGraph &graph, const QString &target)
{
    QStringList out;
    for (const LinkGraph::LinkRef &ref : graph.linksTo(target))
        out << ref.page + " -> " + QString::fromUtf8(graph.page(ref.page)->links[ref.index].value);
    out.sort();
    return out;
}

} // namespace

class TestSiteScanner : public QObject
{
    Q_OBJECT

private slots:
    void scansTheFolder();
    void followsChangedFiles();
    void ignoredNames_data();
    void ignoredNames();
};

void TestSiteScanner::scansTheFolder()
{
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    QVERIFY(sitefixture::writeFile(dir.filePath(".git/config"), "x"));
    QVERIFY(sitefixture::writeFile(dir.filePath("about.htm~"), "<a href=\"about.htm\">"));
    QVERIFY(sitefixture::writeFile(dir.filePath("old.bak"), "<a href=\"about.htm\">"));

    SiteScanner scanner(dir.path());
    QSignalSpy ready(&scanner, &SiteScanner::graphReady);
    scanner.start();
    QVERIFY(!scanner.isReady()); // the caller goes on while the threads read
    QVERIFY(ready.wait(10000));
    QVERIFY(scanner.isReady());
    const LinkGraph graph = scanner.graph();

    QStringList files = graph.files().values();
    files.sort();
    QCOMPARE(files, (QStringList{"about.htm", "css/", "css/print.css", "css/site.css", "gb/", "gb/页面.htm", "img/",
                                 "img/bg.gif", "img/logo.gif", "img/图片.gif", "inc/", "inc/top.inc", "index.htm",
                                 "list.asp", "news/", "news/index.htm"}));
    QCOMPARE(graph.pages().size(), 8);
    const SitePage *gbPage = graph.page("gb/页面.htm");
    QVERIFY(gbPage);
    QVERIFY(gbPage->format.isGb18030());
    QCOMPARE(linksTo(graph, "about.htm"), (QStringList{"gb/页面.htm -> ../about.htm", "index.htm -> /about.htm",
                                                       "index.htm -> about.htm#team", "list.asp -> about.htm?x=1",
                                                       "news/index.htm -> ../about.htm"}));
    // Raw Chinese and escapes in the page's own encoding reach the same picture.
    QCOMPARE(linksTo(graph, "img/图片.gif"),
             (QStringList{"gb/页面.htm -> ../img/%CD%BC%C6%AC.gif", "gb/页面.htm -> ../img/图片.gif"}));
    QCOMPARE(linksTo(graph, "gb/页面.htm"), QStringList{"index.htm -> gb/%E9%A1%B5%E9%9D%A2.htm"});
    QCOMPARE(linksTo(graph, "img/bg.gif"), QStringList{"css/site.css -> ../img/bg.gif"});
    QCOMPARE(linksTo(graph, "inc/top.inc"), QStringList{"list.asp -> inc/top.inc"});
    QCOMPARE(graph.linksInto("img/").size(), 6);
}

void TestSiteScanner::followsChangedFiles()
{
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    SiteScanner scanner(dir.path());
    QSignalSpy ready(&scanner, &SiteScanner::graphReady);
    QSignalSpy refreshed(&scanner, &SiteScanner::fileRefreshed);
    scanner.start();
    // A refresh asked for during the scan waits for it.
    QVERIFY(sitefixture::writeFile(dir.filePath("news/index.htm"), "<a href=\"../list.asp\">"));
    scanner.refreshFile("news/index.htm");
    QVERIFY(ready.wait(10000));
    QTRY_VERIFY(refreshed.count() >= 1);
    QCOMPARE(scanner.graph().linksTo("about.htm").size(), 4);
    QCOMPARE(scanner.graph().linksTo("list.asp").size(), 1);

    // A new page, a new folder with a page, a removed page.
    refreshed.clear();
    QVERIFY(sitefixture::writeFile(dir.filePath("new.htm"), "<img src=\"img/bg.gif\">"));
    QVERIFY(sitefixture::writeFile(dir.filePath("more/a.htm"), "<a href=\"../new.htm\">"));
    QVERIFY(QFile::remove(dir.filePath("about.htm")));
    scanner.refreshFile("new.htm");
    scanner.refreshFile("more");
    scanner.refreshFile("about.htm");
    QTRY_COMPARE(refreshed.count(), 4);
    const LinkGraph graph = scanner.graph();
    QVERIFY(!graph.hasFile("about.htm"));
    QVERIFY(!graph.page("about.htm"));
    QVERIFY(graph.hasFile("more/"));
    QCOMPARE(graph.linksTo("new.htm").size(), 1);
    QCOMPARE(graph.linksTo("img/bg.gif").size(), 2);
    QCOMPARE(graph.linksTo("img/logo.gif").size(), 1); // about.htm's link left with it
}

void TestSiteScanner::ignoredNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ignored");
    QTest::newRow("page") << "index.htm" << false;
    QTest::newRow("hidden") << ".htaccess" << true;
    QTest::newRow("tilde backup") << "index.htm~" << true;
    QTest::newRow("bak") << "index.BAK" << true;
    QTest::newRow("emacs autosave") << "#index.htm#" << true;
    QTest::newRow("chinese") << "页面.htm" << false;
}

void TestSiteScanner::ignoredNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ignored);
    QCOMPARE(isIgnoredName(name), ignored);
}

QTEST_GUILESS_MAIN(TestSiteScanner)
#include "tst_sitescanner.moc"
