#include "preview/previewwindow.h"
#include "core/preview/previewservers.h"
#include "core/desktop/settings.h"
#include "preview/pagescheme.h"
#include "preview/previewpage.h"
#include "preview/requestguard.h"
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
    tools->addAction(QStringLiteral("服务器地址..."), this, &PreviewWindow::editServerAddress);
    setWindowTitle(QStringLiteral("预览 - 未命名"));
    resize(800, 600);
    restoreGeometry(Settings::instance().bytes(GeometryKey));

    m_frameFallback.setSingleShot(true);
    m_frameFallback.setInterval(1000);
    connect(&m_frameFallback, &QTimer::timeout, this, &PreviewWindow::framed);
    m_watchdog.setInterval(250);
    connect(&m_watchdog, &QTimer::timeout, this, &PreviewWindow::watchdogTick);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_started = true; });
    connect(m_page, &QWebEnginePage::loadFinished, this, &PreviewWindow::loadFinished);
    connect(m_page, &PreviewPage::note, this, &PreviewWindow::showNote);
    connect(m_page, &PreviewPage::linkClicked, this, [this](const QUrl &url) {
        const QUrl outside = PageScheme::toFileUrl(url);
        showNote(QStringLiteral("在浏览器中打开：") + outside.toDisplayString());
        emit linkClicked(outside);
    });
    connect(m_page, &PreviewPage::elementClicked, this, [this](int index) {
        if (index >= 0 && index < m_elements.size())
            emit jumpRequested(m_elements[index].start);
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                rendererEnded(!m_killing && status != QWebEnginePage::KilledTerminationStatus);
            });
}

PreviewWindow::~PreviewWindow()
{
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
    const bool samePage = path == m_path;
    if (!samePage || root != m_root)
        m_told.clear();
    m_path = path;
    m_root = root;
    setWindowTitle(QStringLiteral("预览 - ") + (path.isEmpty() ? QStringLiteral("未命名") : QFileInfo(path).fileName()));
    const QString server = asp ? previewservers::pageAddress(path) : QString();
    if (!server.isEmpty()) {
        const QUrl url(server);
        m_elements.clear();
        if (!saved) {
            m_place->setText(QStringLiteral("从 %1 显示已保存的页面：请先保存").arg(url.toDisplayString()));
            if (m_loadedOnce && m_page->home() == url)
                return;
        } else {
            m_place->setText(QStringLiteral("从服务器显示已保存的页面：") + url.toDisplayString());
        }
        request(url);
        return;
    }
    markup::ServedPage served = markup::servePage(page, asp);
    const QUrl url = PageScheme::pageUrl(path, root);
    // Typing in text changes one element: put its new content in place instead of loading the
    // whole page again, which takes hundreds of milliseconds on a long page.
    std::optional<markup::ContentUpdate> update;
    if (!asp && samePage && m_loadedOnce && !m_loading && !m_pending && !m_rendererGone && !m_killing
        && m_page->home() == url)
        update = markup::contentUpdate(m_shownPage, page, served);
    m_shownPage = page;
    m_scheme->setPage(path, served.html, root);
    m_elements = std::move(served.elements);
    // With a site's folder as root, a page never saved finds its files there.
    m_place->setText(path.isEmpty() && root.isEmpty() ? QStringLiteral("新页面尚未保存：相对地址的图片、样式表和链接找不到")
                                                      : QString());
    if (update)
        putInPlace(*update);
    else
        request(url);
}

void PreviewWindow::putInPlace(const markup::ContentUpdate &update)
{
    m_since.start();
    m_page->replaceContent(update.element, QString::fromUtf8(update.html), [this](bool done) {
        if (m_loading)
            return; // a load that came after it shows the page anyway
        if (done)
            awaitFrame();
        else
            request(m_page->home());
    });
}

void PreviewWindow::request(const QUrl &url)
{
    m_since.start();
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
    m_awaitingFrame = false;
    m_frameFallback.stop();
    m_answered.start();
    m_watchdog.start();
    if (m_loadedOnce && !m_rendererGone && url == m_page->home()) {
        // The engine keeps the scroll position and fetches changed pictures again.
        m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    } else {
        m_page->setHome(url);
        m_page->load(url);
    }
    m_rendererGone = false;
}

void PreviewWindow::loadFinished(bool ok)
{
    if (!m_loading || !m_started)
        return;
    m_watchdog.stop();
    m_loading = false;
    if (ok)
        m_loadedOnce = true;
    if (m_pending) {
        m_pending = false;
        start(m_pendingUrl);
        return;
    }
    awaitFrame();
    if (m_followAfterLoad >= 0) {
        followCaret(m_followAfterLoad);
        m_followAfterLoad = -1;
    }
}

// A parsing or laying-out page still answers between its steps; a script that never ends
// does not.
void PreviewWindow::watchdogTick()
{
    if (!m_loading) {
        m_watchdog.stop();
        return;
    }
    if (m_answered.elapsed() < WatchdogMs) {
        m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                              [this](const QVariant &) { m_answered.start(); });
        return;
    }
    m_watchdog.stop();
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
}

void PreviewWindow::rendererEnded(bool unexpected)
{
    m_killing = false;
    m_rendererGone = true;
    m_loading = false;
    m_watchdog.stop();
    if (unexpected) {
        const QString why = QStringLiteral("预览的渲染进程意外退出，下次更新时重新载入");
        showNote(why);
        emit rendererGone(why);
    }
    if (m_pending) {
        m_pending = false;
        start(m_pendingUrl);
    }
}

void PreviewWindow::followCaret(qint64 offset)
{
    if (m_loading) {
        m_followAfterLoad = offset;
        return;
    }
    const int index = markup::elementAt(m_elements, offset);
    if (index < 0)
        return;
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
    emit serverAddressesEdited(previewservers::rows());
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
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
    emit loaded(m_since.elapsed());
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}

void PreviewWindow::hideEvent(QHideEvent *event)
{
    Settings::instance().setBytes(GeometryKey, saveGeometry());
    QMainWindow::hideEvent(event);
}
