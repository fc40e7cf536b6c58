#pragma once
#include "core/page/dialogseam.h"
#include "core/page/maincommondialog.h"
#include "core/page/pagebuffer.h"
#include "core/page/pagedocument.h"
#include <QObject>
#include <functional>

class QAction;
class QColor;
class QMenu;
class QWidget;
class QsciScintilla;
class StatusBar;

// What the window tells its parts, as signals a part can connect to without knowing the window.
class WindowEvents : public QObject
{
    Q_OBJECT
signals:
    // The window is closing with the user's consent (the save prompt let it go).
    void closing();
    void fontChosen(const DialogSeam::FontChoice &choice);
    void backgroundChosen(const QColor &colour);
    // The window's site folder was opened, changed or closed (siteFolder()).
    void siteChanged();
};

// All a part of the window (find, check, preview, recovery, desktop, tag editing, the site...)
// may use of it: the page, command rows by id, and the places a part's widgets go. Parts are
// made by the window and never know one another.
class WindowHost
{
public:
    virtual ~WindowHost() = default;

    // The top-level widget: parent of a part's dialogs, and where it may watch events.
    virtual QWidget *hostWidget() = 0;
    virtual WindowEvents &events() = 0;

    virtual PageBuffer &page() = 0;
    virtual PageSession &session() = 0;
    virtual PageDocument &document() = 0;
    virtual MainCommonDialog &commonDialog() = 0;
    virtual DialogSeam &dialogs() = 0;
    virtual QsciScintilla *editor() const = 0;

    // The action of the command row with this id; null when there is none.
    virtual QAction *commandAction(const QString &id) const = 0;
    // The submenu at a caption path ("  文件  /最近打开的文件"); null when there is none.
    virtual QMenu *menu(const QString &path) const = 0;
    // What a part's command (a row of kind Part) does when triggered.
    virtual void setCommandHandler(const QString &id, std::function<void()> handler) = 0;

    // The area below the menus that holds the toolbar, the reference lists and the editor.
    virtual QWidget *mainArea() const = 0;
    // A passing message in the status bar.
    virtual void showMessage(const QString &text, int milliseconds) = 0;
    // A status part of the part's own, after the first design's parts.
    virtual void addStatusPart(QWidget *part, int stretch) = 0;
    // Puts `widget` below the editing area; while it is shown it takes its height from the editor.
    virtual void addBelowEditor(QWidget *widget) = 0;
    // A bar along the bottom of the editing area while it is visible.
    virtual void setEditorFooter(QWidget *footer) = 0;
    // A bar above the editor while it is visible.
    virtual void setEditorBar(QWidget *bar) = 0;
    // A panel down the left side of the window, left of the reference lists, as wide as its size
    // hint says while it is shown (the editor gives up the room); null takes it away.
    virtual void setSidePanel(QWidget *panel) = 0;
    // Opens a window of its own on the file at `path`, with the site folder `site` when not empty.
    virtual void openWindow(const QString &path, const QString &site) = 0;
    // The folder of the window's site, clean and absolute; empty when none is open.
    virtual QString siteFolder() const = 0;
    // Lays the parts out again after one was shown or hidden.
    virtual void arrange() = 0;

    // The 字体设置 choice applied to every style; an invalid colour keeps the syntax colours.
    virtual void applyFont(const DialogSeam::FontChoice &choice) = 0;
    virtual void setEditorBackground(const QColor &colour) = 0;
};
