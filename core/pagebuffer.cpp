#include "core/pagebuffer.h"
#include <Qsci/qsciscintilla.h>

PageBuffer::PageBuffer(QsciScintilla *editor, QObject *parent) : QObject(parent), m_editor(editor)
{
    m_editor->setUtf8(true);
    // Keep line breaks as they are in the page; new ones typed by the user are CR LF.
    m_editor->setEolMode(QsciScintilla::EolWindows);
    m_editor->setEolVisibility(false);
    connect(m_editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int, int, int, int, int, int, int) { onModified(position, type); });
    connect(m_editor, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { refreshCaret(); });
    m_status.size = sizeText(0);
}

QByteArray PageBuffer::GetText() const
{
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const char *data = static_cast<const char *>(m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return QByteArray(data, length);
}

QString PageBuffer::text() const
{
    return QString::fromUtf8(GetText());
}

void PageBuffer::SetText(QByteArrayView document)
{
    m_editor->SendScintilla(QsciScintillaBase::SCI_TARGETWHOLEDOCUMENT);
    m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(document.size()), document.data());
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
    refreshCaret();
}

void PageBuffer::InsertAtCaret(const QString &text)
{
    InsertAtCaret(QByteArrayView(text.toUtf8()));
}

void PageBuffer::InsertAtCaret(QByteArrayView document)
{
    m_editor->SendScintilla(QsciScintillaBase::SCI_TARGETFROMSELECTION);
    const long start = m_editor->SendScintilla(QsciScintillaBase::SCI_GETTARGETSTART);
    if (document.isEmpty() && m_editor->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND) == start)
        return;
    m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(document.size()), document.data());
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, start + long(document.size()));
    refreshCaret();
}

int PageBuffer::GetSelectionLength() const
{
    return int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)
               - m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
}

void PageBuffer::SelectAll()
{
    m_editor->SendScintilla(QsciScintillaBase::SCI_SELECTALL);
}

int PageBuffer::GetLineCount() const
{
    return int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
}

int PageBuffer::GetCaretLine() const
{
    const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    return int(m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos)) + 1;
}

int PageBuffer::GetCaretColumn() const
{
    const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    return int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCOLUMN, pos)) + 1;
}

bool PageBuffer::CanUndo() const
{
    return m_editor->SendScintilla(QsciScintillaBase::SCI_CANUNDO) != 0;
}

void PageBuffer::Undo()
{
    m_editor->SendScintilla(QsciScintillaBase::SCI_UNDO);
    refreshCaret();
}

void PageBuffer::Cut()
{
    m_editor->SendScintilla(QsciScintillaBase::SCI_CUT);
    refreshCaret();
}

void PageBuffer::Copy()
{
    m_editor->SendScintilla(QsciScintillaBase::SCI_COPY);
}

void PageBuffer::Paste()
{
    m_editor->SendScintilla(QsciScintillaBase::SCI_PASTE);
    refreshCaret();
}

void PageBuffer::DeleteSelection()
{
    if (GetSelectionLength() > 0)
        m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, "");
    refreshCaret();
}

void PageBuffer::loadDocument(const DecodedPage &page)
{
    m_format = page.format;
    SetText(page.document);
    m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    PageChanged(); // the size depends on the new format even when the bytes are the same
}

void PageBuffer::setModified(int modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(m_modified);
}

void PageBuffer::setFormat(const PageFormat &format)
{
    m_format = format;
    PageChanged();
}

qint64 PageBuffer::encodedLength() const
{
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const char *data = static_cast<const char *>(m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return pagefile::encodedLength(QByteArrayView(data, length), m_format);
}

void PageBuffer::onModified(int, int modificationType)
{
    if (modificationType & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT))
        PageChanged();
}

void PageBuffer::PageChanged()
{
    m_status.size = sizeText(encodedLength());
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
    if (line == m_status.caretLine && column == m_status.caretColumn)
        return;
    m_status.caretLine = line;
    m_status.caretColumn = column;
    emit statusChanged(m_status);
}
