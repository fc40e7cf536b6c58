#pragma once
#include "core/pagefile/pagefile.h"
#include "core/page/pagesession.h"
#include "core/page/pagestatus.h"
#include <QByteArray>
#include <QObject>
#include <memory>

class QsciScintilla;

// The one edited page as the window's commands see it: the page session's text seen through
// the window's editing area, with its selection and caret. Text crossing this interface is
// the editing area's UTF-8; PageFormat says how it becomes file bytes.
class PageBuffer : public QObject
{
    Q_OBJECT
public:
    // A page of its own, shown in `editor`.
    explicit PageBuffer(QsciScintilla *editor, QObject *parent = nullptr);
    // The page of `session`, seen through `editor` (attached to the session if it is not yet).
    PageBuffer(PageSession &session, QsciScintilla *editor, QObject *parent = nullptr);
    ~PageBuffer() override;

    PageSession &session() const { return *m_session; }

    QByteArray GetText() const;             // the document's bytes, NULs and raw bytes included
    QString text() const;                   // the same as Unicode, for tests and display
    void SetText(QByteArrayView document);  // replaces the whole text and forgets the undo history
    void InsertAtCaret(const QString &text);
    void InsertAtCaret(QByteArrayView document);
    int GetSelectionLength() const;
    void SelectAll();
    int GetLineCount() const;
    int GetCaretLine() const;   // 1-based
    int GetCaretColumn() const; // 1-based
    bool CanUndo() const;
    void Undo();
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection(); // removes the selection without touching the clipboard

    // Replaces the text by a loaded file's document and forgets the undo history.
    void loadDocument(const DecodedPage &page);
    // Replaces the text by the page file at `path`, read block by block, and forgets the undo
    // history. On failure returns false with the reason in `error`; the text is then as it was.
    bool loadFile(const QString &path, QString *error);

    static constexpr qint64 ColourLimit = PageSession::ColourLimit;
    // Whether the editing area keeps colours for the text it holds now. It is decided whenever
    // the whole text is replaced (SetText, loadDocument, loadFile), from the new text's size.
    bool coloured() const;

    // 1 once the text changed (loads and new pages included), 0 after a save wrote the page.
    int Modified() const { return m_modified; }
    void setModified(int modified);

    const PageFormat &format() const { return m_session->format(); }
    void setFormat(const PageFormat &format);

    const PageStatus &status() const { return m_status; }
    // Byte length of the page in its file encoding.
    qint64 encodedLength() const;

signals:
    void statusChanged(const PageStatus &status);
    void modifiedChanged(int modified);

private:
    void connectSession();
    void PageChanged();
    void refreshCaret();

    std::unique_ptr<PageSession> m_ownSession;
    PageSession *m_session;
    QsciScintilla *m_editor;
    PageStatus m_status;
    int m_modified = 0;
};
