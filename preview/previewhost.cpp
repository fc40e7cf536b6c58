/*
 * Links the preview process to the editor. The constructor turns each PreviewWindow signal into a
 * PreviewMessage sent over the channel, and handle carries out the editor's messages on the
 * window. Until attach runs, send drops every message. Loaded is not sent when the window reports
 * it but only after the page's scroll position comes back. m_reporting counts those pending
 * answers, and m_settledDue holds back a Settled that arrives meanwhile, so that Settled reaches
 * the editor after the Loaded it follows.
 */
#include "preview/previewhost.h"
#include "core/desktop/settings.h"
#include "preview/previewpage.h"
#include "preview/previewwindow.h"
#include <QTimer>
#include <QWebEngineScript>

using Kind = PreviewMessage::Kind;

PreviewHost::PreviewHost(QObject *parent) : QObject(parent), m_window(std::make_unique<PreviewWindow>())
{
    connect(m_window.get(), &PreviewWindow::note, this, [this](const QString &text) { send(Kind::Status, text); });
    connect(m_window.get(), &PreviewWindow::linkClicked, this,
            [this](const QUrl &url) { send(Kind::OpenLink, url.toString()); });
    connect(m_window.get(), &PreviewWindow::jumpRequested, this,
            [this](qint64 offset) { send(Kind::Jump, {}, offset); });
    connect(m_window.get(), &PreviewWindow::rendererGone, this,
            [this](const QString &why) { send(Kind::RendererGone, why); });
    // The message carries the scroll position as text, the time in ms as number and whether a full
    // load made it as flag.
    connect(m_window.get(), &PreviewWindow::loaded, this, [this](qint64 ms, bool reloaded) {
        // The page's own scroll position: the engine's copy lags behind on a busy machine.
        ++m_reporting;
        m_window->page()->runJavaScript(QStringLiteral("window.scrollY"), QWebEngineScript::ApplicationWorld,
                                        [this, ms, reloaded](const QVariant &y) {
                                            --m_reporting;
                                            // Only the last pending answer releases a held
                                            // Settled, and std::exchange clears the flag so that
                                            // it is sent once. The zero-delay timer queues it
                                            // behind the Loaded sent below. For example, with two
                                            // loads pending, the first answer leaves m_reporting
                                            // at 1 and keeps holding Settled; the second answer
                                            // sends Loaded and then Settled.
                                            if (m_reporting == 0 && std::exchange(m_settledDue, false))
                                                QTimer::singleShot(0, this, [this] { send(Kind::Settled); });
                                            // The counting above runs even without a channel, so a
                                            // Settled that was held is never stuck.
                                            if (!m_channel)
                                                return;
                                            PreviewMessage message;
                                            message.kind = Kind::Loaded;
                                            message.text = QString::number(y.toInt());
                                            message.number = ms;
                                            message.flag = reloaded;
                                            m_channel->send(message);
                                        });
    });
    // Settled goes after the Loaded it follows.
    connect(m_window.get(), &PreviewWindow::settled, this, [this] {
        // While any scroll query is pending, Settled is deferred to its answer, which then sends
        // it.
        if (m_reporting > 0)
            m_settledDue = true;
        else
            send(Kind::Settled);
    });
    connect(m_window.get(), &PreviewWindow::followed, this, [this](int element) { send(Kind::Followed, {}, element); });
    connect(m_window.get(), &PreviewWindow::closed, this, [this] { send(Kind::Closed); });
    // Settings carries a list, which send cannot pass, so the message is built here.
    connect(m_window.get(), &PreviewWindow::serverAddressesEdited, this, [this](const QStringList &rows) {
        PreviewMessage message;
        message.kind = Kind::Settings;
        message.list = rows;
        if (m_channel)
            m_channel->send(message);
    });
}

PreviewHost::~PreviewHost() = default;

// The channel is a child of the host. Ready is the first message the editor receives, because send
// dropped everything before this point.
void PreviewHost::attach(int fd)
{
    m_channel = new PreviewChannel(fd, this);
    connect(m_channel, &PreviewChannel::received, this, &PreviewHost::handle);
    connect(m_channel, &PreviewChannel::disconnected, this, &PreviewHost::editorGone);
    send(Kind::Ready);
}

// Depending on kind, number holds an editor offset, an element index or nothing.
void PreviewHost::send(Kind kind, const QString &text, qint64 number)
{
    if (!m_channel)
        return;
    PreviewMessage message;
    message.kind = kind;
    message.text = text;
    message.number = number;
    m_channel->send(message);
}

void PreviewHost::handle(const PreviewMessage &message)
{
    // Show and Update pass path, page text, the ASP flag, the saved state and the root. Show also
    // moves to the caret offset in number and brings the window forward.
    switch (message.kind) {
    case Kind::Show:
        m_window->showPage(message.path, message.page, message.flag, message.saved, message.text);
        m_window->followCaret(message.number);
        m_window->show();
        m_window->raise();
        break;
    case Kind::Update:
        m_window->showPage(message.path, message.page, message.flag, message.saved, message.text);
        break;
    case Kind::Caret:
        m_window->followCaret(message.number);
        break;
    case Kind::Sheet:
        m_window->setStyleSheet(message.path, message.page);
        break;
    case Kind::Settings:
        m_window->setServerAddresses(message.list);
        break;
    case Kind::Hide:
        m_window->hide();
        break;
    // Quit ends the process the same way a lost connection does, through editorGone.
    case Kind::Quit:
        emit editorGone();
        break;
    // Kinds that only the preview sends, such as Loaded, are ignored here.
    default:
        break;
    }
}
