#pragma once
#include "core/maincommondialog.h"
#include "core/pagebuffer.h"
#include "core/pagedocument.h"
#include "ui/commandtable.h"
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
class PreviewController;

// The one top-level window: it assembles the editor, toolbar, reference panel, menus and
// status bar, and routes every command of the command table to its action.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Without a seam the window uses the desktop's own dialogs.
    explicit MainWindow(DialogSeam *seam = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    PageBuffer &page() { return m_page; }
    PageSession &session() { return m_page.session(); }
    PageDocument &document() { return m_document; }
    MainCommonDialog &commonDialog() { return m_common; }
    QsciScintilla *editor() const { return m_editor; }
    QsciLexerHTML *lexer() const { return m_lexer; }
    TabbedToolbar *toolbar() const { return m_toolbar; }
    ReferencePanel *referencePanel() const { return m_panel; }
    StatusBar *statusBarParts() const { return m_status; }
    QWidget *mainArea() const { return m_area; }
    PreviewController *preview() const { return m_preview.get(); }
    DialogSeam &dialogs() { return m_seam; }

    // The menu action or submenu at a caption path ("  插入  /表格/TR").
    QAction *menuAction(const QString &path) const { return m_actions.value(path); }
    QMenu *menu(const QString &path) const { return m_menus.value(path); }
    QMenu *contextMenu() const;
    // The action of the command row with this id; null when there is none.
    QAction *commandAction(const QString &id) const { return m_commands.value(id); }
    // What a part's command (a row of kind Part) does when triggered.
    void setCommandHandler(const QString &id, std::function<void()> handler);

    void trigger(const Action &action);
    void arrange();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createEditor();
    void createMenus();
    void runEdit(int command);
    void refreshEditMenu();
    void chooseFont();
    void setEditorBackground(const QColor &colour);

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
    std::unique_ptr<PreviewController> m_preview; // last: it goes first, while the page still exists
};
