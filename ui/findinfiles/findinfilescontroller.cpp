/*
 * Runs the find-in-files panel for one window, while a shared list of every controller lets each
 * window reach the pages of the others. A search collects the text of every window's page,
 * skipping untouched new pages, and hands it with the folder to FileSearch, whose batches keep a
 * running count until the final summary arrives. Replacing takes two steps: a plan search lets the
 * user tick files and lines, then applyPlan edits open pages in place as one undo step each and
 * gives disk files to replaceInFiles on a one-thread pool, with a fresh folder for originals.
 * Opening a result selects it in whichever window holds the page, or loads the file or launches a
 * window for it.
 */
#include "ui/findinfiles/findinfilescontroller.h"
#include "core/page/pagesession.h"
#include "core/page/templates.h"
#include "ui/desktop/desktoplauncher.h"
#include "ui/findinfiles/findinfilespanel.h"
#include "ui/windowhost.h"
#include <Qsci/qsciscintilla.h>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtConcurrent>

namespace {

const QString FindId = QStringLiteral("findInFiles.find");
const QString ReplaceId = QStringLiteral("findInFiles.replace");

// Every live controller, one per window: appended in the constructor and removed in the
// destructor, so openPages and holderOf can reach the sessions of other windows.
QList<FindInFilesController *> &controllers()
{
    static QList<FindInFilesController *> all;
    return all;
}

// An empty path stays empty, which openPages and holderOf use to tell unsaved pages apart.
QString absolute(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

// A new page that still holds only its template (or nothing): a file may take its place.
bool untouchedNewPage(const PageSession &session)
{
    if (!session.path().isEmpty())
        return false;
    // Each template is joined from its pieces and compared byte for byte with the page, so any
    // typed change, even a single space, makes the page count as touched.
    for (const templates::Kind kind : {templates::Kind::Html, templates::Kind::Asp, templates::Kind::Css}) {
        QByteArray text;
        for (const char *piece : templates::pieces(kind))
            text += piece;
        if (session.textView() == text)
            return true;
    }
    // A pathless page that matches no template counts as untouched only when it is empty.
    return session.length() == 0;
}

// Starts from the totals, for example "12 处，3 个文件", and appends a note only for each case that
// holds: a capped list, skipped binary files, unreadable files, a stop.
QString summaryText(const search::SearchSummary &s)
{
    QString text = QStringLiteral("%1 处，%2 个文件").arg(s.matches).arg(s.files);
    if (s.capped)
        text += QStringLiteral("（只列出前 %1 处）").arg(search::ListedMatchLimit);
    if (s.binary > 0)
        text += QStringLiteral("；跳过 %1 个二进制文件").arg(s.binary);
    if (!s.unreadable.isEmpty())
        text += QStringLiteral("；%1 个文件无法读取").arg(s.unreadable.size());
    if (s.stopped)
        text += QStringLiteral("；已停止");
    return text;
}

} // namespace

FindInFilesController::FindInFilesController(WindowHost &host) : QObject(host.hostWidget()), m_host(host)
{
    // The counter only grows, so the unsaved title "新网页（窗口 N）" stays unique to this window, and
    // holderOf matches results back by it.
    static int nextId = 0;
    m_id = ++nextId;
    controllers().append(this);
    host.setCommandHandler(FindId, [this] { showPanel(false); });
    host.setCommandHandler(ReplaceId, [this] { showPanel(true); });
    // The window's site is the default scope.
    connect(&host.events(), &WindowEvents::siteChanged, this, [this] { setSiteFolder(m_host.siteFolder()); });
    // Read once here, since the siteChanged connection only covers later changes.
    m_siteFolder = host.siteFolder();
    // Batches arrive while the search runs; these totals are reset in startSearch and feed only
    // the interim status, while the final counts come from the summary.
    connect(&m_search, &search::FileSearch::resultsReady, this, [this](const QList<search::FileResult> &batch) {
        if (!m_panel)
            return;
        m_panel->addResults(batch);
        for (const search::FileResult &r : batch)
            m_runningMatches += r.count;
        m_runningFiles += batch.size();
        m_panel->setStatus(QStringLiteral("%1 处，%2 个文件……").arg(m_runningMatches).arg(m_runningFiles));
    });
    connect(&m_search, &search::FileSearch::finished, this, &FindInFilesController::searchFinished);
    // One worker thread: a new replacement cannot start while m_replacing is set, so at most one
    // is queued or running.
    m_replacePool.setMaxThreadCount(1);
    connect(&m_replace, &QFutureWatcher<search::ReplaceReport>::finished, this, &FindInFilesController::replaceFinished);
}

FindInFilesController::~FindInFilesController()
{
    controllers().removeOne(this);
    // Blocks until a running replacement ends, since the worker holds a pointer to m_stopReplace.
    m_replace.waitForFinished();
    // The originals are only for 撤销替换 in this window.
    if (!m_originals.isEmpty())
        QDir(m_originals).removeRecursively();
}

void FindInFilesController::setSiteFolder(const QString &folder)
{
    m_siteFolder = folder;
    if (m_panel)
        m_panel->setSiteFolder(folder);
}

void FindInFilesController::showPanel(bool replace)
{
    if (!m_panel) {
        // The panel is made on first use and then kept; closing only hides it, so results and
        // settings survive.
        m_panel = new FindInFilesPanel;
        m_host.addBelowEditor(m_panel);
        m_panel->setSiteFolder(m_siteFolder);
        if (m_siteFolder.isEmpty()) {
            // The page's own folder is where a user without a site most likely looks.
            const QString page = m_host.session().path();
            m_panel->setFolder(page.isEmpty() ? QDir::currentPath() : QFileInfo(page).absolutePath());
        } else {
            m_panel->setScope(FindInFilesPanel::Scope::Site);
        }
        connect(m_panel, &FindInFilesPanel::findRequested, this, [this] { startSearch(false); });
        connect(m_panel, &FindInFilesPanel::planRequested, this, [this] { startSearch(true); });
        connect(m_panel, &FindInFilesPanel::stopRequested, this, [this] {
            // Stop ends a running search and, during a replacement, sets the flag that was handed
            // to the worker.
            m_search.stop();
            if (m_replacing)
                m_stopReplace = true;
        });
        connect(m_panel, &FindInFilesPanel::applyRequested, this, &FindInFilesController::applyPlan);
        connect(m_panel, &FindInFilesPanel::undoRequested, this, &FindInFilesController::undoReplace);
        connect(m_panel, &FindInFilesPanel::openRequested, this, &FindInFilesController::open);
        connect(m_panel, &FindInFilesPanel::closeRequested, this, [this] {
            m_search.stop();
            m_panel->hide();
            m_host.editor()->setFocus();
        });
    }
    m_panel->setReplaceMode(replace);
    // The selection of a single line is what the user most likely looks for.
    const QByteArray selected = m_host.session().textRange(std::min(m_host.session().anchor(), m_host.session().caret()),
                                                           std::max(m_host.session().anchor(), m_host.session().caret()));
    // Only a non-empty selection on a single line becomes the search text; otherwise the previous
    // text stays.
    if (!selected.isEmpty() && !selected.contains('\n') && !selected.contains('\r'))
        m_panel->findEdit()->setText(QString::fromUtf8(selected));
    m_panel->show();
    // Called after show so the window's layout makes room for the panel.
    m_host.arrange();
    m_panel->findEdit()->setFocus();
    m_panel->findEdit()->selectAll();
}

QString FindInFilesController::unsavedTitle() const
{
    return QStringLiteral("新网页（窗口 %1）").arg(m_id);
}

// Gathers the page of every window, this one included, as absolute path, title and full text; a
// pathless page carries its window's title so holderOf can trace results back to it.
QList<search::OpenPage> FindInFilesController::openPages()
{
    QList<search::OpenPage> pages;
    for (FindInFilesController *c : std::as_const(controllers())) {
        PageSession &session = c->m_host.session();
        const QString path = absolute(session.path());
        // A new page nobody typed in has nothing to find.
        if (untouchedNewPage(session))
            continue;
        pages.append({path, path.isEmpty() ? c->unsavedTitle() : QString(), session.text()});
    }
    return pages;
}

FindInFilesController *FindInFilesController::holderOf(const search::FileResult &result)
{
    for (FindInFilesController *c : std::as_const(controllers())) {
        const QString path = absolute(c->m_host.session().path());
        // A pathless result matches only a pathless page with the same window title; any other
        // result matches by absolute path, so two spellings of one file still meet.
        if (result.path.isEmpty() ? (path.isEmpty() && result.title == c->unsavedTitle()) : path == absolute(result.path))
            return c;
    }
    return nullptr;
}

void FindInFilesController::startSearch(bool plan)
{
    if (m_replacing)
        return;
    search::SearchRequest request = m_panel->request();
    if (request.text.isEmpty())
        return;
    // The open-pages scope needs no folder; any other scope stops here with a message when the
    // folder is missing.
    if (m_panel->scope() != FindInFilesPanel::Scope::OpenPages && !QFileInfo(request.folder).isDir()) {
        m_panel->setStatus(QStringLiteral("文件夹“%1”不存在").arg(request.folder));
        return;
    }
    // The open pages are read now, so edits made during the search are not seen by it.
    request.openPages = openPages();
    m_panel->clearResults();
    m_runningMatches = 0;
    m_runningFiles = 0;
    // Read by searchFinished, which offers the tick-box plan only for a search started by
    // planRequested.
    m_planAfterSearch = plan;
    if (!m_search.start(request)) {
        // The engine's own words for a bad expression.
        m_panel->setStatus(m_search.errorString());
        return;
    }
    m_panel->setRunning(true);
    m_panel->setStatus(QStringLiteral("正在查找……"));
}

void FindInFilesController::searchFinished(const search::SearchSummary &summary)
{
    if (!m_panel)
        return;
    m_panel->setRunning(false);
    QString text = summaryText(summary);
    QStringList unreadable;
    for (const search::Unreadable &u : summary.unreadable)
        unreadable << QStringLiteral("%1：%2").arg(u.path, u.reason);
    // Lists each unreadable file with its reason; an empty list clears the tooltip.
    m_panel->setToolTip(unreadable.join(u'\n'));
    // The plan is shown only for a plan search that ran to its end and found something.
    if (m_planAfterSearch && !summary.stopped && summary.matches > 0) {
        m_panel->showPlan(true);
        text += QStringLiteral("。勾选要替换的文件和行，再按“替换选中的”");
    }
    m_panel->setStatus(text);
}

void FindInFilesController::applyPlan()
{
    if (!m_panel || m_replacing || m_search.isRunning())
        return;
    // The pattern comes from the last search, not from the panel's current text, so the
    // replacement works on the same matches that were ticked; ReplaceText is told whether that
    // pattern is a regular expression.
    const search::SearchPattern pattern = m_search.pattern();
    const search::ReplaceText with(m_panel->replacement(), pattern.options().regex);
    QList<search::ReplaceItem> files;
    m_openPagesReplaced = 0;
    m_openPagesChanged = 0;
    m_openPagesSkipped.clear();
    const QList<search::FileResult> &results = m_panel->results();
    for (int i = 0; i < results.size(); ++i) {
        if (!m_panel->isTicked(i))
            continue;
        const search::FileResult &r = results.at(i);
        const QSet<int> leftOut = m_panel->leftOutLines(i);
        if (!r.openPage) {
            // Disk files are only queued here, with the stamp taken at search time; they are
            // handed to the worker at the end.
            files.append({r.path, false, r.stamp, leftOut});
            continue;
        }
        // A page open in a window changes there, as one undo step, and is not saved.
        FindInFilesController *holder = holderOf(r);
        const QString name = r.path.isEmpty() ? r.title : r.path;
        if (!holder) {
            m_openPagesSkipped.append({name, QStringLiteral("窗口已关闭")});
            continue;
        }
        PageSession &session = holder->m_host.session();
        const QByteArray text = session.text();
        // An open page whose text no longer has the search-time stamp is skipped with a reason,
        // since the listed positions may no longer fit it.
        if (search::stampOf(text) != r.stamp) {
            m_openPagesSkipped.append({name, QStringLiteral("查找之后窗口中的网页已改动")});
            continue;
        }
        qint64 count = 0;
        const QList<search::Substitution> pieces = search::replacementPieces(text, pattern, with, leftOut, &count);
        if (count == 0)
            continue;
        {
            // Every replacement in this scope forms one undo step for that page, closed at the
            // brace.
            PageSession::EditGroup group(session);
            // Walking the pieces backwards keeps earlier offsets valid: replacing 1 byte with 3 at
            // position 5 first would move a piece at 20 to 22.
            for (auto it = pieces.crbegin(); it != pieces.crend(); ++it)
                session.replace(it->from, it->to, it->bytes);
        }
        m_openPagesReplaced += count;
        ++m_openPagesChanged;
    }
    // The originals of the last replacement go with the next one.
    if (!m_originals.isEmpty())
        QDir(m_originals).removeRecursively();
    // Undo of the previous replacement is no longer offered once a new one begins.
    m_written.clear();
    m_panel->setUndoAvailable(false);
    QDir().mkpath(search::originalsRoot());
    // A unique folder under the originals root; automatic removal is off because the worker gets
    // its path and undoReplace or the destructor removes it later.
    QTemporaryDir originals(search::originalsRoot() + QStringLiteral("/replace-XXXXXX"));
    originals.setAutoRemove(false);
    m_originals = originals.path();
    m_replacing = true;
    m_panel->setRunning(true);
    m_panel->setStatus(QStringLiteral("正在替换……"));
    const QString folder = m_originals;
    m_stopReplace = false;
    // The controller waits for the replacement before it goes, so the flag outlives it.
    std::atomic<bool> *stop = &m_stopReplace;
    // The lambda holds its own copies of files, pattern, replacement and folder; only the stop
    // flag is shared with this controller.
    m_replace.setFuture(QtConcurrent::run(&m_replacePool, [files, pattern, with, folder, stop] {
        return search::replaceInFiles(files, pattern, with, folder, stop);
    }));
}

void FindInFilesController::replaceFinished()
{
    m_replacing = false;
    search::ReplaceReport report = m_replace.result();
    // Open pages skipped in applyPlan are listed ahead of the disk files that the worker skipped.
    report.skipped = m_openPagesSkipped + report.skipped;
    m_written = report.written;
    if (!m_panel)
        return;
    m_panel->setRunning(false);
    m_panel->showSkipped(report.skipped);
    m_panel->setStatus(search::replaceReportText(report, m_openPagesReplaced, m_openPagesChanged));
    // Undo is offered only when disk files were written; open pages changed in place are undone in
    // their own windows.
    m_panel->setUndoAvailable(!m_written.isEmpty());
}

void FindInFilesController::undoReplace()
{
    if (m_written.isEmpty() || m_replacing)
        return;
    // restoreFiles returns the files it could not put back, so for example 5 written with 1
    // skipped reports 4 restored.
    const QList<search::SkippedFile> skipped = search::restoreFiles(m_written);
    const qint64 restored = m_written.size() - skipped.size();
    m_written.clear();
    // The originals are dropped after one undo, so a second undo has nothing left to restore.
    QDir(m_originals).removeRecursively();
    m_originals.clear();
    m_panel->setUndoAvailable(false);
    m_panel->showSkipped(skipped);
    QString text = QStringLiteral("已撤销替换，%1 个文件").arg(restored);
    if (!skipped.isEmpty())
        text += QStringLiteral("；%1 个文件未恢复").arg(skipped.size());
    m_panel->setStatus(text);
}

void FindInFilesController::open(int result, int hit)
{
    if (!m_panel || result < 0 || result >= m_panel->results().size())
        return;
    const search::FileResult r = m_panel->results().at(result);
    const search::LineHit *h = r.hits.isEmpty() ? nullptr : &r.hits.at(std::max(0, hit));
    const qint64 from = h ? h->from : 0;
    const qint64 to = h ? h->to : 0;
    const int line = h ? h->line : 1;
    // A page already open in any window, this one or another, is shown there instead of being
    // loaded again.
    if (FindInFilesController *holder = holderOf(r)) {
        holder->select(from, to, line);
        return;
    }
    // The file was searched on disk: it opens here when this window holds an untouched new
    // page, else in a window of its own.
    PageSession &session = m_host.session();
    if (untouchedNewPage(session)) {
        // If loading fails, nothing is selected and the page stays as it was.
        if (m_host.document().loadFile(r.path))
            select(from, to, line);
        return;
    }
    LaunchPlan plan;
    plan.files = {r.path};
    openWindows(plan);
    // The new window's controller is looked up by path; when none matches yet, nothing is
    // selected.
    if (FindInFilesController *holder = holderOf(r))
        holder->select(from, to, line);
}

void FindInFilesController::select(qint64 from, qint64 to, int line)
{
    PageSession &session = m_host.session();
    if (to <= session.length() && session.lineFromPosition(from) + 1 == line) {
        session.setSelection(from, to);
    } else {
        // Changed since the search: the line is the best guess.
        const int last = std::max(1, session.lineCount());
        session.setCaret(session.lineStart(std::clamp(line, 1, last) - 1));
    }
    m_host.editor()->ensureCursorVisible();
    QWidget *window = m_host.hostWidget();
    // The window raised is the one holding the page, which may not be the window where the result
    // was clicked.
    window->raise();
    window->activateWindow();
    m_host.editor()->setFocus();
}
