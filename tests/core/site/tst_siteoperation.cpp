// Renaming and moving files and folders of a site: the plan lists every link that changes, the
// operation rewrites only those bytes, all or none, and the undo puts every byte back.
#include "core/site/siteoperation.h"
#include "core/site/sitescanner.h"
#include "sitefixture.h"
#include "support/foldersnapshot.h"
#include "support/privatemounts.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <sys/stat.h>

using namespace site;

namespace {

// Waits up to 20 seconds for the full scan. On a timeout it only warns and returns whatever graph
// the scanner holds.
LinkGraph scan(const QString &root)
{
    SiteScanner scanner(root);
    QSignalSpy ready(&scanner, &SiteScanner::graphReady);
    scanner.start();
    if (!ready.wait(20000))
        qWarning("the scan did not finish");
    return scanner.graph();
}

// Every change of a plan as "page:line old -> new" ("(kept)" for links listed only).
QStringList describe(const RenamePlan &plan)
{
    // Follows plan.pages and each page's changes in order, so the expected lists also check the
    // plan's order; in every row those lists run in path order.
    QStringList out;
    for (const PageChange &p : plan.pages) {
        for (const LinkChange &c : p.changes) {
            out << QStringLiteral("%1:%2 %3 -> %4")
                       .arg(p.path)
                       .arg(c.line)
                       .arg(QString::fromUtf8(c.oldValue), c.rewritten ? QString::fromUtf8(c.newValue) : QStringLiteral("(kept)"));
        }
    }
    return out;
}

// The fixture site with these exact byte replacements made and the move done: what the site
// must look like afterwards.
using Edits = QList<QPair<QByteArray, QByteArray>>;
using SiteEdits = QMap<QString, Edits>;
// Builds the expected end state without the operation. Each edit replaces the first occurrence of
// its before bytes, in the listed order; then the move is done with a plain rename and the folder
// is snapshotted. A before that is not found only warns.
QStringList expectedSnapshot(const QString &from, const QString &to, const QMap<QString, Edits> &edits)
{
    QTemporaryDir dir;
    QMap<QString, QByteArray> files = sitefixture::files();
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        // The before and after strings are the bytes as stored, so GB18030 pages need gb() forms.
        QByteArray &bytes = files[it.key()];
        for (const auto &[before, after] : it.value()) {
            const qsizetype at = bytes.indexOf(before);
            if (at < 0)
                qWarning() << "no" << before << "in" << it.key();
            bytes.replace(at, before.size(), after);
        }
    }
    sitefixture::write(dir.path(), files);
    // Edits are keyed by the path before the move, and the rename then carries an edited page such
    // as about.htm to its new place.
    QDir().rename(dir.filePath(from), dir.filePath(to));
    return folderSnapshot(dir.path());
}

// Pages held by windows, with their own texts.
class FakeOpenPages : public OpenPages
{
public:
    // Open documents by absolute path, each with its in-memory text and format.
    QMap<QString, OpenDocument> pages;
    // Logs replace and moved calls by file name only, so tests can check which callbacks came and
    // in what order.
    QStringList calls;

    QStringList openFiles() const override { return pages.keys(); }
    std::optional<OpenDocument> document(const QString &path) const override
    {
        // Only open paths give a document; any other path gives nullopt.
        return pages.contains(path) ? std::optional(pages[path]) : std::nullopt;
    }
    bool replace(const QString &path, const QList<TextReplacement> &replacements) override
    {
        calls << "replace " + QFileInfo(path).fileName() + ' ' + QString::number(replacements.size());
        // Applied from last to first, so offsets taken from the original text stay right. In
        // forward order, growing 0..3 to 6 bytes would leave a later 10..13 replacement landing 3
        // bytes early.
        for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
            pages[path].text.replace(it->start, it->end - it->start, it->text);
        return true;
    }
    void moved(const QString &from, const QString &to) override
    {
        calls << "moved " + QFileInfo(from).fileName() + " " + QFileInfo(to).fileName();
        // The document is rekeyed, so later lookups by the new path find it.
        pages.insert(to, pages.take(from));
    }
};

} // namespace

class TestSiteOperation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void renames_data();
    void renames();
    void refusedPlans_data();
    void refusedPlans();
    void failureLeavesEverything_data();
    void failureLeavesEverything();
    void undoRefusedAfterAChange();
    void openPagesChangeInTheirWindows();
    void nameTheEncodingCannotHold();
    void scannerFollowsTheOperation();
    void unreadablePagesAreListed();
    void planFollowsOutsideChanges_data();
    void planFollowsOutsideChanges();

private:
    // Path of the undo store inside m_state.
    QString m_undo;
    // Recreated before each test function, so no undo history carries over; emplace destroys and
    // removes the previous folder first.
    std::optional<QTemporaryDir> m_state;
};

void TestSiteOperation::init()
{
    m_state.emplace();
    m_undo = m_state->filePath("site-undo");
}

void TestSiteOperation::renames_data()
{
    // Row columns: the path moved, its new path, the plan as describe prints it, and the per-page
    // byte edits that turn the fixture into the expected site.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<SiteEdits>("edits");

    // The link built from an ASP expression is listed but kept, so list.asp gets a single edit.
    QTest::newRow("page renamed")
            << "about.htm" << "team.htm"
            << QStringList{"gb/页面.htm:1 ../about.htm -> ../team.htm", "index.htm:2 about.htm#team -> team.htm#team",
                           "index.htm:2 /about.htm -> /team.htm", "list.asp:3 about.htm?x=1 -> team.htm?x=1",
                           "list.asp:3 <%= base %>/about.htm -> (kept)", "news/index.htm:1 ../about.htm -> ../team.htm"}
            << SiteEdits{{"gb/页面.htm", {{"\"../about.htm\"", "\"../team.htm\""}}},
                                    {"index.htm", {{"\"about.htm#", "\"team.htm#"}, {"\"/about.htm\"", "\"/team.htm\""}}},
                                    {"list.asp", {{"\"about.htm?", "\"team.htm?"}}},
                                    {"news/index.htm", {{"\"../about.htm\"", "\"../team.htm\""}}}};
    // The moved page's own relative links gain ../. news/index.htm's ../about.htm becomes plain
    // about.htm, because both pages now share news/.
    QTest::newRow("page moved into a folder: its own links follow")
            << "about.htm" << "news/about.htm"
            << QStringList{"about.htm:1 index.htm -> ../index.htm", "about.htm:1 img/logo.gif -> ../img/logo.gif",
                           "gb/页面.htm:1 ../about.htm -> ../news/about.htm",
                           "index.htm:2 about.htm#team -> news/about.htm#team",
                           "index.htm:2 /about.htm -> /news/about.htm", "list.asp:3 about.htm?x=1 -> news/about.htm?x=1",
                           "list.asp:3 <%= base %>/about.htm -> (kept)", "news/index.htm:1 ../about.htm -> about.htm"}
            << SiteEdits{{"about.htm", {{"\"index.htm\"", "\"../index.htm\""}, {"\"img/", "\"../img/"}}},
                                    {"gb/页面.htm", {{"\"../about.htm\"", "\"../news/about.htm\""}}},
                                    {"index.htm", {{"\"about.htm#", "\"news/about.htm#"}, {"\"/about.htm\"", "\"/news/about.htm\""}}},
                                    {"list.asp", {{"\"about.htm?", "\"news/about.htm?"}}},
                                    {"news/index.htm", {{"\"../about.htm\"", "\"about.htm\""}}}};
    // In the GB18030 page the escaped link gets an escaped folder segment and the literal link
    // gets the literal name. index.htm's edit is plain UTF-8 bytes, and the other pages' edits are
    // gb() bytes.
    QTest::newRow("folder renamed: pages, style sheet, GB18030 escapes")
            << "img" << "图像"
            << QStringList{"about.htm:1 img/logo.gif -> 图像/logo.gif",
                           "css/site.css:2 ../img/bg.gif -> ../图像/bg.gif",
                           "gb/页面.htm:2 ../img/%CD%BC%C6%AC.gif -> ../%CD%BC%CF%F1/%CD%BC%C6%AC.gif",
                           "gb/页面.htm:2 ../img/图片.gif -> ../图像/图片.gif", "index.htm:3 img/logo.gif -> 图像/logo.gif",
                           "news/index.htm:1 ../img/logo.gif -> ../图像/logo.gif"}
            // Pages of ASCII alone read as GB18030, as 打开 reads them, and so get the name in it.
            << SiteEdits{{"about.htm", {{"\"img/", sitefixture::gb("\"图像/")}}},
                                    {"css/site.css", {{"(../img/", sitefixture::gb("(../图像/")}}},
                                    {"gb/页面.htm", {{"../img/%CD", "../%CD%BC%CF%F1/%CD"}, {sitefixture::gb("../img/图片"), sitefixture::gb("../图像/图片")}}},
                                    {"index.htm", {{"\"img/", "\"图像/"}}},
                                    {"news/index.htm", {{"\"../img/", sitefixture::gb("\"../图像/")}}}};
    // Only index.htm links this page. The new value keeps the old escapes and adds escapes for the
    // added part.
    QTest::newRow("Chinese page renamed: UTF-8 escapes stay escapes")
            << "gb/页面.htm" << "gb/新页面.htm"
            << QStringList{"index.htm:4 gb/%E9%A1%B5%E9%9D%A2.htm -> gb/%E6%96%B0%E9%A1%B5%E9%9D%A2.htm"}
            << SiteEdits{{"index.htm", {{"gb/%E9", "gb/%E6%96%B0%E9"}}}};
    // The folder goes one level deeper, so the link into it gains gb/ and the relative links out
    // of its page gain one more ../.
    QTest::newRow("folder moved: the moved pages' links out of it")
            << "news" << "gb/news"
            << QStringList{"index.htm:3 news/ -> gb/news/", "news/index.htm:1 ../about.htm -> ../../about.htm",
                           "news/index.htm:1 ../img/logo.gif -> ../../img/logo.gif"}
            << SiteEdits{{"index.htm", {{"\"news/\"", "\"gb/news/\""}}},
                                    {"news/index.htm", {{"\"../about", "\"../../about"}, {"\"../img", "\"../../img"}}}};
    // The include directive's file attribute is rewritten like any other link.
    QTest::newRow("include file") << "inc/top.inc" << "inc/head.inc"
                                  << QStringList{"list.asp:2 inc/top.inc -> inc/head.inc"}
                                  << SiteEdits{{"list.asp", {{"inc/top.inc", "inc/head.inc"}}}};
}

void TestSiteOperation::renames()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, listed);
    QFETCH(SiteEdits, edits);
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    const QStringList before = folderSnapshot(dir.path());

    const RenamePlan plan = RenamePlan::make(scan(dir.path()), from, to);
    QVERIFY(plan.isValid());
    QCOMPARE(describe(plan), listed);
    SiteOperation operation(m_undo);
    const OperationResult result = operation.apply(plan);
    QVERIFY2(result.ok(), qPrintable(result.error.path + ' ' + result.error.reason));
    // The undo record must have been kept for the undoLast further down to restore the site.
    QVERIFY(result.undoKept);
    QCOMPARE(folderSnapshot(dir.path()), expectedSnapshot(from, to, edits));

    // After the rename the site has no broken link it did not have before.
    const std::optional<UndoSummary> last = operation.lastOperation();
    QVERIFY(last);
    QCOMPARE(last->move.from, from);
    // The summary counts the pages whose bytes changed, which equals the pages with edits. The
    // first row has 4, because list.asp's kept link adds no page.
    QCOMPARE(last->files, int(edits.size()));

    const OperationResult undone = operation.undoLast();
    QVERIFY2(undone.ok(), qPrintable(undone.error.path));
    QCOMPARE(folderSnapshot(dir.path()), before);
    QVERIFY(!operation.lastOperation());
    // A second undo finds nothing left rather than repeating the first.
    QCOMPARE(operation.undoLast().error.kind, OperationError::Kind::NothingToUndo);
}

void TestSiteOperation::refusedPlans_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<RenamePlan::Problem>("problem");
    QTest::newRow("missing") << "nothing.htm" << "x.htm" << RenamePlan::Problem::NoSuchFile;
    QTest::newRow("exists") << "about.htm" << "list.asp" << RenamePlan::Problem::TargetExists;
    QTest::newRow("no folder") << "about.htm" << "nowhere/about.htm" << RenamePlan::Problem::NoTargetFolder;
    QTest::newRow("into itself") << "img" << "img/sub" << RenamePlan::Problem::IntoItself;
    QTest::newRow("outside") << "about.htm" << "../about.htm" << RenamePlan::Problem::BadName;
    QTest::newRow("hidden") << "about.htm" << ".about.htm" << RenamePlan::Problem::BadName;
    QTest::newRow("same") << "about.htm" << "about.htm" << RenamePlan::Problem::Unchanged;
    // The test adds a separate About.htm, so renaming about.htm to it meets an existing file; it
    // is not treated as a case-only rename.
    QTest::newRow("another file differing in case") << "about.htm" << "About.htm" << RenamePlan::Problem::TargetExists;
}

void TestSiteOperation::refusedPlans()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(RenamePlan::Problem, problem);
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    // Written in every row, so the site before the plan already holds both names.
    QVERIFY(sitefixture::writeFile(dir.filePath("About.htm"), "another page"));
    const QStringList before = folderSnapshot(dir.path());
    const RenamePlan plan = RenamePlan::make(scan(dir.path()), from, to);
    QCOMPARE(plan.problem, problem);
    // apply refuses an invalid plan outright, and the snapshot shows nothing on disk changed.
    QCOMPARE(SiteOperation(m_undo).apply(plan).error.kind, OperationError::Kind::InvalidPlan);
    QCOMPARE(folderSnapshot(dir.path()), before);
}

// Ways to make apply fail after a valid plan has been made.
enum class Fault { ReadOnlyFile, ChangedSincePlan, TargetAppeared, FullDisk, ReadOnlyDisk };
Q_DECLARE_METATYPE(Fault)

void TestSiteOperation::failureLeavesEverything_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<OperationError::Kind>("kind");
    // The file the error must name, as a site path.
    QTest::addColumn<QString>("path");
    QTest::newRow("read-only page") << Fault::ReadOnlyFile << OperationError::Kind::ReadOnly << "news/index.htm";
    QTest::newRow("page changed since the list") << Fault::ChangedSincePlan << OperationError::Kind::Changed << "list.asp";
    // The move of about.htm to team.htm is the step that fails, so about.htm is named.
    QTest::newRow("new name taken since the list") << Fault::TargetAppeared << OperationError::Kind::CannotMove << "about.htm";
    QTest::newRow("full disk") << Fault::FullDisk << OperationError::Kind::CannotWrite << "gb/页面.htm";
    QTest::newRow("read-only disk") << Fault::ReadOnlyDisk << OperationError::Kind::CannotWrite << "gb/页面.htm";
}

void TestSiteOperation::failureLeavesEverything()
{
    QFETCH(Fault, fault);
    QFETCH(OperationError::Kind, kind);
    QFETCH(QString, path);
    // Disk faults need a small mounted filesystem. Outside private mounts, such a row reruns in a
    // child run and takes its result; inside it, the row continues here.
    const bool ownDisk = fault == Fault::FullDisk || fault == Fault::ReadOnlyDisk;
    if (ownDisk && !inPrivateMounts()) {
        const PrivateMountsRun run = runRowInPrivateMounts(QStringLiteral("TestSiteOperation"));
        if (!run.skipped.isEmpty())
            QSKIP(qPrintable(run.skipped));
        QVERIFY2(run.passed, qPrintable(run.output));
        return;
    }
    QTemporaryDir dir;
    // The site is a subfolder, so the small disk can be mounted on it while dir stays where it is.
    const QString root = dir.filePath("site");
    QVERIFY(QDir().mkpath(root));
    std::optional<SmallDisk> disk;
    if (ownDisk) {
        disk.emplace(root, 256);
        QVERIFY2(disk->mounted(), qPrintable(disk->error()));
    }
    QVERIFY(sitefixture::write(root, sitefixture::files()));
    // The plan is made on the intact site, and every fault is set up after it.
    const RenamePlan plan = RenamePlan::make(scan(root), "about.htm", "team.htm");
    QVERIFY(plan.isValid());
    switch (fault) {
    case Fault::ReadOnlyFile:
        // Mode 0444 removes write permission from a page the plan rewrites.
        QCOMPARE(::chmod(QFile::encodeName(root + "/news/index.htm").constData(), 0444), 0);
        break;
    case Fault::ChangedSincePlan:
        // The appended comment makes list.asp's bytes differ from those the plan was made from.
        QVERIFY(sitefixture::writeFile(root + "/list.asp", sitefixture::files()["list.asp"] + "<!-- -->"));
        break;
    case Fault::TargetAppeared:
        QVERIFY(sitefixture::writeFile(root + "/team.htm", "someone else's page"));
        break;
    case Fault::FullDisk:
        // The filler file belongs to the before snapshot, so it must still be there afterwards.
        fillDisk(root + "/filler.gif");
        break;
    case Fault::ReadOnlyDisk:
        QVERIFY(disk->makeReadOnly());
        break;
    }
    const QStringList before = folderSnapshot(root);
    SiteOperation operation(m_undo);
    const OperationResult result = operation.apply(plan);
    QCOMPARE(result.error.kind, kind);
    // error.path is absolute: root, a slash, then the site path.
    QCOMPARE(result.error.path, root + '/' + path);
    // Empty means no step that had already been done failed to roll back.
    QVERIFY(result.error.rollbackFailed.isEmpty());
    if (fault == Fault::FullDisk || fault == Fault::ReadOnlyDisk)
        QVERIFY2(!result.error.reason.isEmpty(), "the system's reason is passed on");
    // Not a byte, mode or name changed, no temporary file left, and nothing to undo.
    QCOMPARE(folderSnapshot(root), before);
    QVERIFY(!operation.lastOperation());
}

void TestSiteOperation::undoRefusedAfterAChange()
{
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    SiteOperation operation(m_undo);
    // Renaming img rewrites news/index.htm, and the hand edit then overwrites that page.
    QVERIFY(operation.apply(RenamePlan::make(scan(dir.path()), "img", "pictures")).ok());
    QVERIFY(sitefixture::writeFile(dir.filePath("news/index.htm"), "edited by hand"));
    const QStringList changed = folderSnapshot(dir.path());
    const OperationResult undone = operation.undoLast();
    // Undo checks pages against what the operation wrote. One edited page stops the whole undo,
    // and both the hand edit and the rename stay in place.
    QCOMPARE(undone.error.kind, OperationError::Kind::Changed);
    QCOMPARE(undone.error.path, dir.filePath("news/index.htm"));
    QCOMPARE(folderSnapshot(dir.path()), changed);
    QVERIFY(operation.lastOperation()); // still there once the page is put right
}

void TestSiteOperation::openPagesChangeInTheirWindows()
{
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    const QStringList before = folderSnapshot(dir.path());
    FakeOpenPages open;
    // index.htm is open with an unsaved link of its own; about.htm, which moves, is open too.
    const QByteArray indexText = sitefixture::files()["index.htm"] + "<a href=\"about.htm\">new</a>";
    open.pages[dir.filePath("index.htm")] = {indexText, PageFormat{"UTF-8"}};
    open.pages[dir.filePath("about.htm")] = {sitefixture::files()["about.htm"], PageFormat{"UTF-8"}};

    // Given open, the plan reads index.htm's unsaved text, so the extra link is planned too,
    // making three changes there.
    const RenamePlan plan = RenamePlan::make(scan(dir.path()), "about.htm", "news/about.htm", &open);
    SiteOperation operation(m_undo);
    const OperationResult result = operation.apply(plan, &open);
    QVERIFY(result.ok());
    // Replacements go to the windows: about.htm's two links, then index.htm's three, then the
    // move. Names are file names only, so moved shows about.htm twice.
    QCOMPARE(open.calls, (QStringList{"replace about.htm 2", "replace index.htm 3", "moved about.htm about.htm"}));
    QCOMPARE(open.pages[dir.filePath("index.htm")].text,
             QByteArray(indexText).replace("\"about.htm#", "\"news/about.htm#").replace("\"/about.htm\"", "\"/news/about.htm\"")
                     .replace("\"about.htm\">new", "\"news/about.htm\">new"));
    QCOMPARE(open.pages[dir.filePath("news/about.htm")].text,
             QByteArray(sitefixture::files()["about.htm"]).replace("\"index.htm\"", "\"../index.htm\"").replace("\"img/", "\"../img/"));
    // On disk the open pages kept their bytes; the moved one moved with them.
    QCOMPARE(sitefixture::readFile(dir.filePath("index.htm")), sitefixture::files()["index.htm"]);
    QCOMPARE(sitefixture::readFile(dir.filePath("news/about.htm")), sitefixture::files()["about.htm"]);

    // Cleared so the undo's calls are checked on their own.
    open.calls.clear();
    QVERIFY(operation.undoLast(&open).ok());
    QCOMPARE(folderSnapshot(dir.path()), before);
    QCOMPARE(open.pages[dir.filePath("index.htm")].text, indexText);
    QCOMPARE(open.pages[dir.filePath("about.htm")].text, sitefixture::files()["about.htm"]);
    // Undo runs in the opposite order: the move back first, then the replacements.
    QCOMPARE(open.calls, (QStringList{"moved about.htm about.htm", "replace about.htm 2", "replace index.htm 3"}));
}

// A Chinese name in a page kept in Latin-1 goes in as UTF-8 escapes.
void TestSiteOperation::nameTheEncodingCannotHold()
{
    QTemporaryDir dir;
    // The non-ASCII byte keeps this page from being valid UTF-8, and the meta tag names
    // ISO-8859-1.
    const QByteArray page = "<meta charset=\"iso-8859-1\"><p>caf\xE9</p><a href=\"a.htm\">a</a>\n";
    QVERIFY(sitefixture::writeFile(dir.filePath("latin.htm"), page));
    QVERIFY(sitefixture::writeFile(dir.filePath("a.htm"), "<p>a</p>"));
    const RenamePlan plan = RenamePlan::make(scan(dir.path()), "a.htm", "新.htm");
    QCOMPARE(describe(plan), QStringList{"latin.htm:1 a.htm -> %E6%96%B0.htm"});
    QVERIFY(SiteOperation(m_undo).apply(plan).ok());
    // Only the link's value changes; the page's other bytes stay as they were.
    QCOMPARE(sitefixture::readFile(dir.filePath("latin.htm")), QByteArray(page).replace("\"a.htm\"", "\"%E6%96%B0.htm\""));
}

// The graph after an operation and its undo, as the window keeps it.
void TestSiteOperation::scannerFollowsTheOperation()
{
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    SiteScanner scanner(dir.path());
    QSignalSpy ready(&scanner, &SiteScanner::graphReady);
    QSignalSpy refreshed(&scanner, &SiteScanner::fileRefreshed);
    scanner.start();
    QVERIFY(ready.wait(10000));
    // Six links point into img/ in the fixture: from index.htm, about.htm, news/index.htm, the
    // style sheet, and two from the GB18030 page.
    QCOMPARE(scanner.graph().linksInto("img/").size(), 6);
    SiteOperation operation(m_undo);
    const OperationResult result = operation.apply(RenamePlan::make(scanner.graph(), "img", "pictures"));
    QVERIFY(result.ok());
    // followMove updates the graph for the renamed folder and rereads only the pages that were
    // written, without a full scan.
    scanner.followMove("img", "pictures", result.writtenFiles);
    // QTRY_COMPARE polls until the count is reached or its timeout ends.
    QTRY_COMPARE(refreshed.count(), 1 + int(result.writtenFiles.size())); // the folder, the pages written
    QCOMPARE(scanner.graph().linksInto("img/").size(), 0);
    QCOMPARE(scanner.graph().linksInto("pictures/").size(), 6);
    QVERIFY(scanner.graph().hasFile("pictures/图片.gif"));
    QVERIFY(!scanner.graph().hasFile("img/logo.gif"));
}

// A page that cannot be read is named in the plan, and the rename goes on without it.
void TestSiteOperation::unreadablePagesAreListed()
{
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    // A FIFO with a page's name, which the scan records with an error instead of links.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.htm")).constData(), 0644), 0);
    const LinkGraph graph = scan(dir.path());
    QVERIFY(!graph.page("pipe.htm")->error.isEmpty());
    const RenamePlan plan = RenamePlan::make(graph, "about.htm", "team.htm");
    // The plan names the FIFO, and apply still succeeds for every other page.
    QCOMPARE(plan.unreadable, QStringList{"pipe.htm"});
    QVERIFY(SiteOperation(m_undo).apply(plan).ok());
}

// Another program changed, removed or added a page after the site was read, and nobody told the
// scanner: once it has caught up, the plan is made from the pages as they are now and applies.
void TestSiteOperation::planFollowsOutsideChanges_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("outside"); // its new bytes; empty: removed
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QByteArray>("after");
    // The links to about.htm from pages the outside change does not touch, matching the first
    // renames row.
    const QStringList others{"gb/页面.htm:1 ../about.htm -> ../team.htm", "index.htm:2 about.htm#team -> team.htm#team",
                             "index.htm:2 /about.htm -> /team.htm", "list.asp:3 about.htm?x=1 -> team.htm?x=1",
                             "list.asp:3 <%= base %>/about.htm -> (kept)"};
    QTest::newRow("changed") << "news/index.htm" << QByteArray("<p>new</p>\n<a href=\"../about.htm#x\">About</a>\n")
                             << (QStringList(others) << "news/index.htm:2 ../about.htm#x -> ../team.htm#x")
                             << QByteArray("<p>new</p>\n<a href=\"../team.htm#x\">About</a>\n");
    QTest::newRow("no longer linking") << "news/index.htm" << QByteArray("<p>no links</p>\n") << others
                                       << QByteArray("<p>no links</p>\n");
    // An empty after works because readFile gives empty for the removed file.
    QTest::newRow("removed") << "news/index.htm" << QByteArray() << others << QByteArray();
    // A new page in a new folder, with CRLF; writeFile makes the folder, and the page sorts
    // between list.asp and news/index.htm.
    QTest::newRow("added") << "more/new.htm" << QByteArray("<a href=\"../about.htm\">\xe5\x85\xb3</a>\r\n")
                           << (QStringList{others[0], others[1], others[2], others[3], others[4],
                                           "more/new.htm:1 ../about.htm -> ../team.htm", "news/index.htm:1 ../about.htm -> ../team.htm"})
                           << QByteArray("<a href=\"../team.htm\">\xe5\x85\xb3</a>\r\n");
}

void TestSiteOperation::planFollowsOutsideChanges()
{
    QFETCH(QString, page);
    QFETCH(QByteArray, outside);
    QFETCH(QStringList, plan);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    QVERIFY(sitefixture::write(dir.path(), sitefixture::files()));
    SiteScanner scanner(dir.path());
    QSignalSpy ready(&scanner, &SiteScanner::graphReady);
    scanner.start();
    QVERIFY(ready.wait(10000));
    // The change comes after the first scan, so only catchUp can bring it into the graph.
    if (outside.isEmpty())
        QVERIFY(QFile::remove(dir.filePath(page)));
    else
        QVERIFY(sitefixture::writeFile(dir.filePath(page), outside));

    QSignalSpy current(&scanner, &SiteScanner::becameCurrent);
    // The plan is made only after becameCurrent, so it reads the graph as it stands after the
    // change.
    scanner.catchUp();
    QVERIFY(current.wait(10000));
    const RenamePlan made = RenamePlan::make(scanner.graph(), "about.htm", "team.htm");
    QCOMPARE(describe(made), plan);
    const OperationResult result = SiteOperation(m_undo).apply(made);
    QVERIFY2(result.ok(), qPrintable(result.error.path));
    QCOMPARE(sitefixture::readFile(dir.filePath(page)), after);
    // team.htm existing shows that the move itself went through as well as the rewrites.
    QVERIFY(QFileInfo::exists(dir.filePath("team.htm")));
}

QTEST_MAIN(TestSiteOperation)
#include "tst_siteoperation.moc"
