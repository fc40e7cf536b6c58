// 在文件中查找 / 在文件中替换 in the window: the panel made on first use, results from disk and from
// the pages open in windows, a click opening the match, the plan, one undo step in an open page,
// 撤销替换, 停止 and a bad expression.
#include "core/page/pagesession.h"
#include "support/foldersnapshot.h"
#include "ui/findinfiles/findinfilescontroller.h"
#include "ui/findinfiles/findinfilesmodel.h"
#include "ui/findinfiles/findinfilespanel.h"
#include "ui/mainwindow.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

// Creates the parent folders first; true only if every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable file gives a marker instead of empty bytes, so a comparison with expected content
// fails.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// GB18030 bytes let the tests search and replace in files that are not UTF-8.
QByteArray gb(const QString &text)
{
    return QStringEncoder("GB18030").encode(text);
}

FindInFilesController *controllerOf(MainWindow &w)
{
    return w.findChild<FindInFilesController *>();
}

QStringList rowTexts(const QAbstractItemModel *model, const QModelIndex &parent = {})
{
    QStringList texts;
    for (int i = 0; i < model->rowCount(parent); ++i)
        texts << model->index(i, 0, parent).data().toString();
    return texts;
}

// The first top-level row whose shown text matches exactly, or an invalid index if none does.
QModelIndex fileRow(const FindInFilesPanel *panel, const QString &text)
{
    const QAbstractItemModel *model = panel->tree()->model();
    return model->match(model->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly).value(0);
}

} // namespace

class TestFindInFilesPanel : public QObject
{
    Q_OBJECT
private slots:
    void madeOnFirstUse();
    void searchListsFilesAndOpenPages();
    void clickOpensTheMatch();
    void runningStatusCountsEachSearch();
    void replacePlanWritesAndUndoes();
    void stopAndBadExpression();

private:
    FindInFilesPanel *search(MainWindow &w, const QString &folder, const QString &text, bool replace = false);
};

// Opens the panel through the find or replace command, then searches one folder for text. Returns
// null if the controller made no panel; the search may still be running when this returns, so
// callers wait on the status.
FindInFilesPanel *TestFindInFilesPanel::search(MainWindow &w, const QString &folder, const QString &text, bool replace)
{
    w.commandAction(replace ? QStringLiteral("findInFiles.replace") : QStringLiteral("findInFiles.find"))->trigger();
    FindInFilesPanel *panel = controllerOf(w)->panel();
    if (!panel)
        return nullptr;
    panel->setScope(FindInFilesPanel::Scope::Folder);
    panel->setFolder(folder);
    panel->findEdit()->setText(text);
    if (replace)
        panel->replaceButton()->click();
    else
        panel->findButton()->click();
    return panel;
}

void TestFindInFilesPanel::madeOnFirstUse()
{
    MainWindow w;
    // No panel exists until one of its commands is first triggered.
    QVERIFY(!w.findChild<FindInFilesPanel *>());
    QCOMPARE(w.commandAction(QStringLiteral("findInFiles.find"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    QCOMPARE(w.commandAction(QStringLiteral("findInFiles.replace"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+H")));
    w.show();
    w.commandAction(QStringLiteral("findInFiles.find"))->trigger();
    FindInFilesPanel *panel = w.findChild<FindInFilesPanel *>();
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    // The find command leaves the replace field hidden.
    QVERIFY(!panel->replaceEdit()->isVisible());
    // Without a site the folder stands in; with one the site is where it looks.
    QCOMPARE(panel->scope(), FindInFilesPanel::Scope::Folder);
    controllerOf(w)->setSiteFolder(QStringLiteral("/srv/site"));
    panel->setScope(FindInFilesPanel::Scope::Site);
    QCOMPARE(panel->folder(), QStringLiteral("/srv/site"));
    w.commandAction(QStringLiteral("findInFiles.replace"))->trigger();
    QVERIFY(panel->replaceEdit()->isVisible());
    // The replace command reuses the panel made by find.
    QCOMPARE(w.findChildren<FindInFilesPanel *>().size(), 1);
}

void TestFindInFilesPanel::searchListsFilesAndOpenPages()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.html"), gb("<p>旧电话</p>\r\n<p>旧电话 旧电话</p>\r\n")));
    QVERIFY(writeFile(dir.filePath("b.html"), "<p>nothing</p>"));
    // open.html on disk has no match, but the other window inserts one, so it is counted from the
    // window: 3 + 1 gives 4 matches in 2 files, b.html having none.
    QVERIFY(writeFile(dir.filePath("open.html"), "<p>on disk</p>"));
    MainWindow w;
    w.show();
    MainWindow other;
    QVERIFY(other.document().loadFile(dir.filePath("open.html")));
    other.session().replace(0, 0, "旧电话");

    FindInFilesPanel *panel = search(w, dir.path(), QStringLiteral("旧电话"));
    QVERIFY(panel);
    QTRY_COMPARE(panel->statusText(), QStringLiteral("4 处，2 个文件"));
    const QAbstractItemModel *model = panel->tree()->model();
    QStringList files = rowTexts(model);
    // Sorted, since the order files are listed in is not fixed.
    files.sort();
    QCOMPARE(files, (QStringList{"a.html (3)", "open.html (1)"}));
    const QModelIndex a = fileRow(panel, QStringLiteral("a.html (3)"));
    QVERIFY(a.isValid());
    QCOMPARE(a.data(Qt::ToolTipRole).toString(), QDir(dir.path()).absoluteFilePath("a.html"));
    // The first files are shown with their lines.
    QVERIFY(panel->tree()->isExpanded(a));
    QVERIFY(panel->tree()->isExpanded(fileRow(panel, QStringLiteral("open.html (1)"))));
    QCOMPARE(rowTexts(model, a), (QStringList{"1: <p>旧电话</p>", "2: <p>旧电话 旧电话</p>", "2: <p>旧电话 旧电话</p>"}));

    // The next search starts from an empty list, the old rows gone at once.
    panel->findEdit()->setText(QStringLiteral("nothing"));
    panel->findButton()->click();
    // Checked right after the click, before any wait, so the list is cleared as the new search
    // starts.
    QVERIFY(panel->results().isEmpty());
    QCOMPARE(model->rowCount(), 0);
    QTRY_COMPARE(panel->statusText(), QStringLiteral("1 处，1 个文件"));
    QCOMPARE(rowTexts(model), QStringList{"b.html (1)"});
    QCOMPARE(rowTexts(model, model->index(0, 0)), QStringList{"1: <p>nothing</p>"});
}

void TestFindInFilesPanel::clickOpensTheMatch()
{
    QTemporaryDir dir;
    // The match is on the second line, which lineFromPosition counts as 1.
    QVERIFY(writeFile(dir.filePath("page.html"), gb("<p>a</p>\r\n<p>x 旧电话</p>\r\n")));
    MainWindow w;
    w.show();
    FindInFilesPanel *panel = search(w, dir.path(), QStringLiteral("旧电话"));
    QTRY_COMPARE(panel->statusText(), QStringLiteral("1 处，1 个文件"));
    // The window holds an untouched new page: the file opens here, the match selected.
    const QModelIndex file = panel->tree()->model()->index(0, 0);
    panel->tree()->setCurrentIndex(panel->tree()->model()->index(0, 0, file));
    // Return on the line row opens the file in w and selects the match from anchor to caret.
    QTest::keyClick(panel->tree(), Qt::Key_Return);
    QCOMPARE(QFileInfo(w.session().path()).fileName(), QStringLiteral("page.html"));
    QCOMPARE(w.session().textRange(w.session().anchor(), w.session().caret()), QByteArray("旧电话"));
    QCOMPARE(w.session().lineFromPosition(w.session().caret()), 1);

    // Now that the window has the file, a click on the file's row comes back to it.
    w.session().setCaret(0);
    const int before = int(QApplication::topLevelWidgets().size());
    const QRect row = panel->tree()->visualRect(file);
    QVERIFY(!row.isEmpty());
    QTest::mouseClick(panel->tree()->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(w.session().textRange(w.session().anchor(), w.session().caret()), QByteArray("旧电话"));
    // An unchanged top-level widget count shows no new window was made for the file.
    QCOMPARE(int(QApplication::topLevelWidgets().size()), before);
}

void TestFindInFilesPanel::runningStatusCountsEachSearch()
{
    QTemporaryDir dir;
    // File i repeats a three-match block i + 1 times, so 40 files give 3 × (1 + … + 40) = 3 × 820
    // = 2460 matches.
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("p%1.html").arg(i)), QByteArray("<p>旧 旧</p>\n<p>旧</p>\n").repeated(i + 1)));
    MainWindow w;
    w.show();
    w.commandAction(QStringLiteral("findInFiles.find"))->trigger();
    FindInFilesPanel *panel = controllerOf(w)->panel();
    // Runs after the panel took each batch: the status is what has been listed so far.
    QStringList shown;
    QStringList expected;
    // After every batch the running status, ending in an ellipsis, must match the sum of counts
    // and the number of results listed so far.
    connect(&controllerOf(w)->search(), &search::FileSearch::resultsReady, this, [&] {
        qint64 matches = 0;
        for (const search::FileResult &r : panel->results())
            matches += r.count;
        shown << panel->statusText();
        expected << QStringLiteral("%1 处，%2 个文件……").arg(matches).arg(panel->results().size());
    });
    // A second search counts from nothing again.
    for (int round = 0; round < 2; ++round) {
        shown.clear();
        expected.clear();
        // Triggering the command again reuses the same panel the lambda holds.
        search(w, dir.path(), QStringLiteral("旧"));
        // The final status has no ellipsis and counts all 40 files.
        QTRY_COMPARE(panel->statusText(), QStringLiteral("2460 处，40 个文件"));
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown, expected);
    }
}

void TestFindInFilesPanel::replacePlanWritesAndUndoes()
{
    QTemporaryDir dir;
    // a.html in GB18030 with CRLF and b.html in UTF-8 with a byte order mark and LF check that
    // replacing keeps each file's encoding and line endings.
    const QByteArray a = gb("<p>旧电话</p>\r\n<p>旧电话</p>\r\n");
    const QByteArray b = "\xEF\xBB\xBF<p>旧电话</p>\n";
    QVERIFY(writeFile(dir.filePath("a.html"), a));
    QVERIFY(writeFile(dir.filePath("b.html"), b));
    QVERIFY(writeFile(dir.filePath("open.html"), "<p>x</p>"));
    MainWindow w;
    w.show();
    MainWindow other;
    QVERIFY(other.document().loadFile(dir.filePath("open.html")));
    // The other window's text now holds a match that exists only in memory.
    other.session().replace(0, 0, "旧电话 ");
    const QByteArray openBefore = other.session().text();
    const QStringList before = folderSnapshot(dir.path());

    FindInFilesPanel *panel = search(w, dir.path(), QStringLiteral("旧电话"), true);
    panel->replaceEdit()->setText(QStringLiteral("新电话"));
    // The plan shows once the search ends, before anything is written.
    QTRY_VERIFY(panel->showsPlan());
    QCOMPARE(folderSnapshot(dir.path()), before); // the plan writes nothing
    // Line 2 of a.html is left out, by Space on its row.
    const QModelIndex aFile = fileRow(panel, QStringLiteral("a.html (2)"));
    QVERIFY(aFile.isValid());
    panel->tree()->expand(aFile);
    const QAbstractItemModel *model = panel->tree()->model();
    QCOMPARE(model->rowCount(aFile), 2);
    QCOMPARE(aFile.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model->index(1, 0, aFile).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    panel->tree()->setCurrentIndex(model->index(1, 0, aFile));
    // Space on a line row toggles its tick, as a click on the box would.
    QTest::keyClick(panel->tree(), Qt::Key_Space);
    QCOMPARE(model->index(1, 0, aFile).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(model->index(0, 0, aFile).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(aFile.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    panel->applyButton()->click();
    QTRY_COMPARE(panel->statusText(), QStringLiteral("已替换 3 处，3 个文件"));
    QCOMPARE(readAll(dir.filePath("a.html")), gb("<p>新电话</p>\r\n<p>旧电话</p>\r\n"));
    QCOMPARE(readAll(dir.filePath("b.html")), QByteArray("\xEF\xBB\xBF<p>新电话</p>\n"));
    // The open page changed in its window, not on disk, as one undo step.
    QCOMPARE(readAll(dir.filePath("open.html")), QByteArray("<p>x</p>"));
    QCOMPARE(other.session().text(), QByteArray("新电话 <p>x</p>"));
    // One undo brings back the whole text from before the replacement.
    other.session().undo();
    QCOMPARE(other.session().text(), openBefore);

    QVERIFY(panel->undoButton()->isVisible());
    panel->undoButton()->click();
    // The undo button restores the files on disk to their snapshot and then hides.
    QCOMPARE(folderSnapshot(dir.path()), before);
    QVERIFY(!panel->undoButton()->isVisible());
}

void TestFindInFilesPanel::stopAndBadExpression()
{
    QTemporaryDir dir;
    // 100 files of 20000 lines each keep the search running when Stop is clicked straight after
    // starting.
    const QByteArray page = QByteArray("<p>一个网页 word</p>\n").repeated(20000);
    for (int i = 0; i < 100; ++i)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("p%1.html").arg(i)), page));
    MainWindow w;
    w.show();
    FindInFilesPanel *panel = search(w, dir.path(), QStringLiteral("网页"));
    QVERIFY(panel->stopButton()->isEnabled());
    panel->stopButton()->click();
    // The search has ended by the time the click returns, with no wait.
    QVERIFY(!controllerOf(w)->search().isRunning());
    QVERIFY2(panel->statusText().endsWith(QStringLiteral("已停止")), qPrintable(panel->statusText()));
    QVERIFY(!panel->stopButton()->isEnabled());

    panel->regexBox()->setChecked(true);
    panel->findEdit()->setText(QStringLiteral("网页("));
    panel->findButton()->click();
    // The bad expression is reported at once with a 1-based position; the pattern has three
    // characters, so position 4 is just past its end.
    QCOMPARE(panel->statusText(), QStringLiteral("missing closing parenthesis（第 4 个字符）"));
}

QTEST_MAIN(TestFindInFilesPanel)
#include "tst_findinfilespanel.moc"
