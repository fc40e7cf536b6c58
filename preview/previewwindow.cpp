/*
 * Owns the preview's profile, page scheme, page and view, and decides how each new text from the
 * editor reaches the screen. showPage only stores the newest text; takeWaiting consumes it once no
 * load or patch is running. It then points at a page server, patches the shown document in place,
 * or serves new markup and loads it. request and start put every load through one slot, keeping a
 * later address in m_pending. loadFinished, a patch's answer and rendererEnded each pick up what
 * waits. settled is emitted once nothing is loading, patching, waiting or awaiting its first
 * painted frame.
 */
#include "preview/previewwindow.h"
#include "core/preview/previewservers.h"
#include "core/desktop/settings.h"
#include "preview/pagescheme.h"
#include "preview/previewpage.h"
#include "preview/requestguard.h"
#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QWebEngineScript>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <csignal>

namespace {
constexpr char GeometryKey[] = "preview/geometry";
constexpr char RefusedNote[] = "预览只提供站点文件夹中的文件：";
}

PreviewWindow::PreviewWindow(QWidget *parent)
    : QMainWindow(parent),
      m_profile(new QWebEngineProfile(this)), // no storage name: nothing is kept on disk
      m_scheme(new PageScheme(this)),
      m_page(new PreviewPage(m_profile, this)),
      m_view(new QWebEngineView(this)),
      m_place(new QLabel(this))
{
    // Requests on the page scheme go to m_scheme, and every request passes the guard. Both report
    // refused addresses to refused.
    m_profile->installUrlSchemeHandler(PageScheme::Name, m_scheme);
    auto *guard = new RequestGuard(this);
    m_profile->setUrlRequestInterceptor(guard);
    connect(m_scheme, &PageScheme::refused, this, &PreviewWindow::refused);
    connect(guard, &RequestGuard::refused, this, &PreviewWindow::refused);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    setCentralWidget(m_view);
    statusBar()->addPermanentWidget(m_place);
    QToolBar *tools = addToolBar(QStringLiteral("预览"));
    tools->setMovable(false);
    QAction *refresh = tools->addAction(QStringLiteral("刷新"), this, &PreviewWindow::reload);
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    tools->addSeparator();
    tools->addAction(QStringLiteral("服务器地址..."), this, &PreviewWindow::editServerAddress);
    setWindowTitle(QStringLiteral("预览 - 未命名"));
    resize(800, 600);
    restoreGeometry(Settings::instance().bytes(GeometryKey));

    // If no paint reaches the event filter within a second, framed runs anyway, so loaded and
    // settled are not held back for good.
    m_frameFallback.setSingleShot(true);
    m_frameFallback.setInterval(1000);
    connect(&m_frameFallback, &QTimer::timeout, this, &PreviewWindow::framed);
    // While a load runs, the watchdog checks every 250 ms that the renderer still answers.
    m_watchdog.setInterval(250);
    connect(&m_watchdog, &QTimer::timeout, this, &PreviewWindow::watchdogTick);
    // m_started lets loadFinished ignore a finish that comes before the current load has started.
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_started = true; });
    connect(m_page, &QWebEnginePage::loadFinished, this, &PreviewWindow::loadFinished);
    connect(m_page, &PreviewPage::note, this, &PreviewWindow::showNote);
    connect(m_page, &PreviewPage::linkClicked, this, [this](const QUrl &url) {
        const QUrl outside = PageScheme::toFileUrl(url);
        showNote(QStringLiteral("在浏览器中打开：") + outside.toDisplayString());
        emit linkClicked(outside);
    });
    connect(m_page, &PreviewPage::elementClicked, this, [this](int index) {
        // The index comes from page markup through the helper, so it is checked against the served
        // elements. A Ctrl+click becomes the editor offset where that element starts.
        if (index >= 0 && index < m_served.elements.size())
            emit jumpRequested(m_served.elements[index].start);
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // A renderer killed by this window or from outside counts as expected and gets no
                // note.
                rendererEnded(!m_killing && status != QWebEnginePage::KilledTerminationStatus);
            });
}

PreviewWindow::~PreviewWindow()
{
    // A patch's answer that comes while the page goes is not ours to act on.
    m_patching = false;
    ++m_patchId;
    // The page must go before its profile.
    m_view->setPage(nullptr);
    delete m_page;
}

QString PreviewWindow::placeNote() const
{
    return m_place->text();
}

void PreviewWindow::showPage(const QString &path, const QByteArray &page, bool asp, bool saved, const QString &root)
{
    // A newer text replaces an older one that has not been taken. While a load or patch runs, the
    // text waits for loadFinished or the patch's answer.
    m_waiting = Waiting{path, page, asp, saved, root};
    if (!m_loading && !m_patching)
        takeWaiting();
}

bool PreviewWindow::isSettled() const
{
    // All five conditions must hold. For example, a successful patch still leaves m_awaitingFrame
    // set until its frame is painted.
    return !m_loading && !m_patching && !m_awaitingFrame && !m_waiting && !m_pending;
}

void PreviewWindow::checkSettled()
{
    if (isSettled())
        emit settled();
}

void PreviewWindow::takeWaiting()
{
    const Waiting next = *std::exchange(m_waiting, std::nullopt);
    const bool samePage = next.path == m_path;
    // Refused addresses are noted afresh once the page or its root changes.
    if (!samePage || next.root != m_root)
        m_told.clear();
    const bool sameRoot = next.root == m_root;
    m_path = next.path;
    m_root = next.root;
    setWindowTitle(QStringLiteral("预览 - ") + (next.path.isEmpty() ? QStringLiteral("未命名") : QFileInfo(next.path).fileName()));
    // An ASP page whose folder has a server address is shown from the server. An empty address
    // falls back to serving the editor's text.
    const QString server = next.asp ? previewservers::pageAddress(next.path) : QString();
    if (!server.isEmpty()) {
        const QUrl url(server);
        // A null m_shownPage makes the next locally served text load anew rather than patch.
        m_shownPage.clear();
        m_served = {};
        if (!next.saved) {
            m_place->setText(QStringLiteral("从 %1 显示已保存的页面：请先保存").arg(url.toDisplayString()));
            // An unsaved change cannot alter what the server already shows, so nothing is loaded.
            if (m_loadedOnce && m_page->home() == url) {
                checkSettled();
                return;
            }
        } else {
            m_place->setText(QStringLiteral("从服务器显示已保存的页面：") + url.toDisplayString());
        }
        request(url);
        return;
    }
    markup::ServedPage served = markup::servePage(next.page, next.asp);
    const QUrl url = PageScheme::pageUrl(next.path, next.root);
    // With a site's folder as root, a page never saved finds its files there.
    m_place->setText(next.path.isEmpty() && next.root.isEmpty()
                         ? QStringLiteral("新页面尚未保存：相对地址的图片、样式表和链接找不到")
                         : QString());
    // A change to the page shown is made in the shown document: loading a long page again
    // takes hundreds of milliseconds, and loses its scripts' state and the form's values.
    if (samePage && sameRoot && m_loadedOnce && !m_rendererGone && !m_killing && m_page->home() == url && next.asp == m_shownAsp
        && !m_shownPage.isNull()) {
        // Each kind leads to one outcome below. Nothing and Kept leave the document alone,
        // Attributes and Region patch it, and Reload serves and reloads.
        const markup::LivePatch change = markup::livePatch(m_shownPage, m_served, next.page, served, next.asp);
        switch (change.kind) {
        case markup::LivePatch::Kind::Nothing:
            checkSettled();
            return;
        case markup::LivePatch::Kind::Kept:
            // The document stays as it is, but the text is kept so that a manual reload shows it.
            m_keptPage = next.page;
            checkSettled();
            return;
        case markup::LivePatch::Kind::Attributes:
        case markup::LivePatch::Kind::Region:
            patch(change, next.page, std::move(served));
            return;
        case markup::LivePatch::Kind::Reload:
            // The markup is served before reloadFor loads it, and the note gives the reason.
            commit(next.page, std::move(served));
            m_shownAsp = next.asp;
            reloadFor(change.why);
            return;
        }
    }
    // This covers another page, root or ASP mode, a page not yet loaded, and a renderer that is
    // gone or being killed.
    commit(next.page, std::move(served));
    m_shownAsp = next.asp;
    request(url);
}

void PreviewWindow::commit(QByteArray page, markup::ServedPage served)
{
    // m_keptPage holds only text newer than what is shown, so a commit clears it.
    m_keptPage.clear();
    m_shownPage = std::move(page);
    // The scheme must hold the new markup before any load of the page's address asks for it.
    m_scheme->setPage(m_path, served.html, m_root);
    m_served = std::move(served);
}

void PreviewWindow::reloadFor(markup::LivePatch::Why why)
{
    QString reason;
    switch (why) {
    case markup::LivePatch::Why::Script: reason = QStringLiteral("脚本有改动"); break;
    case markup::LivePatch::Why::Handler: reason = QStringLiteral("事件处理属性有改动"); break;
    case markup::LivePatch::Why::Asp: reason = QStringLiteral("ASP 代码改变了页面结构"); break;
    case markup::LivePatch::Why::Unplaced:
    case markup::LivePatch::Why::None: reason = QStringLiteral("改动无法就地放入页面"); break;
    }
    showNote(QStringLiteral("已重新载入页面：") + reason);
    request(m_page->home());
}

void PreviewWindow::patch(const markup::LivePatch &change, QByteArray page, markup::ServedPage served)
{
    // Until the helper answers, m_patching blocks takeWaiting and keeps the window unsettled.
    m_patching = true;
    m_since.start();
    const int id = ++m_patchId;
    m_page->applyPatch(change, [this, id, page = std::move(page), served = std::move(served)](bool done) mutable {
        // rendererEnded clears m_patching, and the destructor bumps the id, so late answers do
        // nothing.
        if (id != m_patchId || !m_patching)
            return; // the renderer went away meanwhile
        m_patching = false;
        // The text is committed even when the patch failed, so the reload below serves it.
        commit(std::move(page), std::move(served));
        if (!done || m_reloadAfterPatch) {
            // A reload asked for during the patch, or one after a lost renderer, loads without the
            // reason note. A patch that did not fit reloads with it.
            const bool asked = std::exchange(m_reloadAfterPatch, false);
            if (asked || m_rendererGone)
                request(m_page->home());
            else
                reloadFor(markup::LivePatch::Why::Unplaced);
            return;
        }
        // The coming loaded report then counts as an in-place change, not a reload.
        m_reloading = false;
        awaitFrame();
        if (m_waiting)
            takeWaiting();
    });
}

void PreviewWindow::setStyleSheet(const QString &path, const QByteArray &text)
{
    // The sheet is keyed by its address on the page scheme, and links whose href equals that
    // address take the text.
    const QUrl url = PageScheme::pageUrl(path);
    m_sheets.insert(url, QString::fromUtf8(text));
    // The text is stored either way, and loadFinished reapplies every stored sheet after each
    // load.
    if (m_loadedOnce && !m_loading && !m_rendererGone && !m_killing)
        m_page->applySheet(url, m_sheets.value(url));
}

void PreviewWindow::reload()
{
    // There is nothing to reload before the first load has begun.
    if (!m_loadedOnce && !m_loading)
        return;
    if (m_waiting) {
        // The newest text is what is loaded.
        const Waiting next = *m_waiting;
        m_waiting.reset();
        // Text for another page, or for an ASP page with a server address, stays waiting for
        // takeWaiting.
        if (next.path == m_path && !(next.asp && !previewservers::pageAddress(next.path).isEmpty())) {
            commit(next.page, markup::servePage(next.page, next.asp));
            m_shownAsp = next.asp;
        } else {
            m_waiting = next;
        }
    } else if (!m_keptPage.isNull()) {
        // 刷新 shows the page as it stands, unfinished tags and all.
        const QByteArray page = m_keptPage;
        commit(page, markup::servePage(page, m_shownAsp));
    }
    // During a patch, the reload waits for the patch's answer, which then loads the home address.
    if (m_patching) {
        m_reloadAfterPatch = true;
        return;
    }
    showNote(QStringLiteral("已重新载入页面"));
    request(m_page->home());
}

void PreviewWindow::request(const QUrl &url)
{
    m_since.start();
    // Only the newest address waits; a second request during a load replaces m_pendingUrl.
    if (m_loading) {
        m_pending = true;
        m_pendingUrl = url;
        return;
    }
    start(url);
}

void PreviewWindow::start(const QUrl &url)
{
    if (m_killing) {
        // A load sent now could land in the renderer on its way out.
        m_pending = true;
        m_pendingUrl = url;
        return;
    }
    m_loading = true;
    m_started = false;
    // The loaded report counts as a reload unless a successful patch clears this flag.
    m_reloading = true;
    m_awaitingFrame = false;
    m_frameFallback.stop();
    m_answered.start();
    m_watchdog.start();
    if (m_loadedOnce && !m_rendererGone && url == m_page->home()) {
        // The engine keeps the scroll position and fetches changed pictures again.
        m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    } else {
        // setHome comes before load so that acceptNavigationRequest lets this load through.
        m_page->setHome(url);
        m_page->load(url);
    }
    m_rendererGone = false;
}

void PreviewWindow::loadFinished(bool ok)
{
    // Finishes of loads that were never started, or that a kill already ended, are ignored.
    if (!m_loading || !m_started)
        return;
    m_watchdog.stop();
    m_loading = false;
    if (ok)
        m_loadedOnce = true;
    for (auto sheet = m_sheets.cbegin(); sheet != m_sheets.cend(); ++sheet)
        m_page->applySheet(sheet.key(), sheet.value());
    // A load asked for meanwhile starts before anything is reported, so loaded comes only for the
    // last one.
    if (m_pending) {
        m_pending = false;
        start(m_pendingUrl);
        return;
    }
    awaitFrame();
    // A caret move that came during the load is carried out now, on the new elements.
    if (m_followAfterLoad >= 0) {
        followCaret(m_followAfterLoad);
        m_followAfterLoad = -1;
    }
    if (m_waiting)
        takeWaiting();
}

// A parsing or laying-out page still answers between its steps; a script that never ends
// does not.
void PreviewWindow::watchdogTick()
{
    if (!m_loading) {
        m_watchdog.stop();
        return;
    }
    // Each tick sends a trivial script whose answer restarts m_answered. Once no answer has come
    // for WatchdogMs, the renderer is taken as stuck.
    if (m_answered.elapsed() < WatchdogMs) {
        m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                              [this](const QVariant &) { m_answered.start(); });
        return;
    }
    m_watchdog.stop();
    // m_killing keeps start from sending a load to the dying renderer until its end is reported.
    const qint64 pid = m_page->renderProcessPid();
    m_loading = false;
    m_pending = false;
    m_rendererGone = true;
    if (pid > 0) {
        m_killing = true;
        ::kill(pid_t(pid), SIGKILL);
    }
    const QString why = QStringLiteral("页面 %1 秒没有响应（脚本不停运行？），已停止；下次更新时重新载入")
                            .arg(WatchdogMs / 1000);
    showNote(why);
    emit rendererGone(why);
    // Waiting text is dropped. Since m_rendererGone rules out patching, the next update loads
    // anew.
    m_waiting.reset();
    checkSettled();
}

void PreviewWindow::rendererEnded(bool unexpected)
{
    // A patch's answer can no longer arrive, and no load is running.
    m_killing = false;
    m_patching = false;
    m_rendererGone = true;
    m_loading = false;
    m_watchdog.stop();
    if (unexpected) {
        const QString why = QStringLiteral("预览的渲染进程意外退出，下次更新时重新载入");
        showNote(why);
        emit rendererGone(why);
    }
    // A load held back during the kill now starts on a new renderer.
    if (m_pending) {
        m_pending = false;
        start(m_pendingUrl);
    } else if (m_waiting && !m_patching) {
        takeWaiting();
    } else {
        checkSettled();
    }
}

void PreviewWindow::followCaret(qint64 offset)
{
    // During a load, only the latest offset is kept, for loadFinished to apply.
    if (m_loading) {
        m_followAfterLoad = offset;
        return;
    }
    // A negative index means no marked element covers the offset, so nothing scrolls.
    const int index = markup::elementAt(m_served.elements, offset);
    if (index < 0)
        return;
    // The editor is told only when the element was found in the page.
    m_page->follow(index, [this, index](bool done) {
        if (done)
            emit followed(index);
    });
}

// Said once per address while the same page is shown: it is asked for again on every update.
void PreviewWindow::refused(const QString &address)
{
    if (m_told.contains(address))
        return;
    m_told.insert(address);
    showNote(QString::fromUtf8(RefusedNote) + address);
}

void PreviewWindow::showNote(const QString &text)
{
    statusBar()->showMessage(text);
    emit note(text);
}

QStringList PreviewWindow::serverAddresses() const
{
    return previewservers::rows();
}

void PreviewWindow::setServerAddresses(const QStringList &rows)
{
    previewservers::setRows(rows);
}

void PreviewWindow::editServerAddress()
{
    // Server addresses are set per folder, so a page never saved has none.
    if (m_path.isEmpty()) {
        showNote(QStringLiteral("新页面尚未保存，没有文件夹可设服务器地址"));
        return;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    bool ok = false;
    const QString address = QInputDialog::getText(
        this, QStringLiteral("预览设置"),
        QStringLiteral("“%1”中 ASP 页面的服务器地址（例如 http://localhost/site/；留空则不用）：").arg(folder),
        QLineEdit::Normal, previewservers::addressFor(m_path), &ok).trimmed();
    if (!ok)
        return;
    previewservers::setAddress(folder, address);
    // The editor receives the full row list so that its copy matches.
    emit serverAddressesEdited(previewservers::rows());
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the view's focus proxy. The first paint after awaitFrame queues framed,
    // which clears m_awaitingFrame so later paints do nothing.
    if (event->type() == QEvent::Paint && m_awaitingFrame)
        QTimer::singleShot(0, this, &PreviewWindow::framed);
    return QMainWindow::eventFilter(watched, event);
}

// The first frame comes a little after the page changed: report when it is painted.
void PreviewWindow::awaitFrame()
{
    m_awaitingFrame = true;
    if (QWidget *surface = m_view->focusProxy())
        surface->installEventFilter(this);
    m_frameFallback.start();
}

void PreviewWindow::framed()
{
    if (!m_awaitingFrame)
        return;
    m_awaitingFrame = false;
    m_frameFallback.stop();
    // m_since was started at the request or patch, so this reports the time from the change to its
    // first painted frame.
    emit loaded(m_since.elapsed(), m_reloading);
    checkSettled();
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}

void PreviewWindow::hideEvent(QHideEvent *event)
{
    // Geometry is saved on every hide, so both closing and the editor's Hide message keep it for
    // the constructor to restore.
    Settings::instance().setBytes(GeometryKey, saveGeometry());
    QMainWindow::hideEvent(event);
}
