// Finding across a folder: every file read as 打开 reads it, binaries skipped, open pages searched
// in their unsaved text, lines and columns as the editor counts them, counts exact past the
// listed limit, and 停止 ending a search at once.
#include "core/search/filesearch.h"
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace search;

namespace {

// Creates missing parent folders, then reports false on a failed open or a short write.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray gb(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

// Collects what one FileSearch emits: batches appended in arrival order, a count of those batches,
// and the summary from finished.
struct Run
{
    QList<FileResult> results;
    SearchSummary summary;
    int batches = 0;

    // Matches a file on disk by its last path component, or an unsaved page by its title. Returns
    // the first hit in result order, or nullptr.
    const FileResult *file(const QString &name) const
    {
        for (const FileResult &r : results) {
            if (r.path.endsWith(u'/' + name) || r.title == name)
                return &r;
        }
        return nullptr;
    }
};

} // namespace

class TestFileSearch : public QObject
{
    Q_OBJECT
private slots:
    void readingPerEncoding_data();
    void readingPerEncoding();
    void folderWalkAndOpenPages();
    void linesAndColumnsAsTheEditorCounts_data();
    void linesAndColumnsAsTheEditorCounts();
    void linesAndColumnsOfEveryMatch();
    void countsStayExactPastTheListedLimit();
    void linesPastTheKeptOnesAreReadAgain();
    void stopEndsAtOnce();
    void badExpressionSaysWhy();
    void debianReferenceInBothEncodings_data();
    void debianReferenceInBothEncodings();

private:
    void runSearch(const SearchRequest &request, Run *run);
};

void TestFileSearch::runSearch(const SearchRequest &request, Run *run)
{
    FileSearch search;
    bool done = false;
    // The check fails the test if a batch arrives after finished.
    connect(&search, &FileSearch::resultsReady, this, [&](const QList<FileResult> &batch) {
        QVERIFY(!done);
        run->results += batch;
        ++run->batches;
    });
    connect(&search, &FileSearch::finished, this, [&](const SearchSummary &s) {
        run->summary = s;
        done = true;
    });
    QVERIFY2(search.start(request), qPrintable(search.errorString()));
    // The macro keeps the event loop running for up to 60 seconds, so queued signals can arrive.
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
}

void TestFileSearch::readingPerEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("find");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("binary");

    // Reads a fixture from the test data folder. A missing file yields empty bytes, and the count
    // check then fails.
    const auto data = [](const char *name) {
        QFile f(QStringLiteral(ZANTRY_TEST_DATA "/pagefile/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTest::newRow("GB2312 declared") << data("gb2312.html") << "你好" << qint64(1) << false;
    QTest::newRow("GB2312 not declared") << gb("<p>网页，网页制作</p>") << "网页" << qint64(2) << false;
    QTest::newRow("UTF-8 with BOM") << data("utf8-bom.html") << "中文" << qint64(1) << false;
    QTest::newRow("Big5 declared") << data("big5.html") << "中文" << qint64(1) << false;
    QTest::newRow("NUL bytes that decode are text") << data("nul-bytes.html") << "中" << qint64(1) << false;
    // The explicit length keeps the embedded NULs. The file still counts as searched but reports
    // one binary and no matches.
    QTest::newRow("binary skipped") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xFE\x80 网页", 27) << "PNG" << qint64(0) << true;
}

void TestFileSearch::readingPerEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, find);
    QFETCH(qint64, count);
    QFETCH(bool, binary);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("page.html"), bytes));
    Run run;
    runSearch({.text = find, .folder = dir.path()}, &run);
    QCOMPARE(run.summary.matches, count);
    QCOMPARE(run.summary.binary, binary ? 1 : 0);
    QCOMPARE(run.summary.searched, 1);
}

void TestFileSearch::folderWalkAndOpenPages()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("index.html"), "<p>old phone 1234</p>\n"));
    QVERIFY(writeFile(dir.filePath("sub/news.ASP"), gb("<p>电话 old phone</p>\r\n<p>old phone</p>\r\n")));
    QVERIFY(writeFile(dir.filePath("sub/picture.gif"), "old phone"));
    QVERIFY(writeFile(dir.filePath(".svn/index.html"), "old phone"));
    QVERIFY(writeFile(dir.filePath("open.htm"), "old phone on disk"));
    QVERIFY(writeFile(dir.filePath("unreadable.htm"), "old phone"));
    // Clearing all permissions makes the file unreadable unless the test runs as root. rootReads
    // records which case applies, so the expectations can branch.
    QVERIFY(QFile::setPermissions(dir.filePath("unreadable.htm"), {}));
    const bool rootReads = QFile(dir.filePath("unreadable.htm")).open(QIODevice::ReadOnly);

    SearchRequest request{.text = QStringLiteral("old phone"), .folder = dir.path()};
    // Each open page gives a path, a title and its unsaved text: one inside the folder, one
    // untitled, and one outside the folder.
    request.openPages = {{dir.filePath("open.htm"), {}, "typed: old phone, old phone"},
                         {QString(), QStringLiteral("新网页"), "old phone unsaved"},
                         {QStringLiteral("/elsewhere/other.html"), {}, "old phone"}};
    Run run;
    runSearch(request, &run);
    // The open page in the folder is searched in its window's text; pages outside are not.
    QCOMPARE(run.file("open.htm")->count, 2);
    QVERIFY(run.file("open.htm")->openPage);
    QVERIFY(!run.file("新网页"));
    QVERIFY(!run.file("other.html"));
    QCOMPARE(run.file("index.html")->count, 1);
    QCOMPARE(run.file("news.ASP")->count, 2);
    QCOMPARE(run.file("news.ASP")->format.encoding, QByteArray("GB18030"));
    QCOMPARE(run.file("news.ASP")->hits.at(1).line, 2);
    QVERIFY(!run.file("picture.gif"));
    // Trace: index.html 1, news.ASP 2, open.htm 2 and, when root can read it, unreadable.htm 1.
    // That makes 4 files and 6 matches, so .svn and picture.gif add nothing.
    QCOMPARE(run.summary.files, rootReads ? 4 : 3);
    QCOMPARE(run.summary.matches, rootReads ? 6 : 5);
    if (!rootReads) {
        QCOMPARE(run.summary.unreadable.size(), 1);
        QVERIFY(!run.summary.unreadable.first().reason.isEmpty());
    }

    // The pages open in windows alone, saved or not.
    Run open;
    // With no folder, all three open pages are searched, the untitled and the outside ones
    // included.
    runSearch({.text = QStringLiteral("old phone"), .openPages = request.openPages}, &open);
    QCOMPARE(open.summary.files, 3);
    QCOMPARE(open.file("新网页")->count, 1);
}

void TestFileSearch::linesAndColumnsAsTheEditorCounts_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("find");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marked");

    QTest::newRow("first") << QByteArray("abc") << "b" << 1 << 2 << "abc" << "b";
    QTest::newRow("after CR LF, CR and LF") << QByteArray("a\r\nb\rc\nxd") << "d" << 4 << 2 << "xd" << "d";
    // Columns are 1-based and tabs jump to multiples of eight. The first tab reaches 8, x is 9,
    // the second tab reaches 16, so y is 17. The leading tab is trimmed from the shown text.
    QTest::newRow("tabs to stops of eight") << QByteArray("\tx\ty") << "y" << 1 << 17 << "x\ty" << "y";
    // The two leading spaces take columns 1-2 and 中文 takes 3-4, so 网页 starts at 5. The spaces are
    // trimmed from the shown line.
    QTest::newRow("Chinese is one column each") << QByteArray("  中文网页") << "网页" << 1 << 5 << "中文网页" << "网页";
    // The shown line is cut to 80 characters before the match and 160 after it.
    QTest::newRow("a long line cut around the match")
        << QByteArray(100, 'x') + "中" + QByteArray(200, 'y') << "中" << 1 << 101
        << QString(80, u'x') + QStringLiteral("中") + QString(160, u'y') << "中";
    // The cut counts whole characters, never bytes: 27 before and 53 after, with no character
    // split.
    QTest::newRow("a long Chinese line cut between characters")
        << QString(40, u'中').toUtf8() + "电话" + QString(100, u'文').toUtf8() << "电话" << 1 << 41
        << QString(27, u'中') + QStringLiteral("电话") + QString(53, u'文') << "电话";
    // A match that runs over a line break is shown on its first line, marked only to that line's
    // end.
    QTest::newRow("a match across lines marked to its line's end") << QByteArray("ab\ncd") << "b\nc" << 1 << 2 << "ab" << "b";
    // Each undecodable byte takes one column, so 'b' is column 4. QString::fromUtf8 turns each
    // such byte into a replacement character in the expected text.
    QTest::newRow("raw bytes one column each") << QByteArray("\xFF\xFE" "ab") << "b" << 1 << 4 << QString::fromUtf8("\xFF\xFE" "ab") << "b";
}

void TestFileSearch::linesAndColumnsAsTheEditorCounts()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, find);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, marked);
    QList<LineHit> hits;
    qint64 count = 0;
    QVERIFY(findInDocument(page, SearchPattern(find, {}), -1, &hits, &count));
    QCOMPARE(count, 1);
    QCOMPARE(hits.first().line, line);
    QCOMPARE(hits.first().column, column);
    int markFrom = -1;
    int markLength = -1;
    // text() returns the shown line and sets the offset and length of the marked part within it.
    const QString shown = hits.first().text(&markFrom, &markLength);
    QCOMPARE(shown, text);
    QCOMPARE(shown.mid(markFrom, markLength), marked);
}

// Pages of every kind of line break, tabs, Chinese and raw bytes, long lines and short: each
// match's line and column are what counting character by character gives.
void TestFileSearch::linesAndColumnsOfEveryMatch()
{
    // An independent line and column count used as the reference for every hit.
    const auto reference = [](QByteArrayView page, qint64 offset) {
        int line = 1;
        int column = 0;
        for (qint64 i = 0; i < offset;) {
            const char c = page[i];
            if (c == '\r' && i + 1 < page.size() && page[i + 1] == '\n') {
                if (i + 1 == offset)
                    break; // a CR LF split by the offset ends no line and takes no column
                ++line, column = 0, i += 2;
            } else if (c == '\n' || c == '\r') {
                ++line, column = 0, ++i;
            } else if (c == '\t') {
                // Tab stops of eight: column 5 becomes 8, and column 8 becomes 16.
                column = (column / 8 + 1) * 8, ++i;
            } else {
                // characterAt(...).second is the byte length of the character at i, so a
                // multi-byte character adds one column.
                ++column, i += characterAt(page, i).second;
            }
        }
        return std::pair{line, column + 1};
    };
    static const QList<QByteArray> pieces = {"a", "b", "中", "\r\n", "\r", "\n", "\t", "\xFF", "xxxxxxxxxxxxxxxxxxxx", "网页网页网页"};
    // A fixed seed, so any failing round can be repeated exactly.
    QRandomGenerator random(1214);
    for (int round = 0; round < 300; ++round) {
        QByteArray page;
        // Only odd rounds keep the undecodable byte, so half the pages are valid UTF-8.
        const bool raw = round % 2;
        for (int k = int(random.bounded(60)); k > 0; --k) {
            const QByteArray &piece = pieces.at(int(random.bounded(pieces.size())));
            if (raw || piece != "\xFF")
                page += piece;
        }
        // Searching "\n" also hits the LF of a CR LF. That is the case where the reference stops
        // between the two bytes.
        for (const QString &find : {QStringLiteral("a"), QStringLiteral("\n")}) {
            QList<LineHit> hits;
            qint64 count = 0;
            QVERIFY(findInDocument(page, SearchPattern(find, {.caseSensitive = true}), -1, &hits, &count, nullptr, nullptr,
                                   firstRawByte(page) < 0));
            for (const LineHit &hit : std::as_const(hits)) {
                const auto [line, column] = reference(page, hit.from);
                QVERIFY2(hit.line == line && hit.column == column,
                         qPrintable(QStringLiteral("round %1 at %2: %3:%4, expected %5:%6")
                                        .arg(round).arg(hit.from).arg(hit.line).arg(hit.column).arg(line).arg(column)));
            }
        }
    }
}

void TestFileSearch::countsStayExactPastTheListedLimit()
{
    QTemporaryDir dir;
    // a.txt gives 70000 matches and b.txt gives 60000, so the exact total is 130000 even though
    // the list is capped.
    QVERIFY(writeFile(dir.filePath("a.txt"), QByteArray("x\n").repeated(70000)));
    QVERIFY(writeFile(dir.filePath("b.txt"), QByteArray("x x\n").repeated(30000)));
    Run run;
    runSearch({.text = QStringLiteral("x"), .folder = dir.path()}, &run);
    QCOMPARE(run.summary.matches, 130000);
    QVERIFY(run.summary.capped);
    qint64 listed = 0;
    for (const FileResult &r : std::as_const(run.results))
        listed += r.hits.size();
    QVERIFY(listed <= ListedMatchLimit);
    // The listed hits may fall short of the limit by no more than 70000, a.txt's whole count.
    QVERIFY(listed >= ListedMatchLimit - 70000);
}

// A search keeps the text of its first lines only; the others are read again from the file
// and come out as the search would have made them, unless the file changed meanwhile.
void TestFileSearch::linesPastTheKeptOnesAreReadAgain()
{
    QTemporaryDir dir;
    // Each repeat holds one "电话", so 900 per file across three files gives 2700.
    const QByteArray utf8 = QByteArray("<td>\t旧电话 8888</td>\r\n<p>x</p>\n").repeated(900);
    const QByteArray gb = QStringEncoder("GB18030").encode(QString::fromUtf8(utf8));
    QVERIFY(writeFile(dir.filePath("a.html"), utf8));
    QVERIFY(writeFile(dir.filePath("b.html"), "<meta charset=gb2312>" + gb));
    QVERIFY(writeFile(dir.filePath("c.html"), utf8));
    Run run;
    const SearchPattern pattern(QStringLiteral("电话"), {});
    runSearch({.text = pattern.text(), .options = pattern.options(), .folder = dir.path()}, &run);
    QCOMPARE(run.summary.matches, 2700);
    qint64 kept = 0;
    // Taken by value because describeHits fills in the hits past describedHits on this copy.
    for (FileResult r : std::as_const(run.results)) {
        kept += r.describedHits;
        for (qsizetype i = 0; i < r.describedHits; ++i)
            QVERIFY(!r.hits.at(i).context.isEmpty());
        QString reason;
        QVERIFY2(describeHits(r, &reason), qPrintable(reason));
        QCOMPARE(r.describedHits, r.hits.size());
        // What a search that keeps every line makes of the same page.
        DecodedPage page;
        quint64 stamp = 0;
        bool binary = false;
        QVERIFY(readForSearch(r.path, &page, &stamp, &binary, &reason));
        QList<LineHit> all;
        qint64 count = 0;
        // The -1 run on a fresh read is the reference the re-read lines must equal.
        QVERIFY(findInDocument(page.document, pattern, -1, &all, &count));
        QCOMPARE(all.size(), r.hits.size());
        for (qsizetype i = 0; i < all.size(); ++i) {
            QCOMPARE(r.hits.at(i).context, all.at(i).context);
            QCOMPARE(r.hits.at(i).contextFrom, all.at(i).contextFrom);
            QCOMPARE(r.hits.at(i).contextLength, all.at(i).contextLength);
            QCOMPARE(r.hits.at(i).line, all.at(i).line);
        }
    }
    // The kept lines across all files add up to exactly DescribedLineLimit.
    QCOMPARE(kept, DescribedLineLimit);

    FileResult changed = run.results.first();
    // With describedHits at 0 every line must be read again, and the rewritten file no longer
    // matches what was searched.
    changed.describedHits = 0;
    QVERIFY(writeFile(changed.path, "<p>new</p>"));
    QString reason;
    QVERIFY(!describeHits(changed, &reason));
    QCOMPARE(reason, QStringLiteral("查找之后文件已改动"));
    QVERIFY(QFile::remove(changed.path));
    QVERIFY(!describeHits(changed, &reason));
    QVERIFY(!reason.isEmpty());
}

void TestFileSearch::stopEndsAtOnce()
{
    QTemporaryDir dir;
    // 200 large files in ten subfolders, so the search cannot finish before its first batch
    // arrives.
    const QByteArray page = QByteArray("<p>一个网页 with a word</p>\n").repeated(20000);
    for (int i = 0; i < 200; ++i)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("d%1/p%2.html").arg(i % 10).arg(i)), page));
    FileSearch search;
    int afterStop = 0;
    bool stopped = false;
    SearchSummary summary;
    // The first batch calls stop. Any batch after finished is counted as a failure.
    connect(&search, &FileSearch::resultsReady, this, [&](const QList<FileResult> &) {
        if (stopped)
            ++afterStop;
        else
            search.stop();
    });
    connect(&search, &FileSearch::finished, this, [&](const SearchSummary &s) {
        summary = s;
        stopped = true;
    });
    QVERIFY(search.start({.text = QStringLiteral("网页"), .folder = dir.path()}));
    QTRY_VERIFY(stopped);
    QVERIFY(!search.isRunning());
    QVERIFY(summary.stopped);
    QVERIFY(summary.searched < 200);
    // Nothing comes after 停止, even while the threads finish the file in hand.
    QSignalSpy more(&search, &FileSearch::resultsReady);
    // Waits 300 ms for a stray batch; wait() returning false means none came.
    QVERIFY(!more.wait(300));
    QCOMPARE(afterStop, 0);
}

void TestFileSearch::badExpressionSaysWhy()
{
    FileSearch search;
    QSignalSpy finished(&search, &FileSearch::finished);
    // An unclosed group makes start fail at once. errorString explains why, and finished is never
    // emitted.
    QVERIFY(!search.start({.text = QStringLiteral("(网页"), .options = {.regex = true}, .folder = QDir::tempPath()}));
    QCOMPARE(search.errorString(), QStringLiteral("missing closing parenthesis（第 4 个字符）"));
    QCOMPARE(finished.count(), 0);
}

void TestFileSearch::debianReferenceInBothEncodings_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<int>("flags"); // 1 case, 4 regex
    QTest::newRow("Chinese word") << "软件包" << 0;
    QTest::newRow("Latin word, case ignored") << "debian" << 0;
    QTest::newRow("Latin word, case kept") << "Debian" << 1;
    QTest::newRow("regex") << "软件包|系统" << 4;
}

// The reference pages in UTF-8 and converted to GB18030 (their declaration with them): every
// count equals one made on the decoded text by other means.
void TestFileSearch::debianReferenceInBothEncodings()
{
    QFETCH(QString, find);
    QFETCH(int, flags);
    QProcess dpkg;
    // dpkg -L lists the package's files. If none of them are HTML, the test is skipped.
    dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("debian-reference-zh-cn")});
    QVERIFY(dpkg.waitForFinished());
    QStringList pages;
    for (const QString &line : QString::fromUtf8(dpkg.readAllStandardOutput()).split(u'\n')) {
        if (line.endsWith(QLatin1String(".html")))
            pages << line;
    }
    if (pages.isEmpty())
        QSKIP("debian-reference-zh-cn is not installed");

    QTemporaryDir dir;
    qint64 expected = 0;
    for (const QString &path : std::as_const(pages)) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray utf8 = f.readAll();
        QString text = QString::fromUtf8(utf8);
        const QString name = QFileInfo(path).fileName();
        QVERIFY(writeFile(dir.filePath("utf8/" + name), utf8));
        QString gbText = text;
        // The declaration is rewritten to gb18030 so the converted copies are read in that
        // encoding.
        gbText.replace(QStringLiteral("charset=UTF-8"), QStringLiteral("charset=gb18030"), Qt::CaseInsensitive);
        QVERIFY(writeFile(dir.filePath("gb/" + name), gb(gbText)));
        for (const QString &t : {text, gbText}) {
            if (flags & 4) {
                // Each alternative is counted with QString::count, which is case-sensitive. The
                // alternatives are Chinese, so case plays no part.
                for (const QString &alternative : find.split(u'|'))
                    expected += t.count(alternative);
            } else {
                expected += t.count(find, flags & 1 ? Qt::CaseSensitive : Qt::CaseInsensitive);
            }
        }
    }
    QVERIFY(expected > 0);
    Run run;
    runSearch({.text = find, .options = {.caseSensitive = bool(flags & 1), .regex = bool(flags & 4)}, .folder = dir.path()}, &run);
    QCOMPARE(run.summary.matches, expected);
    // Both the UTF-8 and the GB18030 copy of every page are searched.
    QCOMPARE(run.summary.searched, 2 * pages.size());
    QCOMPARE(run.summary.binary, 0);
    for (const FileResult &r : std::as_const(run.results)) {
        if (r.path.contains(QLatin1String("/gb/")))
            QCOMPARE(r.format.encoding.toUpper(), QByteArray("GB18030"));
    }
}

QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_filesearch.moc"
