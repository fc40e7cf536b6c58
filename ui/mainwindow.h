#pragma once
#include "core/page/maincommondialog.h"
#include "core/page/pagebuffer.h"
#include "core/page/pagedocument.h"
#include "ui/commandtable.h"
#include "ui/windowhost.h"
#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>

class QsciScintilla;
class QsciLexerHTML;
class QMenu;
class QAction;
class TabbedToolbar;
class ReferencePanel;
class StatusBar;
class WidgetDialogs;
class DesktopController;
class RecoveryController;
class PreviewController;
class SiteController;

// The one top-level window: it assembles the editor, toolbar, reference panel, menus and
// status bar, and routes every command of the command table to its action.
class MainWindow : public QMainWindow, public WindowHost
{
    Q_OBJECT
public:
    // Without a seam the window uses the desktop's own dialogs.
    explicit MainWindow(DialogSeam *seam = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    QWidget *hostWidget() override { return this; }
    WindowEvents &events() override { return m_events; }
    PageBuffer &page() override { return m_page; }
    PageSession &session() override { return m_page.session(); }
    PageDocument &document() override { return m_document; }
    MainCommonDialog &commonDialog() override { return m_common; }
    QsciScintilla *editor() const override { return m_editor; }
    QsciLexerHTML *lexer() const { return m_lexer; }
    TabbedToolbar *toolbar() const { return m_toolbar; }
    ReferencePanel *referencePanel() const { return m_panel; }
    StatusBar *statusBarParts() const { return m_status; }
    QWidget *mainArea() const override { return m_area; }
    PreviewController *preview() const { return m_preview.get(); }
    DialogSeam &dialogs() override { return m_seam; }

    // The menu action or submenu at a caption path ("  插入  /表格/TR").
    QAction *menuAction(const QString &path) const { return m_actions.value(path); }
    QMenu *menu(const QString &path) const override { return m_menus.value(path); }
    QMenu *contextMenu() const;
    // The action of the command row with this id; null when there is none.
    QAction *commandAction(const QString &id) const override { return m_commands.value(id); }
    // What a part's command (a row of kind Part) does when triggered.
    void setCommandHandler(const QString &id, std::function<void()> handler) override;

    // Puts `widget` below the editing area; while it is shown it takes its height from the editor.
    void addBelowEditor(QWidget *widget) override;
    void setSidePanel(QWidget *panel) override;
    void openWindow(const QString &path, const QString &site) override;
    QString siteFolder() const override;

    void trigger(const Action &action);
    void arrange() override;
    // A bar that shares the editing area's place, along its bottom while it is visible; the
    // owner calls arrange() after showing or hiding it.
    void setEditorFooter(QWidget *footer) override;

    // Files, recent files, encodings and remembered options of this window.
    DesktopController &desktop() const { return *m_desktop; }
    // The 字体设置 choice applied to every style; an invalid colour keeps the syntax colours.
    void applyFont(const DialogSeam::FontChoice &choice) override;
    void setEditorBackground(const QColor &colour) override;

    // The site folder of this window, its panel and its link report.
    SiteController &site() const { return *m_site; }
    // Keeps the unsaved page and watches its file (created with the window).
    RecoveryController *recovery() const { return m_recovery; }
    // A bar shown above the editor while it is visible; the editor gives up the room it takes.
    void setEditorBar(QWidget *bar) override { m_editorBar = bar; }
    void showMessage(const QString &text, int milliseconds) override;
    void addStatusPart(QWidget *part, int stretch) override;

signals:
    void fontChosen(const DialogSeam::FontChoice &choice);
    void backgroundChosen(const QColor &colour);
    // The window is closing with the user's consent (the save prompt let it go).
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void makeRoomForSidePanel();

private:
    void createEditor();
    void createMenus();
    void runEdit(int command);
    void refreshEditMenu();
    void chooseFont();

    WindowEvents m_events;
    std::unique_ptr<WidgetDialogs> m_ownSeam;
    DialogSeam &m_seam;
    QWidget *m_area = nullptr;
    QsciScintilla *m_editor = nullptr;
    QsciLexerHTML *m_lexer = nullptr;
    PageBuffer m_page;
    MainCommonDialog m_common;
    PageDocument m_document;
    TabbedToolbar *m_toolbar = nullptr;
    ReferencePanel *m_panel = nullptr;
    StatusBar *m_status = nullptr;
    QHash<QString, QMenu *> m_menus;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QAction *> m_commands;
    QHash<QString, std::function<void()>> m_handlers;
    QWidget *m_editorFooter = nullptr;
    DesktopController *m_desktop = nullptr;
    QWidget *m_editorBar = nullptr;
    RecoveryController *m_recovery = nullptr;
    QList<QWidget *> m_belowEditor;
    QWidget *m_sidePanel = nullptr;
    int m_sideGrowth = 0; // how much wider the window was made for the side panel
    SiteController *m_site = nullptr;
    std::unique_ptr<PreviewController> m_preview; // last: it goes first, while the page still exists
};
