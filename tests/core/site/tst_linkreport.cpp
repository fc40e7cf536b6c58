// The link report: every kind of broken link and orphan on a small site, and a real corpus
// (Debian's reference manual) renamed without a link broken.
#include "core/site/linkreport.h"
#include "core/site/siteoperation.h"
#include "core/site/sitescanner.h"
#include "sitefixture.h"
#include "support/foldersnapshot.h"
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace site;

namespace {

// Waits up to a minute for graphReady. On a timeout it only warns and returns whatever graph the
// scanner then holds.
LinkGraph scan(const QString &root)
{
    SiteScanner scanner(root);
    QSignalSpy ready(&scanner, &SiteScanner::graphReady);
    scanner.start();
    if (!ready.wait(60000))
        qWarning("the scan did not finish");
    return scanner.graph();
}

QString kindName(LinkProblem::Kind kind)
{
    // Short tags used in the expected strings. The return after the switch covers a value outside
    // the listed kinds.
    switch (kind) {
    case LinkProblem::Kind::Missing: return "missing";
    case LinkProblem::Kind::MissingAnchor: return "anchor";
    case LinkProblem::Kind::CaseMismatch: return "case";
    case LinkProblem::Kind::LocalDisk: return "disk";
    case LinkProblem::Kind::OutsideSite: return "outside";
    case LinkProblem::Kind::Orphan: return "orphan";
    case LinkProblem::Kind::External: return "external";
    }
    return "?";
}

QStringList describe(const QList<LinkProblem> &problems)
{
    QStringList out;
    for (const LinkProblem &p : problems) {
        QString line = kindName(p.kind) + ' ' + p.page;
        if (p.line > 0)
            line += QStringLiteral(":%1:%2 %3").arg(p.line).arg(p.column).arg(QString::fromUtf8(p.link));
        if (!p.existing.isEmpty())
            line += " (" + p.existing + ')';
        if (!p.detail.isEmpty())
            line += " [" + p.detail + ']';
        out << line;
    }
    return out;
}

// The corpus test skips unless this folder holds its index page.
const QString CorpusFolder = QStringLiteral("/usr/share/debian-reference");

} // namespace

class TestLinkReport : public QObject
{
    Q_OBJECT

private slots:
    void everyKindOfProblem();
    void corpusRenamedWithoutBrokenLinks();
};

void TestLinkReport::everyKindOfProblem()
{
    QTemporaryDir dir;
    QMap<QString, QByteArray> site;
    // One line per kind of problem, mixed with links that must not be reported: a found anchor,
    // #top, a named anchor reached by #here, an ASP expression, and a folder holding index.html
    // linked with and without a trailing slash.
    site["index.htm"] = "<a href=\"missing.htm\">m</a> <a href=\"about.htm#nowhere\">a</a> <a href=\"about.htm#team\">ok</a>\n"
                        "<img src=\"Img/Logo.GIF\"> <a href=\"file:///C:/site/a.htm\">f</a> <img src=\"C:\\pics\\a.gif\">\n"
                        "<a href=\"../up.htm\">u</a> <a href=\"#local\">l</a> <a href=\"#top\">t</a> <a name=\"here\"></a>"
                        "<a href=\"#here\">h</a>\n"
                        "<a href=\"http://example.com/\">e</a> <a href=\"http://example.com/gone\">g</a> "
                        "<a href=\"<%= x %>.htm\">asp</a> <a href=\"sub/\">sub</a> <a href=\"sub\">sub</a>\n";
    // about.htm links 页面.htm, so that page is not listed as an orphan.
    site["about.htm"] = "<h1 id=\"team\">Team</h1><a href=\"index.htm\">home</a><a href=\"页面.htm\">页面</a>\n";
    site["页面.htm"] = "<a href=\"%E9%A1%B5%E9%9D%A2.htm#x\">self</a><p id=\"x\">\n";
    site["sub/index.html"] = "<p>sub</p>\n";
    // Nothing links sub/orphan.htm; its own link out does not stop it being an orphan.
    site["sub/orphan.htm"] = "<a href=\"../img/logo.gif\">logo</a>\n";
    site["img/logo.gif"] = "GIF89a";
    site["img/unused.gif"] = "GIF89a";
    // global.asa and default.asp are linked by nothing, yet the expected list has no orphan entry
    // for either; img/unused.gif does get one.
    site["global.asa"] = "<script runat=server></script>";
    site["default.asp"] = "<%@ Language=VBScript %>";
    QVERIFY(sitefixture::write(dir.path(), site));

    // The hook answers for external URLs without any network. A non-empty string marks the URL
    // broken and becomes the bracketed detail, so only the URL ending in /gone is reported.
    const ExternalLinkCheck external = [](const QByteArray &url) {
        return url.endsWith("/gone") ? QStringLiteral("404") : QString();
    };
    // Columns count from 1 at the link value's first character. For example, missing.htm starts at
    // column 10, just after '<a href="'. Orphans come last, after every positioned problem.
    QCOMPARE(describe(LinkReport::make(scan(dir.path()), external)),
             (QStringList{"missing index.htm:1:10 missing.htm", "anchor index.htm:1:38 about.htm#nowhere",
                          "case index.htm:2:11 Img/Logo.GIF (img/logo.gif)", "disk index.htm:2:35 file:///C:/site/a.htm",
                          "disk index.htm:2:74 C:\\pics\\a.gif", "outside index.htm:3:10 ../up.htm",
                          "anchor index.htm:3:36 #local", "external index.htm:4:46 http://example.com/gone [404]",
                          "orphan img/unused.gif", "orphan sub/orphan.htm"}));
    // Without the hook, external links are not looked at.
    QCOMPARE(describe(LinkReport::make(scan(dir.path()))).filter("external"), QStringList());
}

// The Debian reference manual as a site: renaming a page, moving one into a folder and renaming
// the pictures' folder leave every link as whole as it was and change nothing but link values.
void TestLinkReport::corpusRenamedWithoutBrokenLinks()
{
    if (!QFileInfo::exists(CorpusFolder + "/index.zh-cn.html"))
        QSKIP("needs the package debian-reference-zh-cn");
    QTemporaryDir dir;
    // Copies the corpus into a temporary site so the renames never touch the installed files;
    // sitePath drops the corpus folder and its slash.
    QDirIterator it(CorpusFolder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString sitePath = path.mid(CorpusFolder.size() + 1);
        QVERIFY(sitefixture::writeFile(dir.filePath(sitePath), sitefixture::readFile(path)));
    }
    // An empty parts folder gives the second move a target folder.
    QVERIFY(QDir(dir.path()).mkdir("parts"));

    // Problems other than orphans as "kind page target", with both paths mapped through the move
    // and then sorted. A list taken before a move therefore equals one taken afterwards with an
    // empty move, unless the move broke something.
    const auto brokenLinks = [](const LinkGraph &graph, const markup::PathMove &move) {
        QStringList out;
        for (const LinkProblem &p : LinkReport::make(graph)) {
            if (p.kind != LinkProblem::Kind::Orphan)
                out << kindName(p.kind) + ' ' + move.apply(p.page) + ' ' + move.apply(p.target);
        }
        out.sort();
        return out;
    };
    // The last flag is true only for the folder rename.
    const QList<markup::PathMove> moves{{"ch03.zh-cn.html", "第三章.html", false},
                                        {"ch05.zh-cn.html", "parts/ch05.zh-cn.html", false},
                                        {"images", "图片", true}};
    // The undo store sits beside the temporary site, named after it, so it lies outside the
    // scanned tree; one object records all three moves.
    SiteOperation operation(QDir(dir.path()).filePath("../undo-" + QFileInfo(dir.path()).fileName()));
    for (const markup::PathMove &move : moves) {
        const LinkGraph graph = scan(dir.path());
        const QStringList before = brokenLinks(graph, move);
        const RenamePlan plan = RenamePlan::make(graph, move.from, move.to);
        QVERIFY(plan.isValid());
        // More than ten rewritten links shows that the rename reached many pages.
        QVERIFY2(plan.rewrittenCount() > 10, qPrintable(move.from));

        // Every page's bytes before, to compare with afterwards.
        QMap<QString, QByteArray> old;
        // Folder entries end with /, and only files are kept for the byte comparison.
        for (const QString &f : graph.files()) {
            if (!f.endsWith('/'))
                old[f] = sitefixture::readFile(dir.filePath(f));
        }
        const OperationResult result = operation.apply(plan);
        QVERIFY2(result.ok(), qPrintable(result.error.path + ' ' + result.error.reason));

        // Pointers into plan.pages, which outlives this loop.
        QMap<QString, const PageChange *> changed;
        for (const PageChange &p : plan.pages)
            changed[p.path] = &p;
        for (auto f = old.cbegin(); f != old.cend(); ++f) {
            const QByteArray now = sitefixture::readFile(dir.filePath(move.apply(f.key())));
            const PageChange *change = changed.value(f.key());
            // A page the plan does not list must be byte for byte as it was, read from its new
            // path if it moved.
            if (!change) {
                QVERIFY2(now == f.value(), qPrintable(f.key()));
                continue;
            }
            // The UTF-8 pages changed only where a link's value stood.
            QVERIFY(change->format.isUtf8());
            QByteArray expected;
            qsizetype at = 0;
            // Splices each new value into the old bytes between changes. This assumes the changes
            // come in ascending, non-overlapping order, and it first checks that each old span
            // holds the old value.
            for (const LinkChange &c : change->changes) {
                QCOMPARE(f.value().mid(c.start, c.end - c.start), c.oldValue);
                expected += f.value().mid(at, c.start - at) + c.newValue;
                at = c.end;
            }
            expected += f.value().mid(at);
            QVERIFY2(now == expected, qPrintable(f.key()));
        }
        // A fresh scan with an empty move must give the same problems as the list taken before the
        // move.
        QCOMPARE(brokenLinks(scan(dir.path()), {}), before);
    }
    // Only the last move, the folder rename, is undone, which brings images back under its old
    // name.
    QVERIFY(operation.undoLast().ok());
    QVERIFY(QFileInfo::exists(dir.filePath("images/note.png")));
}

QTEST_MAIN(TestLinkReport)
#include "tst_linkreport.moc"
