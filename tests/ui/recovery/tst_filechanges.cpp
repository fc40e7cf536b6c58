// A page whose file another program changes while it is open: reloaded at once when nothing is
// unsaved (the caret stays on its line, 撤销 brings the old text back byte for byte), a bar
// above the editor otherwise (重新载入 as one undo step, 保留我的, 比较), the same bytes ignored,
// a deleted or renamed-over file noticed, one bar for several changes, and 保存 asking before it
// overwrites a change.
#include "core/recovery/filewatch.h"
#include "core/page/pagesession.h"
#include "core/recovery/recoveryjournal.h"
#include "support/scripteddialogs.h"
#include "ui/recovery/comparewindow.h"
#include "ui/recovery/filechangebar.h"
#include "ui/mainwindow.h"
#include "ui/recovery/recoverycontroller.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

namespace {

const QByteArray Original = "<html>\r\n<body>\r\n<p>第一段</p>\r\n<p>第二段</p>\r\n</body>\r\n</html>\r\n";
const QByteArray Changed = "<html>\r\n<body>\r\n<p>别的程序改了</p>\r\n<p>第二段</p>\r\n<p>多一行</p>\r\n</body>\r\n</html>\r\n";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A window with the page opened from a UTF-8 file in a folder of its own.
struct Fixture
{
    QTemporaryDir dir;
    QString path = dir.filePath("page.html");
    ScriptedDialogs seam;
    MainWindow window{&seam};
    PageSession &session = window.session();
    RecoveryController &recovery = *window.recovery();
    FileChangeBar *bar = recovery.bar();

    Fixture()
    {
        writeFile(path, Original);
        window.show();
        window.document().loadFile(path);
    }

    void typeAtEnd(const QByteArray &bytes) { session.replace(session.length(), session.length(), bytes); }
    QPushButton *button(const QString &caption) const
    {
        for (QPushButton *b : bar->findChildren<QPushButton *>())
            if (b->text() == caption)
                return b->isVisible() ? b : nullptr;
        return nullptr;
    }
};

enum class Outside { InPlace, ReplacedByRename };

void changeOutside(const QString &path, const QByteArray &bytes, Outside how)
{
    if (how == Outside::InPlace) {
        QVERIFY(writeFile(path, bytes));
        return;
    }
    QVERIFY(writeFile(path + ".part", bytes));
    QCOMPARE(std::rename(QFile::encodeName(path + ".part").constData(), QFile::encodeName(path).constData()), 0);
}

} // namespace

Q_DECLARE_METATYPE(Outside)

class TestFileChanges : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reloadsAPageWithoutEdits_data();
    void reloadsAPageWithoutEdits();
    void asksWhenThereAreEdits_data();
    void asksWhenThereAreEdits();
    void keepMineSavesWithoutAsking();
    void compareShowsBothTexts();
    void sameBytesAreIgnored();
    void deletedFileIsWrittenBack();
    void severalChangesGiveOneBar();
    void saveOverAChangedFileAsks_data();
    void saveOverAChangedFileAsks();
    void recoveredOverAChangedFile_data();
    void recoveredOverAChangedFile();
};

void TestFileChanges::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestFileChanges::reloadsAPageWithoutEdits_data()
{
    QTest::addColumn<Outside>("how");
    QTest::newRow("written in place") << Outside::InPlace;
    QTest::newRow("replaced by a rename") << Outside::ReplacedByRename;
}

void TestFileChanges::reloadsAPageWithoutEdits()
{
    QFETCH(Outside, how);
    Fixture f;
    QVERIFY(!f.session.isModified());
    f.session.setCaret(f.session.lineStart(3) + 4);
    changeOutside(f.path, Changed, how);
    f.recovery.keeper().checkFile(); // as when the window is activated
    QTRY_COMPARE(f.session.text(), Changed);
    QVERIFY(!f.session.isModified());
    QCOMPARE(f.session.lineFromPosition(f.session.caret()), 3);
    QVERIFY(f.bar->isVisible());
    QCOMPARE(f.bar->kind(), FileChangeBar::Kind::Reloaded);
    // The bar sits above the editor, which makes room for it.
    QCOMPARE(f.bar->geometry().bottom() + 1, f.window.editor()->geometry().top());
    // 撤销 brings the previous text back, byte for byte.
    QVERIFY(f.button("撤销"));
    f.button("撤销")->click();
    QCOMPARE(f.session.text(), Original);
    QVERIFY(!f.bar->isVisible());
    QVERIFY(f.seam.verifyDone());
}

void TestFileChanges::asksWhenThereAreEdits_data()
{
    QTest::addColumn<Outside>("how");
    QTest::newRow("written in place") << Outside::InPlace;
    QTest::newRow("replaced by a rename") << Outside::ReplacedByRename;
}

void TestFileChanges::asksWhenThereAreEdits()
{
    QFETCH(Outside, how);
    Fixture f;
    f.typeAtEnd("<p>mine</p>");
    const QByteArray mine = f.session.text();
    changeOutside(f.path, Changed, how);
    f.recovery.keeper().checkFile();
    QTRY_VERIFY(f.bar->isVisible());
    QCOMPARE(f.bar->text(), QStringLiteral("文件已被其他程序修改"));
    QCOMPARE(f.session.text(), mine);
    QVERIFY(f.button("重新载入") && f.button("保留我的") && f.button("比较"));
    f.button("重新载入")->click();
    QCOMPARE(f.session.text(), Changed);
    QVERIFY(!f.session.isModified());
    QVERIFY(!f.bar->isVisible());
    // One undo step gives back the unsaved page exactly.
    f.session.undo();
    QCOMPARE(f.session.text(), mine);
    QVERIFY(f.seam.verifyDone());
}

void TestFileChanges::keepMineSavesWithoutAsking()
{
    Fixture f;
    f.typeAtEnd("<p>mine</p>");
    QVERIFY(writeFile(f.path, Changed));
    f.recovery.keeper().checkFile();
    QTRY_VERIFY(f.bar->isVisible());
    f.button("保留我的")->click();
    QVERIFY(!f.bar->isVisible());
    const QByteArray mine = f.session.text();
    f.seam.expectSaveFile(f.path);
    f.window.commandAction("file.save")->trigger();
    QVERIFY(f.seam.verifyDone());
    QCOMPARE(readFile(f.path), mine);
    QVERIFY(!f.session.isModified());
    // Our own save is not a change by another program.
    f.recovery.keeper().checkFile();
    QVERIFY(!f.bar->isVisible());
}

void TestFileChanges::compareShowsBothTexts()
{
    Fixture f;
    f.typeAtEnd("<p>mine</p>\r\n");
    QVERIFY(writeFile(f.path, Changed));
    f.recovery.keeper().checkFile();
    QTRY_VERIFY(f.bar->isVisible());
    f.button("比较")->click();
    CompareWindow *compare = f.recovery.compareWindow();
    QVERIFY(compare);
    QVERIFY(compare->isVisible());
    QVERIFY(compare->mineView()->isReadOnly());
    QVERIFY(compare->diskView()->isReadOnly());
    QCOMPARE(compare->mineView()->toPlainText().split('\n').size(), 7);
    QCOMPARE(compare->markedMine(), (QList<int>{2, 6}));
    QCOMPARE(compare->markedDisk(), (QList<int>{2, 4}));
    // Comparing changes nothing: the bar still waits for a choice.
    QVERIFY(f.bar->isVisible());
    compare->close();
}

void TestFileChanges::sameBytesAreIgnored()
{
    Fixture f;
    f.typeAtEnd("x");
    QVERIFY(writeFile(f.path, Original));
    f.recovery.keeper().checkFile();
    QVERIFY(!f.bar->isVisible());
    // The watch saw the write too; once it settled, still nothing.
    QVERIFY(writeFile(f.path, Changed));
    QTRY_VERIFY(f.bar->isVisible());
}

void TestFileChanges::deletedFileIsWrittenBack()
{
    Fixture f;
    QVERIFY(QFile::remove(f.path));
    f.recovery.keeper().checkFile();
    QTRY_VERIFY(f.bar->isVisible());
    QCOMPARE(f.bar->kind(), FileChangeBar::Kind::Removed);
    QCOMPARE(f.session.text(), Original);
    QVERIFY(f.session.isModified());
    f.seam.expectSaveFile(f.path);
    f.window.commandAction("file.save")->trigger();
    QVERIFY(f.seam.verifyDone());
    QCOMPARE(readFile(f.path), Original);
}

void TestFileChanges::severalChangesGiveOneBar()
{
    Fixture f;
    f.typeAtEnd("x");
    for (int i = 0; i < 5; ++i) {
        QVERIFY(writeFile(f.path, Changed + QByteArray::number(i)));
        f.recovery.keeper().checkFile();
    }
    QTRY_VERIFY(f.bar->isVisible());
    QCOMPARE(f.window.findChildren<FileChangeBar *>().size(), 1);
    QVERIFY(f.seam.verifyDone()); // no message box on the way
    f.button("重新载入")->click();
    QCOMPARE(f.session.text(), Changed + "4");
}

void TestFileChanges::saveOverAChangedFileAsks_data()
{
    QTest::addColumn<DialogSeam::Answer>("answer");
    QTest::addColumn<bool>("overwritten");
    QTest::newRow("yes overwrites") << DialogSeam::Answer::Yes << true;
    QTest::newRow("no keeps the other program's file") << DialogSeam::Answer::No << false;
}

void TestFileChanges::saveOverAChangedFileAsks()
{
    QFETCH(DialogSeam::Answer, answer);
    QFETCH(bool, overwritten);
    Fixture f;
    f.typeAtEnd("<p>mine</p>");
    const QByteArray mine = f.session.text();
    // Changed behind the editor's back and not looked at yet: the save itself finds out.
    QVERIFY(writeFile(f.path, Changed));
    f.seam.expectSaveFile(f.path).expectQuestion(answer);
    f.window.commandAction("file.save")->trigger();
    QVERIFY(f.seam.verifyDone());
    QVERIFY(f.seam.lastCall().text.contains(f.path));
    QCOMPARE(readFile(f.path), overwritten ? mine : Changed);
    QCOMPARE(f.session.isModified(), !overwritten);
}

void TestFileChanges::recoveredOverAChangedFile_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("file changed since the copy") << false;
    QTest::newRow("file gone since the copy") << true;
}

// A page recovered after a crash whose file another program changed (or removed) meanwhile
// opens with the bar, and its undo step leads to the file as it is now.
void TestFileChanges::recoveredOverAChangedFile()
{
    QFETCH(bool, removed);
    Fixture f;
    RecoveredPage copy;
    copy.usable = true;
    copy.text = Original + "<p>unsaved</p>\r\n";
    copy.caret = copy.anchor = 10;
    copy.header.path = f.path;
    copy.header.format = f.session.format();
    const FileStamp before = FileStamp::of(f.path);
    copy.header.fileSize = before.size;
    copy.header.fileMtimeNs = before.mtimeNs;
    copy.header.fileHash = before.hash;
    if (removed)
        QVERIFY(QFile::remove(f.path));
    else
        QVERIFY(writeFile(f.path, Changed));

    ScriptedDialogs seam;
    MainWindow fresh(&seam);
    fresh.show();
    fresh.recovery()->keeper().restore(copy);
    PageSession &session = fresh.session();
    QCOMPARE(session.text(), copy.text);
    QVERIFY(session.isModified());
    QCOMPARE(session.path(), f.path);
    QCOMPARE(session.caret(), 10);
    FileChangeBar *bar = fresh.recovery()->bar();
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->kind(), removed ? FileChangeBar::Kind::Removed : FileChangeBar::Kind::ChangedWithEdits);
    session.undo();
    QCOMPARE(session.text(), removed ? QByteArray() : Changed);
    QVERIFY(seam.verifyDone());
}

QTEST_MAIN(TestFileChanges)
#include "tst_filechanges.moc"
