/*
 * Exercises the site panel of the editor's main window end to end: dropping site files into a
 * page, copying paths, renaming, moving, creating and deleting entries with undo, and checking the
 * site's links. init rebuilds the sample site through the fixture before each test, and cleanup
 * deletes the windows that mainWindows() still lists afterwards, so tests do not share files or
 * windows. Dialogs are answered by a scripted seam handed to the window, and its verifyDone checks
 * that every queued answer was used. Move plans reach the test through a confirmation callback,
 * and some tests install a ListingEngine whose plan and link problems are set by hand instead of
 * found by scanning.
 */
#include "core/page/pagesession.h"
#include "support/scripteddialogs.h"
#include "support/sitefixture.h"
#include "ui/desktop/desktopcontroller.h"
#include "ui/desktop/desktoplauncher.h"
#include "ui/mainwindow.h"
#include "ui/referencepanel.h"
#include "ui/site/linkreportpanel.h"
#include "ui/site/renameplandialog.h"
#include "ui/site/sitecontroller.h"
#include "ui/site/siteengineseam.h"
#include "ui/site/sitelinkengine.h"
#include "core/site/sitescanner.h"
#include "ui/statusbar.h"
#include "ui/tabbedtoolbar.h"
#include <QLabel>
#include <Qsci/qsciscintilla.h>
#include <QClipboard>
#include <QFileSystemModel>
#include <QMenuBar>
#include <QMimeData>
#include <QTreeWidget>
#include <QtTest>

using namespace sitefixture;

// Each slot is one Qt Test case; the _data slot feeds rows to dropIntoPage, which runs once per
// row.
class TestSiteFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dropIntoPage_data();
    void dropIntoPage();
    void dropIntoUnsavedPage();
    void copyPathRelativeToPage();
    void renameMoveAndUndo();
    void renameAfterOutsideChanges();
    void planIsConfirmedFirst();
    void planDialogLists();
    void newPageFolderAndTrash();
    void linkReport();
    void linkReportOfTheSite();

private:
    // Sample site on disk: setUpOnce runs before the first test, make recreates its files before
    // each test, and path() joins a site-relative name onto root.
    Site m_site;
};

void TestSiteFiles::initTestCase()
{
    m_site.setUpOnce();
}

void TestSiteFiles::init()
{
    m_site.make();
}

void TestSiteFiles::cleanup()
{
    qDeleteAll(mainWindows());
}

// Each row gives site-relative files and the exact bytes expected in news/page.html. Hrefs are
// relative to the news folder, so root files gain ../ while the sibling news/a.html stays plain
// a.html.
void TestSiteFiles::dropIntoPage_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("inserted");
    QTest::newRow("picture") << QStringList{"images/logo.png"}
                             << QByteArray("<img src=\"../images/logo.png\" width=\"12\" height=\"7\" alt=\"\">");
    // For a page the link text is that page's title, as the next row shows with news/a.html, whose
    // title is A.
    QTest::newRow("page") << QStringList{"index.html"} << QByteArray("<a href=\"../index.html\">\xe9\xa6\x96\xe9\xa1\xb5</a>");
    QTest::newRow("page beside") << QStringList{"news/a.html"} << QByteArray("<a href=\"a.html\">A</a>");
    QTest::newRow("style sheet") << QStringList{"css/site.css"}
                                 << QByteArray("<link rel=\"stylesheet\" href=\"../css/site.css\" type=\"text/css\" />");
    QTest::newRow("script") << QStringList{"js/menu.js"} << QByteArray("<script src=\"../js/menu.js\"></script>");
    // The space becomes %20 in the href while & stays raw there; in the visible text & is escaped
    // as &amp;.
    QTest::newRow("other") << QStringList{"files/R&D notes.zip"}
                           << QByteArray("<a href=\"../files/R&D%20notes.zip\">R&amp;D notes.zip</a>");
    // Several files give one snippet each, in the order given, joined by CRLF.
    QTest::newRow("two at once") << QStringList{"js/menu.js", "css/site.css"}
                                 << QByteArray("<script src=\"../js/menu.js\"></script>\r\n"
                                               "<link rel=\"stylesheet\" href=\"../css/site.css\" type=\"text/css\" />");
}

void TestSiteFiles::dropIntoPage()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, inserted);
    writeFile(m_site.path("news/page.html"), "<p></p>");
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.desktop().openFile(m_site.path("news/page.html"), false));
    QVERIFY(w.site().openSite(m_site.root));
    // The caret sits inside the paragraph, yet the text lands at the start, so the drop point
    // decides where it goes, not the caret.
    w.session().setCaret(3);

    QModelIndexList indexes;
    for (const QString &file : files)
        indexes << w.site().panel()->model()->indexOf(m_site.path(file));
    // The panel's own model builds the drag data, as a drag started in the panel would.
    std::unique_ptr<QMimeData> mime(w.site().panel()->model()->mimeData(indexes));
    QVERIFY(mime->hasUrls()); // other programs take the files too
    // Dropped at the start of the text; the file is not opened as a drop from outside would be.
    const QPoint at = w.editor()->viewport()->rect().topLeft() + QPoint(1, 2);
    // The viewport must accept the enter event, or the drop that follows would not be delivered as
    // a drop.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.editor()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.editor()->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // The window still shows the same page, so dropping site files inserts markup instead of
    // opening them.
    QCOMPARE(w.session().path(), m_site.path("news/page.html"));
    QCOMPARE(w.page().GetText(), inserted + "<p></p>");
    // Afterwards the caret sits just past the insertion; for the script row that is the length of
    // the whole script tag.
    QCOMPARE(w.session().caret(), qint64(inserted.size()));
    // One undo step.
    w.page().Undo();
    QCOMPARE(w.page().GetText(), QByteArray("<p></p>"));
    // Nothing left to undo proves the insertion was one step and that opening the page left no
    // undo history.
    QVERIFY(!w.page().CanUndo());
}

void TestSiteFiles::dropIntoUnsavedPage()
{
    // The window holds a page never saved, so it has no folder and paths are taken from the site's
    // folder instead.
    MainWindow w;
    QVERIFY(w.site().openSite(m_site.root));
    w.page().SetText("");
    QString note;
    QCOMPARE(w.site().dropText({m_site.path("images/logo.png")}, &note),
             QStringLiteral("<img src=\"images/logo.png\" width=\"12\" height=\"7\" alt=\"\">"));
    QCOMPARE(note, QStringLiteral("网页尚未保存：路径相对于站点文件夹"));
    // dropFiles inserts at offset 0 the same text dropText returns, and shows the same note in the
    // status bar.
    w.site().dropFiles({m_site.path("news/a.html")}, 0);
    QCOMPARE(w.page().GetText(), QByteArray("<a href=\"news/a.html\">A</a>"));
    QCOMPARE(w.statusBarParts()->currentMessage(), note);

    // Into a style sheet, the style sheet's own forms.
    writeFile(m_site.path("css/more.css"), "");
    // Now the open file is a style sheet in css/, so a picture becomes a url() and a style sheet
    // becomes an @import, both relative to css/.
    QVERIFY(w.desktop().openFile(m_site.path("css/more.css"), false));
    QCOMPARE(w.site().dropText({m_site.path("images/logo.png"), m_site.path("css/site.css")}, &note),
             QStringLiteral("url(\"../images/logo.png\")\r\n@import url(\"site.css\");"));
}

void TestSiteFiles::copyPathRelativeToPage()
{
    MainWindow w;
    QVERIFY(w.site().openSite(m_site.root));
    QMenu *menu = w.site().panel()->contextMenuFor(m_site.path("images/logo.png"));
    QStringList captions;
    for (QAction *action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("---") : action->text());
    // The captions fix the menu order: index 3 is rename, 4 is delete and the last action is copy
    // path.
    QCOMPARE(captions, (QStringList{"新建网页", "新建文件夹", "---", "重命名", "删除", "---", "在文件管理器中显示", "复制路径"}));
    menu->actions().last()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("images/logo.png")); // a new page: from the site's folder
    QVERIFY(w.desktop().openFile(m_site.path("news/a.html"), false));
    w.site().runCommand(SitePanel::Command::CopyPath, m_site.path("images/logo.png"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("../images/logo.png"));
    w.site().runCommand(SitePanel::Command::CopyPath, m_site.path("files/R&D notes.zip"));
    // The copied path uses the href form: the space is percent-encoded, & is kept.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("../files/R&D%20notes.zip"));
    // The site's folder is neither renamed nor deleted from the panel.
    menu = w.site().panel()->contextMenuFor(m_site.root);
    QVERIFY(!menu->actions().at(3)->isEnabled());
    QVERIFY(!menu->actions().at(4)->isEnabled());
    w.site().runCommand(SitePanel::Command::Reveal, m_site.path("news/a.html"));
    // Reveal shows the folder holding the file; the fixture records the folder instead of a file
    // manager opening it.
    QCOMPARE(m_site.openedOnDesktop, QStringList{m_site.path("news")});
}

void TestSiteFiles::renameMoveAndUndo()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.desktop().openFile(m_site.path("news/a.html"), false));
    QVERIFY(w.site().openSite(m_site.root));
    const QByteArray bytes = readBack(m_site.path("news/a.html"));

    // The seam answers the next name prompt with b.html; lastCall then shows the name the prompt
    // offered.
    seam.expectText(QStringLiteral("b.html"));
    w.site().runCommand(SitePanel::Command::Rename, m_site.path("news/a.html"));
    QVERIFY(seam.verifyDone());
    QCOMPARE(seam.lastCall().proposed, QStringLiteral("a.html"));
    QVERIFY(!QFileInfo::exists(m_site.path("news/a.html")));
    QCOMPARE(readBack(m_site.path("news/b.html")), bytes);
    QCOMPARE(w.session().path(), m_site.path("news/b.html")); // the open page follows its file
    QVERIFY(w.commandAction(QStringLiteral("site.undo"))->isEnabled());

    // Undo moves the file back and the open page follows; with that one rename undone, the action
    // turns off.
    w.commandAction(QStringLiteral("site.undo"))->trigger();
    QCOMPARE(readBack(m_site.path("news/a.html")), bytes);
    QVERIFY(!QFileInfo::exists(m_site.path("news/b.html")));
    QCOMPARE(w.session().path(), m_site.path("news/a.html"));
    QVERIFY(!w.commandAction(QStringLiteral("site.undo"))->isEnabled());

    // A name taken or not a name: said, nothing moves.
    seam.expectText(QStringLiteral("../x.html")).expectWarning();
    w.site().runCommand(SitePanel::Command::Rename, m_site.path("news/a.html"));
    writeFile(m_site.path("css/print.css"), "");
    seam.expectText(QStringLiteral("print.css")).expectWarning();
    w.site().runCommand(SitePanel::Command::Rename, m_site.path("css/site.css"));
    QVERIFY(seam.verifyDone());
    QCOMPARE(readBack(m_site.path("css/site.css")), QByteArray("body { color: black }\r\n"));

    // Dragged onto a folder in the panel: moved there, with the folder it was in. The page
    // open here that links to it changes in the window, as one undo step, not on disk.
    QList<SiteMovePlan> confirmed;
    // Accepting every plan lets the move go on and keeps each plan for the checks below.
    w.site().setPlanConfirmation([&](const SiteMovePlan &plan) {
        confirmed << plan;
        return true;
    });
    SitePanel *panel = w.site().panel();
    // The file system model fills in asynchronously, so the test waits until news is listed and
    // has an on-screen rect to drop on.
    QTRY_VERIFY(shownNames(panel, m_site.root).contains(QStringLiteral("news")));
    QTRY_VERIFY(panel->view()->visualRect(panel->model()->indexOf(m_site.path("news"))).isValid());
    std::unique_ptr<QMimeData> mime(panel->model()->mimeData({panel->model()->indexOf(m_site.path("index.html"))}));
    const QPoint at = panel->view()->visualRect(panel->model()->indexOf(m_site.path("news"))).center();
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->view()->viewport(), &enter);
    // Enter, move and drop are sent in that order, as a real drag delivers them to the view.
    QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->view()->viewport(), &move);
    QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->view()->viewport(), &drop);
    QCOMPARE(readBack(m_site.path("news/index.html")), IndexPage);
    QVERIFY(!QFileInfo::exists(m_site.path("index.html")));
    QTRY_VERIFY(shownNames(panel, m_site.path("news")).contains(QStringLiteral("index.html")));
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.first().edits.size(), 1);
    const SiteLinkEdit edit = confirmed.first().edits.first();
    QCOMPARE(edit.file, m_site.path("news/a.html"));
    QCOMPARE(edit.line, 2);
    QCOMPARE(edit.before, QStringLiteral("../index.html"));
    QCOMPARE(edit.after, QStringLiteral("index.html"));
    const QByteArray relinked = "<html><head><title>A</title></head>\r\n<body><a href=\"index.html\">home</a></body></html>\r\n";
    QCOMPARE(w.page().GetText(), relinked);
    // The relink changed only the text in the window; the file on disk keeps its old bytes until
    // saved.
    QCOMPARE(readBack(m_site.path("news/a.html")), bytes);
    // The relink is one step in the page's own history: undo restores the old text and redo brings
    // the new one back.
    w.page().Undo();
    QCOMPARE(w.page().GetText(), bytes);
    w.session().redo();
    QCOMPARE(w.page().GetText(), relinked);
    // undoLast moves the file back and also reverts the relink in the open page.
    w.site().undoLast();
    QCOMPARE(readBack(m_site.path("index.html")), IndexPage);
    QCOMPARE(w.page().GetText(), bytes);

    // A folder into itself is refused.
    seam.expectWarning();
    // news/inner lies inside news, so moveEntry refuses with a warning and returns false.
    QVERIFY(!w.site().moveEntry(m_site.path("news"), m_site.path("news/inner")));
    QVERIFY(seam.verifyDone());
}

// Another program edits, removes and adds pages while the site is open; the panel sees names,
// not contents. The rename lists and rewrites the links as the pages are now.
void TestSiteFiles::renameAfterOutsideChanges()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    writeFile(m_site.path("old.html"), "<a href=\"index.html\">old</a>\r\n");
    QVERIFY(w.site().openSite(m_site.root));
    auto *engine = qobject_cast<SiteLinkEngine *>(&w.site().engine());
    QVERIFY(engine);
    // Waits for the first scan of the site, so the changes below happen after the scanner has a
    // view of the pages.
    QTRY_VERIFY(engine->scanner()->isCurrent());
    QList<SiteMovePlan> confirmed;
    w.site().setPlanConfirmation([&](const SiteMovePlan &plan) {
        confirmed << plan;
        return true;
    });

    // After the scan, a.html is rewritten with a fragment link, old.html is removed and a new
    // style sheet with a root-absolute link appears, none of them through the editor.
    writeFile(m_site.path("news/a.html"), "<p>edited elsewhere</p>\r\n<a href=\"../index.html#top\">home</a>\r\n");
    QVERIFY(QFile::remove(m_site.path("old.html")));
    writeFile(m_site.path("css/new.css"), "body { background: url(/index.html) }\r\n");
    QVERIFY(w.site().moveEntry(m_site.path("index.html"), m_site.path("home.html")));
    QVERIFY(seam.verifyDone());
    QCOMPARE(confirmed.size(), 1);
    QStringList edits;
    for (const SiteLinkEdit &e : confirmed.first().edits)
        edits << QDir(m_site.root).relativeFilePath(e.file) + ':' + QString::number(e.line) + ' ' + e.before + " -> " + e.after;
    // The removed old.html gets no edit, the new sheet's /index.html keeps its root-absolute form
    // and the fragment #top survives.
    QCOMPARE(edits, (QStringList{"css/new.css:1 /index.html -> /home.html", "news/a.html:2 ../index.html#top -> ../home.html#top"}));
    QCOMPARE(readBack(m_site.path("news/a.html")), QByteArray("<p>edited elsewhere</p>\r\n<a href=\"../home.html#top\">home</a>\r\n"));
    QCOMPARE(readBack(m_site.path("css/new.css")), QByteArray("body { background: url(/home.html) }\r\n"));
    QCOMPARE(readBack(m_site.path("home.html")), IndexPage);

    // Undone, then a linking page removed from outside just before the next rename.
    w.site().undoLast();
    QCOMPARE(readBack(m_site.path("index.html")), IndexPage);
    // Removing a.html leaves only the style sheet's link to rewrite, so the second plan holds one
    // edit.
    QVERIFY(QFile::remove(m_site.path("news/a.html")));
    QVERIFY(w.site().moveEntry(m_site.path("index.html"), m_site.path("start.html")));
    QCOMPARE(confirmed.size(), 2);
    QCOMPARE(confirmed.last().edits.size(), 1);
    QCOMPARE(readBack(m_site.path("css/new.css")), QByteArray("body { background: url(/start.html) }\r\n"));
    QVERIFY(seam.verifyDone());
}

void TestSiteFiles::planIsConfirmedFirst()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    // The ListingEngine, owned by the site controller, gives a fixed plan, so its edit names
    // new.html even though the target is b.html.
    auto *engine = new ListingEngine(&w.site());
    w.site().setEngine(engine);
    QVERIFY(w.site().openSite(m_site.root));
    QList<SiteMovePlan> shown;
    bool answer = false;
    w.site().setPlanConfirmation([&](const SiteMovePlan &plan) {
        shown << plan;
        return answer;
    });
    // Declining makes moveEntry return false after the plan was shown once, and the file stays
    // where it was.
    QVERIFY(!w.site().moveEntry(m_site.path("news/a.html"), m_site.path("news/b.html")));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().from, m_site.path("news/a.html"));
    QCOMPARE(shown.first().edits.first().after, QStringLiteral("new.html"));
    QVERIFY(QFileInfo::exists(m_site.path("news/a.html"))); // nothing written before the answer
    answer = true;
    // The same call accepted now moves the file.
    QVERIFY(w.site().moveEntry(m_site.path("news/a.html"), m_site.path("news/b.html")));
    QVERIFY(QFileInfo::exists(m_site.path("news/b.html")));
    QVERIFY(seam.verifyDone());
}

void TestSiteFiles::planDialogLists()
{
    // The first two fields are the old and new path; the edits, unchanged links and unreadable
    // files are filled in below.
    SiteMovePlan plan{m_site.path("a.html"), m_site.path("news/a.html"), {}, {}, {}};
    // Each edit holds file, line, old link and new link; two of them are in index.html.
    plan.edits = {{m_site.path("index.html"), 3, "a.html", "news/a.html"},
                  {m_site.path("index.html"), 9, "a.html#top", "news/a.html#top"},
                  {m_site.path("css/site.css"), 1, "../a.html", "../news/a.html"}};
    plan.unchanged = {{m_site.path("list.asp"), 4, "<%= p %>a.html", {}}};
    plan.unreadable = {m_site.path("old/broken.htm")};
    RenamePlanDialog dialog(m_site.root, plan);
    QLabel *text = dialog.findChild<QLabel *>();
    // The summary counts 3 edits in 2 files; the ASP link left alone and the unreadable file do
    // not count.
    QCOMPARE(text->text(), QStringLiteral("把“a.html”改为“news/a.html”，并改写 2 个文件中的 3 个链接："));
    QTreeWidget *list = dialog.list();
    // One top-level row per file: index.html, site.css, list.asp, then the unreadable file last.
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(3)->text(0), QStringLiteral("old/broken.htm"));
    QCOMPARE(list->topLevelItem(3)->text(2), QStringLiteral("（无法读取，其中的链接不改）"));
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("index.html"));
    QCOMPARE(list->topLevelItem(0)->childCount(), 2);
    QCOMPARE(list->topLevelItem(0)->child(1)->text(0), QStringLiteral("第 9 行"));
    QCOMPARE(list->topLevelItem(0)->child(1)->text(1), QStringLiteral("a.html#top"));
    QCOMPARE(list->topLevelItem(0)->child(1)->text(2), QStringLiteral("news/a.html#top"));
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("list.asp"));
    // A link left unchanged has no new text, so its third column gives the reason instead.
    QCOMPARE(list->topLevelItem(2)->child(0)->text(2), QStringLiteral("（由 ASP 生成，不改）"));
}

void TestSiteFiles::newPageFolderAndTrash()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    QVERIFY(w.site().openSite(m_site.root));

    seam.expectText(QStringLiteral("关于.asp"));
    // NewPage on a file creates the page in that file's folder and offers 新网页.html as the name.
    w.site().runCommand(SitePanel::Command::NewPage, m_site.path("news/a.html")); // beside the file
    QVERIFY(seam.verifyDone());
    QCOMPARE(seam.lastCall().proposed, QStringLiteral("新网页.html"));
    QVERIFY(QFileInfo::exists(m_site.path("news/关于.asp")));
    QCOMPARE(w.session().path(), m_site.path("news/关于.asp")); // the window held an untouched page
    QCOMPARE(readBack(m_site.path("news/关于.asp")), w.page().GetText());
    // A page named .asp starts with ASP markup, and the buffer and the file on disk match.
    QVERIFY(w.page().GetText().startsWith("<%"));

    seam.expectText(QStringLiteral("pics"));
    w.site().runCommand(SitePanel::Command::NewFolder, m_site.root);
    QVERIFY(QFileInfo(m_site.path("pics")).isDir());
    // A second folder with the same name gets a warning; the nullopt answer below cancels the
    // prompt and creates nothing.
    seam.expectText(QStringLiteral("pics")).expectWarning();
    w.site().runCommand(SitePanel::Command::NewFolder, m_site.root);
    seam.expectText(std::nullopt);
    w.site().runCommand(SitePanel::Command::NewFolder, m_site.root);
    QVERIFY(seam.verifyDone());

    // 删除 asks, then puts the file in the trash; 撤销上次文件操作 brings it back whole.
    const QByteArray css = readBack(m_site.path("css/site.css"));
    // Answering No keeps the file; the Yes below moves it to the trash after the prompt text
    // shown.
    seam.expectQuestion(DialogSeam::Answer::No);
    w.site().runCommand(SitePanel::Command::Delete, m_site.path("css/site.css"));
    QVERIFY(QFileInfo::exists(m_site.path("css/site.css")));
    seam.expectQuestion(DialogSeam::Answer::Yes);
    w.site().runCommand(SitePanel::Command::Delete, m_site.path("css/site.css"));
    QVERIFY(seam.verifyDone());
    QCOMPARE(seam.lastCall().text, QStringLiteral("要把“css/site.css”移到回收站吗？"));
    QVERIFY(!QFileInfo::exists(m_site.path("css/site.css")));
    w.site().undoLast();
    QCOMPARE(readBack(m_site.path("css/site.css")), css);
}

void TestSiteFiles::linkReport()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Hand-made problems: file, line, column, link text and reason.
    auto *engine = new ListingEngine(&w.site());
    engine->problems = {
        {m_site.path("news/a.html"), 2, 10, QStringLiteral("../Index.html"), QStringLiteral("大小写不符")},
        {m_site.path("news/a.html"), 2, 30, QStringLiteral("b.html"), QStringLiteral("文件不存在")},
        {m_site.path("index.html"), 1, 1, QStringLiteral("file:///C:/a.gif"), QStringLiteral("指向本地磁盘")},
    };
    w.site().setEngine(engine);
    // Before a site is open, checking links makes no report.
    w.commandAction(QStringLiteral("site.checkLinks"))->trigger(); // no site: nothing
    QVERIFY(!w.site().report());
    QVERIFY(w.site().openSite(m_site.root));
    w.commandAction(QStringLiteral("site.checkLinks"))->trigger();
    LinkReportPanel *report = w.site().report();
    QTRY_VERIFY(report->isVisible());
    // The header counts all three problems, while the list groups them under their two pages.
    QCOMPARE(report->header()->text(), QStringLiteral("3 个问题"));
    QTreeWidget *list = report->view();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("news/a.html"));
    QCOMPARE(list->topLevelItem(0)->childCount(), 2);
    QCOMPARE(list->topLevelItem(0)->child(1)->text(0), QStringLiteral("第 2 行"));
    QCOMPARE(list->topLevelItem(0)->child(1)->text(1), QStringLiteral("b.html"));
    // Below the editing area, which gives up the room.
    QCOMPARE(report->geometry().top(), w.editor()->geometry().bottom() + 1);

    // A click opens the page at the link: here, the window holding an untouched page.
    const QRect row = list->visualItemRect(list->topLevelItem(0)->child(1));
    // Clicking the second problem's row opens that page in the window and puts the caret on its
    // line and column, 2 and 30.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QCOMPARE(w.session().path(), m_site.path("news/a.html"));
    QCOMPARE(w.page().GetCaretLine(), 2);
    QCOMPARE(w.page().GetCaretColumn(), 30);
    QVERIFY(seam.verifyDone());
}

void TestSiteFiles::linkReportOfTheSite()
{
    // broken.html has four links; news/a.html exists, so only the other three are problems, and no
    // page links to broken.html itself.
    writeFile(m_site.path("broken.html"), "<html>\r\n<a href=\"Index.html\">x</a>\r\n<img src=\"images/none.gif\">\r\n"
                                   "<a href=\"file:///C:/site/a.htm\">y</a>\r\n<a href=\"news/a.html\">a</a></html>\r\n");
    MainWindow w;
    QVERIFY(w.site().openSite(m_site.root));
    w.commandAction(QStringLiteral("site.checkLinks"))->trigger();
    LinkReportPanel *report = w.site().report();
    QTRY_VERIFY(report->header()->text().endsWith(QStringLiteral("个问题")));
    QTreeWidget *list = report->view();
    QTreeWidgetItem *broken = nullptr;
    QStringList orphans;
    // A page whose only child is the — row has no link problem of its own and counts as a file no
    // page links to.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *page = list->topLevelItem(i);
        if (page->text(0) == QLatin1String("broken.html"))
            broken = page;
        else if (page->childCount() == 1 && page->child(0)->text(0) == QStringLiteral("—"))
            orphans << page->text(0);
    }
    QVERIFY(broken);
    // Three links, then the page itself: no page links to it.
    QCOMPARE(broken->childCount(), 4);
    QCOMPARE(broken->child(3)->text(0), QStringLiteral("—"));
    QCOMPARE(broken->child(3)->text(2), QStringLiteral("没有网页链接到这个文件"));
    QCOMPARE(broken->child(0)->text(0), QStringLiteral("第 2 行"));
    QCOMPARE(broken->child(0)->text(1), QStringLiteral("Index.html"));
    QVERIFY(broken->child(0)->text(2).contains(QStringLiteral("大小写")));
    QCOMPARE(broken->child(1)->text(1), QStringLiteral("images/none.gif"));
    QCOMPARE(broken->child(2)->text(1), QStringLiteral("file:///C:/site/a.htm"));
    QCOMPARE(broken->child(2)->text(2), QStringLiteral("指向本机磁盘"));
    // Files no page links to; the start page is none of them.
    QVERIFY(orphans.contains(QStringLiteral("images/logo.png")));
    QVERIFY(!orphans.contains(QStringLiteral("index.html")));
    QVERIFY(!orphans.contains(QStringLiteral("news/a.html")));

    // Mended outside the editor and checked again: only the page itself is left, as an orphan.
    writeFile(m_site.path("broken.html"), "<a href=\"index.html\">x</a>");
    w.commandAction(QStringLiteral("site.checkLinks"))->trigger();
    // Right after the trigger the header shows the checking text, before the new count arrives.
    QCOMPARE(report->header()->text(), QStringLiteral("正在检查…"));
    QTRY_VERIFY(report->header()->text().endsWith(QStringLiteral("个问题")));
    const auto found = list->findItems(QStringLiteral("broken.html"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    // Only the — row is left: its links are now sound, but nothing links to the page.
    QCOMPARE(found.first()->childCount(), 1);
}

QTEST_MAIN(TestSiteFiles)
#include "tst_sitefiles.moc"
