/*
 * Joins a page session to a Scintilla editing area: commands reach the editor as Scintilla
 * messages, and the session's signals feed back into the status and the modified flag. Commands
 * that change text hold a PageSession::CommandScope around their messages and refresh the caret
 * after it closes; whole-text replacements go through the session's reset or load.
 */
#include "core/page/pagebuffer.h"
#include "core/page/scintillatext.h"
#include <Qsci/qsciscintilla.h>

namespace {
using Sci = QsciScintillaBase;

}

// The owned session is made first and m_session points into it, which depends on m_ownSession
// being declared before m_session.
PageBuffer::PageBuffer(QsciScintilla *editor, QObject *parent)
    : QObject(parent), m_ownSession(std::make_unique<PageSession>()), m_session(m_ownSession.get()), m_editor(editor)
{
    m_session->attach(editor);
    connectSession();
}

// The session is not owned here and must outlive this buffer.
PageBuffer::PageBuffer(PageSession &session, QsciScintilla *editor, QObject *parent)
    : QObject(parent), m_session(&session), m_editor(editor)
{
    m_session->attach(editor);
    connectSession();
}

PageBuffer::~PageBuffer() = default;

void PageBuffer::connectSession()
{
    // Every change of the text, whatever made it, refreshes the status and marks the page modified.
    connect(m_session, &PageSession::changed, this, [this] { PageChanged(); });
    connect(m_session, &PageSession::reset, this, [this] { PageChanged(); });
    connect(m_session, &PageSession::formatChanged, this, [this] { PageChanged(); });
    connect(m_session, &PageSession::caretMoved, this, [this] { refreshCaret(); });
    // Before any change arrives, the size shown is that of an empty page.
    m_status.size = sizeText(0);
}

QByteArray PageBuffer::GetText() const
{
    // What is saved is a whole page, not one half through a long edit.
    m_session->finishLongEdit();
    return m_session->text();
}

QString PageBuffer::text() const
{
    return QString::fromUtf8(GetText());
}

void PageBuffer::SetText(QByteArrayView document)
{
    m_session->resetText(document, m_session->format(), PageSession::ResetReason::NewPage);
    refreshCaret();
}

void PageBuffer::InsertAtCaret(const QString &text)
{
    // The UTF-8 temporary lives until the call below returns, so the view stays valid.
    InsertAtCaret(QByteArrayView(text.toUtf8()));
}

void PageBuffer::InsertAtCaret(QByteArrayView document)
{
    {
        const PageSession::CommandScope scope(*m_session);
        // The target becomes the selection, so the insertion replaces it; with no selection it is
        // an empty range at the caret.
        m_editor->SendScintilla(Sci::SCI_TARGETFROMSELECTION);
        const long start = m_editor->SendScintilla(Sci::SCI_GETTARGETSTART);
        // Nothing to insert and nothing selected: no edit is made and the caret is not refreshed.
        if (document.isEmpty() && m_editor->SendScintilla(Sci::SCI_GETTARGETEND) == start)
            return;
        m_editor->SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(document.size()), textPointer(document));
        // The caret goes past the inserted bytes: replacing a selection at 5..8 with "ab" leaves
        // the caret at 7.
        m_editor->SendScintilla(Sci::SCI_GOTOPOS, start + long(document.size()));
    }
    refreshCaret();
}

int PageBuffer::GetSelectionLength() const
{
    // Scintilla positions are byte offsets, so this is the selection's length in UTF-8 bytes, not
    // in characters.
    return int(m_editor->SendScintilla(Sci::SCI_GETSELECTIONEND) - m_editor->SendScintilla(Sci::SCI_GETSELECTIONSTART));
}

void PageBuffer::SelectAll()
{
    m_editor->SendScintilla(Sci::SCI_SELECTALL);
}

int PageBuffer::GetLineCount() const
{
    return int(m_editor->SendScintilla(Sci::SCI_GETLINECOUNT));
}

int PageBuffer::GetCaretLine() const
{
    const long pos = m_editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    return int(m_editor->SendScintilla(Sci::SCI_LINEFROMPOSITION, pos)) + 1;
}

int PageBuffer::GetCaretColumn() const
{
    const long pos = m_editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    // SCI_GETCOLUMN counts a tab as reaching the next tab stop; the +1 makes the first column 1.
    return int(m_editor->SendScintilla(Sci::SCI_GETCOLUMN, pos)) + 1;
}

bool PageBuffer::CanUndo() const
{
    return m_session->canUndo();
}

void PageBuffer::Undo()
{
    m_session->undo();
    refreshCaret();
}

void PageBuffer::Cut()
{
    {
        const PageSession::CommandScope scope(*m_session);
        m_editor->SendScintilla(Sci::SCI_CUT);
    }
    refreshCaret();
}

void PageBuffer::Copy()
{
    m_editor->SendScintilla(Sci::SCI_COPY);
}

void PageBuffer::Paste()
{
    {
        const PageSession::CommandScope scope(*m_session);
        m_editor->SendScintilla(Sci::SCI_PASTE);
    }
    refreshCaret();
}

void PageBuffer::DeleteSelection()
{
    {
        const PageSession::CommandScope scope(*m_session);
        // An empty selection sends no message, so no empty edit reaches the session.
        if (GetSelectionLength() > 0)
            m_editor->SendScintilla(Sci::SCI_REPLACESEL, "");
    }
    refreshCaret();
}

void PageBuffer::loadDocument(const DecodedPage &page)
{
    m_session->resetText(page.document, page.format, PageSession::ResetReason::Load);
    refreshCaret();
}

bool PageBuffer::loadFile(const QString &path, QString *error)
{
    if (!m_session->load(path, error))
        return false;
    refreshCaret();
    return true;
}

bool PageBuffer::coloured() const
{
    return m_session->coloured();
}

void PageBuffer::setModified(int modified)
{
    // Setting the same value again emits nothing, so listeners hear only real flips.
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(m_modified);
}

void PageBuffer::setFormat(const PageFormat &format)
{
    // An unchanged format emits no formatChanged, so the status refresh and the modified flag are
    // done here directly.
    if (format == m_session->format())
        PageChanged(); // the flag is set as for any format change
    else
        m_session->setFormat(format);
}

qint64 PageBuffer::encodedLength() const
{
    return m_session->encodedLength();
}

void PageBuffer::PageChanged()
{
    m_status.size = sizeText(m_session->encodedLength());
    m_status.lineCount = QString::number(GetLineCount());
    m_status.caretLine = QString::number(GetCaretLine());
    m_status.caretColumn = QString::number(GetCaretColumn());
    emit statusChanged(m_status);
    setModified(1);
}

void PageBuffer::refreshCaret()
{
    // The caret's position is shown even when it moves without an edit.
    const QString line = QString::number(GetCaretLine());
    const QString column = QString::number(GetCaretColumn());
    // Compared as the shown strings; a caret that has not moved emits no statusChanged.
    if (line == m_status.caretLine && column == m_status.caretColumn)
        return;
    m_status.caretLine = line;
    m_status.caretColumn = column;
    emit statusChanged(m_status);
}
