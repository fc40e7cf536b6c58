// Reading a site folder into a link graph on threads, and keeping it current file by file.
#include "core/site/sitescanner.h"
#include "sitefixture.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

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
    void catchesUpWithTheDisk();
    void currentAfterEveryKindOfRefresh();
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

// Another program wrote, added and removed files without anyone telling the scanner: a
// comparison of sizes and times finds them, and the graph follows.
void TestSiteScanner::catchesUpWithTheDisk()
{
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.htm")).constData(), 0644), 0);
    SiteScanner scanner(dir.path());
    QSignalSpy ready(&scanner, &SiteScanner::graphReady);
    scanner.start();
    QVERIFY(ready.wait(10000));
    QVERIFY(scanner.isCurrent());
    // Nothing changed: nothing is read but the page that could not be read before.
    SiteChanges changes = changesOnDisk(scanner.graph());
    QCOMPARE(changes.pages.size(), 1);
    QCOMPARE(changes.pages.first().page.path, QStringLiteral("pipe.htm"));
    QVERIFY(changes.added.isEmpty() && changes.removed.isEmpty());

    // The same length, a later time: only the time tells.
    QVERIFY(sitefixture::writeFile(dir.filePath("news/index.htm"), "<a href=\"../index.htm\">About</a><img src=\"../img/logo.gif\">\n"));
    QFile changed(dir.filePath("news/index.htm"));
    QVERIFY(changed.open(QIODevice::ReadWrite));
    QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
    changed.close();
    QVERIFY(QFile::remove(dir.filePath("about.htm")));
    QVERIFY(QDir(dir.filePath("css")).removeRecursively());
    QVERIFY(sitefixture::writeFile(dir.filePath("more/new.htm"), "<a href=\"../list.asp\">"));
    QVERIFY(sitefixture::writeFile(dir.filePath("more/p.gif"), "GIF89a"));
    changes = changesOnDisk(scanner.graph());
    QStringList read;
    for (const SiteChanges::Reread &r : std::as_const(changes.pages))
        read << r.page.path + (r.known ? " known" : " new");
    read.sort();
    QCOMPARE(read, (QStringList{"more/new.htm new", "news/index.htm known", "pipe.htm known"}));
    changes.added.sort();
    QCOMPARE(changes.added, (QStringList{"more/", "more/p.gif"}));
    changes.removed.sort();
    QCOMPARE(changes.removed, (QStringList{"about.htm", "css/", "css/print.css", "css/site.css"}));

    QSignalSpy caught(&scanner, &SiteScanner::caughtUp);
    QSignalSpy current(&scanner, &SiteScanner::becameCurrent);
    scanner.catchUp();
    QVERIFY(!scanner.isCurrent());
    QVERIFY(current.wait(10000));
    QCOMPARE(caught.count(), 1);
    QVERIFY(scanner.isCurrent());
    const LinkGraph graph = scanner.graph();
    QVERIFY(!graph.hasFile("about.htm") && !graph.hasFile("css/") && !graph.hasFile("css/site.css"));
    QVERIFY(graph.hasFile("more/p.gif"));
    QCOMPARE(linksTo(graph, "list.asp"), QStringList{"more/new.htm -> ../list.asp"});
    QCOMPARE(linksTo(graph, "index.htm"), (QStringList{"inc/top.inc -> /index.htm", "news/index.htm -> ../index.htm"}));
    QCOMPARE(linksTo(graph, "img/logo.gif"), (QStringList{"index.htm -> img/logo.gif", "news/index.htm -> ../img/logo.gif"}));
    QVERIFY(!graph.page("pipe.htm")->error.isEmpty());
}

// Whatever becomes of a file being read again (removed, gone before it is read, its result
// dropped by a new scan), the scanner ends up current and says so: a rename waiting for it
// never waits in vain.
void TestSiteScanner::currentAfterEveryKindOfRefresh()
{
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    SiteScanner scanner(dir.path());
    QSignalSpy ready(&scanner, &SiteScanner::graphReady);
    QSignalSpy current(&scanner, &SiteScanner::becameCurrent);
    scanner.start();
    QVERIFY(!scanner.isCurrent());
    scanner.catchUp(); // asked for during the scan: runs after it
    QVERIFY(ready.wait(10000));
    QTRY_VERIFY(scanner.isCurrent());

    // Removed, then asked about.
    QVERIFY(QFile::remove(dir.filePath("about.htm")));
    scanner.refreshFile("about.htm");
    QVERIFY(scanner.isCurrent());
    QVERIFY(!scanner.graph().hasFile("about.htm"));

    // Asked about, then removed before the thread reads it.
    current.clear();
    scanner.refreshFile("list.asp");
    QVERIFY(QFile::remove(dir.filePath("list.asp")));
    QVERIFY(!scanner.isCurrent());
    QVERIFY(current.wait(10000));
    QVERIFY(!scanner.graph().hasFile("list.asp"));

    // Being read when the whole folder is read anew.
    current.clear();
    scanner.refreshFile("index.htm");
    scanner.catchUp();
    scanner.start();
    QVERIFY(current.wait(10000));
    QTRY_VERIFY(scanner.isCurrent());
    QVERIFY(scanner.graph().page("index.htm"));

    // A file that cannot be read.
    current.clear();
    QVERIFY(sitefixture::writeFile(dir.filePath("locked.htm"), "<a href=\"index.htm\">"));
    QVERIFY(QFile::setPermissions(dir.filePath("locked.htm"), QFileDevice::WriteOwner));
    scanner.refreshFile("locked.htm");
    QVERIFY(current.wait(10000));
    QVERIFY(scanner.isCurrent());
    if (::geteuid() != 0)
        QVERIFY(!scanner.graph().page("locked.htm")->error.isEmpty());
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
