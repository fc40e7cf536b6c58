// The results of 在文件中查找 as the panel's tree shows them: a batch as one insertion, the texts
// of file and line rows with their marks, the ticks of the replace plan, emptying, and the files
// a replacement left untouched.
#include "ui/findinfiles/findinfilesmodel.h"
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Registers LineHit with the meta-type system so lineRowTextsAndMarks_data can put it in a column
// and QFETCH can take it back out.
Q_DECLARE_METATYPE(search::LineHit)

namespace {

// Builds a hit whose context is the UTF-8 bytes of text, with the mark given in characters but
// stored in bytes. For "\t\t<p>旧电话</p>" with markFrom 5 and markLength 3, contextFrom is 5, the
// bytes of "\t\t<p>", and contextLength is 9, three characters of three bytes each.
search::LineHit hit(int line, const QString &text, int markFrom, int markLength)
{
    search::LineHit h;
    h.line = line;
    h.context = text.toUtf8();
    h.contextFrom = int(text.left(markFrom).toUtf8().size());
    h.contextLength = int(text.mid(markFrom, markLength).toUtf8().size());
    return h;
}

// Sets describedHits to the hit count, so every hit built here carries its own line text; count
// may exceed the hits, as c.html does with 7 and none.
search::FileResult file(const QString &path, qint64 count, const QList<search::LineHit> &hits)
{
    search::FileResult r;
    r.path = path;
    r.count = count;
    r.hits = hits;
    r.describedHits = hits.size();
    return r;
}

// a.html: line 1 once, line 2 twice; b.html: one line.
QList<search::FileResult> firstBatch()
{
    return {file(QStringLiteral("/site/a.html"), 3,
                 {hit(1, QStringLiteral("<p>x</p>"), 3, 1), hit(2, QStringLiteral("<p>x x</p>"), 3, 1),
                  hit(2, QStringLiteral("<p>x x</p>"), 5, 1)}),
            file(QStringLiteral("/site/news/b.html"), 1, {hit(4, QStringLiteral("x"), 0, 1)})};
}

// A missing check state also reads as 0, which equals Qt::Unchecked, so tests that expect no tick
// at all check isValid instead of using this.
int checkState(const QModelIndex &index)
{
    return index.data(Qt::CheckStateRole).toInt();
}

} // namespace

// Each slot builds its own FindInFilesModel, so no state passes from one test to the next.
class TestFindInFilesModel : public QObject
{
    Q_OBJECT
private slots:
    void batchesAppendRows();
    void fileRowTexts_data();
    void fileRowTexts();
    void lineRowTextsAndMarks_data();
    void lineRowTextsAndMarks();
    void planTicks();
    void resetDropsEverything();
    void skippedFiles();
    void linesWithoutTextAreReadWhenShown();
};

// Past the lines a search keeps the text of, a line's text is read from its file when the
// line is shown; a file changed since says so instead.
void TestFindInFilesModel::linesWithoutTextAreReadWhenShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.html"));
    // Two CRLF lines, the second opening with a tab and holding 电话 after 旧.
    const QByteArray page = "<p>one</p>\r\n\t<p>旧电话 two</p>\r\n";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(page) == page.size());
    f.close();
    search::FileResult r;
    QList<search::LineHit> hits;
    // The search runs on the bytes in memory to get the hits and the count; the model later reads
    // the file written above.
    QVERIFY(search::findInDocument(page, search::SearchPattern(QStringLiteral("电话"), {}), -1, &hits, &r.count));
    r.path = path;
    // The stamp of the page as written is what lets the model tell later whether the file still
    // holds the same bytes.
    r.stamp = search::stampOf(page);
    for (search::LineHit h : std::as_const(hits)) {
        h.context.clear(); // as a search past its kept lines hands them over
        r.hits.append(h);
    }
    // Zero, unlike file() which sets the hit count, so the model has no text in hand for any hit.
    r.describedHits = 0;
    FindInFilesModel model;
    model.append({r});
    // The text comes from the file: the shown line has no tab, and the mark 7 counts "2: ", "<p>"
    // and 旧, with length 2 for 电话.
    QCOMPARE(model.hitIndex(0, 0).data().toString(), QStringLiteral("2: <p>旧电话 two</p>"));
    QCOMPARE(model.hitIndex(0, 0).data(FindInFilesModel::MarkFromRole).toInt(), 7);
    QCOMPARE(model.hitIndex(0, 0).data(FindInFilesModel::MarkLengthRole).toInt(), 2);

    // This second model is built before the file changes and asked for data only after, which
    // shows the line is read when shown, not when appended.
    FindInFilesModel changed;
    changed.append({r});
    // Opening with WriteOnly truncates the file, so its bytes no longer match the stamp.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("<p>new</p>") > 0);
    f.close();
    QCOMPARE(changed.hitIndex(0, 0).data().toString(), QStringLiteral("2: （查找之后文件已改动）"));
    // The notice has no mark, so MarkFromRole gives an invalid variant.
    QVERIFY(!changed.hitIndex(0, 0).data(FindInFilesModel::MarkFromRole).isValid());
}

void TestFindInFilesModel::batchesAppendRows()
{
    FindInFilesModel model;
    // The tester checks the model's structure and signals after each change below and fails the
    // test through QtTest on any inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setRoot(QStringLiteral("/site"));
    model.append(firstBatch());
    // More matches than listed: the file is there without lines.
    model.append({file(QStringLiteral("/site/c.html"), 7, {})});
    // Signal arguments are parent, first and last: the two-file batch arrives as one insertion of
    // rows 0 to 1, the second batch as row 2 alone, both at top level.
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 1);
    QCOMPARE(inserted.at(1).at(1).toInt(), 2);
    QCOMPARE(inserted.at(1).at(2).toInt(), 2);
    QVERIFY(!inserted.at(1).at(0).value<QModelIndex>().isValid());

    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.results().size(), 3);
    QCOMPARE(model.rowCount(model.index(0, 0)), 3);
    QCOMPARE(model.rowCount(model.index(1, 0)), 1);
    QVERIFY(model.hasChildren(model.index(0, 0)));
    // c.html has a count but no hits, so it has no line rows; line rows themselves never have
    // children.
    QVERIFY(!model.hasChildren(model.index(2, 0)));
    QVERIFY(!model.hasChildren(model.index(0, 0, model.index(0, 0))));
    QCOMPARE(model.index(1, 0, model.index(0, 0)).parent(), model.index(0, 0));
    QCOMPARE(model.hitIndex(0, 2), model.index(2, 0, model.index(0, 0)));
    // A file row reports its result index and -1 for the hit, and carries no mark.
    QCOMPARE(model.index(1, 0).data(FindInFilesModel::ResultRole).toInt(), 1);
    QCOMPARE(model.index(1, 0).data(FindInFilesModel::HitRole).toInt(), -1);
    QVERIFY(!model.index(1, 0).data(FindInFilesModel::MarkFromRole).isValid());
    // With root /site the path shows as c.html, followed by the count rather than the number of
    // listed lines.
    QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("c.html (7)"));
    // An empty batch inserts nothing, so the signal count stays at 2.
    model.append({});
    QCOMPARE(inserted.size(), 2);
}

void TestFindInFilesModel::fileRowTexts_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");

    // Paths under the root show relative to it; paths outside it, or any path when the root is
    // empty, show whole. /site2 is not under /site, so the root counts only when a separator
    // follows it. With no path the title shows, and 250000 shows in full.
    QTest::newRow("in the folder") << "/site" << "/site/a.html" << "" << qint64(3) << "a.html (3)";
    QTest::newRow("below it") << "/site" << "/site/新闻/旧 页.html" << "" << qint64(12) << "新闻/旧 页.html (12)";
    QTest::newRow("outside it") << "/site" << "/other/a.html" << "" << qint64(1) << "/other/a.html (1)";
    QTest::newRow("name starting like the folder") << "/site" << "/site2/a.html" << "" << qint64(1) << "/site2/a.html (1)";
    QTest::newRow("open pages") << "" << "/site/a.html" << "" << qint64(2) << "/site/a.html (2)";
    QTest::newRow("never saved") << "/site" << "" << "新网页（窗口 2）" << qint64(5) << "新网页（窗口 2） (5)";
    QTest::newRow("past the listed limit") << "/site" << "/site/big.html" << "" << qint64(250000) << "big.html (250000)";
}

void TestFindInFilesModel::fileRowTexts()
{
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(qint64, count);
    QFETCH(QString, text);
    FindInFilesModel model;
    model.setRoot(root);
    search::FileResult r = file(path, count, {hit(1, QStringLiteral("x"), 0, 1)});
    r.title = title;
    model.append({r});
    QCOMPARE(model.index(0, 0).data().toString(), text);
    // The tooltip is the path as given, whatever the shown text; for the never-saved row it is
    // empty.
    QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), path);
}

void TestFindInFilesModel::lineRowTextsAndMarks_data()
{
    QTest::addColumn<search::LineHit>("hit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("markFrom");

    // The mark is in characters of the shown text: "3: " is 3 characters and "<p>" 3 more, so
    // phone starts at 6.
    QTest::newRow("plain") << hit(3, QStringLiteral("<p>phone</p>"), 3, 5) << "3: <p>phone</p>" << 6;
    // Each tab shows as one space, so the mark is 4 for "12: ", 2 for the tabs and 3 for "<p>",
    // giving 9, though the hit stores it as 5 bytes into the context.
    QTest::newRow("chinese with tabs") << hit(12, QStringLiteral("\t\t<p>旧电话</p>"), 5, 3) << "12:   <p>旧电话</p>" << 9;
    const QString longLine = QStringLiteral("<td>") + QString(3000, u'数') + QStringLiteral("电话</td>");
    // "100000: " is 8 characters and the match follows "<td>" and 3000 characters, so 8 + 3004
    // gives 3012; the whole line is shown.
    QTest::newRow("long line") << hit(100000, longLine, 3004, 2) << QStringLiteral("100000: ") + longLine << 3012;
}

void TestFindInFilesModel::lineRowTextsAndMarks()
{
    QFETCH(search::LineHit, hit);
    QFETCH(QString, text);
    QFETCH(int, markFrom);
    FindInFilesModel model;
    model.append({file(QStringLiteral("/site/a.html"), 1, {hit})});
    const QModelIndex line = model.hitIndex(0, 0);
    QCOMPARE(line.data().toString(), text);
    QCOMPARE(line.data(FindInFilesModel::MarkFromRole).toInt(), markFrom);
    int hitMarkFrom = 0;
    int hitMarkLength = 0;
    // hit.text gives the line and its mark as the hit itself has them, the reference the row's
    // mark length and marked text must agree with.
    const QString hitText = hit.text(&hitMarkFrom, &hitMarkLength);
    QCOMPARE(line.data(FindInFilesModel::MarkLengthRole).toInt(), hitMarkLength);
    // The mark covers the match in the shown text.
    QCOMPARE(text.mid(markFrom, hitMarkLength), hitText.mid(hitMarkFrom, hitMarkLength));
    // A line row reports its line number, its file's result index and its hit index.
    QCOMPARE(line.data(FindInFilesModel::LineRole).toInt(), hit.line);
    QCOMPARE(line.data(FindInFilesModel::ResultRole).toInt(), 0);
    QCOMPARE(line.data(FindInFilesModel::HitRole).toInt(), 0);
}

void TestFindInFilesModel::planTicks()
{
    FindInFilesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(firstBatch());
    const QModelIndex a = model.index(0, 0);
    // Outside the plan there are no ticks and nothing is to be replaced.
    QVERIFY(!a.data(Qt::CheckStateRole).isValid());
    QVERIFY(!model.hitIndex(0, 0).data(Qt::CheckStateRole).isValid());
    QVERIFY(!(model.flags(a) & Qt::ItemIsUserCheckable));
    QVERIFY(!model.isTicked(0));
    // setData refuses check changes while the plan is off.
    QVERIFY(!model.setData(a, Qt::Unchecked, Qt::CheckStateRole));

    // Turning the plan on ticks every file and line and makes the rows checkable.
    model.setPlan(true);
    QVERIFY(model.flags(a) & Qt::ItemIsUserCheckable);
    QVERIFY(model.flags(model.hitIndex(0, 1)) & Qt::ItemIsUserCheckable);
    QCOMPARE(checkState(a), int(Qt::Checked));
    QCOMPARE(checkState(model.hitIndex(0, 2)), int(Qt::Checked));
    QVERIFY(model.isTicked(0) && model.isTicked(1));
    QVERIFY(model.leftOutLines(0).isEmpty());

    // A line's tick is that of every match on its line; the file stays in.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.hitIndex(0, 1), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(checkState(model.hitIndex(0, 1)), int(Qt::Unchecked));
    QCOMPARE(checkState(model.hitIndex(0, 2)), int(Qt::Unchecked));
    QCOMPARE(checkState(model.hitIndex(0, 0)), int(Qt::Checked));
    QVERIFY(model.isTicked(0));
    QCOMPARE(model.leftOutLines(0), QSet<int>{2});
    // The view hears of the other match's row too.
    bool toldOfSibling = false;
    for (const QList<QVariant> &args : changed) {
        const auto from = args.at(0).value<QModelIndex>();
        const auto to = args.at(1).value<QModelIndex>();
        // Any dataChanged range under a whose rows include row 2 counts.
        toldOfSibling |= from.parent() == a && from.row() <= 2 && to.row() >= 2;
    }
    QVERIFY(toldOfSibling);

    // Leaving out the file leaves out all its lines; the other file is untouched.
    QVERIFY(model.setData(a, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!model.isTicked(0));
    QCOMPARE(checkState(a), int(Qt::Unchecked));
    for (int h = 0; h < 3; ++h)
        QCOMPARE(checkState(model.hitIndex(0, h)), int(Qt::Unchecked));
    // Both lines of a.html, 1 and 2, are now left out.
    QCOMPARE(model.leftOutLines(0), (QSet<int>{1, 2}));
    QVERIFY(model.isTicked(1));
    QCOMPARE(checkState(model.hitIndex(1, 0)), int(Qt::Checked));

    // Ticking a line takes its file in again, with that line alone.
    QVERIFY(model.setData(model.hitIndex(0, 2), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.isTicked(0));
    QCOMPARE(checkState(a), int(Qt::Checked));
    QCOMPARE(checkState(model.hitIndex(0, 1)), int(Qt::Checked));
    QCOMPARE(checkState(model.hitIndex(0, 0)), int(Qt::Unchecked));
    QCOMPARE(model.leftOutLines(0), QSet<int>{1});

    // Ticking the file takes all its lines.
    QVERIFY(model.setData(a, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.leftOutLines(0).isEmpty());
    QCOMPARE(checkState(model.hitIndex(0, 0)), int(Qt::Checked));

    // Files listed while the plan is shown come ticked; showing the plan anew ticks all again.
    model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    model.append({file(QStringLiteral("/site/c.html"), 1, {hit(9, QStringLiteral("x"), 0, 1)})});
    QVERIFY(model.isTicked(2));
    QCOMPARE(checkState(model.hitIndex(2, 0)), int(Qt::Checked));
    // Showing the plan again resets every file to ticked, b.html included, with no lines left out.
    model.setPlan(true);
    QVERIFY(model.isTicked(1));
    QVERIFY(model.leftOutLines(1).isEmpty());

    // Turning the plan off drops ticks and checkability from every row.
    model.setPlan(false);
    QVERIFY(!model.isTicked(0));
    QVERIFY(!a.data(Qt::CheckStateRole).isValid());
    QVERIFY(!(model.flags(model.hitIndex(0, 0)) & Qt::ItemIsUserCheckable));
}

void TestFindInFilesModel::resetDropsEverything()
{
    FindInFilesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRoot(QStringLiteral("/site"));
    model.append(firstBatch());
    model.setPlan(true);
    // a.html is left out and b.html's only line unticked, so both files carry ticks that must not
    // survive the reset.
    model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    model.setData(model.hitIndex(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // takeResults hands back the old list and emits one modelReset, leaving the model empty.
    const QList<search::FileResult> old = model.takeResults();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(old.size(), 2);
    QCOMPARE(old.at(1).path, QStringLiteral("/site/news/b.html"));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.results().isEmpty());
    QVERIFY(!model.index(0, 0).isValid());
    QVERIFY(!model.isTicked(0));
    // The old ticks are not carried over to the next list.
    model.append(firstBatch());
    // isTicked is false outside the plan, so true here shows the plan stays on across takeResults,
    // with every new file ticked.
    QVERIFY(model.isTicked(0));
    QVERIFY(model.leftOutLines(1).isEmpty());
    QCOMPARE(checkState(model.hitIndex(1, 0)), int(Qt::Checked));
    // The root set before the reset still applies, so b.html shows relative to /site.
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("news/b.html (1)"));
}

void TestFindInFilesModel::skippedFiles()
{
    FindInFilesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRoot(QStringLiteral("/site"));
    model.append(firstBatch());
    model.setPlan(true);
    // Each pair is a path or window title and a reason; showSkipped returns the results it drops
    // and lists one row per pair.
    const QList<search::FileResult> old = model.showSkipped({{QStringLiteral("/site/a.html"), QStringLiteral("查找之后文件已改动")},
                                                             {QStringLiteral("新网页（窗口 1）"), QStringLiteral("窗口已关闭")}});
    QCOMPARE(old.size(), 2);
    QVERIFY(model.results().isEmpty());
    // Showing skipped files turns the plan off.
    QVERIFY(!model.plan());
    QCOMPARE(model.rowCount(), 2);
    // A skipped row shows the path whole, even under the root, joined to the reason by a
    // full-width colon.
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("/site/a.html：查找之后文件已改动"));
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("新网页（窗口 1）：窗口已关闭"));
    // Skipped rows have no lines, report -1 for result and hit, and take no tick.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.index(0, 0).data(FindInFilesModel::ResultRole).toInt(), -1);
    QCOMPARE(model.index(0, 0).data(FindInFilesModel::HitRole).toInt(), -1);
    QVERIFY(!model.index(0, 0).data(Qt::CheckStateRole).isValid());
    QVERIFY(!model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));

    // A new search lists results again.
    model.takeResults();
    QCOMPARE(model.rowCount(), 0);
    model.append(firstBatch());
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("a.html (3)"));
    QCOMPARE(model.rowCount(model.index(0, 0)), 3);
}

QTEST_MAIN(TestFindInFilesModel)
#include "tst_findinfilesmodel.moc"
