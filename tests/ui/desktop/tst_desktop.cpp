/*
 * Runs whole main windows against scripted dialogs to check desktop behaviour: launching from
 * command-line arguments, closing each window on its own, dropping files and text, the
 * recent-files menu shared by all windows, the status-bar part that shows encoding and line
 * breaks, reopening and converting encodings, line-break conversion, options carried into a later
 * start and the colour picker's extra entry. init gives each run a fresh temporary folder, into
 * which tests put their input files with write, and empties the recent-files list kept in the
 * shared settings. ScriptedDialogs answers the dialogs a window raises: a test queues answers with
 * its expect calls before the action that asks, then checks verifyDone and the recorded calls.
 * Tests clear the page's modified flag before a window closes or is deleted, so no unplanned save
 * question comes up.
 */
#include "core/page/pagesession.h"
#include "core/desktop/recentfiles.h"
#include "core/desktop/settings.h"
#include "ui/dialogs/colourpicker.h"
#include "ui/desktop/desktopcontroller.h"
#include "ui/desktop/desktoplauncher.h"
#include "ui/mainwindow.h"
#include "ui/statusbar.h"
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include "support/scripteddialogs.h"

namespace {

// Writes the bytes to the named file in the folder and returns its path; a failed open is not
// reported, so the path comes back even when no file was written.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Returns the file's bytes, or the marker "(unreadable)" when it cannot be opened, so a comparison
// against expected bytes fails showing that marker instead of an empty array.
QByteArray readBack(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Looks up the status-bar label whose object name is DesktopController::StatusPartName and returns
// its text, such as "UTF-8 LF"; the findChild result is dereferenced directly, so every window
// must have that label.
QString formatPart(const MainWindow &w)
{
    return w.statusBarParts()->findChild<QLabel *>(QLatin1String(DesktopController::StatusPartName))->text();
}

// Delivers enter, move and drop to the widget directly, in the order a real drag would, all at
// (10, 10) with a copy action. The caller keeps ownership of the mime data and deletes it
// afterwards, which lets one object be dropped twice.
void dropOn(QWidget *target, QMimeData *mime)
{
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// Collects the action texts of the menu at that path, stopping at the first separator, so only the
// entries before it count as recent files.
QStringList recentCaptions(const MainWindow &w)
{
    QStringList captions;
    for (QAction *action : w.menu(QStringLiteral("  文件  /最近打开的文件"))->actions()) {
        if (action->isSeparator())
            break;
        captions.append(action->text());
    }
    return captions;
}

}

class TestDesktop : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void launch_data();
    void launch();
    void windowsCloseOnTheirOwn();
    void dropFileAndText();
    void recentFiles();
    void formatPartTexts_data();
    void formatPartTexts();
    void reopenWithEncoding();
    void convertUpdatesDeclaration();
    void lineBreakConversion();
    void optionsRemembered();
    void otherColour();

private:
    // A new temporary folder per run; reassigning the pointer in init destroys the previous
    // QTemporaryDir, which removes its folder and files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest calls init before each test function and each data row, so every run starts with an empty
// folder and an empty recent-files list; without the clear, files opened by an earlier test would
// appear in a later test's recent menu.
void TestDesktop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    RecentFiles(Settings::instance()).clear();
}

void TestDesktop::launch_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@name" is a file of the test folder
    QTest::addColumn<QStringList>("pages");     // the text of each window, in order; "(new)" a new page
    QTest::addColumn<int>("warnings");
    QTest::addColumn<int>("caretLine"); // 0-based line of the first window's caret; -1 a new page's

    QTest::newRow("no files") << QStringList() << QStringList{"(new)"} << 0 << -1;
    QTest::newRow("two files") << QStringList{"@a.html", "@b.html"} << QStringList{"<p>a</p>\r\n", "<p>b</p>"} << 0 << 0;
    QTest::newRow("line of the first") << QStringList{"--line", "3", "@a.html", "@lines.html"}
                                       << QStringList{"<p>a</p>\r\n", "1\n2\n3\n4\n"} << 0 << 1;
    QTest::newRow("line beyond the end") << QStringList{"--line=99", "@lines.html"} << QStringList{"1\n2\n3\n4\n"} << 0 << 4;
    // The missing file still gets a window with the new-page text; caret -1 skips the caret check,
    // and the save branch below checks that its path is proposed.
    QTest::newRow("missing file") << QStringList{"@new.html", "@b.html"} << QStringList{"(new)", "<p>b</p>"} << 0 << -1;
    // The folder cannot be read as a file, so it gives one warning and no window; only b.html
    // opens.
    QTest::newRow("unreadable skipped") << QStringList{"@folder", "@b.html"} << QStringList{"<p>b</p>"} << 1 << 0;
    // When no argument opens, one window with a new page still appears.
    QTest::newRow("none readable") << QStringList{"@folder"} << QStringList{"(new)"} << 1 << -1;
}

void TestDesktop::launch()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, pages);
    QFETCH(int, warnings);
    QFETCH(int, caretLine);

    write(*m_dir, "a.html", "<p>a</p>\r\n");
    write(*m_dir, "b.html", "<p>b</p>");
    write(*m_dir, "lines.html", "1\n2\n3\n4\n");
    // A folder in place of a file makes opening fail with EISDIR, whose system text the warning is
    // checked against below.
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    // Each "@name" becomes an absolute path in the temporary folder; other arguments, such as
    // "--line" and its number, pass unchanged.
    for (QString &argument : arguments) {
        if (argument.startsWith('@'))
            argument = m_dir->filePath(argument.mid(1));
    }
    // Warnings are queued before openWindows because they are raised while the files open.
    ScriptedDialogs seam;
    for (int i = 0; i < warnings; ++i)
        seam.expectWarning();
    // Every row must plan an Open; the second argument is the version string handed to the
    // planner.
    const LaunchPlan plan = planLaunch(arguments, "2.0");
    QCOMPARE(plan.kind, LaunchPlan::Kind::Open);
    const QList<MainWindow *> windows = openWindows(plan, &seam);
    QVERIFY(seam.verifyDone());
    if (warnings > 0) {
        // The warning must name the folder's full path and contain the system text for EISDIR; the
        // message itself is printed on failure.
        QVERIFY2(seam.lastCall().text.contains(m_dir->filePath("folder")), qPrintable(seam.lastCall().text));
        QVERIFY(seam.lastCall().text.contains(qt_error_string(EISDIR)));
    }

    // Windows come back one per page, in argument order, so index i matches pages[i].
    QCOMPARE(windows.size(), pages.size());
    for (qsizetype i = 0; i < windows.size(); ++i) {
        MainWindow *w = windows[i];
        QVERIFY(w->isVisible());
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        // A new page is recognised only by the start of its template text.
        if (pages[i] == "(new)")
            QVERIFY(w->page().GetText().startsWith("<html>\r\n<head>"));
        else
            QCOMPARE(w->page().GetText(), pages[i].toUtf8());
    }
    // Only the first window's caret is checked; caretLine -1 marks rows whose first window holds a
    // new page.
    PageSession &first = windows.first()->page().session();
    if (caretLine >= 0)
        QCOMPARE(first.lineFromPosition(first.caret()), caretLine);

    // A missing file is proposed by the first save.
    if (arguments.value(0).endsWith("new.html")) {
        // The save dialog is answered with nullopt, so nothing is written; what is checked is the
        // path it was offered.
        seam.expectSaveFile(std::nullopt);
        windows.first()->commandAction("file.save")->trigger();
        QCOMPARE(seam.lastCall().proposed, m_dir->filePath("new.html"));
    }
    for (MainWindow *w : windows)
        w->page().setModified(0);
    qDeleteAll(windows);
}

void TestDesktop::windowsCloseOnTheirOwn()
{
    // Each window gets its own seam, so a question asked by the wrong window shows up as a call on
    // the other seam.
    ScriptedDialogs seamA;
    ScriptedDialogs seamB;
    QPointer<MainWindow> a = new MainWindow(&seamA);
    QPointer<MainWindow> b = new MainWindow(&seamB);
    a->setAttribute(Qt::WA_DeleteOnClose);
    b->setAttribute(Qt::WA_DeleteOnClose);
    a->show();
    b->show();
    QVERIFY(QTest::qWaitForWindowExposed(b));

    // 退出 in one window asks that window's question and closes only it.
    seamA.expectQuestion(DialogSeam::Answer::No);
    // With WA_DeleteOnClose the window is deleted later through the event loop, so QTRY_VERIFY
    // waits until the QPointer turns null.
    a->commandAction("file.quit")->trigger();
    QTRY_VERIFY(a.isNull());
    QVERIFY(seamA.verifyDone());
    QVERIFY(b->isVisible());
    QCOMPARE(seamB.calls().size(), 0);

    // Cancel to the save question keeps b open and alive.
    seamB.expectQuestion(DialogSeam::Answer::Cancel);
    b->close();
    QVERIFY(seamB.verifyDone());
    QVERIFY(!b.isNull() && b->isVisible());
    // Once b's page is unmodified, closing asks nothing and b is deleted.
    b->page().setModified(0);
    b->close();
    QTRY_VERIFY(b.isNull());
}

void TestDesktop::dropFileAndText()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString path = write(*m_dir, "dropped.html", "<p>dropped</p>");

    // The start page is modified: the save prompt comes first, as for 打开.
    seam.expectQuestion(DialogSeam::Answer::Cancel);
    // The same mime data is dropped twice: first the question is cancelled and the start page
    // stays, then answering No loads the file.
    auto *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(path)});
    dropOn(w.editor()->viewport(), files);
    QVERIFY(seam.verifyDone());
    QVERIFY(w.page().GetText().startsWith("<html>"));

    seam.expectQuestion(DialogSeam::Answer::No);
    dropOn(w.editor()->viewport(), files);
    QVERIFY(seam.verifyDone());
    QCOMPARE(w.page().GetText(), QByteArray("<p>dropped</p>"));
    QCOMPARE(w.page().session().path(), path);
    // A dropped file is opened like any other, so it goes to the top of the recent list in the
    // shared settings.
    QCOMPARE(RecentFiles(Settings::instance()).paths().value(0), path);
    delete files;

    // Dropped text goes into the page instead of opening anything, and it raises no question.
    auto *text = new QMimeData;
    text->setText(QStringLiteral("文字"));
    dropOn(w.editor()->viewport(), text);
    delete text;
    QVERIFY2(w.page().GetText().contains("文字"), w.page().GetText().constData());
    // The page grows by exactly the dropped text's bytes, so the text went in once; the call count
    // stays at the two questions from the file drops.
    QCOMPARE(w.page().GetText().size(), QByteArray("<p>dropped</p>文字").size());
    QCOMPARE(seam.calls().size(), 2);
    w.page().setModified(0);
}

void TestDesktop::recentFiles()
{
    ScriptedDialogs seam;
    MainWindow first(&seam);
    MainWindow second(&seam);
    QStringList paths;
    // Twelve files, p0 to p11, each holding its own number as text, two more than the list keeps.
    for (int i = 0; i < 12; ++i)
        paths.append(write(*m_dir, QStringLiteral("p%1.html").arg(i), QByteArray::number(i)));
    for (const QString &path : paths)
        QVERIFY(first.desktop().openFile(path, false));

    // Most recent first, at most ten, in every window.
    const QString folder = QFileInfo(m_dir->path()).fileName();
    // Captions are the folder's name, a slash and the file name; p11 down to p2 are expected
    // because p0 and p1 were pushed out.
    QStringList expected;
    for (int i = 11; i >= 2; --i)
        expected.append(folder + QStringLiteral("/p%1.html").arg(i));
    QCOMPARE(recentCaptions(first), expected);
    QCOMPARE(recentCaptions(second), expected);
    // The top entry's tooltip carries the full path while its caption is shortened.
    QAction *top = first.menu(QStringLiteral("  文件  /最近打开的文件"))->actions().first();
    QCOMPARE(top->toolTip(), paths.last());

    // Choosing one opens it in that window and moves it to the top.
    second.page().setModified(0);
    // The list reads p11, p10, p9, p8, p7, so entry 4 is p7, whose text is "7"; the list is
    // shared, so first's menu now starts with p7 too.
    second.menu(QStringLiteral("  文件  /最近打开的文件"))->actions().at(4)->trigger();
    QCOMPARE(second.page().GetText(), QByteArray("7"));
    QCOMPARE(recentCaptions(first).first(), folder + QStringLiteral("/p7.html"));

    // A file that is gone is reported and dropped from the list.
    QVERIFY(QFile::remove(paths[10]));
    // After p7 moved up the list reads p7, p11, p10, so entry 2 is the removed p10; the failed
    // open warns, drops it from every window's list and leaves first showing "11", the last file
    // it opened.
    seam.expectWarning();
    first.menu(QStringLiteral("  文件  /最近打开的文件"))->actions().at(2)->trigger();
    QVERIFY(seam.verifyDone());
    QVERIFY(seam.lastCall().text.contains(paths[10]));
    QVERIFY(!recentCaptions(second).contains(folder + QStringLiteral("/p10.html")));
    QCOMPARE(first.page().GetText(), QByteArray("11"));

    // Saving puts the file at the top too.
    const QString saved = m_dir->filePath("saved.html");
    // The save dialog is answered with a new path, and that path heads the recent list.
    seam.expectSaveFile(saved);
    first.commandAction("file.save")->trigger();
    QCOMPARE(RecentFiles(Settings::instance()).paths().first(), saved);

    // Clearing from one window empties the other window's menu too, since both read the same
    // settings.
    first.commandAction("file.recent.clear")->trigger();
    QCOMPARE(recentCaptions(second), QStringList());
    QVERIFY(seam.verifyDone());
    first.page().setModified(0);
    second.page().setModified(0);
}

// Each row gives file bytes, the part's text once the file is open, and its text after one LF is
// inserted at position 0.
void TestDesktop::formatPartTexts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("withLf"); // after an LF is typed at the start
    QTest::newRow("gb18030 crlf") << QByteArray("<p>\xD6\xD0</p>\r\n") << "GB18030 CRLF" << "GB18030 混合";
    QTest::newRow("utf-8 lf") << QByteArray("<p>中</p>\n") << "UTF-8 LF" << "UTF-8 LF";
    QTest::newRow("utf-8 bom cr") << QByteArray("\xEF\xBB\xBF<p>\r</p>\r") << "UTF-8 BOM CR" << "UTF-8 BOM 混合";
    QTest::newRow("big5 mixed") << QByteArray("<meta charset=big5>\r\n\xA4\xA4\n") << "Big5 混合" << "Big5 混合";
    // A file with no line breaks shows the same text as the start page; once an LF is its only
    // break the part reports LF.
    QTest::newRow("no line breaks") << QByteArray("<p>") << "GB18030 CRLF" << "GB18030 LF";
}

void TestDesktop::formatPartTexts()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(QString, withLf);
    ScriptedDialogs seam;
    MainWindow w(&seam);
    QCOMPARE(formatPart(w), QStringLiteral("GB18030 CRLF")); // the start page
    QVERIFY(w.desktop().openFile(write(*m_dir, "page.html", file), false));
    QCOMPARE(formatPart(w), text);

    // The count follows edits, also where a CR and an LF meet across an edit.
    PageSession &session = w.page().session();
    // Inserting an LF at the start adds a second kind of break to CR or CRLF files, which turn
    // mixed; LF files stay LF.
    session.replace(0, 0, "\n");
    QCOMPARE(formatPart(w), withLf);
    // The CR inserted before that LF forms a CRLF across the two edits. A CRLF file is pure again;
    // any other file has its last word replaced by 混合, so "UTF-8 LF" becomes "UTF-8 混合". The file
    // without breaks now has just this CRLF, so "GB18030 CRLF" stays.
    session.replace(0, 0, "\r");
    QCOMPARE(formatPart(w), text.endsWith("CRLF") ? text : text.section(' ', 0, -2) + " 混合");
    // Removing the two inserted bytes must give back the first text exactly, so the count follows
    // deletions as well as insertions.
    session.replace(0, 2, "");
    QCOMPARE(formatPart(w), text);
    w.page().setModified(0);
}

void TestDesktop::reopenWithEncoding()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    const QByteArray bytes = "<p>\xE4\xB8\xAD</p>\r\n"; // 中 in UTF-8: 涓 and a byte GB18030 leaves raw
    const QString path = write(*m_dir, "page.html", bytes);
    QVERIFY(w.desktop().openFile(path, false));
    // The bytes are first detected as UTF-8 without the BOM flag.
    QCOMPARE(w.page().session().format(), (PageFormat{"UTF-8", false}));

    // Reopening decodes the same file bytes again with the named encoding; nothing is written.
    w.commandAction("file.reopen.GB18030")->trigger();
    QCOMPARE(w.page().GetText(), QByteArray("<p>涓\xAD</p>\r\n"));
    QCOMPARE(formatPart(w), QStringLiteral("GB18030 CRLF"));

    // Modified: asked first; saying no leaves the page alone.
    w.page().session().replace(0, 0, "x");
    // The page now holds an edit, so reopening asks first; No keeps the edit and the current
    // encoding.
    seam.expectQuestion(DialogSeam::Answer::No);
    w.commandAction("file.reopen.Big5")->trigger();
    QVERIFY(w.page().GetText().startsWith("x<p>"));
    // Yes discards the edit and reloads the file as UTF-8, giving back the original bytes.
    seam.expectQuestion(DialogSeam::Answer::Yes);
    w.commandAction("file.reopen.UTF-8")->trigger();
    QCOMPARE(w.page().GetText(), bytes);

    // Saved again without an edit, the file is what it was.
    w.commandAction("file.reopen.GB18030")->trigger();
    // The save prompt is answered with the file's own path; the byte GB18030 left raw must be
    // written back unchanged for the file to match.
    seam.expectSaveFile(path);
    w.commandAction("file.save")->trigger();
    QVERIFY(seam.verifyDone());
    QCOMPARE(readBack(path), bytes);
}

void TestDesktop::convertUpdatesDeclaration()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    // The page declares gb2312 in its meta tag and holds two bytes of text in that encoding.
    const QByteArray page = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n<p>\xD6\xD0</p>\r\n";
    const QString path = write(*m_dir, "page.html", page);
    QVERIFY(w.desktop().openFile(path, false));
    const QByteArray before = w.page().GetText();

    // Converting to UTF-8 BOM asks whether to rewrite the declaration; Yes changes gb2312 to utf-8
    // while the text is re-encoded.
    seam.expectQuestion(DialogSeam::Answer::Yes);
    w.commandAction("file.convert.UTF-8 BOM")->trigger();
    QVERIFY(seam.verifyDone());
    const QByteArray after = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n<p>中</p>\r\n";
    QCOMPARE(w.page().GetText(), after);
    QCOMPARE(formatPart(w), QStringLiteral("UTF-8 BOM CRLF"));

    const QString target = m_dir->filePath("converted.html");
    seam.expectSaveFile(target);
    w.commandAction("file.save")->trigger();
    // Only the saved file carries the BOM; the page text has none, as the comparison above shows.
    QCOMPARE(readBack(target), "\xEF\xBB\xBF" + after);

    // The declaration's rewrite is one undo step.
    w.page().session().undo();
    QCOMPARE(w.page().GetText(), before);

    // Declining keeps the declaration; the format changes all the same.
    seam.expectQuestion(DialogSeam::Answer::No);
    // No leaves the declaration saying gb2312, while the format still becomes UTF-8 without BOM.
    w.commandAction("file.convert.UTF-8")->trigger();
    QCOMPARE(w.page().GetText(), before);
    QCOMPARE(w.page().session().format(), (PageFormat{"UTF-8", false}));
    // Nothing to ask when the declaration already matches.
    w.commandAction("file.convert.GB18030")->trigger();
    // The declaration still says gb2312 and converting to GB18030 asked nothing, so gb2312 counts
    // as matching GB18030.
    QVERIFY(seam.verifyDone());
    w.page().setModified(0);
}

void TestDesktop::lineBreakConversion()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The text holds CRLF, LF and CR breaks together, so the part shows 混合.
    QVERIFY(w.desktop().openFile(write(*m_dir, "page.html", "a\r\nb\nc\rd中\r\n"), false));
    QCOMPARE(formatPart(w), QStringLiteral("UTF-8 混合"));
    // The part is there to be seen, after the nine others.
    auto *part = w.statusBarParts()->findChild<QLabel *>(QLatin1String(DesktopController::StatusPartName));
    // Visibility and width settle only after layout, hence QTRY; the label must be at least as
    // wide as its text.
    QTRY_VERIFY(part->isVisible() && part->width() >= part->fontMetrics().horizontalAdvance(part->text()));
    QVERIFY(part->x() > w.statusBarParts()->findChild<QLabel *>(QStringLiteral("part8"))->geometry().right());

    // Converting to LF rewrites every break, CR and CRLF alike.
    w.commandAction("file.lineBreaks.LF")->trigger();
    QCOMPARE(w.page().GetText(), QByteArray("a\nb\nc\nd中\n"));
    QCOMPARE(formatPart(w), QStringLiteral("UTF-8 LF"));

    // Typed line breaks follow the page now.
    w.editor()->setFocus();
    // The caret goes to the end before Return so the typed break lands after the last one.
    w.editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClick(w.editor(), Qt::Key_Return);
    QCOMPARE(w.page().GetText(), QByteArray("a\nb\nc\nd中\n\n"));
    QCOMPARE(formatPart(w), QStringLiteral("UTF-8 LF"));

    // The first undo removes the typed break and the second the whole LF conversion, which is
    // therefore one undo step.
    w.page().session().undo();
    w.page().session().undo();
    QCOMPARE(w.page().GetText(), QByteArray("a\r\nb\nc\rd中\r\n"));
    QCOMPARE(formatPart(w), QStringLiteral("UTF-8 混合"));

    // CRLF conversion turns lone LF and CR into CRLF and keeps existing CRLF as it was.
    w.commandAction("file.lineBreaks.CRLF")->trigger();
    QCOMPARE(w.page().GetText(), QByteArray("a\r\nb\r\nc\r\nd中\r\n"));
    QCOMPARE(formatPart(w), QStringLiteral("UTF-8 CRLF"));
    w.page().setModified(0);
}

// What one window was told is where the next window of a later start begins.
void TestDesktop::optionsRemembered()
{
    ScriptedDialogs seam;
    // A default LaunchPlan opens one window with a new page, set to delete itself on close.
    QList<MainWindow *> windows = openWindows(LaunchPlan(), &seam);
    QPointer<MainWindow> w = windows.first();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    DialogSeam::FontChoice font;
    font.family = QStringLiteral("DejaVu Serif");
    font.pointSize = 15;
    font.italic = true;
    font.colour = QColor(10, 20, 30);
    // The queued font answer is what the font dialog opened by options.font returns.
    seam.expectFont(font);
    w->commandAction("options.font")->trigger();
    QVERIFY(seam.verifyDone());
    // The background is set by emitting the window's signal directly rather than through a dialog.
    emit w->backgroundChosen(QColor(1, 2, 3));
    w->resize(640, 420);
    w->page().setModified(0);
    w->close();
    QTRY_VERIFY(w.isNull());
    // sync writes the settings out so the file read after useFile holds these choices.
    Settings::instance().sync();

    Settings::useFile(QString()); // read again from the file, as a new start does
    windows = openWindows(LaunchPlan(), &seam);
    MainWindow *next = windows.first();
    QCOMPARE(next->size(), QSize(640, 420));
    // The chosen font is checked on the lexer's Tag style; the colour is the Default style's text
    // colour and the background its paper.
    const QFont shown = next->lexer()->font(QsciLexerHTML::Tag);
    QCOMPARE(shown.family(), font.family);
    QCOMPARE(shown.pointSize(), 15);
    QVERIFY(shown.italic());
    QCOMPARE(next->lexer()->color(QsciLexerHTML::Default), font.colour);
    QCOMPARE(next->lexer()->paper(QsciLexerHTML::Default), QColor(1, 2, 3));
    next->page().setModified(0);
    delete next;
}

void TestDesktop::otherColour()
{
    QList<QColor> asked;
    QColor answer;
    // The chooser records the colour it is offered and returns answer; a default QColor is
    // invalid, which the picker treats as a cancel.
    ColourPicker::setChooser([&](const QColor &initial, QWidget *) {
        asked.append(initial);
        return answer;
    });
    ColourPicker picker;
    // The entry that asks for another colour is the picker's last item.
    const int other = picker.count() - 1;
    QCOMPARE(picker.itemText(other), QStringLiteral("其他颜色..."));
    QVERIFY(picker.setColour(QColor(255, 0, 0)));

    // Cancelled: the colour before stays.
    picker.setCurrentIndex(other);
    // The index is set and activated emitted together, as a user's choice of that entry does.
    emit picker.activated(other);
    // The chooser was offered the colour current before the choice, red.
    QCOMPARE(asked, QList<QColor>{QColor(255, 0, 0)});
    QCOMPARE(picker.colour(), QColor(255, 0, 0));
    // A cancel adds no item.
    QCOMPARE(picker.count(), other + 1);

    // Chosen: it joins this picker and every later one, before 其他颜色....
    answer = QColor(12, 34, 56);
    picker.setCurrentIndex(other);
    emit picker.activated(other);
    QCOMPARE(picker.colour(), answer);
    // The chosen colour, shown by its hex name, takes the old index of the other-colour entry,
    // which moves down one.
    QCOMPARE(picker.itemText(other), answer.name());
    QCOMPARE(picker.itemText(other + 1), QStringLiteral("其他颜色..."));
    // The added colour is kept across pickers: a picker built later has one item more and can
    // select it.
    ColourPicker later;
    QCOMPARE(later.count(), other + 2);
    QVERIFY(later.setColour(answer));
    // An empty chooser is set back so pickers built after this test do not call a lambda whose
    // captured locals are gone.
    ColourPicker::setChooser({});
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
