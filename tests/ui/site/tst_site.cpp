/*
 * Drives the site feature of the editor's main window from outside, as a user would. Each test
 * builds a site folder on disk, opens it in one or more MainWindow objects, then works menu
 * commands, clicks and drags on the panel's tree, and drops on the editor. Afterwards it checks
 * files on disk, window text, the clipboard and settings. Tests that pass a ScriptedDialogs queue
 * the dialog answers they expect and close each step with verifyDone. init rebuilds the folder and
 * clears remembered sites and panel settings before every test, and cleanup deletes leftover
 * windows. ListingEngine takes the place of the link engine where a test needs a known move plan
 * or report.
 */
#include "core/desktop/recentfiles.h"
#include "core/desktop/settings.h"
#include "core/page/pagesession.h"
#include "support/scripteddialogs.h"
#include "ui/desktop/desktopcontroller.h"
#include "ui/desktop/desktoplauncher.h"
#include "ui/mainwindow.h"
#include "ui/referencepanel.h"
#include "ui/site/linkreportpanel.h"
#include "ui/site/sitecontroller.h"
#include "ui/site/siteengineseam.h"
#include "ui/statusbar.h"
#include "ui/tabbedtoolbar.h"
#include <QLabel>
#include <Qsci/qsciscintilla.h>
#include <QClipboard>
#include <QFileSystemModel>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Tests compare a moved file against these exact bytes, CRLF ending included, so a move must not
// change them; the title's bytes also reappear as the expected link text in the "page" row of
// dropIntoPage_data.
const QByteArray IndexPage = "<html><head><title>\xe9\xa6\x96\xe9\xa1\xb5</title></head><body></body></html>\r\n"; // 首页

// Creates missing parent folders first, so nested names such as "news/.cache/x.html" work;
// WriteOnly truncates, so writing an existing file replaces its whole content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file yields the marker text rather than an empty array, so a file that vanished never
// compares equal to an expected empty content.
QByteArray readBack(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The names the panel shows in `folder`, once it has read it.
QStringList shownNames(SitePanel *panel, const QString &folder)
{
    // indexOf maps an absolute path to the model's row; the folder must lie under the open site.
    SiteFilesModel *model = panel->model();
    const QModelIndex parent = model->indexOf(folder);
    // The model reads a folder's children only when asked; the first call starts the read, and
    // callers wrap this helper in QTRY_ macros so later calls see rows that arrive afterwards.
    if (model->canFetchMore(parent))
        model->fetchMore(parent);
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data().toString();
    // Sorted so the checks do not depend on the order the model gives rows in; the expected lists
    // are in plain sorted order, e.g. "css" before "index.html".
    names.sort();
    return names;
}

// topLevelWidgets includes hidden windows too, so a window opened but never shown is still counted
// by doubleClick and still deleted by cleanup.
QList<MainWindow *> mainWindows()
{
    QList<MainWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<MainWindow *>(widget))
            windows << window;
    return windows;
}

// Plans every move with one link edit to confirm and reports a fixed list.
class ListingEngine : public PlainSiteEngine
{
public:
    using PlainSiteEngine::PlainSiteEngine;
    // Handed out unchanged by checkLinks; linkReport fills it before setting the engine.
    QList<SiteLinkProblem> problems;

    std::optional<SiteMovePlan> planMove(const QString &from, const QString &to, QString *error) override
    {
        auto plan = PlainSiteEngine::planMove(from, to, error);
        if (plan)
            plan->edits << SiteLinkEdit{from, 3, QStringLiteral("old.html"), QStringLiteral("new.html")};
        return plan;
    }
    // Emits at once, inside the call, so the report is filled by the time the check command
    // returns; the second argument is left empty.
    void checkLinks() override { emit linksChecked(problems, {}); }
};

}

// QtTest runs init before and cleanup after each private slot; a slot with a _data partner runs
// once per row added there.
class TestSite : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nothingMadeWithoutSite();
    void menuAndCommands();
    void panelLayout();
    void followsTheDisk();
    void hiddenAndBackupFilesLeftOut();
    void doubleClick_data();
    void doubleClick();
    void dropIntoPage_data();
    void dropIntoPage();
    void dropIntoUnsavedPage();
    void copyPathRelativeToPage();
    void renameMoveAndUndo();
    void planIsConfirmedFirst();
    void newPageFolderAndTrash();
    void launch();
    void linkReport();
    void linkReportOfTheSite();

private:
    // Plain string join with '/', so a name may hold subfolders, e.g. path("news/a.html") is
    // <root>/news/a.html.
    QString path(const QString &name) const { return m_root + QLatin1Char('/') + name; }
    // Replaced in every init; the previous temporary folder is removed with its files when the old
    // pointer is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    // Collects every path the controller asked the desktop to open, through the opener set in
    // initTestCase.
    QStringList m_openedOnDesktop;
};

void TestSite::initTestCase()
{
    // The trash goes with the test's own folders.
    static QTemporaryDir data;
    // The folder is static, so it lives through all tests, including newPageFolderAndTrash, which
    // deletes into the trash and restores from it.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    // Every request to open a path outside the editor is recorded here instead of starting another
    // program; the test object outlives all windows.
    SiteController::setDesktopOpener([this](const QString &p) { m_openedOnDesktop << p; });
}

void TestSite::init()
{
    // A fresh folder per test means renames, moves and deletions of one test never reach the next.
    m_dir = std::make_unique<QTemporaryDir>();
    // The site is a subfolder, so files outside it (launch's loose.html) can sit beside it in the
    // same temporary folder.
    m_root = m_dir->filePath(QStringLiteral("site"));
    writeFile(path("index.html"), IndexPage);
    writeFile(path("news/a.html"), "<html><head><title>A</title></head>\r\n<body><a href=\"../index.html\">home</a></body></html>\r\n");
    // The 12 by 7 size is where the width="12" height="7" of the expected image tags comes from.
    QImage picture(12, 7, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QDir().mkpath(path("images"));
    QVERIFY(picture.save(path("images/logo.png")));
    writeFile(path("css/site.css"), "body { color: black }\r\n");
    writeFile(path("js/menu.js"), "var a;\r\n");
    // The ampersand and space make drops and copied paths show their escaping: %20 in the URL,
    // &amp; in link text.
    writeFile(path("files/R&D notes.zip"), "PK");
    m_openedOnDesktop.clear();
    // Empties the remembered sites so the recent-sites menu and launch's lookup of known sites
    // start from nothing.
    RecentFiles(Settings::instance(), RecentFiles::SitesKey).clear();
    // Without these keys the panel opens visible at its default width, which panelLayout and
    // menuAndCommands rely on.
    Settings::instance().remove(SiteController::WidthKey);
    Settings::instance().remove(SiteController::ShownKey);
}

void TestSite::cleanup()
{
    // Windows made on the stack are already gone by now; this removes those made with new or
    // opened by the controller itself, e.g. the second window of doubleClick.
    qDeleteAll(mainWindows());
}

void TestSite::nothingMadeWithoutSite()
{
    MainWindow w;
    // Neither panel nor file-system model is built until a site is opened, so a window without a
    // site carries none of them.
    QVERIFY(!w.site().panel());
    QVERIFY(!w.findChild<SitePanel *>());
    QVERIFY(!w.findChild<QFileSystemModel *>());
    QVERIFY(w.site().root().isEmpty());
}

void TestSite::menuAndCommands()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    QStringList bar;
    for (QAction *top : w.menuBar()->actions())
        bar << top->text();
    // Right before 帮助, after every menu of the first design.
    QCOMPARE(bar.indexOf(QStringLiteral("  站点  ")), bar.indexOf(QStringLiteral("  帮助  ")) - 1);
    QCOMPARE(bar.indexOf(QStringLiteral("  站点  ")), bar.indexOf(QStringLiteral("  选项")) + 1);
    // Before any site is open, every command that needs one is disabled; only site.open is
    // available.
    for (const char *id : {"site.close", "site.showPanel", "site.checkLinks", "site.undo"})
        QVERIFY2(!w.commandAction(QString::fromLatin1(id))->isEnabled(), id);
    QVERIFY(w.commandAction(QStringLiteral("site.open"))->isEnabled());

    // A nullopt folder answers the folder dialog as cancelled, so no site opens and no panel
    // appears.
    seam.expectFolder(std::nullopt);
    w.commandAction(QStringLiteral("site.open"))->trigger();
    QVERIFY(!w.site().panel());
    seam.expectFolder(m_root);
    w.commandAction(QStringLiteral("site.open"))->trigger();
    QVERIFY(seam.verifyDone());
    QCOMPARE(w.site().root(), m_root);
    for (const char *id : {"site.close", "site.showPanel", "site.checkLinks"})
        QVERIFY2(w.commandAction(QString::fromLatin1(id))->isEnabled(), id);
    // Undo stays off because no file operation has happened yet in this site.
    QVERIFY(!w.commandAction(QStringLiteral("site.undo"))->isEnabled());
    // Checked because the panel is shown by default once init removed the shown key.
    QVERIFY(w.commandAction(QStringLiteral("site.showPanel"))->isChecked());

    // Remembered as 最近的站点, in every window.
    MainWindow other(&seam);
    // A menu is found by its top-level title, spaces included, then "/" and the submenu title.
    QMenu *recent = other.menu(QStringLiteral("  站点  /最近的站点"));
    // The entry keeps the full folder path as its data, while its text is the shorter caption
    // RecentFiles makes of it.
    QCOMPARE(recent->actions().first()->data().toString(), m_root);
    QCOMPARE(recent->actions().first()->text(), RecentFiles::caption(m_root));
    recent->actions().first()->trigger();
    QCOMPARE(other.site().root(), m_root);

    // Closing drops the root and the panel and disables the commands again.
    w.commandAction(QStringLiteral("site.close"))->trigger();
    QVERIFY(w.site().root().isEmpty());
    QVERIFY(!w.site().panel());
    QVERIFY(!w.commandAction(QStringLiteral("site.close"))->isEnabled());

    // A folder gone since is reported and leaves the list.
    QVERIFY(QDir(m_root).removeRecursively());
    // The folder was removed above, so choosing it from the list warns once and also removes it
    // from the remembered sites.
    seam.expectWarning();
    w.menu(QStringLiteral("  站点  /最近的站点"))->actions().first()->trigger();
    QVERIFY(seam.verifyDone());
    QVERIFY(RecentFiles(Settings::instance(), RecentFiles::SitesKey).paths().isEmpty());
    seam.expectWarning();
    // openSite returns false for a folder that does not exist, again after one warning.
    QVERIFY(!w.site().openSite(m_root + QStringLiteral("/nothing")));
    QVERIFY(seam.verifyDone());
}

void TestSite::panelLayout()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window manager may apply the size later, hence the QTRY wait before any geometry is
    // read.
    w.resize(900, 600);
    QTRY_COMPARE(w.size(), QSize(900, 600));
    QVERIFY(w.site().openSite(m_root));
    const QRect area = w.mainArea()->rect();
    SitePanel *panel = w.site().panel();
    QTRY_VERIFY(panel->isVisible());
    // Worked layout: the toolbar takes the top 64 pixels; the panel is 220 wide from x=0, the
    // reference panel 160 wide from x=220, and the editor starts at 220+160=380 and takes the
    // rest.
    QCOMPARE(panel->geometry(), QRect(0, 64, 220, area.height() - 64));
    QCOMPARE(w.referencePanel()->geometry(), QRect(220, 64, 160, area.height() - 64));
    QCOMPARE(w.editor()->geometry(), QRect(380, 64, area.width() - 380, area.height() - 64));
    QCOMPARE(w.toolbar()->geometry().width(), area.width());

    // The grip sets the width, remembered for the next window.
    QWidget *grip = panel->findChild<QWidget *>(QStringLiteral("siteGrip"));
    const QPointF start = grip->mapToGlobal(QPointF(2, 20));
    // Press at x=2, move and release 50 pixels to the right: the panel goes from 220 to 270 and
    // the editor's left edge from 380 to 430.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 20), start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(52, 20), start + QPointF(50, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(52, 20), start + QPointF(50, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &release);
    QCOMPARE(panel->width(), 270);
    QCOMPARE(w.editor()->geometry().left(), 430);
    // The new width is stored in the settings at once, so a window opened later starts with it.
    QCOMPARE(Settings::instance().integer(SiteController::WidthKey, 0, 0, 9999), 270);

    // Hidden, the first design's layout is back, and stays hidden for the next site.
    w.commandAction(QStringLiteral("site.showPanel"))->trigger();
    QVERIFY(panel->isHidden());
    QCOMPARE(w.referencePanel()->geometry(), QRect(0, 64, 160, area.height() - 64));
    QCOMPARE(w.editor()->geometry(), QRect(160, 64, area.width() - 160, area.height() - 64));
    // The new window reads the shown key stored by the toggle, so its panel starts hidden; showing
    // it uses the stored width of 270.
    MainWindow next(&seam);
    next.show();
    QVERIFY(next.site().openSite(m_root));
    QVERIFY(next.site().panel()->isHidden());
    QVERIFY(!next.commandAction(QStringLiteral("site.showPanel"))->isChecked());
    next.commandAction(QStringLiteral("site.showPanel"))->trigger();
    QVERIFY(next.site().panel()->isVisible());
    QCOMPARE(next.site().panel()->width(), 270);
}

void TestSite::followsTheDisk()
{
    // No dialogs are expected, so this window gets none of the scripted answers.
    MainWindow w;
    QVERIFY(w.site().openSite(m_root));
    SitePanel *panel = w.site().panel();
    const QStringList start{"css", "files", "images", "index.html", "js", "news"};
    QTRY_COMPARE(shownNames(panel, m_root), start);
    QTRY_COMPARE(shownNames(panel, path("news")), QStringList{"a.html"});

    // Each change is made straight on disk, never through the panel; QTRY waits for the panel's
    // model to pick it up.
    writeFile(path("about.html"), "<p>");
    QTRY_VERIFY(shownNames(panel, m_root).contains(QStringLiteral("about.html")));
    writeFile(path("news/b.html"), "<p>");
    QTRY_COMPARE(shownNames(panel, path("news")), (QStringList{"a.html", "b.html"}));
    // A rename shows in the folder as the old name going and the new one coming.
    QVERIFY(QFile::rename(path("news/a.html"), path("news/c.html")));
    QTRY_COMPARE(shownNames(panel, path("news")), (QStringList{"b.html", "c.html"}));
    QVERIFY(QFile::remove(path("about.html")));
    QTRY_COMPARE(shownNames(panel, m_root), start);
    QVERIFY(QDir().mkdir(path("new folder")));
    QTRY_VERIFY(shownNames(panel, m_root).contains(QStringLiteral("new folder")));
}

void TestSite::hiddenAndBackupFilesLeftOut()
{
    // Names left out: leading dot, trailing ~, a .bak ending in any letter case, and everything
    // inside a dot folder.
    for (const char *name : {".htaccess", "index.html~", "old.bak", "OLD.BAK", ".git/config", "news/.cache/x.html", "news/a.html.bak"})
        writeFile(path(QString::fromLatin1(name)), "x");
    MainWindow w;
    QVERIFY(w.site().openSite(m_root));
    SitePanel *panel = w.site().panel();
    QTRY_COMPARE(shownNames(panel, m_root), (QStringList{"css", "files", "images", "index.html", "js", "news"}));
    QTRY_COMPARE(shownNames(panel, path("news")), QStringList{"a.html"});
    // One made later is left out too.
    writeFile(path("news/a.html~"), "x");
    writeFile(path("news/z.html"), "x");
    QTRY_COMPARE(shownNames(panel, path("news")), (QStringList{"a.html", "z.html"}));
    // The test is on the ending only: "bak.html" is shown, while "a.Bak" is hidden because case is
    // ignored.
    QVERIFY(SiteFilesModel::shown(QStringLiteral("bak.html")));
    QVERIFY(!SiteFilesModel::shown(QStringLiteral("a.Bak")));
}

void TestSite::doubleClick_data()
{
    // The file to double-click, relative to the site folder.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("situation"); // untouched, modified, openElsewhere, saved
    QTest::addColumn<int>("windowsAfter");  // MainWindows once it is done
    QTest::addColumn<bool>("inThisWindow");
    QTest::addColumn<bool>("onDesktop");
    // Untouched window: the page opens here. Edited or saved page: a new window is made, making 2.
    // Already open elsewhere: that window holds it, the 2 counting it. Picture and zip go to the
    // desktop whatever the window holds, so the count stays 1.
    QTest::newRow("untouched new page: here") << "news/a.html" << "untouched" << 1 << true << false;
    QTest::newRow("edited new page: own window") << "news/a.html" << "modified" << 2 << false << false;
    QTest::newRow("saved page: own window") << "news/a.html" << "saved" << 2 << false << false;
    QTest::newRow("open elsewhere: that window") << "news/a.html" << "openElsewhere" << 2 << false << false;
    QTest::newRow("style sheet: here") << "css/site.css" << "untouched" << 1 << true << false;
    QTest::newRow("picture: desktop") << "images/logo.png" << "untouched" << 1 << false << true;
    QTest::newRow("zip: desktop") << "files/R&D notes.zip" << "modified" << 1 << false << true;
}

void TestSite::doubleClick()
{
    QFETCH(QString, target);
    QFETCH(QString, situation);
    QFETCH(int, windowsAfter);
    QFETCH(bool, inThisWindow);
    QFETCH(bool, onDesktop);
    ScriptedDialogs seam;
    // Made with new because cleanup deletes it along with any window the double-click opens.
    auto *w = new MainWindow(&seam);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->site().openSite(m_root));
    // Inserting text makes the window's page edited, so it is no longer free to take another file.
    if (situation == QLatin1String("modified"))
        w->page().InsertAtCaret(QStringLiteral("x"));
    // Opening index.html gives the window a saved file, which it keeps.
    if (situation == QLatin1String("saved"))
        QVERIFY(w->desktop().openFile(path("index.html"), false));
    MainWindow *elsewhere = nullptr;
    // This window is also edited, so only the other window's holding the file can decide where it
    // goes.
    if (situation == QLatin1String("openElsewhere")) {
        w->page().InsertAtCaret(QStringLiteral("x"));
        elsewhere = new MainWindow(&seam);
        QVERIFY(elsewhere->desktop().openFile(path(target), false));
        elsewhere->show();
    }
    // Snapshot used to prove the window's text stays untouched when the file opens somewhere else.
    const QByteArray before = w->page().GetText();

    // Through the tree, as the user does it.
    SitePanel *panel = w->site().panel();
    QTreeView *view = panel->view();
    // Waits until the file's folder has been read and the file's row exists in the tree.
    QTRY_VERIFY(shownNames(panel, QFileInfo(path(target)).absolutePath()).contains(QFileInfo(target).fileName()));
    const QModelIndex index = panel->model()->indexOf(path(target));
    // scrollTo also expands the parent folders; the row has a valid rectangle only once it is laid
    // out.
    view->scrollTo(index);
    QTRY_VERIFY(view->visualRect(index).isValid());
    const QPoint at = view->visualRect(index).center();
    // The first click of the two presses the item; the view opens only what was pressed.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    QCOMPARE(mainWindows().size(), windowsAfter);
    QCOMPARE(m_openedOnDesktop, onDesktop ? QStringList{path(target)} : QStringList());
    // The window holds the target only when the file opened here.
    QCOMPARE(w->session().path() == path(target), inThisWindow);
    if (!inThisWindow)
        QCOMPARE(w->page().GetText(), before);
    if (!onDesktop && !inThisWindow) {
        // windowWith finds the controller whose window holds the path; it must be another
        // window's.
        SiteController *shower = SiteController::windowWith(path(target));
        QVERIFY(shower && shower != &w->site());
        if (elsewhere)
            QCOMPARE(shower, &elsewhere->site());
        else
            QCOMPARE(shower->root(), m_root); // the new window has the site too
    }
    QVERIFY(seam.verifyDone());
}

void TestSite::dropIntoPage_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("inserted");
    // Paths are relative to news/page.html, the open page, so files at the site's top level need
    // "../".
    QTest::newRow("picture") << QStringList{"images/logo.png"}
                             << QByteArray("<img src=\"../images/logo.png\" width=\"12\" height=\"7\" alt=\"\">");
    QTest::newRow("page") << QStringList{"index.html"} << QByteArray("<a href=\"../index.html\">\xe9\xa6\x96\xe9\xa1\xb5</a>");
    // A page beside the open page needs no folder part, and its title "A" becomes the link text.
    QTest::newRow("page beside") << QStringList{"news/a.html"} << QByteArray("<a href=\"a.html\">A</a>");
    QTest::newRow("style sheet") << QStringList{"css/site.css"}
                                 << QByteArray("<link rel=\"stylesheet\" href=\"../css/site.css\" type=\"text/css\" />");
    QTest::newRow("script") << QStringList{"js/menu.js"} << QByteArray("<script src=\"../js/menu.js\"></script>");
    // The space becomes %20 in the href, and the ampersand becomes &amp; in the text shown.
    QTest::newRow("other") << QStringList{"files/R&D notes.zip"}
                           << QByteArray("<a href=\"../files/R&D%20notes.zip\">R&amp;D notes.zip</a>");
    // Several files give one piece each, in the order dropped, joined by CRLF.
    QTest::newRow("two at once") << QStringList{"js/menu.js", "css/site.css"}
                                 << QByteArray("<script src=\"../js/menu.js\"></script>\r\n"
                                               "<link rel=\"stylesheet\" href=\"../css/site.css\" type=\"text/css\" />");
}

void TestSite::dropIntoPage()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, inserted);
    // The page sits in news so that every inserted path is relative to that folder.
    writeFile(path("news/page.html"), "<p></p>");
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.desktop().openFile(path("news/page.html"), false));
    QVERIFY(w.site().openSite(m_root));
    // The caret starts at 3, yet the text goes where the drop lands, not at the caret.
    w.session().setCaret(3);

    QModelIndexList indexes;
    for (const QString &file : files)
        indexes << w.site().panel()->model()->indexOf(path(file));
    // The model builds the drag data as the tree view would; it is owned here and freed at the
    // end.
    std::unique_ptr<QMimeData> mime(w.site().panel()->model()->mimeData(indexes));
    QVERIFY(mime->hasUrls()); // other programs take the files too
    // Dropped at the start of the text; the file is not opened as a drop from outside would be.
    const QPoint at = w.editor()->viewport()->rect().topLeft() + QPoint(1, 2);
    // The editor must accept the drag on entering, otherwise no drop would follow.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.editor()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.editor()->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // The page is unchanged, so the dropped file was not opened in its place.
    QCOMPARE(w.session().path(), path("news/page.html"));
    // The drop point is the top-left corner, so the text lands at offset 0 before the old
    // "<p></p>".
    QCOMPARE(w.page().GetText(), inserted + "<p></p>");
    // The caret ends right after the inserted text, e.g. after 59 bytes for a 59-byte tag.
    QCOMPARE(w.session().caret(), qint64(inserted.size()));
    // One undo step.
    w.page().Undo();
    QCOMPARE(w.page().GetText(), QByteArray("<p></p>"));
    // CanUndo false proves the insertion was the only step, whatever the number of files dropped.
    QVERIFY(!w.page().CanUndo());
}

void TestSite::dropIntoUnsavedPage()
{
    MainWindow w;
    QVERIFY(w.site().openSite(m_root));
    // An emptied, never saved page has no path, so paths fall back to being relative to the site
    // folder.
    w.page().SetText("");
    QString note;
    // dropText only builds the text and fills the note; it does not insert anything.
    QCOMPARE(w.site().dropText({path("images/logo.png")}, &note),
             QStringLiteral("<img src=\"images/logo.png\" width=\"12\" height=\"7\" alt=\"\">"));
    QCOMPARE(note, QStringLiteral("网页尚未保存：路径相对于站点文件夹"));
    // dropFiles inserts at offset 0 and shows the same note in the status bar.
    w.site().dropFiles({path("news/a.html")}, 0);
    QCOMPARE(w.page().GetText(), QByteArray("<a href=\"news/a.html\">A</a>"));
    QCOMPARE(w.statusBarParts()->currentMessage(), note);

    // Into a style sheet, the style sheet's own forms.
    writeFile(path("css/more.css"), "");
    QVERIFY(w.desktop().openFile(path("css/more.css"), false));
    // Relative to css/: the picture becomes a url() reference and the style sheet an @import,
    // joined by CRLF.
    QCOMPARE(w.site().dropText({path("images/logo.png"), path("css/site.css")}, &note),
             QStringLiteral("url(\"../images/logo.png\")\r\n@import url(\"site.css\");"));
}

void TestSite::copyPathRelativeToPage()
{
    MainWindow w;
    QVERIFY(w.site().openSite(m_root));
    // Separators are written as "---" so the whole menu can be compared as a single list.
    QMenu *menu = w.site().panel()->contextMenuFor(path("images/logo.png"));
    QStringList captions;
    for (QAction *action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("---") : action->text());
    QCOMPARE(captions, (QStringList{"新建网页", "新建文件夹", "---", "重命名", "删除", "---", "在文件管理器中显示", "复制路径"}));
    // The last entry is 复制路径 in the list above.
    menu->actions().last()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("images/logo.png")); // a new page: from the site's folder
    QVERIFY(w.desktop().openFile(path("news/a.html"), false));
    // runCommand performs the same action as the menu entry, without the menu.
    w.site().runCommand(SitePanel::Command::CopyPath, path("images/logo.png"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("../images/logo.png"));
    // The copied path is escaped as it would be in an href: the space becomes %20.
    w.site().runCommand(SitePanel::Command::CopyPath, path("files/R&D notes.zip"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("../files/R&D%20notes.zip"));
    // The site's folder is neither renamed nor deleted from the panel.
    menu = w.site().panel()->contextMenuFor(m_root);
    QVERIFY(!menu->actions().at(3)->isEnabled());
    QVERIFY(!menu->actions().at(4)->isEnabled());
    // Reveal opens the folder that contains the file, through the desktop opener.
    w.site().runCommand(SitePanel::Command::Reveal, path("news/a.html"));
    QCOMPARE(m_openedOnDesktop, QStringList{path("news")});
}

void TestSite::renameMoveAndUndo()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.desktop().openFile(path("news/a.html"), false));
    QVERIFY(w.site().openSite(m_root));
    // Snapshot of the file's bytes, which rename, move and undo must all keep unchanged on disk.
    const QByteArray bytes = readBack(path("news/a.html"));

    // The scripted answer to the name prompt; lastCall shows the prompt proposed the current name.
    seam.expectText(QStringLiteral("b.html"));
    w.site().runCommand(SitePanel::Command::Rename, path("news/a.html"));
    QVERIFY(seam.verifyDone());
    QCOMPARE(seam.lastCall().proposed, QStringLiteral("a.html"));
    QVERIFY(!QFileInfo::exists(path("news/a.html")));
    QCOMPARE(readBack(path("news/b.html")), bytes);
    QCOMPARE(w.session().path(), path("news/b.html")); // the open page follows its file
    QVERIFY(w.commandAction(QStringLiteral("site.undo"))->isEnabled());

    // Undo puts the file back and the open page follows it; with nothing more to undo, the command
    // is disabled again.
    w.commandAction(QStringLiteral("site.undo"))->trigger();
    QCOMPARE(readBack(path("news/a.html")), bytes);
    QVERIFY(!QFileInfo::exists(path("news/b.html")));
    QCOMPARE(w.session().path(), path("news/a.html"));
    QVERIFY(!w.commandAction(QStringLiteral("site.undo"))->isEnabled());

    // A name taken or not a name: said, nothing moves.
    seam.expectText(QStringLiteral("../x.html")).expectWarning();
    w.site().runCommand(SitePanel::Command::Rename, path("news/a.html"));
    writeFile(path("css/print.css"), "");
    seam.expectText(QStringLiteral("print.css")).expectWarning();
    w.site().runCommand(SitePanel::Command::Rename, path("css/site.css"));
    QVERIFY(seam.verifyDone());
    QCOMPARE(readBack(path("css/site.css")), QByteArray("body { color: black }\r\n"));

    // Dragged onto a folder in the panel: moved there, with the folder it was in. The page
    // open here that links to it changes in the window, as one undo step, not on disk.
    QList<SiteMovePlan> confirmed;
    // Replaces the confirmation dialog: every plan is recorded and approved.
    w.site().setPlanConfirmation([&](const SiteMovePlan &plan) {
        confirmed << plan;
        return true;
    });
    SitePanel *panel = w.site().panel();
    // The drop needs the news row laid out, so both waits come before the drag starts.
    QTRY_VERIFY(shownNames(panel, m_root).contains(QStringLiteral("news")));
    QTRY_VERIFY(panel->view()->visualRect(panel->model()->indexOf(path("news"))).isValid());
    std::unique_ptr<QMimeData> mime(panel->model()->mimeData({panel->model()->indexOf(path("index.html"))}));
    const QPoint at = panel->view()->visualRect(panel->model()->indexOf(path("news"))).center();
    // Enter, move, then drop, as in a real drag; the view picks the target folder from the row
    // under the point.
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->view()->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->view()->viewport(), &move);
    QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->view()->viewport(), &drop);
    QCOMPARE(readBack(path("news/index.html")), IndexPage);
    QVERIFY(!QFileInfo::exists(path("index.html")));
    QTRY_VERIFY(shownNames(panel, path("news")).contains(QStringLiteral("index.html")));
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.first().edits.size(), 1);
    const SiteLinkEdit edit = confirmed.first().edits.first();
    QCOMPARE(edit.file, path("news/a.html"));
    QCOMPARE(edit.line, 2);
    QCOMPARE(edit.before, QStringLiteral("../index.html"));
    QCOMPARE(edit.after, QStringLiteral("index.html"));
    const QByteArray relinked = "<html><head><title>A</title></head>\r\n<body><a href=\"index.html\">home</a></body></html>\r\n";
    // The edit is made in the window's text only; the file on disk keeps its old bytes.
    QCOMPARE(w.page().GetText(), relinked);
    QCOMPARE(readBack(path("news/a.html")), bytes);
    // Editor undo and session redo step over that edit alone, leaving the moved file where it is.
    w.page().Undo();
    QCOMPARE(w.page().GetText(), bytes);
    w.session().redo();
    QCOMPARE(w.page().GetText(), relinked);
    // undoLast moves the file back and also returns the page's text to its old link.
    w.site().undoLast();
    QCOMPARE(readBack(path("index.html")), IndexPage);
    QCOMPARE(w.page().GetText(), bytes);

    // A folder into itself is refused.
    seam.expectWarning();
    // moveEntry returns false and warns once.
    QVERIFY(!w.site().moveEntry(path("news"), path("news/inner")));
    QVERIFY(seam.verifyDone());
}

void TestSite::planIsConfirmedFirst()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    // The engine is parented to the controller and set before the site opens.
    auto *engine = new ListingEngine(&w.site());
    w.site().setEngine(engine);
    QVERIFY(w.site().openSite(m_root));
    QList<SiteMovePlan> shown;
    bool answer = false;
    // The answer starts as a refusal; the same move is then repeated with approval.
    w.site().setPlanConfirmation([&](const SiteMovePlan &plan) {
        shown << plan;
        return answer;
    });
    // Refused: moveEntry returns false, the plan was shown once, and the file is still there.
    QVERIFY(!w.site().moveEntry(path("news/a.html"), path("news/b.html")));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().from, path("news/a.html"));
    // The plan carries the edit ListingEngine added, its after-text being "new.html".
    QCOMPARE(shown.first().edits.first().after, QStringLiteral("new.html"));
    QVERIFY(QFileInfo::exists(path("news/a.html"))); // nothing written before the answer
    answer = true;
    QVERIFY(w.site().moveEntry(path("news/a.html"), path("news/b.html")));
    QVERIFY(QFileInfo::exists(path("news/b.html")));
    QVERIFY(seam.verifyDone());
}

void TestSite::newPageFolderAndTrash()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    QVERIFY(w.site().openSite(m_root));

    // The answer to the name prompt; given a file, the new page goes into that file's folder.
    seam.expectText(QStringLiteral("关于.asp"));
    w.site().runCommand(SitePanel::Command::NewPage, path("news/a.html")); // beside the file
    QVERIFY(seam.verifyDone());
    QCOMPARE(seam.lastCall().proposed, QStringLiteral("新网页.html"));
    QVERIFY(QFileInfo::exists(path("news/关于.asp")));
    QCOMPARE(w.session().path(), path("news/关于.asp")); // the window held an untouched page
    // The window's text is what was written; for the .asp ending it begins with "<%".
    QCOMPARE(readBack(path("news/关于.asp")), w.page().GetText());
    QVERIFY(w.page().GetText().startsWith("<%"));

    // A new folder at the top; the same name again warns, and a nullopt answer cancels with
    // nothing made.
    seam.expectText(QStringLiteral("pics"));
    w.site().runCommand(SitePanel::Command::NewFolder, m_root);
    QVERIFY(QFileInfo(path("pics")).isDir());
    seam.expectText(QStringLiteral("pics")).expectWarning();
    w.site().runCommand(SitePanel::Command::NewFolder, m_root);
    seam.expectText(std::nullopt);
    w.site().runCommand(SitePanel::Command::NewFolder, m_root);
    QVERIFY(seam.verifyDone());

    // 删除 asks, then puts the file in the trash; 撤销上次文件操作 brings it back whole.
    const QByteArray css = readBack(path("css/site.css"));
    // Answering No to the question leaves the file in place.
    seam.expectQuestion(DialogSeam::Answer::No);
    w.site().runCommand(SitePanel::Command::Delete, path("css/site.css"));
    QVERIFY(QFileInfo::exists(path("css/site.css")));
    seam.expectQuestion(DialogSeam::Answer::Yes);
    w.site().runCommand(SitePanel::Command::Delete, path("css/site.css"));
    QVERIFY(seam.verifyDone());
    // The question names the file relative to the site folder.
    QCOMPARE(seam.lastCall().text, QStringLiteral("要把“css/site.css”移到回收站吗？"));
    QVERIFY(!QFileInfo::exists(path("css/site.css")));
    // Brought back from the trash with every byte as before.
    w.site().undoLast();
    QCOMPARE(readBack(path("css/site.css")), css);
}

void TestSite::launch()
{
    ScriptedDialogs seam;
    // With a site and two files, openWindows makes one window per file, each with the site open
    // and the panel showing.
    LaunchPlan plan;
    plan.site = m_root;
    plan.files = {path("news/a.html"), path("index.html")};
    const QList<MainWindow *> windows = openWindows(plan, &seam);
    QCOMPARE(windows.size(), 2);
    for (MainWindow *window : windows) {
        QCOMPARE(window->site().root(), m_root);
        QVERIFY(window->site().panel()->isVisible());
    }
    QCOMPARE(windows.at(1)->session().path(), path("index.html"));
    // Deleted here so the next plan's windows are counted on their own.
    qDeleteAll(windows);

    // Without --site, a file of a site opened before opens it too; one elsewhere does not.
    writeFile(m_dir->filePath(QStringLiteral("loose.html")), "<p>");
    // A new plan without a site; a.html lies in the site the first plan opened, loose.html outside
    // it.
    plan = LaunchPlan();
    plan.files = {path("news/a.html"), m_dir->filePath(QStringLiteral("loose.html"))};
    const QList<MainWindow *> again = openWindows(plan, &seam);
    QCOMPARE(again.at(0)->site().root(), m_root);
    QVERIFY(again.at(1)->site().root().isEmpty());
    qDeleteAll(again);

    // A site that is no folder is said once; the windows open without it.
    plan.site = m_dir->filePath(QStringLiteral("loose.html"));
    seam.expectWarning();
    const QList<MainWindow *> wrong = openWindows(plan, &seam);
    QVERIFY(seam.verifyDone());
    // Both windows still open after the single warning, neither one with a site.
    QCOMPARE(wrong.size(), 2);
    QVERIFY(wrong.at(1)->site().root().isEmpty());
    qDeleteAll(wrong);
}

void TestSite::linkReport()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *engine = new ListingEngine(&w.site());
    engine->problems = {
        {path("news/a.html"), 2, 10, QStringLiteral("../Index.html"), QStringLiteral("大小写不符")},
        {path("news/a.html"), 2, 30, QStringLiteral("b.html"), QStringLiteral("文件不存在")},
        {path("index.html"), 1, 1, QStringLiteral("file:///C:/a.gif"), QStringLiteral("指向本地磁盘")},
    };
    w.site().setEngine(engine);
    w.commandAction(QStringLiteral("site.checkLinks"))->trigger(); // no site: nothing
    QVERIFY(!w.site().report());
    QVERIFY(w.site().openSite(m_root));
    w.commandAction(QStringLiteral("site.checkLinks"))->trigger();
    LinkReportPanel *report = w.site().report();
    QTRY_VERIFY(report->isVisible());
    // Three problems, grouped under two pages, a.html first with its two rows.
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
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QCOMPARE(w.session().path(), path("news/a.html"));
    QCOMPARE(w.page().GetCaretLine(), 2);
    QCOMPARE(w.page().GetCaretColumn(), 30);
    QVERIFY(seam.verifyDone());
}

void TestSite::linkReportOfTheSite()
{
    writeFile(path("broken.html"), "<html>\r\n<a href=\"Index.html\">x</a>\r\n<img src=\"images/none.gif\">\r\n"
                                   "<a href=\"file:///C:/site/a.htm\">y</a>\r\n<a href=\"news/a.html\">a</a></html>\r\n");
    MainWindow w;
    QVERIFY(w.site().openSite(m_root));
    w.commandAction(QStringLiteral("site.checkLinks"))->trigger();
    LinkReportPanel *report = w.site().report();
    // The real check runs after the trigger returns, so the test waits for the count to appear in
    // the header.
    QTRY_VERIFY(report->header()->text().endsWith(QStringLiteral("个问题")));
    QTreeWidget *list = report->view();
    QTreeWidgetItem *broken = nullptr;
    QStringList orphans;
    // A page whose only row reads "—" has no problem links of its own and is only reported as
    // linked by no page.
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
    // Each row gives "第 N 行", then the link, then the reason.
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
    writeFile(path("broken.html"), "<a href=\"index.html\">x</a>");
    w.commandAction(QStringLiteral("site.checkLinks"))->trigger();
    // Right after the trigger, the same report panel shows its busy text before any result.
    QCOMPARE(report->header()->text(), QStringLiteral("正在检查…"));
    QTRY_VERIFY(report->header()->text().endsWith(QStringLiteral("个问题")));
    // After the fix only the orphan row is left under broken.html.
    const auto found = list->findItems(QStringLiteral("broken.html"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->childCount(), 1);
}

QTEST_MAIN(TestSite)
#include "tst_site.moc"
