#pragma once
#include "core/preview/previewclient.h"
#include <QObject>
#include <QUrl>
#include <functional>

class WindowHost;

// The window's live preview: the 预览 and 在浏览器中打开 commands, and the page, its changes
// and its caret carried to the preview process.
class PreviewController : public QObject
{
    Q_OBJECT
public:
    explicit PreviewController(WindowHost &window);
    ~PreviewController() override;

    PreviewClient &client() { return m_client; }
    bool isOpen() const { return m_open; }
    // How addresses reach the system's browser (tests replace it).
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }

private:
    void setOpen(bool open);
    void openInBrowser();
    // An ASP page previewed from its server is shown as saved: offers to save it first.
    // False when the user cancels.
    bool askToSaveForServer();
    void caretMoved();
    void received(const PreviewMessage &message);
    PreviewMessage pageMessage(PreviewMessage::Kind kind) const;
    // This window's page is a style sheet that changed: the previews of the other windows get it.
    void sheetEdited();
    void queueSheet(const QString &path);
    void sendSheets();
    void say(const QString &text);

    WindowHost &m_window;
    PreviewClient m_client;
    std::function<bool(const QUrl &)> m_openUrl;
    bool m_open = false;
    bool m_caretQueued = false;
    QString m_sheetPath;       // this window's page, when it is a style sheet
    QStringList m_sheetsDue;   // style sheets of other windows to send
    bool m_typed = false; // an edit in the events being handled now: a caret move with it is typing
};
