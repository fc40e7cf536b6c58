#include "ui/mainwindow.h"
#include "ui/find/findcontroller.h"
#include "ui/findinfiles/findinfilescontroller.h"
#include "ui/preview/previewcontroller.h"
#include "markup/snippets.h"
#include "ui/appearance.h"
#include "ui/arrange.h"
#include "ui/dialogs/builderdialog.h"
#include "ui/desktop/desktopcontroller.h"
#include "ui/check/checkcontroller.h"
#include "ui/pagelexer.h"
#include "ui/recovery/recoverycontroller.h"
#include "ui/desktop/desktoplauncher.h"
#include "ui/publish/publishcontroller.h"
#include "ui/site/sitecontroller.h"
#include "ui/referencepanel.h"
#include "ui/statusbar.h"
#include "ui/tabbedtoolbar.h"
#include "ui/tagedit/tageditcontroller.h"
#include "ui/toolbarpictures.h"
#include "ui/dialogs/widgetdialogs.h"
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenu>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>
#include <QMimeData>

namespace {
WidgetDialogs *makeOwnSeam(DialogSeam *seam)
{
    return seam ? nullptr : new WidgetDialogs;
}

// Colours of the HTML lexer that stay readable on the green-grey page background.
struct StyleColour
{
    int style;
    QColor colour;
    bool bold = false;
};
const StyleColour HtmlColours[] = {
    {QsciLexerHTML::Default, QColor(0, 0, 0)},
    {QsciLexerHTML::Tag, QColor(0, 0, 140), true},
    {QsciLexerHTML::UnknownTag, QColor(120, 0, 0)},
    {QsciLexerHTML::Attribute, QColor(90, 0, 90)},
    {QsciLexerHTML::UnknownAttribute, QColor(120, 0, 0)},
    {QsciLexerHTML::HTMLNumber, QColor(0, 70, 90)},
    {QsciLexerHTML::HTMLDoubleQuotedString, QColor(110, 30, 0)},
    {QsciLexerHTML::HTMLSingleQuotedString, QColor(110, 30, 0)},
    {QsciLexerHTML::OtherInTag, QColor(60, 0, 100)},
    {QsciLexerHTML::HTMLComment, QColor(60, 60, 60)},
    {QsciLexerHTML::Entity, QColor(110, 0, 60)},
    {QsciLexerHTML::XMLTagEnd, QColor(0, 0, 140)},
    {QsciLexerHTML::Script, QColor(0, 0, 140)},
    {QsciLexerHTML::ASPAtStart, QColor(0, 0, 0)},
    {QsciLexerHTML::ASPStart, QColor(140, 0, 0), true},
    {QsciLexerHTML::JavaScriptKeyword, QColor(0, 0, 150), true},
    {QsciLexerHTML::JavaScriptComment, QColor(60, 60, 60)},
    {QsciLexerHTML::JavaScriptCommentLine, QColor(60, 60, 60)},
    {QsciLexerHTML::JavaScriptDoubleQuotedString, QColor(110, 30, 0)},
    {QsciLexerHTML::JavaScriptSingleQuotedString, QColor(110, 30, 0)},
    {QsciLexerHTML::ASPVBScriptKeyword, QColor(0, 0, 150), true},
    {QsciLexerHTML::ASPVBScriptComment, QColor(60, 60, 60)},
    {QsciLexerHTML::ASPVBScriptString, QColor(110, 30, 0)},
};
}

MainWindow::MainWindow(DialogSeam *seam, QWidget *parent)
    : QMainWindow(parent),
      m_ownSeam(makeOwnSeam(seam)),
      m_seam(seam ? *seam : *m_ownSeam),
      m_area(new QWidget(this)),
      m_editor(new QsciScintilla(m_area)),
      m_page(m_editor),
      m_common(m_seam),
      m_document(m_page, m_common, m_seam)
{
    if (m_ownSeam)
        m_ownSeam->setParent(this);
    connect(this, &MainWindow::closing, &m_events, &WindowEvents::closing);
    connect(this, &MainWindow::fontChosen, &m_events, &WindowEvents::fontChosen);
    connect(this, &MainWindow::backgroundChosen, &m_events, &WindowEvents::backgroundChosen);
    setWindowTitle(QStringLiteral("Zantry-简易网页制作系统 V2.0"));
    setWindowIcon(toolbarPicture(u"app"));
    setCentralWidget(m_area);
    m_area->installEventFilter(this);

    m_toolbar = new TabbedToolbar([this](const Action &a) { trigger(a); }, m_area);
    m_toolbar->setGeometry(0, 0, 696, arrange::ToolbarHeight);
    m_panel = new ReferencePanel(m_area);
    m_panel->setGeometry(0, arrange::ToolbarHeight, arrange::PanelWidth, 419);
    connect(m_panel, &ReferencePanel::insertRequested, this, [this](const QString &text) { m_page.InsertAtCaret(text); });
    createEditor();

    m_status = new StatusBar(this);
    setStatusBar(m_status);
    connect(&m_page, &PageBuffer::statusChanged, m_status, &StatusBar::showStatus);

    createMenus();
    new TagEditController(*this, DialogContext{m_page, m_common, m_seam, [this](const QColor &c) { setEditorBackground(c); }});
    // Find and replace, go to line, line numbers and tag marks.
    new FindController(*this, session(), m_editor);
    new CheckController(*this, session()); // 检查网页: owned by the window
    new FindInFilesController(*this); // 在文件中查找/替换: the panel is made when first used
    m_preview = std::make_unique<PreviewController>(*this);

    // The outer size the layout rule is written for is 702 x 551; the client area is that less the frame.
    resize(702 - arrange::FrameWidth,
           551 - arrange::FrameHeight + menuBar()->sizeHint().height() + m_status->sizeHint().height());

    // Every run opens on a new HTML page.
    m_document.insertTemplate(templates::Kind::Html);
    m_desktop = new DesktopController(*this);
    m_recovery = new RecoveryController(*this, m_seam);
    m_site = new SiteController(*this);
    connect(m_site, &SiteController::siteChanged, &m_events, &WindowEvents::siteChanged);
    new PublishController(*this);
}

MainWindow::~MainWindow()
{
    // It writes what is pending from the page, so it goes while the page is still here.
    delete m_recovery;
    m_editorBar = nullptr;
}

void MainWindow::createEditor()
{
    m_editor->setObjectName(QStringLiteral("editor"));
    m_editor->setGeometry(arrange::PanelWidth, arrange::ToolbarHeight, 536, 421);
    m_lexer = new PageLexer(m_editor);
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    font.setPointSize(10);
    m_lexer->setDefaultFont(font);
    m_lexer->setFont(font, -1);
    m_lexer->setDefaultColor(Qt::black);
    m_lexer->setColor(Qt::black, -1);
    for (const StyleColour &s : HtmlColours) {
        m_lexer->setColor(s.colour, s.style);
        if (s.bold) {
            QFont bold = font;
            bold.setBold(true);
            m_lexer->setFont(bold, s.style);
        }
    }
    m_editor->setLexer(m_lexer);
    setEditorBackground(appearance::EditorBackground);
    m_editor->setCaretForegroundColor(Qt::black);
    m_editor->setSelectionBackgroundColor(QColor(40, 70, 140));
    m_editor->setSelectionForegroundColor(Qt::white);
    m_editor->setMarginWidth(0, 0);
    m_editor->setMarginWidth(1, 0);
    m_editor->setWrapMode(QsciScintilla::WrapNone);
    // The editor's own context menu gives way to 鼠标菜单, opened on the right-button release.
    m_editor->setContextMenuPolicy(Qt::NoContextMenu);
    m_editor->viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    m_editor->viewport()->installEventFilter(this);
}

void MainWindow::createMenus()
{
    for (const CommandRow &row : commandtable::rows()) {
        if (!row.path)
            continue;
        const QString path = QString::fromUtf8(row.path);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString parentPath = slash < 0 ? QString() : path.left(slash);
        const QString caption = path.mid(slash + 1);
        switch (row.kind) {
        case CommandRow::Kind::Menu: {
            auto *menu = new QMenu(caption, this);
            m_menus.insert(path, menu);
            if (path != QString::fromUtf8(commandtable::ContextMenu))
                menuBar()->addMenu(menu);
            break;
        }
        case CommandRow::Kind::Submenu: {
            auto *menu = m_menus.value(parentPath)->addMenu(caption);
            m_menus.insert(path, menu);
            break;
        }
        case CommandRow::Kind::Separator:
            m_menus.value(path)->addSeparator();
            break;
        case CommandRow::Kind::Command: {
            QAction *action = m_menus.value(parentPath)->addAction(caption);
            const Action what = row.action;
            if (what.kind == Action::Kind::Part) {
                const QString id = QString::fromUtf8(row.id);
                connect(action, &QAction::triggered, this, [this, id] {
                    if (const auto handler = m_handlers.value(id))
                        handler();
                });
            } else {
                connect(action, &QAction::triggered, this, [this, what] { trigger(what); });
            }
            action->setCheckable(row.checkable);
            // The row's own keys hold on every desktop; the desktop's standard keys come after them.
            QList<QKeySequence> keys;
            if (row.keys)
                keys << QKeySequence(QString::fromUtf8(row.keys), QKeySequence::PortableText);
            if (row.standardKey) {
                for (const QKeySequence &k : QKeySequence::keyBindings(QKeySequence::StandardKey(row.standardKey)))
                    if (!keys.contains(k))
                        keys << k;
            }
            action->setShortcuts(keys);
            m_actions.insert(path, action);
            if (row.id)
                m_commands.insert(QString::fromUtf8(row.id), action);
            break;
        }
        case CommandRow::Kind::Button:
            break;
        }
    }
}

QString MainWindow::siteFolder() const
{
    return m_site ? m_site->root() : QString();
}

void MainWindow::showMessage(const QString &text, int milliseconds)
{
    m_status->showMessage(text, milliseconds);
}

void MainWindow::addStatusPart(QWidget *part, int stretch)
{
    m_status->addPart(part, stretch);
}

void MainWindow::setCommandHandler(const QString &id, std::function<void()> handler)
{
    m_handlers.insert(id, std::move(handler));
}

QMenu *MainWindow::contextMenu() const
{
    return m_menus.value(QString::fromUtf8(commandtable::ContextMenu));
}

void MainWindow::trigger(const Action &action)
{
    switch (action.kind) {
    case Action::Kind::None:
        break;
    case Action::Kind::Snippet: {
        const PageSession::EditGroup group(m_page.session());
        for (const QString &piece : markup::snippetPieces(markup::SnippetId(action.arg)))
            m_page.InsertAtCaret(piece);
        break;
    }
    case Action::Kind::Dialog:
        openDialog(DialogId(action.arg), this,
                   DialogContext{m_page, m_common, m_seam, [this](const QColor &c) {
                                     setEditorBackground(c);
                                     emit backgroundChosen(c);
                                 }});
        break;
    case Action::Kind::File:
        switch (action.arg) {
        case Action::NewHtml: m_document.newPage(templates::Kind::Html); break;
        case Action::NewAsp: m_document.newPage(templates::Kind::Asp); break;
        case Action::NewCss: m_document.newPage(templates::Kind::Css); break;
        case Action::Open: m_document.openPage(); break;
        case Action::Save:
        case Action::SaveAs: m_document.SavePage(); break;
        }
        break;
    case Action::Kind::Edit:
        runEdit(action.arg);
        break;
    case Action::Kind::ReferenceTab:
        m_panel->setCurrentIndex(action.arg);
        break;
    case Action::Kind::Option:
        if (action.arg == Action::Font)
            chooseFont();
        else
            m_seam.inform(QStringLiteral("即时帮助"), QStringLiteral("暂时无帮助！"));
        break;
    case Action::Kind::Close:
        close();
        break;
    case Action::Kind::Part: // bound to its handler by id when the menus are made
        break;
    }
}

void MainWindow::runEdit(int command)
{
    switch (command) {
    case Action::Undo: m_page.Undo(); break;
    case Action::Cut: m_page.Cut(); break;
    case Action::Copy: m_page.Copy(); break;
    case Action::Paste: m_page.Paste(); break;
    // Removes the selection without going through the clipboard, so whatever it holds stays.
    case Action::Delete: m_page.DeleteSelection(); break;
    case Action::SelectAll: m_page.SelectAll(); break;
    }
}

void MainWindow::refreshEditMenu()
{
    const bool selection = m_page.GetSelectionLength() > 0;
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    const auto enable = [this](const char *id, bool on) {
        if (QAction *action = commandAction(QString::fromLatin1(id)))
            action->setEnabled(on);
    };
    enable("edit.undo", m_page.CanUndo());
    enable("edit.paste", clip && clip->hasText());
    enable("edit.cut", selection);
    enable("edit.copy", selection);
    enable("edit.delete", selection);
}

void MainWindow::chooseFont()
{
    m_page.SelectAll();
    DialogSeam::FontChoice preset;
    const QFont current = m_lexer->font(QsciLexerHTML::Default);
    preset.family = current.family();
    preset.pointSize = current.pointSize() > 0 ? current.pointSize() : 10;
    preset.colour = m_lexer->color(QsciLexerHTML::Default);
    const auto chosen = m_common.showFontDialog(preset);
    if (!chosen)
        return;
    DialogSeam::FontChoice applied = *chosen;
    // Left as it was preset, the colour keeps the syntax colours.
    if (applied.colour == preset.colour)
        applied.colour = QColor();
    applyFont(applied);
    emit fontChosen(applied);
    m_page.SelectAll();
}

void MainWindow::applyFont(const DialogSeam::FontChoice &choice)
{
    for (int style = 0; style <= 127; ++style) {
        if (m_lexer->description(style).isEmpty())
            continue;
        QFont font(choice.family, choice.pointSize);
        font.setBold(choice.bold);
        font.setItalic(choice.italic);
        font.setUnderline(choice.underline);
        m_lexer->setFont(font, style);
    }
    m_lexer->setDefaultFont(QFont(choice.family, choice.pointSize));
    if (choice.colour.isValid()) {
        m_lexer->setColor(choice.colour, -1);
        m_lexer->setDefaultColor(choice.colour);
    }
}

void MainWindow::setEditorBackground(const QColor &colour)
{
    m_lexer->setDefaultPaper(colour);
    m_lexer->setPaper(colour, -1);
    m_editor->setPaper(colour);
}

void MainWindow::arrange()
{
    const QSize client = m_area->size();
    // The side panel narrows the first design's regions; without it they are as they were.
    int side = 0;
    if (m_sidePanel && !m_sidePanel->isHidden()) {
        constexpr int EditorLeft = 120;
        side = std::clamp(m_sidePanel->sizeHint().width(), 0, std::max(0, client.width() - arrange::PanelWidth - EditorLeft));
    }
    const Arrangement a = ArrangeMainWindow(client.width() - side + arrange::FrameWidth, client.height() + arrange::FrameHeight);
    m_toolbar->setGeometry(0, 0, a.toolbarWidth + side, arrange::ToolbarHeight);
    if (side > 0)
        m_sidePanel->setGeometry(0, arrange::ToolbarHeight, side, a.panelHeight);
    const int left = side + arrange::PanelWidth;
    m_panel->setGeometry(side, arrange::ToolbarHeight, arrange::PanelWidth, a.panelHeight);
    int editorHeight = a.editorHeight;
    int barHeight = 0;
    if (m_editorBar && !m_editorBar->isHidden()) {
        barHeight = std::min(editorHeight, m_editorBar->sizeHint().height());
        m_editorBar->setGeometry(left, arrange::ToolbarHeight, a.editorWidth, barHeight);
        editorHeight -= barHeight;
    }
    const int top = arrange::ToolbarHeight + barHeight;
    for (QWidget *below : std::as_const(m_belowEditor)) {
        if (below->isHidden())
            continue;
        const int height = std::min(below->sizeHint().height(), editorHeight / 2);
        editorHeight -= height;
        below->setGeometry(left, top + editorHeight, a.editorWidth, height);
    }
    if (m_editorFooter && m_editorFooter->isVisibleTo(m_area)) {
        const int footer = std::min(editorHeight, m_editorFooter->sizeHint().height());
        editorHeight -= footer;
        m_editorFooter->setGeometry(left, top + editorHeight, a.editorWidth, footer);
    }
    m_editor->setGeometry(left, top, a.editorWidth, editorHeight);
}

void MainWindow::setSidePanel(QWidget *panel)
{
    if (m_sidePanel)
        m_sidePanel->removeEventFilter(this);
    m_sidePanel = panel;
    if (panel) {
        panel->setParent(m_area);
        panel->installEventFilter(this);
    }
    makeRoomForSidePanel();
    arrange();
}

void MainWindow::makeRoomForSidePanel()
{
    // The window grows by the panel's width while the screen has room, so the editor keeps
    // the column it had; it gives the same width back when the panel goes.
    const bool shown = m_sidePanel && !m_sidePanel->isHidden();
    if (isMaximized() || isFullScreen()) {
        m_sideGrowth = 0;
        return;
    }
    if (shown && m_sideGrowth == 0) {
        int room = m_sidePanel->sizeHint().width();
        if (const QScreen *s = screen())
            room = std::clamp(s->availableGeometry().right() - frameGeometry().right(), 0, room);
        if (room > 0) {
            m_sideGrowth = room;
            resize(width() + room, height());
        }
    } else if (!shown && m_sideGrowth > 0) {
        resize(std::max(minimumWidth(), width() - m_sideGrowth), height());
        m_sideGrowth = 0;
    }
}

void MainWindow::openWindow(const QString &path, const QString &site)
{
    LaunchPlan plan;
    if (!path.isEmpty())
        plan.files << path;
    plan.site = site;
    openWindows(plan, m_ownSeam ? nullptr : &m_seam);
}

void MainWindow::setEditorFooter(QWidget *footer)
{
    m_editorFooter = footer;
    arrange();
}

void MainWindow::addBelowEditor(QWidget *widget)
{
    widget->setParent(m_area);
    widget->hide();
    widget->installEventFilter(this);
    m_belowEditor.append(widget);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_document.closePrompt()) {
        event->accept();
        emit closing();
    } else
        event->ignore();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_area && event->type() == QEvent::Resize)
        || ((m_belowEditor.contains(watched) || (m_sidePanel && watched == m_sidePanel))
            && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))) {
        if (m_sidePanel && watched == m_sidePanel)
            makeRoomForSidePanel();
        arrange();
    } else if (watched == m_editor->viewport()) {
        if (event->type() == QEvent::ContextMenu)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::RightButton) {
                refreshEditMenu();
                contextMenu()->exec(mouse->globalPosition().toPoint());
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
