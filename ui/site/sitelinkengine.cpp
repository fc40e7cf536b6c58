/*
 * Adapts the site's link engine to the panel's seam. setRoot starts a SiteScanner that builds the
 * link graph on threads. planMove brings the graph up to date and turns a RenamePlan made from it
 * into the panel's lists of edits. applyMove hands that stored plan to the SiteOperation, and
 * undoLast reverses either the last trash or the last operation. Long steps run on worker threads
 * through whileWindowsPaint. After each change on disk, the scanner is told which files to read
 * again, and undoChanged is emitted so the panel's undo command follows.
 */
#include "ui/site/sitelinkengine.h"
#include "core/site/linkreport.h"
#include "core/site/sitescanner.h"
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QFile>
#include <QFileInfo>

namespace {

// Runs `work` on a worker thread while the windows go on painting (the user's input held), and
// gives its result: a rename of thousands of pages never freezes the window.
template<typename Work>
auto whileWindowsPaint(Work work)
{
    // The watcher lives on this thread, so its finished signal reaches the local loop through the
    // events that loop.exec processes.
    QFutureWatcher<decltype(work())> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(work)));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // When the work has already finished, exec is skipped. Otherwise the loop handles paint and
    // timer events, but no user input, until finished quits it.
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    // result() waits for the future's value, so it is valid even when the loop was skipped.
    return watcher.result();
}

// Turns a plan's refusal into the user's message, and None into an empty string. NoTargetFolder
// names the folder that would hold `to`, while BadName names only its last part: for `to` =
// /s/a/b.html they report /s/a and b.html.
QString problemOfPlan(site::RenamePlan::Problem problem, const QString &from, const QString &to)
{
    using P = site::RenamePlan::Problem;
    switch (problem) {
    case P::None: return {};
    case P::NoSuchFile: return QStringLiteral("“%1”不在站点之中。").arg(from);
    case P::TargetExists: return QStringLiteral("“%1”已存在。").arg(to);
    case P::NoTargetFolder: return QStringLiteral("文件夹“%1”不存在。").arg(QFileInfo(to).absolutePath());
    case P::IntoItself: return QStringLiteral("不能把文件夹移到它自己里面。");
    case P::BadName: return QStringLiteral("“%1”不能用作站点中的名称。").arg(QFileInfo(to).fileName());
    case P::Unchanged: return QStringLiteral("名称没有改变。");
    }
    // Reached only for a value outside the listed kinds, which gets an empty message.
    return {};
}

}

SiteLinkEngine::SiteLinkEngine(site::OpenPages &openPages, QObject *parent) : SiteEngineSeam(parent), m_openPages(openPages) {}

SiteLinkEngine::~SiteLinkEngine() = default;

void SiteLinkEngine::setRoot(const QString &root)
{
    // Setting the same root again keeps the scanner and the trash record and emits nothing. A new
    // root drops both, since they refer to the old site's paths.
    if (root == m_root)
        return;
    // Deleted here rather than left to the parent, so the engine holds at most one scanner at a
    // time.
    delete m_scanner;
    m_scanner = nullptr;
    m_root = root;
    m_trashed.clear();
    m_trashedFrom.clear();
    if (!root.isEmpty()) {
        // Read on threads from the start, so that a rename or the report rarely waits for it.
        m_scanner = new site::SiteScanner(root, this);
        // A report that checkLinks asked for before the graph was ready is made once, on the next
        // graphReady. std::exchange clears the request, so later graph updates do not repeat it.
        connect(m_scanner, &site::SiteScanner::graphReady, this, [this] {
            if (std::exchange(m_reportWanted, false))
                report();
        });
        m_scanner->start();
    }
    // Emitted for an empty root too, and canUndo is then false, so the panel's undo turns off when
    // the site closes.
    emit undoChanged(canUndo());
}

// Takes an absolute path. Paths that the scanner does not place in the site (an empty site path)
// are ignored, as is every path while no site is open.
void SiteLinkEngine::fileChanged(const QString &path)
{
    if (!m_scanner)
        return;
    const QString sitePath = m_scanner->sitePathOf(path);
    if (sitePath.isEmpty())
        return;
    m_scanner->refreshFile(sitePath);
}

bool SiteLinkEngine::current() const
{
    return m_scanner && m_scanner->isCurrent();
}

// Returns true at once when current. Otherwise a local loop ends on becameCurrent (only if the
// graph really is current) or after ReadyWait ms, which is 20 s. current() is read again after the
// loop, so a timeout gives false. Callers check m_scanner first, since it is connected to here.
bool SiteLinkEngine::waitUntilCurrent()
{
    if (current())
        return true;
    // A rename needs every link of the site as it is on disk now; the user asked for it, so it
    // waits (briefly, for all but the largest sites) rather than list too little.
    QEventLoop loop;
    const auto check = [this, &loop] {
        if (current())
            loop.quit();
    };
    connect(m_scanner, &site::SiteScanner::becameCurrent, &loop, check);
    // Both the timer and the becameCurrent connection use the loop as their context, so neither
    // outlives this call.
    QTimer::singleShot(ReadyWait, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    return current();
}

std::optional<SiteMovePlan> SiteLinkEngine::planMove(const QString &from, const QString &to, QString *error)
{
    if (!m_scanner)
        return std::nullopt;
    // Another program may have written, added or removed pages without the panel seeing it
    // (it follows names, not contents): a plan made from their old links would only be refused
    // when applied.
    m_scanner->catchUp();
    // False means ReadyWait ran out first; no plan is made and m_plan keeps its old value.
    if (!waitUntilCurrent()) {
        *error = QStringLiteral("站点的链接还在读取中，请稍候再试。");
        return std::nullopt;
    }
    // RenamePlan works in site paths. The worker's lambda captures what graph() returns and the
    // two paths by value, plus only a pointer to the open pages.
    const QString fromSite = m_scanner->sitePathOf(from);
    const QString toSite = m_scanner->sitePathOf(to);
    // The full plan stays in m_plan; applyMove applies it, not the SiteMovePlan the panel passes
    // back.
    m_plan = whileWindowsPaint([graph = m_scanner->graph(), fromSite, toSite, pages = &m_openPages] {
        return site::RenamePlan::make(graph, fromSite, toSite, pages);
    });
    if (!m_plan.isValid()) {
        *error = problemOfPlan(m_plan.problem, from, to);
        return std::nullopt;
    }
    // The panel gets absolute paths and text. Each LinkChange becomes one SiteLinkEdit, under
    // edits if the plan rewrites it and under unchanged if not; unreadable pages are listed by
    // path only.
    SiteMovePlan plan{from, to, {}, {}, {}};
    for (const QString &page : std::as_const(m_plan.unreadable))
        plan.unreadable << site::absolutePath(m_root, page);
    for (const site::PageChange &page : std::as_const(m_plan.pages)) {
        const QString file = site::absolutePath(m_root, page.path);
        for (const site::LinkChange &change : page.changes) {
            SiteLinkEdit edit{file, change.line, QString::fromUtf8(change.oldValue), QString::fromUtf8(change.newValue)};
            (change.rewritten ? plan.edits : plan.unchanged) << edit;
        }
    }
    return plan;
}

bool SiteLinkEngine::applyMove(const SiteMovePlan &plan, QString *error)
{
    // The panel's plan is matched to the stored one only by its source path, compared as an
    // absolute path under the current root.
    if (!m_scanner || site::absolutePath(m_root, m_plan.move.from) != plan.from) {
        *error = QStringLiteral("这次改名的计划已过时，请重新操作。");
        return false;
    }
    // The operation and the plan are captured by value. The open pages are reached through a
    // pointer, and their edits go back to the windows' thread through WindowPages.
    const site::OperationResult result = whileWindowsPaint([operation = m_operation, plan = m_plan, pages = &m_openPages]() mutable {
        return operation.apply(plan, pages);
    });
    if (!result.ok()) {
        *error = operationErrorText(result.error);
        return false;
    }
    // The move is now the latest change, so the trash record is dropped and canUndo and undoLast
    // turn to the operation record.
    m_trashed.clear();
    afterMove(m_plan.move, result.writtenFiles);
    m_plan = site::RenamePlan();
    emit undoChanged(canUndo());
    return true;
}

// Drops the old site path from the scanner, then has it read the new path and every written file.
// fileChanged maps each absolute path back to a site path and skips any outside the site.
void SiteLinkEngine::afterMove(const markup::PathMove &move, const QStringList &written)
{
    m_scanner->forgetFile(move.from);
    fileChanged(site::absolutePath(m_root, move.to));
    for (const QString &file : written)
        fileChanged(file);
}

// Only the latest trash is remembered: a second one replaces the record, and undo then restores
// only that file. `inTrash` is where the platform put it, and undoLast renames it back from there.
bool SiteLinkEngine::trash(const QString &path, QString *error)
{
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) {
        *error = QStringLiteral("无法把“%1”移到回收站。").arg(path);
        return false;
    }
    m_trashed = inTrash;
    m_trashedFrom = path;
    fileChanged(path);
    emit undoChanged(canUndo());
    return true;
}

// A pending trash takes precedence over the operation record. The operation counts only if its
// root, once cleaned, equals this site's root, so a record from another site is not offered.
bool SiteLinkEngine::canUndo() const
{
    if (m_root.isEmpty())
        return false;
    if (!m_trashed.isEmpty())
        return true;
    const auto last = m_operation.lastOperation();
    return last && QDir::cleanPath(last->root) == m_root;
}

bool SiteLinkEngine::undoLast(QString *error)
{
    // Undo of a trash is a plain rename back. It is refused when something now occupies the old
    // path, so nothing there is overwritten, and the record stays for another try.
    if (!m_trashed.isEmpty()) {
        if (QFileInfo::exists(m_trashedFrom)) {
            *error = QStringLiteral("“%1”已存在，无法撤销。").arg(m_trashedFrom);
            return false;
        }
        if (!QDir().rename(m_trashed, m_trashedFrom)) {
            *error = QStringLiteral("无法把“%1”从回收站放回。").arg(m_trashedFrom);
            return false;
        }
        fileChanged(m_trashedFrom);
        m_trashed.clear();
        emit undoChanged(canUndo());
        return true;
    }
    // The last operation is read before undoing, so that its move is still known afterwards. The
    // scanner is then told of the reverse move, from `to` back to `from`.
    const auto last = m_operation.lastOperation();
    const site::OperationResult result = whileWindowsPaint([operation = m_operation, pages = &m_openPages]() mutable {
        return operation.undoLast(pages);
    });
    if (!result.ok()) {
        *error = operationErrorText(result.error);
        return false;
    }
    // With no record or no scanner, nothing is read again, though the undo itself has run.
    if (last && m_scanner)
        afterMove(markup::PathMove{last->move.to, last->move.from, last->move.folder}, result.writtenFiles);
    emit undoChanged(canUndo());
    return true;
}

void SiteLinkEngine::checkLinks()
{
    if (!m_scanner)
        return;
    // Read afresh: what changed outside the editor since is in the report.
    m_reportWanted = true;
    // start() reads the site again; the graphReady handler set up in setRoot then calls report()
    // because of the flag.
    m_scanner->start();
}

void SiteLinkEngine::report()
{
    // Made on a thread from a copy of the graph; a site closed or changed meanwhile drops it.
    auto *watcher = new QFutureWatcher<QList<site::LinkProblem>>(this);
    const QString root = m_root;
    // The root is captured when the report is asked for. If setRoot changes it before the result
    // arrives, the problems belong to another site and are dropped.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, root] {
        watcher->deleteLater();
        if (root != m_root)
            return;
        QList<SiteLinkProblem> problems;
        for (const site::LinkProblem &p : watcher->result())
            problems << SiteLinkProblem{site::absolutePath(m_root, p.page), p.line, p.column, QString::fromUtf8(p.link), problemText(p)};
        // Problems go out with absolute paths and their message texts; the second argument is
        // always empty here.
        emit linksChecked(problems, {});
    });
    watcher->setFuture(QtConcurrent::run([graph = m_scanner->graph()] { return site::LinkReport::make(graph); }));
}

// Missing names the target and CaseMismatch the name that exists on disk. External shows the
// report's own detail as it is.
QString SiteLinkEngine::problemText(const site::LinkProblem &p)
{
    using K = site::LinkProblem::Kind;
    switch (p.kind) {
    case K::Missing: return QStringLiteral("找不到“%1”").arg(p.target);
    case K::MissingAnchor: return QStringLiteral("目标中没有这个锚点");
    case K::CaseMismatch: return QStringLiteral("大小写与“%1”不符（在 Linux 服务器上会失效）").arg(p.existing);
    case K::LocalDisk: return QStringLiteral("指向本机磁盘");
    case K::OutsideSite: return QStringLiteral("超出站点文件夹");
    case K::Orphan: return QStringLiteral("没有网页链接到这个文件");
    case K::External: return p.detail;
    }
    return {};
}

// Each kind gives one sentence. When rollbackFailed lists files, their paths follow after a header
// line, one per line. None returns empty text at once, even if rollbackFailed has entries.
QString SiteLinkEngine::operationErrorText(const site::OperationError &e)
{
    using K = site::OperationError::Kind;
    QString text;
    switch (e.kind) {
    case K::None: return {};
    case K::InvalidPlan: text = QStringLiteral("这次改名无法进行。"); break;
    case K::Changed: text = QStringLiteral("“%1”在列出之后又被修改过，没有改动任何文件。").arg(e.path); break;
    case K::CannotRead: text = QStringLiteral("无法读取“%1”：%2。没有改动任何文件。").arg(e.path, e.reason); break;
    case K::ReadOnly: text = QStringLiteral("“%1”是只读的，没有改动任何文件。").arg(e.path); break;
    case K::CannotWrite: text = QStringLiteral("无法写入“%1”：%2。没有改动任何文件。").arg(e.path, e.reason); break;
    case K::CannotEncode: text = QStringLiteral("新链接含有“%1”的编码无法表示的字符，没有改动任何文件。").arg(e.path); break;
    case K::CannotMove: text = QStringLiteral("无法改名：%1。没有改动任何文件。").arg(e.reason); break;
    case K::OpenPageRefused: text = QStringLiteral("打开着“%1”的窗口没有接受改动，没有改动任何文件。").arg(e.path); break;
    case K::NothingToUndo: text = QStringLiteral("没有可以撤销的文件操作。"); break;
    }
    if (!e.rollbackFailed.isEmpty())
        text += QStringLiteral("\n以下文件未能复原：\n") + e.rollbackFailed.join(QLatin1Char('\n'));
    return text;
}
