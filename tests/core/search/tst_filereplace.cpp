// Replacing across files: every byte outside the replaced text stays, each file keeps its
// encoding, BOM and line breaks; files changed since the search, that cannot hold the new text,
// or that cannot be written stay whole; 撤销替换 puts every file back byte for byte.
#include "core/pagefile/pagefile.h"
#include "core/search/filereplace.h"
#include "core/search/filesearch.h"
#include "support/foldersnapshot.h"
#include "support/privatemounts.h"
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <optional>

using namespace search;

namespace {

// Creates any missing parent folders first, so paths such as "sub/raw.asp" can be written. Returns
// false if the open fails or the write is short.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A failed read returns a marker instead of empty bytes, so it cannot equal an empty expected
// page.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Encodes with Qt's GB18030 codec, so the test pages hold multi-byte text that is not UTF-8.
QByteArray gb(const QString &text)
{
    return QStringEncoder("GB18030").encode(text);
}

// The plan a search of `folder` would show, every line ticked.
QList<ReplaceItem> planFor(const QString &folder, const SearchPattern &pattern)
{
    QList<ReplaceItem> plan;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        DecodedPage page;
        quint64 stamp = 0;
        bool binary = false;
        QString reason;
        // Files that readForSearch rejects are dropped from the plan. The stamp it returns is
        // stored in the item next to the path.
        if (!readForSearch(path, &page, &stamp, &binary, &reason))
            continue;
        // Only files with at least one match enter the plan, which is why other.css never appears.
        if (Matcher(pattern, page.document).countAll() > 0)
            plan.append({path, false, stamp, {}});
    }
    // Sorting by path fixes the order as bom.html, gb.html, sub/raw.asp, so tests can index the
    // plan.
    std::sort(plan.begin(), plan.end(), [](const ReplaceItem &a, const ReplaceItem &b) { return a.path < b.path; });
    return plan;
}

// Builds a fresh site per test. It holds a GB18030 page with CR LF, a UTF-8 page with a BOM and
// mixed line ends, a subfolder file with a lone CR and two literal bytes between encoded parts,
// and a file without the phrase.
struct Site
{
    QTemporaryDir dir;
    // A separate temporary folder, passed to replaceInFiles and restoreFiles callers as the place
    // for kept originals. Both folders are deleted when the Site goes out of scope.
    QTemporaryDir state;

    Site()
    {
        writeFile(dir.filePath("gb.html"), gb("<meta charset=gb2312>\r\n<p>旧电话 8888</p>\r\n<p>旧电话</p>\r\n"));
        writeFile(dir.filePath("bom.html"), "\xEF\xBB\xBF<p>旧电话</p>\n<p>\xE4\xB8\xAD</p>\r\n");
        writeFile(dir.filePath("sub/raw.asp"), gb("<%旧电话%>\r").append("\x81\x20").append(gb("旧电话")));
        writeFile(dir.filePath("sub/other.css"), "p { color: red }\r\n");
    }
};

} // namespace

class TestFileReplace : public QObject
{
    Q_OBJECT
private slots:
    void everyOtherByteStays();
    void leftOutLinesStay();
    void changedOnDiskIsSkipped();
    void unrepresentableCharacterSkipsTheFile();
    void failedWriteLeavesTheFileWhole_data();
    void failedWriteLeavesTheFileWhole();
    void undoRestoresEveryFile();
    void stopWhileWritingLeavesEveryFile();
    void openPagePiecesAreOneEdit();
};

void TestFileReplace::everyOtherByteStays()
{
    Site site;
    const QStringList before = folderSnapshot(site.dir.path());
    const SearchPattern pattern(QStringLiteral("旧电话"), {});
    const ReplaceReport report = replaceInFiles(planFor(site.dir.path(), pattern), pattern, ReplaceText(QStringLiteral("新电话"), false),
                                                site.state.path());
    // Five matches in total: two in gb.html, one in bom.html and two in raw.asp. written counts
    // files, hence 3.
    QCOMPARE(report.replaced, 5);
    QCOMPARE(report.written.size(), 3);
    QVERIFY(report.skipped.isEmpty());
    QCOMPARE(readAll(site.dir.filePath("gb.html")), gb("<meta charset=gb2312>\r\n<p>新电话 8888</p>\r\n<p>新电话</p>\r\n"));
    QCOMPARE(readAll(site.dir.filePath("bom.html")), QByteArray("\xEF\xBB\xBF<p>新电话</p>\n<p>\xE4\xB8\xAD</p>\r\n"));
    QCOMPARE(readAll(site.dir.filePath("sub/raw.asp")), gb("<%新电话%>\r").append("\x81\x20").append(gb("新电话")));
    QCOMPARE(replaceReportText(report, 0, 0), QStringLiteral("已替换 5 处，3 个文件"));
    // Only the written files changed; the untouched one is as it was.
    const QStringList after = folderSnapshot(site.dir.path());
    // Only the other.css entry is compared, because the other three files were meant to change.
    QCOMPARE(after.filter(QStringLiteral("other.css")), before.filter(QStringLiteral("other.css")));
}

void TestFileReplace::leftOutLinesStay()
{
    Site site;
    const SearchPattern pattern(QStringLiteral("旧(电)话"), {.regex = true});
    QList<ReplaceItem> plan = planFor(site.dir.path(), pattern);
    // Three files, because other.css has no match.
    QCOMPARE(plan.size(), 3);
    plan[1].leftOut = {2};         // gb.html, line 2
    plan.removeAt(0);              // bom.html left out as a whole
    const ReplaceReport report = replaceInFiles(plan, pattern, ReplaceText(QStringLiteral("[\\1]"), true), site.state.path());
    QCOMPARE(report.replaced, 3);
    QCOMPARE(readAll(site.dir.filePath("gb.html")), gb("<meta charset=gb2312>\r\n<p>旧电话 8888</p>\r\n<p>[电]</p>\r\n"));
    QCOMPARE(readAll(site.dir.filePath("bom.html")), QByteArray("\xEF\xBB\xBF<p>旧电话</p>\n<p>\xE4\xB8\xAD</p>\r\n"));
}

void TestFileReplace::changedOnDiskIsSkipped()
{
    Site site;
    const SearchPattern pattern(QStringLiteral("旧电话"), {});
    const QList<ReplaceItem> plan = planFor(site.dir.path(), pattern);
    const QByteArray changed = gb("<p>旧电话 changed</p>");
    // The rewritten file still contains the phrase, so the skip comes from the change and not from
    // a missing match.
    QVERIFY(writeFile(site.dir.filePath("gb.html"), changed));
    const ReplaceReport report = replaceInFiles(plan, pattern, ReplaceText(QStringLiteral("x"), false), site.state.path());
    QCOMPARE(report.written.size(), 2);
    QCOMPARE(report.skipped.size(), 1);
    QCOMPARE(report.skipped.first().path, site.dir.filePath("gb.html"));
    QCOMPARE(report.skipped.first().reason, QStringLiteral("查找之后文件已改动"));
    QCOMPARE(readAll(site.dir.filePath("gb.html")), changed);
    // 3 = one in bom.html plus two in raw.asp.
    QCOMPARE(replaceReportText(report, 0, 0), QStringLiteral("已替换 3 处，2 个文件；1 个文件未改动"));
}

void TestFileReplace::unrepresentableCharacterSkipsTheFile()
{
    Site site;
    const QByteArray latin = "<meta charset=\"iso-8859-1\">\n<p>caf\xE9 phone</p>\n";
    // The page declares iso-8859-1, which cannot hold the Chinese replacement, so only this file
    // is skipped and its reason names the character.
    QVERIFY(writeFile(site.dir.filePath("latin.html"), latin));
    // This overwrites the site's gb.html with a page that has "phone", so exactly one file can be
    // written.
    QVERIFY(writeFile(site.dir.filePath("gb.html"), gb("<p>phone</p>")));
    const SearchPattern pattern(QStringLiteral("phone"), {});
    const ReplaceReport report = replaceInFiles(planFor(site.dir.path(), pattern), pattern, ReplaceText(QStringLiteral("电话"), false),
                                                site.state.path());
    QCOMPARE(report.written.size(), 1);
    QCOMPARE(report.skipped.size(), 1);
    QCOMPARE(report.skipped.first().path, site.dir.filePath("latin.html"));
    QVERIFY2(report.skipped.first().reason.contains(QStringLiteral("电")), qPrintable(report.skipped.first().reason));
    QCOMPARE(readAll(site.dir.filePath("latin.html")), latin);
    QCOMPARE(readAll(site.dir.filePath("gb.html")), gb("<p>电话</p>"));
}

void TestFileReplace::failedWriteLeavesTheFileWhole_data()
{
    // false selects a read-only mount, true a disk that is filled up.
    QTest::addColumn<bool>("full"); // else read-only
    QTest::newRow("read-only disk") << false;
    QTest::newRow("full disk") << true;
}

void TestFileReplace::failedWriteLeavesTheFileWhole()
{
    QFETCH(bool, full);
    // Outside private mounts the row runs itself again inside them and reports that run's outcome:
    // a skip message skips the row, otherwise the run must have passed.
    if (!inPrivateMounts()) {
        const PrivateMountsRun run = runRowInPrivateMounts(QStringLiteral("TestFileReplace"));
        if (!run.skipped.isEmpty())
            QSKIP(qPrintable(run.skipped));
        QVERIFY2(run.passed, qPrintable(run.output));
        return;
    }
    QTemporaryDir dir;
    QTemporaryDir state;
    const QString disk = dir.filePath("disk");
    QVERIFY(QDir().mkpath(disk));
    // Held in an optional so the mount can be built with a size that depends on the row.
    std::optional<SmallDisk> mount;
    mount.emplace(disk, full ? 128 : 512);
    QVERIFY2(mount->mounted(), qPrintable(mount->error()));
    // Large enough that the new text cannot fit in what is left of a full disk.
    const QByteArray page = gb("<p>旧电话</p>\r\n").repeated(4000);
    QVERIFY(writeFile(disk + "/page.html", page));
    const SearchPattern pattern(QStringLiteral("旧电话"), {});
    // The plan is made before the disk is filled or made read-only, so reading for the search
    // still works.
    const QList<ReplaceItem> plan = planFor(disk, pattern);
    QCOMPARE(plan.size(), 1);
    if (full)
        fillDisk(disk + "/filler");
    else
        QVERIFY(mount->makeReadOnly());
    // The snapshot is taken after the filler is written, so an equal snapshot afterwards shows
    // that nothing was added, removed or changed.
    const QStringList before = folderSnapshot(disk);
    const ReplaceReport report = replaceInFiles(plan, pattern, ReplaceText(QStringLiteral("新电话"), false), state.path());
    QCOMPARE(report.written.size(), 0);
    QCOMPARE(report.skipped.size(), 1);
    QVERIFY(!report.skipped.first().reason.isEmpty());
    QCOMPARE(folderSnapshot(disk), before);
    QCOMPARE(readAll(disk + "/page.html"), page);
}

void TestFileReplace::undoRestoresEveryFile()
{
    Site site;
    const QStringList before = folderSnapshot(site.dir.path());
    // Every match of either alternative is doubled by "\0\0", so all three files change.
    const SearchPattern pattern(QStringLiteral("旧电话|8888"), {.regex = true});
    const ReplaceReport report = replaceInFiles(planFor(site.dir.path(), pattern), pattern, ReplaceText(QStringLiteral("\\0\\0"), true),
                                                site.state.path());
    QCOMPARE(report.written.size(), 3);
    QVERIFY(folderSnapshot(site.dir.path()) != before);
    // The originals are kept in the editor's state, not in the site.
    for (const WrittenFile &w : report.written)
        QVERIFY(w.original.startsWith(site.state.path()));
    // With the disk full nothing is put back, and every file stays as the replacement wrote it.
    const QStringList replaced = folderSnapshot(site.dir.path());
    // A probe that refuses every write makes all three restores fail as if the disk were full. It
    // is cleared right after, so the next restore writes normally.
    pagefile::setWriteProbe([](qint64) { return false; });
    QList<SkippedFile> full = restoreFiles(report.written);
    pagefile::setWriteProbe(nullptr);
    QCOMPARE(full.size(), 3);
    QVERIFY(!full.first().reason.isEmpty());
    QCOMPARE(folderSnapshot(site.dir.path()), replaced);

    // The same written list can be restored again once writes work, bringing the folder back to
    // its first snapshot.
    QVERIFY(restoreFiles(report.written).isEmpty());
    QCOMPARE(folderSnapshot(site.dir.path()), before);

    // A file changed again after the replacement is not put back over the change.
    const ReplaceReport again = replaceInFiles(planFor(site.dir.path(), pattern), pattern, ReplaceText(QStringLiteral("x"), true),
                                               site.state.path() + "/2");
    // bom.html is edited after the second replacement, so its restore is refused while gb.html is
    // still put back.
    QVERIFY(writeFile(site.dir.filePath("bom.html"), "edited"));
    const QList<SkippedFile> skipped = restoreFiles(again.written);
    QCOMPARE(skipped.size(), 1);
    QCOMPARE(skipped.first().path, site.dir.filePath("bom.html"));
    QCOMPARE(readAll(site.dir.filePath("bom.html")), QByteArray("edited"));
    QCOMPARE(readAll(site.dir.filePath("gb.html")), gb("<meta charset=gb2312>\r\n<p>旧电话 8888</p>\r\n<p>旧电话</p>\r\n"));
}

namespace {
// The probe lambda captures nothing, so the flag lives at namespace scope. The same flag is handed
// to replaceInFiles as its stop flag.
std::atomic<bool> g_stop{false};
}

void TestFileReplace::stopWhileWritingLeavesEveryFile()
{
    Site site;
    const QStringList before = folderSnapshot(site.dir.path());
    const SearchPattern pattern(QStringLiteral("旧电话"), {});
    const QList<ReplaceItem> plan = planFor(site.dir.path(), pattern);
    QCOMPARE(plan.size(), 3);
    // 停止 comes while the first new file is being written.
    g_stop = false;
    // The first write request raises the stop flag but lets the write go on, so stopping lands in
    // the middle of writing.
    pagefile::setWriteProbe([](qint64) {
        g_stop = true;
        return true;
    });
    // The guard clears the probe even when a failed check returns early, so later tests do not
    // inherit it.
    const auto restore = qScopeGuard([] { pagefile::setWriteProbe(nullptr); });
    const ReplaceReport report = replaceInFiles(plan, pattern, ReplaceText(QStringLiteral("新电话"), false), site.state.path(), &g_stop);
    QVERIFY(report.stopped);
    QVERIFY(report.written.isEmpty());
    QCOMPARE(report.replaced, 0);
    QVERIFY(replaceReportText(report, 0, 0).endsWith(QStringLiteral("；已停止")));
    // No file changed, no temporary file or kept original is left behind.
    QCOMPARE(folderSnapshot(site.dir.path()), before);
    // The state folder must be empty, hidden files included, so no kept original or temporary file
    // is left.
    QCOMPARE(QDir(site.state.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestFileReplace::openPagePiecesAreOneEdit()
{
    const QByteArray doc("a\r\nold\r\nold old\r\n");
    qint64 count = 0;
    const QList<Substitution> pieces =
        replacementPieces(doc, SearchPattern(QStringLiteral("old"), {}), ReplaceText(QStringLiteral("new"), false), {3}, &count);
    QCOMPARE(count, 1);
    QCOMPARE(applyPieces(doc, pieces), QByteArray("a\r\nnew\r\nold old\r\n"));
}

QTEST_MAIN(TestFileReplace)
#include "tst_filereplace.moc"
