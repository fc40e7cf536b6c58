#pragma once
#include <QUrl>
#include <QWebEnginePage>
#include <functional>

namespace markup {
struct LivePatch;
}

// A page held inside the preview: its dialogs become notes, it cannot open windows or leave
// its address, and the user's link clicks and Ctrl+clicks are reported instead of followed.
class PreviewPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit PreviewPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // The address the page may load (any fragment of it).
    void setHome(const QUrl &url) { m_home = url; }
    QUrl home() const { return m_home; }

    // Scrolls to marked element `index` and outlines it for a moment.
    void follow(int index, const std::function<void(bool)> &done = {});
    // Changes the shown document as `patch` says; false when the document is not as the patch
    // expects (its scripts changed it, or the browser placed the markup otherwise).
    void applyPatch(const markup::LivePatch &patch, const std::function<void(bool)> &done);
    // Shows `text` as the style sheet at `url` wherever the page links it, from now until the
    // page is loaded again.
    void applySheet(const QUrl &url, const QString &text);

signals:
    void note(const QString &text);
    void linkClicked(const QUrl &url);
    void elementClicked(int index);

protected:
    void javaScriptAlert(const QUrl &origin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &origin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &origin, const QString &message, const QString &fallback,
                          QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int line, const QString &source) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QUrl m_home;
    QString m_token; // marks our own script's messages; page scripts cannot see it
};
