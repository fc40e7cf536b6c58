/*
 * Tests PageDocument's new, open, save and close flows on a real QsciScintilla page, with
 * ScriptedDialogs answering each question, file and warning dialog from answers queued in advance.
 * Each test queues the answers it expects with the expect* calls and runs one PageDocument action.
 * It then confirms with verifyDone and checks the page text, the modified flag, files in the
 * temporary folder and the recorded dialog calls. Fixture builds everything in dependency order
 * and starts each test from a modified HTML template page.
 */
#include "core/page/maincommondialog.h"
#include "core/page/pagebuffer.h"
#include "core/page/pagedocument.h"
#include "support/scripteddialogs.h"
#include <Qsci/qsciscintilla.h>
#include <QTemporaryDir>
#include <QtTest>

using Answer = DialogSeam::Answer;
using Kind = ScriptedDialogs::Kind;

namespace {
// Expected bytes of the HTML template with CRLF breaks; templates() compares the Fixture's
// starting page against it byte for byte.
const QByteArray HtmlPage = "<html>\r\n<head>\r\n"
                            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
                            "<meta name=\"GENERATOR\" content=\"Tavrik\">\r\n"
                            "<meta http-equiv=\"ProgId\" content=\"Tavrik.Editor.Document\">\r\n"
                            "<title>New Page 1</title>\r\n</head>\r\n\r\n<body>\r\n\r\n</body>\r\n</html>\r\n";
// The ASP and CSS templates end without a line break, so the caret check in templates() sees their
// exact sizes.
const QByteArray AspPage = "<%\r\n\r\n%>";
const QByteArray CssPage = "<Style Type=text/css>\r\n\r\n</Style>";

// A file that cannot be opened yields a marker rather than empty bytes, so it never compares equal
// to expected content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Creates or truncates the file, typically one the scripted open dialog will hand back.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}

// One page with everything the flows work on.
struct Fixture
{
    // Members are built in declaration order. page needs editor, common needs seam, and document
    // needs page, common and seam, so reordering these lines would pass unbuilt objects.
    QsciScintilla editor;
    PageBuffer page{&editor};
    ScriptedDialogs seam;
    MainCommonDialog common{seam};
    PageDocument document{page, common, seam};
    // Files written by a test live here and go away with the Fixture; path() builds names inside
    // it.
    QTemporaryDir dir;

    // Inserting the template leaves the page modified, so by default every flow starts with the
    // save question.
    Fixture() { document.insertTemplate(templates::Kind::Html); }
    QString path(const QString &name) const { return dir.filePath(name); }
};

class TestPageDocument : public QObject
{
    Q_OBJECT
private slots:
    void templates_data();
    void templates();
    void newPagePrompt_data();
    void newPagePrompt();
    void openPrompt_data();
    void openPrompt();
    void closePrompt_data();
    void closePrompt();
    void unmodifiedPageIsNotAsked();
    void saveWritesPageAndForgetsName();
    void savedPageIsNotAskedAgain();
    void failedSaveKeepsPageAndFile_data();
    void failedSaveKeepsPageAndFile();
    void unreadableFileKeepsPage();
    void openProposesForNextSave();
    void pageKeepsItsFile();
};

void TestPageDocument::templates_data()
{
    // The kind travels as an int and is cast back to templates::Kind in the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("html") << int(templates::Kind::Html) << HtmlPage;
    QTest::newRow("asp") << int(templates::Kind::Asp) << AspPage;
    QTest::newRow("css") << int(templates::Kind::Css) << CssPage;
}

void TestPageDocument::templates()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    Fixture f;
    QCOMPARE(f.page.GetText(), HtmlPage);
    QCOMPARE(f.page.Modified(), 1);
    // Clearing the flag lets newPage replace the page without a question; nothing is queued in the
    // seam.
    f.page.setModified(0);
    f.document.newPage(templates::Kind(kind));
    QCOMPARE(f.page.GetText(), bytes);
    // The caret ends after the template. For the ASP row that is position 8, the byte count of
    // "<%\r\n\r\n%>".
    QCOMPARE(f.editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), long(bytes.size()));
    QCOMPARE(f.page.Modified(), 1);
    QVERIFY(f.seam.verifyDone());
}

void TestPageDocument::newPagePrompt_data()
{
    // saveDialog says whether a save dialog follows the question, saveConfirmed whether it returns
    // a path, and replaced whether the new page takes over.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveDialog");
    QTest::addColumn<bool>("saveConfirmed");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("yes, saved") << int(Answer::Yes) << true << true << true;
    QTest::newRow("yes, save cancelled keeps page") << int(Answer::Yes) << true << false << false;
    QTest::newRow("no") << int(Answer::No) << false << false << true;
    QTest::newRow("cancel") << int(Answer::Cancel) << false << false << false;
}

void TestPageDocument::newPagePrompt()
{
    QFETCH(int, answer);
    QFETCH(bool, saveDialog);
    QFETCH(bool, saveConfirmed);
    QFETCH(bool, replaced);
    Fixture f;
    // Typing makes the page differ from the template, so a saved file can be told apart from a
    // fresh one.
    f.page.InsertAtCaret(QStringLiteral("typed"));
    const QByteArray before = f.page.GetText();
    f.seam.expectQuestion(Answer(answer));
    if (saveDialog)
        f.seam.expectSaveFile(saveConfirmed ? std::optional(f.path("a.html")) : std::nullopt);
    f.document.newPage(templates::Kind::Css);
    QVERIFY(f.seam.verifyDone());
    // The question is always the first recorded call, so its exact text and title are checked
    // there.
    QCOMPARE(f.seam.calls().first().text, QStringLiteral("文件已经被修改，是否保存？"));
    QCOMPARE(f.seam.calls().first().title, QStringLiteral("询问"));
    QCOMPARE(f.page.GetText(), replaced ? CssPage : before);
    // A confirmed save writes the page as it was before it was replaced.
    if (saveConfirmed)
        QCOMPARE(readAll(f.path("a.html")), before);
}

void TestPageDocument::openPrompt_data()
{
    // Same rows as newPagePrompt, so the columns mean the same things here.
    newPagePrompt_data();
}

void TestPageDocument::openPrompt()
{
    QFETCH(int, answer);
    QFETCH(bool, saveDialog);
    QFETCH(bool, saveConfirmed);
    QFETCH(bool, replaced);
    Fixture f;
    writeAll(f.path("in.html"), "<p>opened</p>\n");
    const QByteArray before = f.page.GetText();
    f.seam.expectQuestion(Answer(answer));
    if (saveDialog)
        f.seam.expectSaveFile(saveConfirmed ? std::optional(f.path("saved.html")) : std::nullopt);
    // The open dialog is queued only when the question lets the flow go on. On Cancel or a
    // cancelled save, openPage stops before asking for a file.
    if (replaced)
        f.seam.expectOpenFile(f.path("in.html"));
    f.document.openPage();
    QVERIFY(f.seam.verifyDone());
    QCOMPARE(f.page.GetText(), replaced ? QByteArray("<p>opened</p>\n") : before);
    if (replaced) {
        // The last call is the open dialog; its filter alternates labels and patterns separated by
        // '|'.
        QCOMPARE(f.seam.lastCall().filter, QStringLiteral("web文件|*.html|asp文件|*.asp|css文件|*.css|所有文件|*.*"));
        // A freshly opened page still counts as modified for the prompt flag.
        QCOMPARE(f.page.Modified(), 1);
    }
}

void TestPageDocument::closePrompt_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("save"); // 0 no dialog, 1 confirmed, 2 cancelled, 3 write fails
    QTest::addColumn<bool>("closes");
    QTest::newRow("yes, saved") << int(Answer::Yes) << 1 << true;
    QTest::newRow("yes, save cancelled") << int(Answer::Yes) << 2 << false;
    QTest::newRow("yes, save failed") << int(Answer::Yes) << 3 << false;
    QTest::newRow("no") << int(Answer::No) << 0 << true;
    QTest::newRow("cancel") << int(Answer::Cancel) << 0 << false;
}

void TestPageDocument::closePrompt()
{
    QFETCH(int, answer);
    QFETCH(int, save);
    QFETCH(bool, closes);
    Fixture f;
    f.seam.expectQuestion(Answer(answer));
    // Code 3 aims the save into a folder that does not exist, so the write fails and a warning
    // follows.
    if (save == 1)
        f.seam.expectSaveFile(f.path("c.html"));
    else if (save == 2)
        f.seam.expectSaveFile(std::nullopt);
    else if (save == 3)
        f.seam.expectSaveFile(f.path("missing-folder/c.html")).expectWarning();
    // closePrompt returns whether closing may go ahead.
    QCOMPARE(f.document.closePrompt(), closes);
    QVERIFY(f.seam.verifyDone());
    // Only a save that was written clears the flag; No closes but leaves the page modified.
    QCOMPARE(f.page.Modified(), save == 1 ? 0 : 1);
}

void TestPageDocument::unmodifiedPageIsNotAsked()
{
    Fixture f;
    // With the flag cleared, neither closePrompt nor newPage asks anything, so nothing is queued.
    f.page.setModified(0);
    QVERIFY(f.document.closePrompt());
    f.document.newPage(templates::Kind::Asp);
    QCOMPARE(f.page.GetText(), AspPage);
    QVERIFY(f.seam.verifyDone());
}

void TestPageDocument::saveWritesPageAndForgetsName()
{
    Fixture f;
    f.page.setModified(0);
    f.document.newPage(templates::Kind::Asp);
    // Two answers are queued because SavePage asks for a name on every call.
    f.seam.expectSaveFile(f.path("page.asp")).expectSaveFile(f.path("page2.asp"));
    QVERIFY(f.document.SavePage());
    QCOMPARE(readAll(f.path("page.asp")), AspPage);
    QCOMPARE(f.page.Modified(), 0);
    QVERIFY(f.document.SavePage());
    // 保存 always asks, and the second dialog proposes no name.
    QCOMPARE(f.seam.calls().at(1).proposed, QString());
    // After a save, MainCommonDialog keeps no file name to propose.
    QCOMPARE(f.common.fileName(), QString());
    QVERIFY(f.seam.verifyDone());
}

void TestPageDocument::savedPageIsNotAskedAgain()
{
    Fixture f;
    f.seam.expectSaveFile(f.path("x.html"));
    // The save clears the modified flag, so the close check and newPage that follow run without a
    // question.
    QVERIFY(f.document.SavePage());
    QVERIFY(f.document.closePrompt());
    f.document.newPage(templates::Kind::Css);
    QVERIFY(f.seam.verifyDone());
    // The new page is a change: the next replacement asks again.
    f.seam.expectQuestion(Answer::Cancel);
    f.document.newPage(templates::Kind::Asp);
    QCOMPARE(f.page.GetText(), CssPage);
    QVERIFY(f.seam.verifyDone());
}

void TestPageDocument::failedSaveKeepsPageAndFile_data()
{
    // Each row makes the write fail in a different way: the target is a folder, its folder is
    // missing, or its parent is a plain file.
    QTest::addColumn<QString>("target");
    QTest::newRow("target is a folder") << "folder";
    QTest::newRow("folder does not exist") << "nowhere/page.html";
    QTest::newRow("parent is a file") << "plain.txt/page.html";
}

void TestPageDocument::failedSaveKeepsPageAndFile()
{
    QFETCH(QString, target);
    Fixture f;
    // The folder and plain.txt exist so that the first and third rows hit them.
    QVERIFY(QDir(f.dir.path()).mkdir("folder"));
    writeAll(f.path("plain.txt"), "keep me");
    const QByteArray before = f.page.GetText();
    f.seam.expectSaveFile(f.path(target)).expectWarning();
    QVERIFY(!f.document.SavePage());
    QVERIFY(f.seam.verifyDone());
    const auto &warning = f.seam.lastCall();
    QVERIFY2(warning.text.contains(f.path(target)), qPrintable(warning.text));
    QVERIFY(warning.text.size() > f.path(target).size() + 10); // carries the reason
    QCOMPARE(f.page.GetText(), before);
    QCOMPARE(f.page.Modified(), 1);
    // A failed save must leave the existing file and folder as they were.
    QCOMPARE(readAll(f.path("plain.txt")), QByteArray("keep me"));
    QVERIFY(QFileInfo(f.path("folder")).isDir());
}

void TestPageDocument::unreadableFileKeepsPage()
{
    Fixture f;
    // The page is unmodified, so openPage goes straight to the open dialog, which returns a path
    // that does not exist.
    f.page.setModified(0);
    const QByteArray before = f.page.GetText();
    f.seam.expectOpenFile(f.path("absent.html")).expectWarning();
    f.document.openPage();
    QVERIFY(f.seam.verifyDone());
    QVERIFY(f.seam.lastCall().text.contains(QStringLiteral("absent.html")));
    QCOMPARE(f.page.GetText(), before);
    // The failed read keeps both the page text and its cleared flag.
    QCOMPARE(f.page.Modified(), 0);
}

void TestPageDocument::openProposesForNextSave()
{
    Fixture f;
    f.page.setModified(0);
    writeAll(f.path("in.html"), "x");
    // The open dialog's path becomes the name the next save dialog proposes. The cancelled save
    // then makes SavePage return false and clears that name.
    f.seam.expectOpenFile(f.path("in.html")).expectSaveFile(std::nullopt);
    f.document.openPage();
    QCOMPARE(f.common.fileName(), f.path("in.html"));
    QVERIFY(!f.document.SavePage());
    QCOMPARE(f.seam.lastCall().proposed, f.path("in.html"));
    QCOMPARE(f.common.fileName(), QString());
    QVERIFY(f.seam.verifyDone());
}

// The page remembers its file across 打开 and 保存, whatever the dialogs propose, and a new
// page belongs to no file; 撤消 after 新建 does not bring the old page back.
void TestPageDocument::pageKeepsItsFile()
{
    Fixture f;
    // The reference stays valid across openPage, SavePage and newPage, so each check reads the
    // same session object.
    PageSession &session = f.page.session();
    QVERIFY(session.path().isEmpty());
    writeAll(f.path("in.html"), "<p>in</p>");
    // Clearing the flag keeps openPage from asking the save question first.
    f.page.setModified(0);
    f.seam.expectOpenFile(f.path("in.html"));
    f.document.openPage();
    QCOMPARE(session.path(), f.path("in.html"));
    QVERIFY(!session.isModified());
    f.page.InsertAtCaret(QStringLiteral("x"));
    QVERIFY(session.isModified());
    f.seam.expectSaveFile(f.path("out.html"));
    QVERIFY(f.document.SavePage());
    QCOMPARE(session.path(), f.path("out.html"));
    QVERIFY(!session.isModified());
    QCOMPARE(f.common.fileName(), QString()); // the dialog still proposes nothing next time

    f.document.newPage(templates::Kind::Css);
    QVERIFY(session.path().isEmpty());
    // newPage leaves nothing to undo, so the saved page cannot be brought back.
    QVERIFY(!f.page.CanUndo());
    QCOMPARE(f.page.GetText(), CssPage);
    QVERIFY(f.seam.verifyDone());
}

// QTEST_MAIN creates the application object the QsciScintilla widget needs.
QTEST_MAIN(TestPageDocument)
#include "tst_pagedocument.moc"
