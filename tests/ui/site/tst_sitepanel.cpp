/*
 * Tests the main window's site feature. It covers opening and closing a site folder through
 * commands and the 最近的站点 menu, the side panel's geometry and remembered width, and the window
 * widening to fit the panel. It also covers the file tree following the disk and leaving out
 * hidden and backup names, where a double-click opens each kind of file, and how launch plans give
 * windows a site. Each test function gets a freshly made site folder from init, and cleanup
 * deletes every MainWindow left, including ones created with new or opened by a double-click.
 * Settings such as the panel width, its hidden state and recent sites carry over from one window
 * to the next, and several checks rely on that. ScriptedDialogs is handed to windows as the dialog
 * seam: a test scripts the folder answer or warning it expects and checks verifyDone afterwards.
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

class TestSitePanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nothingMadeWithoutSite();
    void menuAndCommands();
    void panelLayout();
    void windowMakesRoomForPanel();
    void followsTheDisk();
    void hiddenAndBackupFilesLeftOut();
    void doubleClick_data();
    void doubleClick();
    void launch();

private:
    // The fixture site: setUpOnce runs once for the whole run and make before every test function,
    // and its root, path(), dir and openedOnDesktop are what the checks compare against.
    Site m_site;
};

void TestSitePanel::initTestCase()
{
    m_site.setUpOnce();
}

void TestSitePanel::init()
{
    m_site.make();
}

void TestSitePanel::cleanup()
{
    // Deletes windows that tests allocate with new, as well as those a double-click or a launch
    // plan opens, so none leak into the next test.
    qDeleteAll(mainWindows());
}

// A window without a site must not build the panel or a file system model at all, not just hide
// them.
void TestSitePanel::nothingMadeWithoutSite()
{
    MainWindow w;
    QVERIFY(!w.site().panel());
    QVERIFY(!w.findChild<SitePanel *>());
    QVERIFY(!w.findChild<QFileSystemModel *>());
    QVERIFY(w.site().root().isEmpty());
}

void TestSitePanel::menuAndCommands()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    QStringList bar;
    for (QAction *top : w.menuBar()->actions())
        bar << top->text();
    // Right before 帮助, after every menu of the first design.
    QCOMPARE(bar.indexOf(QStringLiteral("  站点  ")), bar.indexOf(QStringLiteral("  帮助  ")) - 1);
    // Together with the check above, this pins the menu between 选项 and 帮助. The titles are matched
    // with their surrounding spaces exactly.
    QCOMPARE(bar.indexOf(QStringLiteral("  站点  ")), bar.indexOf(QStringLiteral("  选项")) + 1);
    // Before any site is open, site.open is the only one of these commands enabled.
    for (const char *id : {"site.close", "site.showPanel", "site.checkLinks", "site.undo"})
        QVERIFY2(!w.commandAction(QString::fromLatin1(id))->isEnabled(), id);
    QVERIFY(w.commandAction(QStringLiteral("site.open"))->isEnabled());

    // nullopt scripts the folder prompt as cancelled, so the first trigger must leave no panel.
    // The second trigger is answered with the fixture root.
    seam.expectFolder(std::nullopt);
    w.commandAction(QStringLiteral("site.open"))->trigger();
    QVERIFY(!w.site().panel());
    seam.expectFolder(m_site.root);
    w.commandAction(QStringLiteral("site.open"))->trigger();
    QVERIFY(seam.verifyDone());
    QCOMPARE(w.site().root(), m_site.root);
    for (const char *id : {"site.close", "site.showPanel", "site.checkLinks"})
        QVERIFY2(w.commandAction(QString::fromLatin1(id))->isEnabled(), id);
    // site.undo stays disabled right after opening; the others become enabled and the panel is
    // shown, so showPanel is checked.
    QVERIFY(!w.commandAction(QStringLiteral("site.undo"))->isEnabled());
    QVERIFY(w.commandAction(QStringLiteral("site.showPanel"))->isChecked());

    // Remembered as 最近的站点, in every window.
    MainWindow other(&seam);
    // The submenu is addressed by its top title and item text joined with "/".
    QMenu *recent = other.menu(QStringLiteral("  站点  /最近的站点"));
    QCOMPARE(recent->actions().first()->data().toString(), m_site.root);
    // The caption is compared through RecentFiles::caption itself rather than a literal, so only
    // the entry's identity is tested here.
    QCOMPARE(recent->actions().first()->text(), RecentFiles::caption(m_site.root));
    recent->actions().first()->trigger();
    QCOMPARE(other.site().root(), m_site.root);

    // Closing clears the root, removes the panel and disables site.close again.
    w.commandAction(QStringLiteral("site.close"))->trigger();
    QVERIFY(w.site().root().isEmpty());
    QVERIFY(!w.site().panel());
    QVERIFY(!w.commandAction(QStringLiteral("site.close"))->isEnabled());

    // A folder gone since is reported and leaves the list.
    QVERIFY(QDir(m_site.root).removeRecursively());
    // With the folder deleted, triggering its recent entry must raise exactly one warning.
    // Afterwards the list read back from Settings under SitesKey is empty.
    seam.expectWarning();
    w.menu(QStringLiteral("  站点  /最近的站点"))->actions().first()->trigger();
    QVERIFY(seam.verifyDone());
    QVERIFY(RecentFiles(Settings::instance(), RecentFiles::SitesKey).paths().isEmpty());
    seam.expectWarning();
    // openSite on a path that does not exist returns false and warns instead of opening.
    QVERIFY(!w.site().openSite(m_site.root + QStringLiteral("/nothing")));
    QVERIFY(seam.verifyDone());
}

void TestSitePanel::panelLayout()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The resize is applied through the window system, so the size is polled until it settles.
    w.resize(900, 600);
    QTRY_COMPARE(w.size(), QSize(900, 600));
    QVERIFY(w.site().openSite(m_site.root));
    const QRect area = w.mainArea()->rect();
    SitePanel *panel = w.site().panel();
    QTRY_VERIFY(panel->isVisible());
    // Below a 64-pixel band, the panel takes x 0 to 220, the reference panel 220 to 380 (width
    // 160), and the editor starts at 380 and runs to the right edge. The toolbar still spans the
    // whole area.
    QCOMPARE(panel->geometry(), QRect(0, 64, 220, area.height() - 64));
    QCOMPARE(w.referencePanel()->geometry(), QRect(220, 64, 160, area.height() - 64));
    QCOMPARE(w.editor()->geometry(), QRect(380, 64, area.width() - 380, area.height() - 64));
    QCOMPARE(w.toolbar()->geometry().width(), area.width());

    // The grip sets the width, remembered for the next window.
    QWidget *grip = panel->findChild<QWidget *>(QStringLiteral("siteGrip"));
    // The grip is pressed at local (2, 20), dragged 50 pixels right and released, with events sent
    // straight to it. The panel goes 220 + 50 = 270, the editor's left edge goes 380 + 50 = 430,
    // and 270 is stored under WidthKey (read with default 0 and range 0 to 9999).
    const QPointF start = grip->mapToGlobal(QPointF(2, 20));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 20), start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(52, 20), start + QPointF(50, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(52, 20), start + QPointF(50, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &release);
    QCOMPARE(panel->width(), 270);
    QCOMPARE(w.editor()->geometry().left(), 430);
    QCOMPARE(Settings::instance().integer(SiteController::WidthKey, 0, 0, 9999), 270);

    // Hidden, the first design's layout is back, and stays hidden for the next site.
    w.commandAction(QStringLiteral("site.showPanel"))->trigger();
    QVERIFY(panel->isHidden());
    // With the panel hidden, the reference panel moves back to x 0 and the editor starts at 160.
    QCOMPARE(w.referencePanel()->geometry(), QRect(0, 64, 160, area.height() - 64));
    QCOMPARE(w.editor()->geometry(), QRect(160, 64, area.width() - 160, area.height() - 64));
    // A new window reads both the hidden state and the dragged width 270 from Settings.
    MainWindow next(&seam);
    next.show();
    QVERIFY(next.site().openSite(m_site.root));
    QVERIFY(next.site().panel()->isHidden());
    QVERIFY(!next.commandAction(QStringLiteral("site.showPanel"))->isChecked());
    next.commandAction(QStringLiteral("site.showPanel"))->trigger();
    QVERIFY(next.site().panel()->isVisible());
    QCOMPARE(next.site().panel()->width(), 270);
}

void TestSitePanel::windowMakesRoomForPanel()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    // Placing the window at the screen's left edge leaves free space on its right for the panel.
    w.move(0, 0);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const int first = w.width();
    // Room is the space between the frame's right edge and the available screen's right edge,
    // capped at the panel's 220 and floored at 0. For example, a frame ending at 1500 on a
    // 1920-wide area gives 420, clamped to 220. A window already touching the edge gives 0, and
    // the next check fails.
    const int room = std::clamp(w.screen()->availableGeometry().right() - w.frameGeometry().right(), 0, 220);
    QVERIFY(room > 0);
    QVERIFY(w.site().openSite(m_site.root));
    QTRY_VERIFY(w.site().panel()->isVisible());
    QTRY_COMPARE(w.width(), first + room);

    // Hidden, the window gives the width back (as far as the site's status parts let it);
    // shown again, it grows again.
    w.commandAction(QStringLiteral("site.showPanel"))->trigger();
    // Once hidden, the width goes back to the first width, unless the minimum size hint (raised by
    // the site's status parts) is larger.
    const int back = std::max(first, w.minimumSizeHint().width());
    QTRY_COMPARE(w.width(), back);
    w.commandAction(QStringLiteral("site.showPanel"))->trigger();
    QTRY_VERIFY(w.width() > back);
    // A maximized window is left as it is.
    w.commandAction(QStringLiteral("site.showPanel"))->trigger();
    QTRY_COMPARE(w.width(), back);
    // Maximized, showing the panel again must not change the window's width.
    w.showMaximized();
    QTRY_VERIFY(w.isMaximized());
    const int maximized = w.width();
    w.commandAction(QStringLiteral("site.showPanel"))->trigger();
    QTRY_VERIFY(w.site().panel()->isVisible());
    QCOMPARE(w.width(), maximized);
}

void TestSitePanel::followsTheDisk()
{
    MainWindow w;
    QVERIFY(w.site().openSite(m_site.root));
    SitePanel *panel = w.site().panel();
    // Expected names are in plain alphabetical order with folders and files mixed; index.html sits
    // between images and js.
    const QStringList start{"css", "files", "images", "index.html", "js", "news"};
    // The model picks up disk changes asynchronously, so every check on shown names polls with
    // QTRY.
    QTRY_COMPARE(shownNames(panel, m_site.root), start);
    QTRY_COMPARE(shownNames(panel, m_site.path("news")), QStringList{"a.html"});

    writeFile(m_site.path("about.html"), "<p>");
    QTRY_VERIFY(shownNames(panel, m_site.root).contains(QStringLiteral("about.html")));
    writeFile(m_site.path("news/b.html"), "<p>");
    QTRY_COMPARE(shownNames(panel, m_site.path("news")), (QStringList{"a.html", "b.html"}));
    // A rename must show up as the old name gone and the new one present.
    QVERIFY(QFile::rename(m_site.path("news/a.html"), m_site.path("news/c.html")));
    QTRY_COMPARE(shownNames(panel, m_site.path("news")), (QStringList{"b.html", "c.html"}));
    QVERIFY(QFile::remove(m_site.path("about.html")));
    QTRY_COMPARE(shownNames(panel, m_site.root), start);
    QVERIFY(QDir().mkdir(m_site.path("new folder")));
    QTRY_VERIFY(shownNames(panel, m_site.root).contains(QStringLiteral("new folder")));
}

void TestSitePanel::hiddenAndBackupFilesLeftOut()
{
    // Left out are names beginning with a dot (files and folders, at any depth), names ending in
    // "~", and names ending in ".bak" in any case, including the double suffix a.html.bak.
    for (const char *name : {".htaccess", "index.html~", "old.bak", "OLD.BAK", ".git/config", "news/.cache/x.html", "news/a.html.bak"})
        writeFile(m_site.path(QString::fromLatin1(name)), "x");
    MainWindow w;
    QVERIFY(w.site().openSite(m_site.root));
    SitePanel *panel = w.site().panel();
    QTRY_COMPARE(shownNames(panel, m_site.root), (QStringList{"css", "files", "images", "index.html", "js", "news"}));
    QTRY_COMPARE(shownNames(panel, m_site.path("news")), QStringList{"a.html"});
    // One made later is left out too.
    writeFile(m_site.path("news/a.html~"), "x");
    writeFile(m_site.path("news/z.html"), "x");
    QTRY_COMPARE(shownNames(panel, m_site.path("news")), (QStringList{"a.html", "z.html"}));
    // Only the suffix counts: a name beginning with "bak" is shown, and ".Bak" in mixed case is
    // still left out.
    QVERIFY(SiteFilesModel::shown(QStringLiteral("bak.html")));
    QVERIFY(!SiteFilesModel::shown(QStringLiteral("a.Bak")));
}

void TestSitePanel::doubleClick_data()
{
    // Each row pairs a target file with the state of this window's page. It gives the expected
    // number of windows, whether this window ends up holding the target, and whether the file went
    // to the desktop instead.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("situation"); // untouched, modified, openElsewhere, saved
    QTest::addColumn<int>("windowsAfter");  // MainWindows once it is done
    QTest::addColumn<bool>("inThisWindow");
    QTest::addColumn<bool>("onDesktop");
    QTest::newRow("untouched new page: here") << "news/a.html" << "untouched" << 1 << true << false;
    // A page that has been edited, or that holds a saved file, is kept: the target opens in a
    // second window instead.
    QTest::newRow("edited new page: own window") << "news/a.html" << "modified" << 2 << false << false;
    QTest::newRow("saved page: own window") << "news/a.html" << "saved" << 2 << false << false;
    // Here a second window already holds the target, so that window is used and no third one is
    // made.
    QTest::newRow("open elsewhere: that window") << "news/a.html" << "openElsewhere" << 2 << false << false;
    QTest::newRow("style sheet: here") << "css/site.css" << "untouched" << 1 << true << false;
    // Pictures and archives go to the desktop whatever the page's state; the zip row even has an
    // edited page. The zip's name has a space and an ampersand in it.
    QTest::newRow("picture: desktop") << "images/logo.png" << "untouched" << 1 << false << true;
    QTest::newRow("zip: desktop") << "files/R&D notes.zip" << "modified" << 1 << false << true;
}

void TestSitePanel::doubleClick()
{
    QFETCH(QString, target);
    QFETCH(QString, situation);
    QFETCH(int, windowsAfter);
    QFETCH(bool, inThisWindow);
    QFETCH(bool, onDesktop);
    ScriptedDialogs seam;
    // Allocated with new because double-clicking may add windows; cleanup deletes them all.
    auto *w = new MainWindow(&seam);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->site().openSite(m_site.root));
    if (situation == QLatin1String("modified"))
        w->page().InsertAtCaret(QStringLiteral("x"));
    // Puts index.html from disk into this window, so it holds a saved file rather than an
    // untouched new page.
    if (situation == QLatin1String("saved"))
        QVERIFY(w->desktop().openFile(m_site.path("index.html"), false));
    MainWindow *elsewhere = nullptr;
    // This window is also edited here, so it cannot take the target itself.
    if (situation == QLatin1String("openElsewhere")) {
        w->page().InsertAtCaret(QStringLiteral("x"));
        elsewhere = new MainWindow(&seam);
        QVERIFY(elsewhere->desktop().openFile(m_site.path(target), false));
        elsewhere->show();
    }
    // Kept so that a target opened elsewhere can be shown to leave this page's text untouched.
    const QByteArray before = w->page().GetText();

    // Through the tree, as the user does it.
    SitePanel *panel = w->site().panel();
    QTreeView *view = panel->view();
    // The tree fills in lazily: the test waits for the target's name under its parent folder, then
    // for a valid rect after scrolling, before it computes where to click.
    QTRY_VERIFY(shownNames(panel, QFileInfo(m_site.path(target)).absolutePath()).contains(QFileInfo(target).fileName()));
    const QModelIndex index = panel->model()->indexOf(m_site.path(target));
    view->scrollTo(index);
    QTRY_VERIFY(view->visualRect(index).isValid());
    const QPoint at = view->visualRect(index).center();
    // The first click of the two presses the item; the view opens only what was pressed.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    QCOMPARE(mainWindows().size(), windowsAfter);
    QCOMPARE(m_site.openedOnDesktop, onDesktop ? QStringList{m_site.path(target)} : QStringList());
    // The target is taken to be in this window exactly when the session's path equals its full
    // path.
    QCOMPARE(w->session().path() == m_site.path(target), inThisWindow);
    if (!inThisWindow)
        QCOMPARE(w->page().GetText(), before);
    // When the target is neither here nor on the desktop, windowWith must find another window
    // holding it. That is the prepared window if there was one; otherwise it is a new window,
    // which must have the same site open.
    if (!onDesktop && !inThisWindow) {
        SiteController *shower = SiteController::windowWith(m_site.path(target));
        QVERIFY(shower && shower != &w->site());
        if (elsewhere)
            QCOMPARE(shower, &elsewhere->site());
        else
            QCOMPARE(shower->root(), m_site.root); // the new window has the site too
    }
    QVERIFY(seam.verifyDone());
}

void TestSitePanel::launch()
{
    ScriptedDialogs seam;
    LaunchPlan plan;
    plan.site = m_site.root;
    plan.files = {m_site.path("news/a.html"), m_site.path("index.html")};
    // Two files under one site give two windows, both with the site and a visible panel. The
    // second window holds the second file.
    const QList<MainWindow *> windows = openWindows(plan, &seam);
    QCOMPARE(windows.size(), 2);
    for (MainWindow *window : windows) {
        QCOMPARE(window->site().root(), m_site.root);
        QVERIFY(window->site().panel()->isVisible());
    }
    QCOMPARE(windows.at(1)->session().path(), m_site.path("index.html"));
    qDeleteAll(windows);

    // Without --site, a file of a site opened before opens it too; one elsewhere does not.
    writeFile(m_site.dir->filePath(QStringLiteral("loose.html")), "<p>");
    plan = LaunchPlan();
    plan.files = {m_site.path("news/a.html"), m_site.dir->filePath(QStringLiteral("loose.html"))};
    const QList<MainWindow *> again = openWindows(plan, &seam);
    // The first file belongs to the site opened earlier, so its window opens that site without
    // plan.site. The loose file's window gets none.
    QCOMPARE(again.at(0)->site().root(), m_site.root);
    QVERIFY(again.at(1)->site().root().isEmpty());
    qDeleteAll(again);

    // A site that is no folder is said once; the windows open without it.
    plan.site = m_site.dir->filePath(QStringLiteral("loose.html"));
    seam.expectWarning();
    const QList<MainWindow *> wrong = openWindows(plan, &seam);
    QVERIFY(seam.verifyDone());
    QCOMPARE(wrong.size(), 2);
    QVERIFY(wrong.at(1)->site().root().isEmpty());
    qDeleteAll(wrong);
}

QTEST_MAIN(TestSitePanel)
#include "tst_sitepanel.moc"
