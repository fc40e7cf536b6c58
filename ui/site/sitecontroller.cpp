/*
 * Ties one window to one site folder and manages its panel, file commands and link report.
 * openSite and closeSite build or tear down the panel and pass the root to the link engine.
 * Renames and moves go through planMove, a confirmation, applyMove and then followMove, which
 * points every window's page at the new path; m_movedFrom and m_movedTo let undoLast point them
 * back. Saves, and changes in folders the panel has read, reach the engine through fileChanged. An
 * event filter on the editor's viewport turns drops from the panel into link markup at the drop
 * point.
 */
#include "ui/site/sitecontroller.h"
#include "core/desktop/settings.h"
#include "core/page/pagesession.h"
#include "core/page/templates.h"
#include "core/pagefile/pagefile.h"
#include "core/pagefile/pagefilemessages.h"
#include "markup/droppedfile.h"
#include "ui/site/linkreportpanel.h"
#include "ui/site/renameplandialog.h"
#include "ui/site/siteengineseam.h"
#include "ui/site/sitelinkengine.h"
#include "ui/site/sitedrop.h"
#include "ui/site/windowpages.h"
#include <QFileSystemModel>
#include "ui/recentmenu.h"
#include "ui/windowhost.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace {

// Caption of every warning this controller raises.
const QString Title = QStringLiteral("站点");
// Command ids registered with the window in the constructor; refreshCommands finds their actions
// by the same ids.
const QString OpenId = QStringLiteral("site.open");
const QString ClearId = QStringLiteral("site.recent.clear");
const QString CloseId = QStringLiteral("site.close");
const QString ShowPanelId = QStringLiteral("site.showPanel");
const QString CheckLinksId = QStringLiteral("site.checkLinks");
const QString UndoId = QStringLiteral("site.undo");
// Panel width used when settings hold none; ensurePanel clamps any stored value to
// SitePanel::MinimumWidth..4000.
constexpr int DefaultWidth = 220;

// Every live controller, one per window: added in the constructor and removed in the destructor.
// windowWith and followMove walk it.
QList<SiteController *> s_controllers;
// When set through setDesktopOpener, it replaces QDesktopServices for files the editor does not
// take and for Reveal.
std::function<void(const QString &)> s_desktopOpener;


// Absolute path with '.', '..' and doubled separators removed, so that paths can be compared as
// strings; an empty path stays empty.
QString cleanPath(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// True for the folder itself or anything below it; the appended '/' keeps /site/a from matching
// /site/ab.
bool inside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

void openOnDesktop(const QString &path)
{
    if (s_desktopOpener)
        s_desktopOpener(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Picks the new page's template by extension, ignoring case: 'a.ASP' gives Asp, while 'notes.txt'
// falls through to Html.
templates::Kind templateFor(const QString &name)
{
    if (name.endsWith(QLatin1String(".asp"), Qt::CaseInsensitive))
        return templates::Kind::Asp;
    if (name.endsWith(QLatin1String(".css"), Qt::CaseInsensitive))
        return templates::Kind::Css;
    return templates::Kind::Html;
}

// Panel drags carry UTF-8 text under SiteFilesModel's MIME type, one path per line, and empty
// lines are dropped. Any other drag gives an empty list, which the event filter passes on.
QStringList draggedPaths(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(SiteFilesModel::MimeType))
        return {};
    return QString::fromUtf8(mime->data(SiteFilesModel::MimeType)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}

// The engine is parented to this controller, which lets setEngine delete it if it is replaced.
SiteController::SiteController(WindowHost &window)
    : QObject(window.hostWidget()), m_window(window), m_recentSites(Settings::instance(), RecentFiles::SitesKey),
      m_engine(new SiteLinkEngine(windowPages(), this))
{
    s_controllers.append(this);
    // The folder chooser starts at the current root; a cancelled chooser gives no folder, and
    // nothing happens.
    window.setCommandHandler(OpenId, [this] {
        if (const auto folder = m_window.dialogs().chooseFolder(QStringLiteral("打开站点文件夹"), m_root))
            openSite(*folder);
    });
    window.setCommandHandler(ClearId, [this] { m_recentSites.clear(); });
    window.setCommandHandler(CloseId, [this] { closeSite(); });
    // The action is checkable, so its state after the click is the wish. That state is stored so
    // that the next openSite shows or hides the panel the same way.
    window.setCommandHandler(ShowPanelId, [this] {
        const QAction *action = m_window.commandAction(ShowPanelId);
        const bool visible = action && action->isChecked();
        Settings::instance().setFlag(ShownKey, visible);
        showPanel(visible);
    });
    window.setCommandHandler(CheckLinksId, [this] { checkLinks(); });
    window.setCommandHandler(UndoId, [this] { undoLast(); });

    // Its first action, if any, is handed to fillRecentMenu as the end marker for the recent
    // entries; it is null when the menu is empty.
    m_recentMenu = window.menu(QStringLiteral("  站点  /最近的站点"));
    if (m_recentMenu) {
        const QList<QAction *> actions = m_recentMenu->actions();
        m_recentEnd = actions.isEmpty() ? nullptr : actions.first();
        m_recentMenu->setToolTipsVisible(true);
    }
    fillRecentMenu();
    connect(&m_recentSites, &RecentFiles::changed, this, &SiteController::fillRecentMenu);
    connect(&window.session(), &PageSession::loaded, this, [this](const QString &path) {
        // A file inside a site opened before brings its site along.
        if (!m_root.isEmpty())
            return;
        // The folder must still exist; otherwise openSite would warn about a folder the user never
        // chose in this session.
        const QString folder = m_recentSites.folderHolding(path);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            openSite(folder);
    });
    // A save can add or drop links, so the engine treats it like any other change on disk.
    connect(&window.session(), &PageSession::saved, this, [this](const QString &path) { m_engine->fileChanged(path); });
    // Drops onto the editor surface reach eventFilter below.
    window.editor()->viewport()->installEventFilter(this);
    // Hooks up the engine's report and undo signals and passes it the root, which is still empty
    // here.
    setEngine(m_engine);
}

SiteController::~SiteController()
{
    // Keeps windowWith and followMove from reaching a controller that is being destroyed.
    s_controllers.removeAll(this);
}

// Only an engine parented to this controller is deleted when it is replaced, so one owned
// elsewhere, such as a test's, survives. The new engine gets the current root at once, so a swap
// while a site is open keeps working.
void SiteController::setEngine(SiteEngineSeam *engine)
{
    if (m_engine && m_engine != engine && m_engine->parent() == this)
        delete m_engine;
    m_engine = engine;
    m_engine->setRoot(m_root);
    connect(m_engine, &SiteEngineSeam::linksChecked, this, &SiteController::showReport);
    connect(m_engine, &SiteEngineSeam::undoChanged, this, &SiteController::refreshCommands);
    refreshCommands();
}

void SiteController::setDesktopOpener(std::function<void(const QString &)> opener)
{
    s_desktopOpener = std::move(opener);
}

void SiteController::setPlanConfirmation(std::function<bool(const SiteMovePlan &)> confirm)
{
    m_confirm = std::move(confirm);
}

QList<SiteController *> SiteController::all()
{
    return s_controllers;
}

// Compares cleaned absolute paths, so 'x/../b.html' matches '/site/b.html'. An empty path never
// matches, not even a window whose page is unsaved.
SiteController *SiteController::windowWith(const QString &path)
{
    const QString wanted = cleanPath(path);
    for (SiteController *site : std::as_const(s_controllers))
        if (!wanted.isEmpty() && cleanPath(site->m_window.session().path()) == wanted)
            return site;
    return nullptr;
}

// Each recent entry opens its site. A folder that has gone since is warned about and removed from
// the list instead of being opened.
void SiteController::fillRecentMenu()
{
    ::fillRecentMenu(m_recentMenu, m_recentEnd, m_recentSites.paths(), this, [this](const QString &path) {
        if (!QFileInfo(path).isDir()) {
            m_window.dialogs().warn(Title, QStringLiteral("站点文件夹“%1”已不存在，已从最近的站点中删除。").arg(path));
            m_recentSites.remove(path);
            return;
        }
        openSite(path);
    });
}

// Undo needs both an open site and something the engine can undo. The panel command's check mark
// follows whether the panel is really shown, so it stays right when code hides or deletes the
// panel.
void SiteController::refreshCommands()
{
    const bool open = !m_root.isEmpty();
    const auto enable = [this](const QString &id, bool on) {
        if (QAction *action = m_window.commandAction(id))
            action->setEnabled(on);
    };
    enable(CloseId, open);
    enable(ShowPanelId, open);
    enable(CheckLinksId, open);
    enable(UndoId, open && m_engine->canUndo());
    if (QAction *action = m_window.commandAction(ShowPanelId))
        action->setChecked(m_panel && !m_panel->isHidden());
}

// The root is cleaned first, so that the recent list, panel, engine and siteChanged all get the
// same string. ensurePanel must come before setRoot because the panel is only made on the first
// open. Opening while another site is open replaces the root.
bool SiteController::openSite(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir()) {
        m_window.dialogs().warn(Title, QStringLiteral("“%1”不是文件夹，无法作为站点打开。").arg(folder));
        return false;
    }
    m_root = cleanPath(folder);
    m_recentSites.add(m_root);
    ensurePanel();
    m_panel->setRoot(m_root);
    m_engine->setRoot(m_root);
    // The stored flag decides visibility, with shown as the default.
    showPanel(Settings::instance().flag(ShownKey, true));
    m_window.showMessage(QStringLiteral("站点：%1").arg(QDir::toNativeSeparators(m_root)), 3000);
    emit siteChanged(m_root);
    return true;
}

void SiteController::closeSite()
{
    // Without a site there is nothing to close, and siteChanged is not emitted again.
    if (m_root.isEmpty())
        return;
    m_root.clear();
    m_engine->setRoot({});
    // The panel and its watches go; a site opened later makes them anew.
    m_window.setSidePanel(nullptr);
    // m_panel is a QPointer, so it reads null after this delete, and the next ensurePanel builds a
    // fresh panel.
    delete m_panel;
    // These folders belong to the deleted panel's model. If they were kept, a new model's first
    // listing of the same folders would be reported as changes.
    m_loadedFolders.clear();
    if (m_report)
        m_report->hide();
    refreshCommands();
    emit siteChanged({});
}

// Builds the panel at most once per open site and keeps it hidden until showPanel decides.
void SiteController::ensurePanel()
{
    if (m_panel)
        return;
    m_panel = new SitePanel;
    m_panel->setPreferredWidth(Settings::instance().integer(WidthKey, DefaultWidth, SitePanel::MinimumWidth, 4000));
    m_panel->hide();
    m_window.setSidePanel(m_panel);
    connect(m_panel, &SitePanel::activated, this, &SiteController::openEntry);
    connect(m_panel, &SitePanel::commandChosen, this, &SiteController::runCommand);
    // Entries already in the target folder are skipped. The first move that fails or is declined
    // stops the rest, so one refusal does not bring up a dialog for each remaining entry.
    connect(m_panel, &SitePanel::moveRequested, this, [this](const QStringList &paths, const QString &folder) {
        for (const QString &path : paths) {
            const QFileInfo info(path);
            if (cleanPath(info.absolutePath()) != cleanPath(folder) && !moveEntry(path, folder + QLatin1Char('/') + info.fileName()))
                break;
        }
    });
    // What changes on disk in a folder the panel has read keeps the link graph current.
    QFileSystemModel *files = m_panel->model()->files();
    // Folders whose first listing has arrived; rows that appear during that first read are the
    // listing itself, not news.
    connect(files, &QFileSystemModel::directoryLoaded, this, [this](const QString &folder) { m_loadedFolders.insert(folder); });
    // Each inserted row, and each row about to be removed (while its path can still be read), is
    // reported. For example, rows 2..4 under a loaded folder give three fileChanged calls.
    const auto rowsChanged = [this, files](const QModelIndex &parent, int first, int last) {
        if (!m_loadedFolders.contains(files->filePath(parent)))
            return;
        for (int row = first; row <= last; ++row)
            m_engine->fileChanged(files->filePath(files->index(row, 0, parent)));
    };
    connect(files, &QFileSystemModel::rowsInserted, this, rowsChanged);
    connect(files, &QFileSystemModel::rowsAboutToBeRemoved, this, rowsChanged);
    // A rename reports both names: the old path has gone and the new one has appeared.
    connect(files, &QFileSystemModel::fileRenamed, this, [this](const QString &folder, const QString &oldName, const QString &newName) {
        m_engine->fileChanged(folder + QLatin1Char('/') + oldName);
        m_engine->fileChanged(folder + QLatin1Char('/') + newName);
    });
    // The width is stored for the next panel, and the window lays itself out again around it.
    connect(m_panel, &SitePanel::widthChanged, this, [this](int width) {
        Settings::instance().setInteger(WidthKey, width);
        m_window.arrange();
    });
}

void SiteController::showPanel(bool visible)
{
    // The panel never shows without a site, whatever visible asks.
    if (m_panel)
        m_panel->setVisible(visible && !m_root.isEmpty());
    refreshCommands();
}

// True when the window's page has no file and its text is still exactly one of the three
// templates, or is empty. The length check comes first, so the text is compared only when the
// sizes match.
bool SiteController::untouchedNewPage() const
{
    const PageSession &session = m_window.session();
    if (!session.path().isEmpty())
        return false;
    const qint64 length = session.length();
    for (const templates::Kind kind : {templates::Kind::Html, templates::Kind::Asp, templates::Kind::Css}) {
        QByteArray text;
        for (const char *piece : templates::pieces(kind))
            text += piece;
        if (text.size() == length && session.textView() == text)
            return true;
    }
    return length == 0;
}

// Links are relative to the page's folder; an unsaved page uses the site root. With neither a file
// nor a site the result is empty, and drops are refused.
QString SiteController::pageFolder() const
{
    const QString path = m_window.session().path();
    return path.isEmpty() ? m_root : QFileInfo(path).absolutePath();
}

void SiteController::openEntry(const QString &path)
{
    // Folders are never opened from here.
    if (QFileInfo(path).isDir())
        return;
    if (!markup::opensInEditor(QFileInfo(path).fileName())) {
        openOnDesktop(path);
        return;
    }
    // A page already shown in some window is brought forward instead of being opened twice; a
    // minimised window is restored first.
    if (SiteController *other = windowWith(path)) {
        QWidget *window = other->m_window.hostWidget();
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    if (untouchedNewPage())
        m_window.document().loadFile(path);
    else
        m_window.openWindow(path, m_root);
}

void SiteController::runCommand(SitePanel::Command command, const QString &path)
{
    // A command aimed at a file acts in that file's folder; for example, NewPage on
    // /site/img/a.png creates the page in /site/img.
    const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
    switch (command) {
    case SitePanel::Command::NewPage: newPage(folder); break;
    case SitePanel::Command::NewFolder: newFolder(folder); break;
    case SitePanel::Command::Rename: rename(path); break;
    case SitePanel::Command::Delete: remove(path); break;
    // Reveal opens the folder that holds the entry, or the root itself when the entry is the root.
    case SitePanel::Command::Reveal: openOnDesktop(cleanPath(path) == m_root ? m_root : QFileInfo(path).absolutePath()); break;
    case SitePanel::Command::CopyPath: copyPath(path); break;
    }
}

namespace {
// A name for a new entry in `folder`: one part, not there yet; empty (with `error`) otherwise.
QString newEntryPath(const QString &folder, const QString &name, QString *error)
{
    // The name is trimmed before the checks, so ' a.html ' becomes 'a.html'. '.', '..' and any
    // name with '/' would point outside the folder or at it.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..") || trimmed.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("“%1”不能用作名称。").arg(name);
        return {};
    }
    const QString path = folder + QLatin1Char('/') + trimmed;
    // An existing entry is refused, never overwritten.
    if (QFileInfo::exists(path)) {
        *error = QStringLiteral("“%1”已存在。").arg(trimmed);
        return {};
    }
    return path;
}
}

void SiteController::newPage(const QString &folder)
{
    const auto name = m_window.dialogs().askText(QStringLiteral("新建网页"), QStringLiteral("文件名："), QStringLiteral("新网页.html"));
    if (!name)
        return;
    QString error;
    const QString path = newEntryPath(folder, *name, &error);
    if (path.isEmpty()) {
        m_window.dialogs().warn(Title, error);
        return;
    }
    QByteArray text;
    // The file is filled with the template its own extension chooses, reported to the engine, and
    // then opened as a double-click would open it.
    for (const char *piece : templates::pieces(templateFor(path)))
        text += piece;
    pagefile::Error written;
    if (!pagefile::writeFile(path, text, &written)) {
        m_window.dialogs().warn(Title, QStringLiteral("无法创建“%1”：%2").arg(path, pageFileErrorText(written)));
        return;
    }
    m_engine->fileChanged(path);
    openEntry(path);
}

void SiteController::newFolder(const QString &folder)
{
    const auto name = m_window.dialogs().askText(QStringLiteral("新建文件夹"), QStringLiteral("文件夹名："), QStringLiteral("新建文件夹"));
    if (!name)
        return;
    QString error;
    const QString path = newEntryPath(folder, *name, &error);
    if (path.isEmpty()) {
        m_window.dialogs().warn(Title, error);
        return;
    }
    // The engine hears of the folder only when mkdir succeeds.
    if (!QDir().mkdir(path))
        m_window.dialogs().warn(Title, QStringLiteral("无法创建文件夹“%1”。").arg(path));
    else
        m_engine->fileChanged(path);
}

void SiteController::rename(const QString &path)
{
    const QFileInfo info(path);
    const auto name = m_window.dialogs().askText(QStringLiteral("重命名"), QStringLiteral("新名称："), info.fileName());
    // A name that is unchanged after trimming does nothing, instead of getting an 'already exists'
    // error from newEntryPath.
    if (!name || name->trimmed() == info.fileName())
        return;
    QString error;
    const QString to = newEntryPath(info.absolutePath(), *name, &error);
    if (to.isEmpty()) {
        m_window.dialogs().warn(Title, error);
        return;
    }
    moveEntry(path, to);
}

bool SiteController::moveEntry(const QString &from, const QString &to)
{
    QString error;
    // Both paths are cleaned, so the plan's from and to are the strings that followMove and the
    // memos use.
    const auto plan = m_engine->planMove(cleanPath(from), cleanPath(to), &error);
    if (!plan) {
        m_window.dialogs().warn(Title, error);
        return false;
    }
    // The plan is shown only when it lists something: edits, links left alone, or unreadable
    // pages. A move that touches no link goes straight ahead, and m_confirm, when set, replaces
    // the dialog.
    if (!plan->edits.isEmpty() || !plan->unchanged.isEmpty() || !plan->unreadable.isEmpty()) {
        const bool go = m_confirm ? m_confirm(*plan) : RenamePlanDialog(m_root, *plan, m_window.hostWidget()).exec() == QDialog::Accepted;
        if (!go)
            return false;
    }
    if (!m_engine->applyMove(*plan, &error)) {
        m_window.dialogs().warn(Title, error);
        return false;
    }
    // Windows showing the moved file, or anything under a moved folder, follow it. The move is
    // remembered so that undo can send them back.
    followMove(plan->from, plan->to);
    m_movedFrom = plan->from;
    m_movedTo = plan->to;
    const QDir site(m_root);
    // Both paths in the message are relative to the site folder.
    m_window.showMessage(QStringLiteral("已把“%1”改为“%2”").arg(site.relativeFilePath(plan->from), site.relativeFilePath(plan->to)), 5000);
    refreshCommands();
    return true;
}

void SiteController::followMove(const QString &from, const QString &to)
{
    // Windows whose page moved keep it under its new name.
    for (SiteController *site : std::as_const(s_controllers)) {
        PageSession &session = site->m_window.session();
        const QString path = cleanPath(session.path());
        // The path prefix is swapped: with from /s/a and to /s/b, the page /s/a/x.html becomes
        // /s/b/x.html.
        if (!path.isEmpty() && inside(path, from))
            session.setPath(to + path.mid(from.size()));
    }
}

void SiteController::remove(const QString &path)
{
    const QString name = QDir(m_root).relativeFilePath(path);
    // Only an explicit yes goes ahead; no and cancel both leave the file alone.
    if (m_window.dialogs().askYesNoCancel(Title, QStringLiteral("要把“%1”移到回收站吗？").arg(name)) != DialogSeam::Answer::Yes)
        return;
    QString error;
    if (!m_engine->trash(cleanPath(path), &error))
        m_window.dialogs().warn(Title, error);
    else
        m_movedFrom = m_movedTo = QString();
    refreshCommands();
}

void SiteController::copyPath(const QString &path)
{
    // Copies the link as the current page would write it, relative to pageFolder.
    const QString link = markup::relativeLink(pageFolder(), path);
    QApplication::clipboard()->setText(link);
    m_window.showMessage(QStringLiteral("已复制路径：%1").arg(link), 3000);
}

void SiteController::undoLast()
{
    QString error;
    if (!m_engine->canUndo())
        return;
    if (!m_engine->undoLast(&error)) {
        m_window.dialogs().warn(Title, error);
    } else {
        // Windows that followed the last move go back from to to from. After an undone trash, both
        // memos are empty and nothing follows.
        if (!m_movedTo.isEmpty())
            followMove(m_movedTo, m_movedFrom);
        m_movedFrom = m_movedTo = QString();
        m_window.showMessage(QStringLiteral("已撤销上次文件操作"), 3000);
    }
    refreshCommands();
}

void SiteController::checkLinks()
{
    if (m_root.isEmpty())
        return;
    // The report panel is made on first use and kept; its close button only hides it.
    if (!m_report) {
        m_report = new LinkReportPanel;
        m_window.addBelowEditor(m_report);
        connect(m_report, &LinkReportPanel::problemChosen, this, &SiteController::goTo);
        connect(m_report, &LinkReportPanel::closeRequested, m_report, &QWidget::hide);
    }
    m_report->setNote(QStringLiteral("正在检查…"));
    m_report->show();
    // The engine answers through linksChecked, which reaches showReport.
    m_engine->checkLinks();
}

void SiteController::showReport(const QList<SiteLinkProblem> &problems, const QString &note)
{
    // Ignored until a report panel exists.
    if (m_report)
        m_report->setProblems(m_root, problems, note);
}

void SiteController::goTo(const SiteLinkProblem &problem)
{
    // openEntry may show the page in this window or in a new one, so the page is looked up again
    // afterwards. If it is still not shown, for example because it went to a desktop program,
    // nothing moves.
    SiteController *site = windowWith(problem.page);
    if (!site) {
        openEntry(problem.page);
        site = windowWith(problem.page);
    }
    if (!site)
        return;
    QWidget *window = site->m_window.hostWidget();
    window->raise();
    window->activateWindow();
    site->goToLine(problem.line, problem.column);
}

void SiteController::goToLine(int line, int column)
{
    PageSession &session = m_window.session();
    const int last = std::max(1, session.lineCount());
    const qint64 start = session.lineStart(std::clamp(line, 1, last) - 1);
    QsciScintilla *editor = m_window.editor();
    // The column counts characters, not bytes.
    const qint64 position = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE, start, std::max(0, column - 1));
    // A result of 0 means the offset ran off the document. Unless column 1 was asked for, the
    // caret then falls back to the line start, and max keeps it from landing before the line.
    session.setCaret(position > 0 || column <= 1 ? std::max(position, start) : start);
    editor->ensureCursorVisible();
    editor->setFocus();
}

QString SiteController::dropText(const QStringList &paths, QString *note) const
{
    const QString pagePath = m_window.session().path();
    // The note only tells the user the base folder; the text is still produced.
    if (pagePath.isEmpty())
        *note = QStringLiteral("网页尚未保存：路径相对于站点文件夹");
    // url() and @import forms are chosen by the page's own extension, not by the dropped files.
    return droppedFilesText(paths, pageFolder(), pagePath.endsWith(QLatin1String(".css"), Qt::CaseInsensitive));
}

void SiteController::dropFiles(const QStringList &paths, qint64 position)
{
    QString note;
    const QByteArray text = dropText(paths, &note).toUtf8();
    PageSession &session = m_window.session();
    {
        // The insert forms one edit group, so a single undo removes the whole drop.
        const PageSession::EditGroup group(session);
        session.replace(position, position, text);
    }
    // The offset is in bytes, so the caret lands right after the UTF-8 text that was inserted.
    session.setCaret(position + text.size());
    if (!note.isEmpty())
        m_window.showMessage(note, 5000);
}

bool SiteController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Only site-panel drags onto a page that has a folder are taken; any other drag falls
        // through to the editor's own handling. Accepting the enter and move events as a copy is
        // what lets the Drop event arrive.
        if (draggedPaths(drag->mimeData()).isEmpty() || pageFolder().isEmpty())
            break;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = draggedPaths(drop->mimeData());
        if (paths.isEmpty() || pageFolder().isEmpty())
            break;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        const QPoint at = drop->position().toPoint();
        // The document position nearest the drop point becomes the insertion point.
        const long position = m_window.editor()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT, at.x(), at.y());
        dropFiles(paths, position);
        m_window.editor()->setFocus();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
