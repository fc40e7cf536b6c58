#pragma once
#include "markup/livepatch.h"
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <optional>

class QLabel;
class QWebEngineProfile;
class QWebEngineView;
class PageScheme;
class PreviewPage;

// The preview window: shows one page as it stands in the editor, keeps its place across
// updates, and keeps the page from opening windows, leaving or hanging.
class PreviewWindow : public QMainWindow
{
    Q_OBJECT
public:
    // A page that has not answered for this long while loading has its renderer stopped.
    static constexpr int WatchdogMs = 3000;

    explicit PreviewWindow(QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // Shows `page` (the editor's UTF-8 text) for the file at `path` (empty: never saved).
    // `saved` says whether the text is the file's as last saved. `root` is the folder whose
    // files the page may use (empty: the page's own). A change to the page shown is made in the
    // shown document where that is sound, else the page is loaded again. While a change or load
    // is in flight the newest text waits and replaces any text waiting before it.
    void showPage(const QString &path, const QByteArray &page, bool asp, bool saved, const QString &root = {});
    // 刷新: loads the page again, whatever changed.
    void reload();
    // The style sheet at `path` as it stands in an editor window: the page's links to it show
    // it, now and after every load.
    void setStyleSheet(const QString &path, const QByteArray &text);
    // Scrolls to the element holding the editor's caret and outlines it.
    void followCaret(qint64 offset);
    // "folder\taddress" rows: ASP pages in such a folder load from the address once saved.
    void setServerAddresses(const QStringList &rows);
    QStringList serverAddresses() const;

    PreviewPage *page() const { return m_page; }
    QWebEngineView *view() const { return m_view; }
    bool isLoading() const { return m_loading; }
    // Nothing in flight and nothing waiting.
    bool isSettled() const;
    QString placeNote() const;

signals:
    void note(const QString &text);
    void linkClicked(const QUrl &url);
    void jumpRequested(qint64 offset);
    void rendererGone(const QString &why);
    // A requested page is on screen, `milliseconds` after it was asked for; `reloaded` says
    // whether it was loaded again rather than changed in place.
    void loaded(qint64 milliseconds, bool reloaded);
    // The preview has dealt with every page it was given (shown, or kept back mid-edit).
    void settled();
    void followed(int element);
    void closed();
    // The user gave a folder a server address (or took it away).
    void serverAddressesEdited(const QStringList &rows);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void request(const QUrl &url);
    void start(const QUrl &url);
    void loadFinished(bool ok);
    void watchdogTick();
    void framed();
    void awaitFrame();
    struct Waiting
    {
        QString path;
        QByteArray page;
        bool asp = false;
        bool saved = false;
        QString root;
    };
    void takeWaiting();
    void patch(const markup::LivePatch &patch, QByteArray page, markup::ServedPage served);
    void commit(QByteArray page, markup::ServedPage served);
    void reloadFor(markup::LivePatch::Why why);
    void checkSettled();
    void rendererEnded(bool unexpected);
    void showNote(const QString &text);
    void refused(const QString &address);
    void editServerAddress();

    QWebEngineProfile *m_profile;
    PageScheme *m_scheme;
    PreviewPage *m_page;
    QWebEngineView *m_view;
    QLabel *m_place;
    QTimer m_watchdog;        // asks the page for an answer while a load is in flight
    QElapsedTimer m_answered; // since the page last answered
    QElapsedTimer m_since;
    QString m_path;
    QString m_root;
    QSet<QString> m_told; // refused addresses the status line has named for this page
    QByteArray m_shownPage; // the page text the preview shows (or is loading)
    markup::ServedPage m_served; // its served copy
    QByteArray m_keptPage;       // newer text kept off the screen while it is mid-edit
    bool m_shownAsp = false;
    std::optional<Waiting> m_waiting;
    bool m_patching = false;
    int m_patchId = 0;
    bool m_reloadAfterPatch = false;
    bool m_reloading = false; // the frame awaited is that of a load
    QHash<QUrl, QString> m_sheets; // style sheets as they stand in the editor
    QUrl m_pendingUrl;
    bool m_pending = false;
    bool m_loading = false;
    bool m_started = false; // the engine has begun our newest load (finishes of older ones are ignored)
    bool m_loadedOnce = false;
    bool m_rendererGone = false;
    bool m_killing = false; // the renderer was stopped and has not yet been seen to end
    qint64 m_followAfterLoad = -1;
    bool m_awaitingFrame = false;
    QTimer m_frameFallback; // a hidden window paints nothing
};
