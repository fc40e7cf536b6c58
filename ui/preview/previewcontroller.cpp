#include "ui/preview/previewcontroller.h"
#include "core/page/pagesession.h"
#include "core/preview/browsercopies.h"
#include "core/preview/previewservers.h"
#include "markup/servedpage.h"
#include "ui/windowhost.h"
#include "ui/statusbar.h"
#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

using Kind = PreviewMessage::Kind;

namespace {
constexpr char PreviewId[] = "tools.preview";
constexpr char BrowserId[] = "tools.openInBrowser";
constexpr int MessageMs = 10000;

bool isAspPath(const QString &path)
{
    return path.endsWith(QLatin1String(".asp"), Qt::CaseInsensitive);
}

bool isStyleSheet(const QString &path)
{
    return path.endsWith(QLatin1String(".css"), Qt::CaseInsensitive);
}

// Every window's controller: a style sheet edited in one window shows in the others' previews.
QList<PreviewController *> &controllers()
{
    static QList<PreviewController *> all;
    return all;
}
} // namespace

PreviewController::PreviewController(WindowHost &window)
    : m_window(window), m_openUrl(&QDesktopServices::openUrl)
{
    m_window.setCommandHandler(PreviewId, [this] {
        QAction *action = m_window.commandAction(PreviewId);
        setOpen(action ? action->isChecked() : !m_open);
    });
    m_window.setCommandHandler(BrowserId, [this] { openInBrowser(); });

    m_client.setUpdateSource([this] { return pageMessage(Kind::Update); });
    connect(&m_client, &PreviewClient::received, this, &PreviewController::received);
    connect(&m_client, &PreviewClient::crashed, this, [this](const QString &why) {
        m_open = false;
        if (QAction *action = m_window.commandAction(PreviewId))
            action->setChecked(false);
        say(why);
    });

    PageSession &session = m_window.session();
    const auto edited = [this] {
        if (!m_open)
            return;
        if (!m_typed)
            QTimer::singleShot(0, this, [this] { m_typed = false; });
        m_typed = true;
        m_client.pageEdited(m_window.session().length());
    };
    connect(&session, &PageSession::changed, this, edited);
    connect(&session, &PageSession::reset, this, edited);
    connect(&session, &PageSession::pathChanged, this, edited);
    connect(&session, &PageSession::saved, this, edited);
    connect(&session, &PageSession::caretMoved, this, &PreviewController::caretMoved);
    connect(&session, &PageSession::changed, this, &PreviewController::sheetEdited);
    connect(&session, &PageSession::reset, this, &PreviewController::sheetEdited);
    connect(&session, &PageSession::saved, this, &PreviewController::sheetEdited);
    connect(&session, &PageSession::pathChanged, this, &PreviewController::sheetEdited);
    controllers().append(this);
}

PreviewController::~PreviewController()
{
    controllers().removeOne(this);
    // The others show the style sheet's file again.
    if (!m_sheetPath.isEmpty())
        for (PreviewController *other : controllers())
            other->queueSheet(m_sheetPath);
}

void PreviewController::sheetEdited()
{
    const QString path = m_window.session().path();
    if (path != m_sheetPath && !m_sheetPath.isEmpty())
        for (PreviewController *other : controllers())
            if (other != this)
                other->queueSheet(m_sheetPath); // the old name is shown from its file again
    m_sheetPath = isStyleSheet(path) ? path : QString();
    if (m_sheetPath.isEmpty())
        return;
    for (PreviewController *other : controllers())
        if (other != this)
            other->queueSheet(m_sheetPath);
}

void PreviewController::queueSheet(const QString &path)
{
    if (!m_open || m_sheetsDue.contains(path))
        return;
    m_sheetsDue.append(path);
    if (m_sheetsDue.size() == 1)
        QTimer::singleShot(0, this, &PreviewController::sendSheets);
}

void PreviewController::sendSheets()
{
    for (const QString &path : std::exchange(m_sheetsDue, {})) {
        if (!m_open)
            return;
        PreviewMessage sheet;
        sheet.kind = Kind::Sheet;
        sheet.path = path;
        const auto editing = std::find_if(controllers().begin(), controllers().end(), [&](PreviewController *c) {
            return c != this && c->m_sheetPath == path;
        });
        if (editing != controllers().end()) {
            sheet.page = (*editing)->m_window.session().text();
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue; // nothing to show instead: the preview keeps what it has
            sheet.page = file.readAll();
        }
        m_client.send(sheet);
    }
}

PreviewMessage PreviewController::pageMessage(Kind kind) const
{
    const PageSession &session = m_window.session();
    PreviewMessage message;
    message.kind = kind;
    message.path = session.path();
    message.page = session.text();
    message.number = session.caret();
    message.flag = isAspPath(session.path());
    message.saved = !session.path().isEmpty() && !session.isModified();
    // The preview serves files from this folder and below only: the window's site, or the
    // page's own folder (the preview takes the latter when the page lies outside the site).
    message.text = m_window.siteFolder();
    if (message.text.isEmpty() && !session.path().isEmpty())
        message.text = QFileInfo(session.path()).absolutePath();
    return message;
}

void PreviewController::setOpen(bool open)
{
    QAction *action = m_window.commandAction(PreviewId);
    if (!open) {
        m_open = false;
        PreviewMessage hide;
        hide.kind = Kind::Hide;
        m_client.send(hide);
        return;
    }
    if (!askToSaveForServer()) {
        if (action)
            action->setChecked(false);
        return;
    }
    QString error;
    if (!m_client.start(&error)) {
        if (action)
            action->setChecked(false);
        say(m_client.isInstalled() ? QStringLiteral("预览无法启动：") + error
                                   : QStringLiteral("预览没有安装（%1）").arg(error));
        return;
    }
    m_open = true;
    PreviewMessage servers;
    servers.kind = Kind::Settings;
    servers.list = previewservers::rows();
    m_client.send(servers);
    m_client.send(pageMessage(Kind::Show));
    for (PreviewController *other : controllers())
        if (other != this && !other->m_sheetPath.isEmpty())
            queueSheet(other->m_sheetPath);
}

bool PreviewController::askToSaveForServer()
{
    PageSession &session = m_window.session();
    const QString address = previewservers::pageAddress(session.path());
    if (!isAspPath(session.path()) || address.isEmpty() || !session.isModified())
        return true;
    switch (m_window.dialogs().askYesNoCancel(
        QStringLiteral("预览"), QStringLiteral("预览从 %1 载入保存了的页面。先保存吗？").arg(address))) {
    case DialogSeam::Answer::Yes:
        if (QAction *save = m_window.commandAction(QStringLiteral("file.save")))
            save->trigger();
        return true;
    case DialogSeam::Answer::No:
        return true;
    case DialogSeam::Answer::Cancel:
        break;
    }
    return false;
}

void PreviewController::caretMoved()
{
    if (!m_open || m_caretQueued || m_typed)
        return;
    // Typing moves the caret too; the update that follows it keeps the preview's place.
    m_caretQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_caretQueued = false;
        if (!m_open || m_typed)
            return;
        PreviewMessage caret;
        caret.kind = Kind::Caret;
        caret.number = m_window.session().caret();
        m_client.send(caret);
    });
}

void PreviewController::received(const PreviewMessage &message)
{
    switch (message.kind) {
    case Kind::OpenLink:
        if (!m_openUrl(QUrl(message.text)))
            say(QStringLiteral("无法打开浏览器：系统没有可以打开 %1 的程序").arg(message.text));
        break;
    case Kind::Jump: {
        PageSession &session = m_window.session();
        if (message.number >= 0 && message.number <= session.length()) {
            session.setCaret(message.number);
            m_window.hostWidget()->activateWindow();
        }
        break;
    }
    case Kind::Settings: // the server addresses were edited in the preview
        previewservers::setRows(message.list);
        break;
    case Kind::RendererGone:
        say(message.text);
        break;
    case Kind::Closed:
        m_open = false;
        if (QAction *action = m_window.commandAction(PreviewId))
            action->setChecked(false);
        break;
    default:
        break;
    }
}

void PreviewController::openInBrowser()
{
    const PageSession &session = m_window.session();
    const QString path = session.path();
    QByteArray base;
    if (!path.isEmpty())
        base = QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/')).toEncoded();
    const QString name = path.isEmpty() ? QStringLiteral("zantry-page.html")
                                        : QStringLiteral("zantry-") + QFileInfo(path).completeBaseName() + QStringLiteral(".html");
    const QString copyPath = QDir(browsercopies::folder()).filePath(name);
    QString error;
    if (!browsercopies::makeFolder(&error)) {
        say(QStringLiteral("无法写入 %1：%2").arg(copyPath, error));
        return;
    }
    // The page may be unsaved work: for the user's eyes only.
    QSaveFile file(copyPath);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(markup::browserCopy(session.textView(), base)) < 0 || !file.commit()) {
        say(QStringLiteral("无法写入 %1：%2").arg(copyPath, file.errorString()));
        return;
    }
    if (!m_openUrl(QUrl::fromLocalFile(copyPath)))
        say(QStringLiteral("无法打开浏览器：系统没有可以打开网页的程序（副本在 %1）").arg(copyPath));
    else
        say(QStringLiteral("已在浏览器中打开副本 %1").arg(copyPath));
}

void PreviewController::say(const QString &text)
{
    m_window.showMessage(text, MessageMs);
}
