#pragma once
#include "core/pagefile.h"
#include "core/pagestatus.h"
#include <QByteArray>
#include <QObject>
#include <memory>

class QsciScintilla;

// The one edited page: a thin owner of the editing area, which holds the text,
// selection and caret. Text crossing this interface is the editing area's UTF-8;
// PageFormat says how it becomes file bytes.
class PageBuffer : public QObject
{
    Q_OBJECT
public:
    explicit PageBuffer(QsciScintilla *editor, QObject *parent = nullptr);
    ~PageBuffer() override;

    QsciScintilla *editor() const { return m_editor; }

    QByteArray GetText() const;             // the document's bytes, NULs and raw bytes included
    QString text() const;                   // the same as Unicode, for tests and display
    void SetText(QByteArrayView document);  // replaces the whole text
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

    // Pages of this many bytes of text or more are shown without colours: colouring keeps a
    // style byte for every byte of text, which on such a page is more memory than the text.
    static constexpr qint64 ColourLimit = 16 * 1024 * 1024;
    // Whether the editing area keeps colours for the text it holds now. It is decided whenever
    // the whole text is replaced (SetText, loadDocument, loadFile), from the new text's size.
    bool coloured() const;

    int Modified() const { return m_modified; }
    void setModified(int modified);

    const PageFormat &format() const { return m_format; }
    void setFormat(const PageFormat &format);

    const PageStatus &status() const { return m_status; }
    // Byte length of the page in its file encoding.
    qint64 encodedLength() const;

signals:
    void statusChanged(const PageStatus &status);
    void modifiedChanged(int modified);

private:
    class Changes;

    void PageChanged();
    void refreshCaret();
    void takeDocument(qint64 textBytes);

    QsciScintilla *m_editor;
    PageFormat m_format;
    PageStatus m_status;
    int m_modified = 0;
    std::unique_ptr<Changes> m_changes; // follows the editor's changes and the page's size
};
