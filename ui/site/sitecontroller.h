#pragma once
#include "core/desktop/recentfiles.h"
#include "ui/site/linkreportpanel.h"
#include "ui/site/sitepanel.h"
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class WindowHost;
class SiteEngineSeam;
class QAction;
class QMenu;

// The 站点 menu of a window: the site folder it works in (one per window), the panel with the
// folder's tree, files dragged from it into the page, rename and move through the link engine,
// and the link report. Nothing of the panel is made before a site is opened.
class SiteController : public QObject
{
    Q_OBJECT
public:
    explicit SiteController(WindowHost &window);
    ~SiteController() override;

    // Opens `folder` as this window's site; false (with a message) when it is not a folder.
    bool openSite(const QString &folder);
    void closeSite();
    QString root() const { return m_root; }
    void showPanel(bool visible);
    // Null until a site is first opened.
    SitePanel *panel() const { return m_panel; }
    LinkReportPanel *report() const { return m_report; }
    SiteEngineSeam &engine() const { return *m_engine; }
    // The engine that plans and applies renames and reports links (the stand-in until then).
    void setEngine(SiteEngineSeam *engine);

    // A double-click in the panel: a page in this window when it holds an untouched new page,
    // in its own window otherwise, or the window that has it already; anything else with the
    // desktop's program.
    void openEntry(const QString &path);
    void runCommand(SitePanel::Command command, const QString &path);
    // Moves (or renames) `from` to `to` through the rename plan, the plan shown first.
    bool moveEntry(const QString &from, const QString &to);
    void undoLast();
    void checkLinks();
    // The text a drop of these files at `position` puts in the page, and the note for the status bar.
    QString dropText(const QStringList &paths, QString *note) const;
    void dropFiles(const QStringList &paths, qint64 position);

    WindowHost &window() const { return m_window; }
    // Every window's site part.
    static QList<SiteController *> all();
    // The window that shows `path`, among every window's site part; null when none does.
    static SiteController *windowWith(const QString &path);
    // Stand-ins for tests: how other files open on the desktop, how a plan is confirmed.
    static void setDesktopOpener(std::function<void(const QString &path)> opener);
    void setPlanConfirmation(std::function<bool(const SiteMovePlan &plan)> confirm);

    static inline const QString WidthKey = QStringLiteral("site/panelWidth");
    static inline const QString ShownKey = QStringLiteral("site/panelShown");

signals:
    void siteChanged(const QString &root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensurePanel();
    void fillRecentMenu();
    void refreshCommands();
    bool untouchedNewPage() const;
    QString pageFolder() const;
    void newPage(const QString &folder);
    void newFolder(const QString &folder);
    void rename(const QString &path);
    void remove(const QString &path);
    void copyPath(const QString &path);
    void followMove(const QString &from, const QString &to);
    void goTo(const SiteLinkProblem &problem);
    void goToLine(int line, int column);
    void showReport(const QList<SiteLinkProblem> &problems, const QString &note);

    WindowHost &m_window;
    RecentFiles m_recentSites;
    QString m_root;
    QPointer<SitePanel> m_panel;
    QPointer<LinkReportPanel> m_report;
    SiteEngineSeam *m_engine = nullptr;
    QMenu *m_recentMenu = nullptr;
    QAction *m_recentEnd = nullptr;
    std::function<bool(const SiteMovePlan &plan)> m_confirm;
    QString m_movedFrom; // the last operation's move, for windows to follow its undo
    QString m_movedTo;
    QSet<QString> m_loadedFolders; // read once by the panel: what changes in them after is news
};
