/*
 * Ties a window's page session to the desktop: a status-bar label naming the encoding and
 * line-break style the page will be saved with, the recent-files menu, the reopen and convert
 * commands, opening files by drop, and the font, background and geometry kept in Settings. The
 * constructor builds the label, registers command handlers by row id, then connects session
 * signals so the line-break counts stay current. Ordinary edits are folded in one by one through
 * applyChange, while undo and redo only raise m_recountDue, and one full recount runs when
 * changesDelivered fires. restoreOptions must run before geometry is ever written, since
 * m_restored gates that write.
 */
#include "ui/desktop/desktopcontroller.h"
#include "core/pagefile/declarationupdate.h"
#include "core/pagefile/pagefilemessages.h"
#include "core/page/pagesession.h"
#include "core/desktop/settings.h"
#include "ui/recentmenu.h"
#include "ui/windowhost.h"
#include "ui/statusbar.h"
#include <Qsci/qsciscintilla.h>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace {

const QString Title = QStringLiteral("Zantry");

// The keys of the options a window remembers.
namespace key {
const QString FontFamily = QStringLiteral("font/family");
const QString FontSize = QStringLiteral("font/pointSize");
const QString FontBold = QStringLiteral("font/bold");
const QString FontItalic = QStringLiteral("font/italic");
const QString FontUnderline = QStringLiteral("font/underline");
const QString FontColour = QStringLiteral("font/colour");
const QString Background = QStringLiteral("view/background");
const QString Geometry = QStringLiteral("window/geometry");
}

// Pairs a command row id with the format its handler converts the page to; createCommands
// registers one handler per entry.
struct Conversion
{
    const char *id;
    PageFormat format;
};

// The ids must equal the command rows' ids, because handlers are found by that string; the second
// PageFormat field is true only for the BOM variant.
const Conversion Conversions[] = {
    {"file.convert.UTF-8", PageFormat{"UTF-8", false}},
    {"file.convert.UTF-8 BOM", PageFormat{"UTF-8", true}},
    {"file.convert.GB18030", PageFormat{"GB18030", false}},
};

// The local files a drag carries, or none when it carries anything else.
QStringList localFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    // A single non-local URL makes the whole drag count as none, so a mix of files and links is
    // neither accepted nor partly opened.
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        files.append(url.toLocalFile());
    }
    return files;
}

// Any style other than Lf and Cr, CrLf included, maps to Windows line ends.
QsciScintilla::EolMode eolMode(LineBreakStyle style)
{
    switch (style) {
    case LineBreakStyle::Lf: return QsciScintilla::EolUnix;
    case LineBreakStyle::Cr: return QsciScintilla::EolMac;
    default: return QsciScintilla::EolWindows;
    }
}

}

DesktopController::DesktopController(WindowHost &window)
    : QObject(window.hostWidget()), m_window(window), m_session(window.page().session()), m_recent(Settings::instance())
{
    m_formatPart = new QLabel(window.hostWidget());
    m_formatPart->setObjectName(QLatin1String(StatusPartName));
    m_formatPart->setFrameShape(QFrame::Panel);
    m_formatPart->setFrameShadow(QFrame::Sunken);
    // Takes the room left of the bar, so that the window's smallest size stays what it was.
    m_formatPart->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    window.addStatusPart(m_formatPart, 1);

    // fillRecentMenu, called inside, reads m_recent, which the initializer list has already built.
    createCommands();

    connect(&m_session, &PageSession::changed, this, &DesktopController::followChange);
    connect(&m_session, &PageSession::editGroupEnded, this, &DesktopController::recountLineBreaks);
    // Fires once an undo or redo has sent all its changes; std::exchange clears the flag so one
    // recount covers the whole batch.
    connect(&m_session, &PageSession::changesDelivered, this, [this] {
        if (std::exchange(m_recountDue, false))
            recountLineBreaks();
    });
    connect(&m_session, &PageSession::reset, this, [this] {
        // A page that comes in anew types line breaks as the editor always has.
        m_typed = LineBreakStyle::CrLf;
        for (QsciScintilla *view : m_session.views())
            view->setEolMode(QsciScintilla::EolWindows);
        recountLineBreaks();
    });
    connect(&m_session, &PageSession::formatChanged, this, &DesktopController::showFormat);
    connect(&m_session, &PageSession::loaded, this, [this](const QString &path) { m_recent.add(path); });
    connect(&m_session, &PageSession::saved, this, [this](const QString &path) { m_recent.add(path); });
    connect(&m_recent, &RecentFiles::changed, this, &DesktopController::fillRecentMenu);
    connect(&window.events(), &WindowEvents::fontChosen, this, &DesktopController::rememberFont);
    connect(&window.events(), &WindowEvents::backgroundChosen, this,
            [](const QColor &colour) { Settings::instance().setText(key::Background, colour.name()); });

    // The host widget's filter sees drags and the Hide at close; the editor viewport gets the same
    // filter because drags over the text arrive there rather than at the host.
    window.hostWidget()->setAcceptDrops(true);
    window.hostWidget()->installEventFilter(this);
    window.editor()->viewport()->installEventFilter(this);
    // First count for whatever the session already holds, so the label is filled before any signal
    // arrives.
    recountLineBreaks();
}

void DesktopController::createCommands()
{
    // The path follows the command table's form, top-level caption with its blanks; the menu's
    // first existing action becomes the end marker handed to ::fillRecentMenu.
    m_recentMenu = m_window.menu(QStringLiteral("  文件  /最近打开的文件"));
    const QList<QAction *> actions = m_recentMenu->actions();
    m_recentEnd = actions.isEmpty() ? nullptr : actions.first();
    m_window.setCommandHandler(QStringLiteral("file.recent.clear"), [this] { m_recent.clear(); });
    fillRecentMenu();

    // One handler per encoding, under "file.reopen." followed by the encoding name; the encoding
    // is captured by value for the lambda.
    for (const QByteArray &encoding : reopenEncodings()) {
        m_window.setCommandHandler(QStringLiteral("file.reopen.") + QString::fromLatin1(encoding),
                                   [this, encoding] { reopenWithEncoding(encoding); });
    }
    for (const Conversion &conversion : Conversions) {
        const PageFormat format = conversion.format;
        m_window.setCommandHandler(QString::fromUtf8(conversion.id), [this, format] { convertTo(format); });
    }
    m_window.setCommandHandler(QStringLiteral("file.lineBreaks.CRLF"), [this] { convertLineBreaks("\r\n"); });
    m_window.setCommandHandler(QStringLiteral("file.lineBreaks.LF"), [this] { convertLineBreaks("\n"); });
}

void DesktopController::fillRecentMenu()
{
    ::fillRecentMenu(m_recentMenu, m_recentEnd, m_recent.paths(), this, [this](const QString &path) { openRecent(path); });
}

void DesktopController::openRecent(const QString &path)
{
    // A path that no longer exists is removed from the list with a warning instead of being
    // opened.
    if (!QFileInfo::exists(path)) {
        m_window.commonDialog().seam().warn(Title, QStringLiteral("文件“%1”已不存在，已从最近打开的文件中删除。").arg(path));
        m_recent.remove(path);
        return;
    }
    openFile(path, true);
}

// Returns false when the close prompt is refused or loading fails; only a successful load adds the
// path to the recent list.
bool DesktopController::openFile(const QString &path, bool prompt)
{
    if (prompt && !m_window.document().closePrompt())
        return false;
    if (!m_window.document().loadFile(path))
        return false;
    m_recent.add(path);
    return true;
}

void DesktopController::goToLine(int line)
{
    const int last = std::max(1, m_session.lineCount());
    m_session.setCaret(m_session.lineStart(std::clamp(line, 1, last) - 1));
    m_window.editor()->ensureCursorVisible();
}

void DesktopController::restoreOptions()
{
    Settings &settings = Settings::instance();
    const QString family = settings.text(key::FontFamily);
    // The font is applied only when a family was saved; a missing colour text gives an invalid
    // QColor.
    if (!family.isEmpty()) {
        DialogSeam::FontChoice font;
        font.family = family;
        font.pointSize = settings.integer(key::FontSize, 10, 1, 400);
        font.bold = settings.flag(key::FontBold, false);
        font.italic = settings.flag(key::FontItalic, false);
        font.underline = settings.flag(key::FontUnderline, false);
        font.colour = QColor(settings.text(key::FontColour));
        m_window.applyFont(font);
    }
    const QColor background(settings.text(key::Background));
    if (background.isValid())
        m_window.setEditorBackground(background);
    const QByteArray geometry = settings.bytes(key::Geometry);
    if (!geometry.isEmpty())
        m_window.hostWidget()->restoreGeometry(geometry);
    // Only from here on may the Hide filter write geometry; a hide before this would store an
    // unrestored size over the saved one.
    m_restored = true;
}

void DesktopController::rememberFont(const DialogSeam::FontChoice &font)
{
    Settings &settings = Settings::instance();
    settings.setText(key::FontFamily, font.family);
    settings.setInteger(key::FontSize, font.pointSize);
    settings.setFlag(key::FontBold, font.bold);
    settings.setFlag(key::FontItalic, font.italic);
    settings.setFlag(key::FontUnderline, font.underline);
    // An invalid colour is stored as empty text, which restoreOptions reads back as an invalid
    // QColor.
    settings.setText(key::FontColour, font.colour.isValid() ? font.colour.name() : QString());
}

void DesktopController::rememberGeometry()
{
    Settings::instance().setBytes(key::Geometry, m_window.hostWidget()->saveGeometry());
}

QString DesktopController::formatText() const
{
    // The encoding label, a space, then a line-break label that takes both the counted style and
    // the style new typing uses.
    return encodingLabel(m_session.format()) + QLatin1Char(' ') + lineBreakLabel(m_lineBreaks.style(), m_typed);
}

void DesktopController::showFormat()
{
    m_formatPart->setText(formatText());
}

void DesktopController::recountLineBreaks()
{
    m_lineBreaks = countLineBreaks(m_session.textView());
    showFormat();
}

void DesktopController::followChange(const PageChange &change)
{
    // Undoing a group comes as several changes without a group's end; count those whole, once
    // for all of them (a long 全部替换 undone is a few hundred).
    if (change.origin == PageChange::Origin::Undo || change.origin == PageChange::Origin::Redo) {
        m_recountDue = true;
        return;
    }
    // before and after are the bytes just outside the inserted range, or -1 at the page's ends, so
    // applyChange can judge a break that straddles the edit's edge; uchar keeps bytes above 127
    // positive and apart from -1.
    const qint64 end = change.position + change.inserted.size();
    const int before = change.position > 0 ? uchar(m_session.textRange(change.position - 1, change.position).at(0)) : -1;
    const int after = end < m_session.length() ? uchar(m_session.textRange(end, end + 1).at(0)) : -1;
    applyChange(m_lineBreaks, change, before, after);
    showFormat();
}

void DesktopController::reopenWithEncoding(const QByteArray &encoding)
{
    DialogSeam &seam = m_window.commonDialog().seam();
    const QString path = m_session.path();
    // A page never saved has no file to read again.
    if (path.isEmpty()) {
        seam.inform(Title, QStringLiteral("这一页还没有文件，无法重新打开。"));
        return;
    }
    const QString label = QString::fromLatin1(encoding);
    // On a modified page anything but Yes, Cancel included, leaves the page untouched.
    if (m_session.isModified()
        && seam.askYesNoCancel(Title, QStringLiteral("这一页已修改。以 %1 重新打开将丢失这些修改，要继续吗？").arg(label))
               != DialogSeam::Answer::Yes)
        return;
    QByteArray bytes;
    pagefile::Error error;
    if (!pagefile::readFile(path, &bytes, &error)) {
        seam.warn(Title, QStringLiteral("无法打开文件“%1”：%2").arg(path, pageFileErrorText(error)));
        return;
    }
    // The bytes are read afresh and decoded as the chosen encoding, then replace the session text
    // with the Load reason.
    const DecodedPage page = pagefile::decodeAs(bytes, encoding);
    m_session.resetText(page.document, page.format, PageSession::ResetReason::Load);
    if (m_session.path() != path)
        m_session.setPath(path);
}

void DesktopController::convertTo(const PageFormat &format)
{
    DialogSeam &seam = m_window.commonDialog().seam();
    QByteArray bytes;
    pagefile::Error error;
    // A trial encoding: a page the format cannot hold is refused with the error and nothing
    // changes.
    if (!pagefile::encode(m_session.textView(), format, &bytes, &error)) {
        seam.warn(Title, QStringLiteral("无法转换为 %1：%2").arg(encodingLabel(format), pageFileErrorText(error)));
        return;
    }
    // The trial bytes are dropped; only the page's format changes, and the file is written by a
    // later save.
    bytes = QByteArray();
    m_window.page().setFormat(format);
    // Empty when the page's charset declarations already agree with the new format, so no question
    // is asked.
    const QList<DeclarationEdit> edits = declarationEdits(m_session.textView(), format);
    if (edits.isEmpty())
        return;
    const QString question = QStringLiteral("这一页声明的字符集与 %1 不符。要把声明改为 %1 吗？").arg(encodingLabel(format));
    if (seam.askYesNoCancel(Title, question) != DialogSeam::Answer::Yes)
        return;
    // One edit group, so one undo reverts all declaration edits; applied from last to first so the
    // earlier offsets stay valid as later replacements change lengths.
    const PageSession::EditGroup group(m_session);
    for (auto it = edits.crbegin(); it != edits.crend(); ++it)
        m_session.replace(it->from, it->to, it->bytes);
}

void DesktopController::convertLineBreaks(QByteArrayView lineBreak)
{
    const QByteArray text = m_session.text();
    const QByteArray converted = ::convertLineBreaks(text, lineBreak);
    // Any break other than "\n" counts as CRLF; the views then type that style from now on.
    m_typed = lineBreak == "\n" ? LineBreakStyle::Lf : LineBreakStyle::CrLf;
    for (QsciScintilla *view : m_session.views())
        view->setEolMode(eolMode(m_typed));
    // Replaces the whole text only when something changed, so an already converted page gets no
    // undo step.
    if (converted != text)
        m_session.replace(0, text.size(), converted);
    // Needed even without a replacement, because the typed style shown in the label may have
    // changed.
    recountLineBreaks();
}

// Drag enter and move are taken only for all-local-file drags; a drop opens just the first file,
// after the close prompt. Returning true keeps the event from the watched widget.
bool DesktopController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (localFiles(drag->mimeData()).isEmpty())
            break;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = localFiles(drop->mimeData());
        if (files.isEmpty())
            break; // text: the editing area inserts it
        drop->acceptProposedAction();
        openFile(files.first(), true);
        return true;
    }
    case QEvent::Hide:
        // Written once as the window closes, not on every move: start-up writes nothing.
        if (watched == m_window.hostWidget() && m_restored)
            rememberGeometry();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
