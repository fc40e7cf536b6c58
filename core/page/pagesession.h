#pragma once
#include "core/page/pagechange.h"
#include "core/pagefile/pagefile.h"
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class ChangeTracker;
class QsciScintilla;

// One open page: its text (a Scintilla document shared by the views attached to it), the
// format and path of its file, whether it differs from what was last loaded or saved, and
// every change of its text with the exact bytes.
//
// `changed` comes once per change after the editing area has finished it, never from inside
// the editing area's notifications, so a slot may edit the page again. Edits made inside an
// EditGroup are one undo step and reach `changed` together at the group's end, followed by
// `editGroupEnded`. Whole-text replacements by a load or a new page are not changes: they
// come as `reset`.
class PageSession : public QObject
{
    Q_OBJECT
public:
    enum class ResetReason { NewPage, Load, DocumentSwap };
    Q_ENUM(ResetReason)

    // Makes every edit between its construction and destruction one undo step and one burst of
    // `changed`. Groups nest; the outermost one ends the burst.
    class EditGroup
    {
    public:
        explicit EditGroup(PageSession &session);
        ~EditGroup();
        EditGroup(const EditGroup &) = delete;
        EditGroup &operator=(const EditGroup &) = delete;

    private:
        PageSession &m_session;
    };

    // Marks edits made on a view by a command of the window (an insertion at the caret, a cut, a
    // paste): their changes come out as Command changes when the outermost scope ends.
    class CommandScope
    {
    public:
        explicit CommandScope(PageSession &session);
        ~CommandScope();
        CommandScope(const CommandScope &) = delete;
        CommandScope &operator=(const CommandScope &) = delete;

    private:
        PageSession &m_session;
    };

    // One undo step made of edits spread over several turns of the event loop, so that a change
    // of a whole large page never holds up the window. Each of its edits reaches `changed` when
    // made; `editGroupEnded` comes when it ends. While it lasts the views take no edits of their
    // own (they are read-only), and any other edit through the session, a save or a look at the
    // whole text in place first calls `finish`, which must make the remaining edits and end it:
    // nothing lands between its pieces and nothing reads a page half done as if it were whole.
    class LongEdit
    {
    public:
        LongEdit(PageSession &session, std::function<void()> finish);
        ~LongEdit();
        LongEdit(const LongEdit &) = delete;
        LongEdit &operator=(const LongEdit &) = delete;
        // Replaces the bytes from `from` to `to` by `bytes` within the step.
        void replace(qint64 from, qint64 to, QByteArrayView bytes);

    private:
        QPointer<PageSession> m_session;
    };

    explicit PageSession(QObject *parent = nullptr);
    ~PageSession() override;

    // Shows the page in `view`. The first view attached follows the changes; every view gets
    // the page's settings again whenever the document behind it is replaced.
    void attach(QsciScintilla *view);
    void detach(QsciScintilla *view);
    QList<QsciScintilla *> views() const;

    // The text, NULs and raw bytes included.
    QByteArray text() const;
    qint64 length() const;
    QByteArray textRange(qint64 from, qint64 to) const;
    // The whole text in place, valid until the next edit; no copy is made. A long edit under way
    // is finished first.
    QByteArrayView textView() const;
    // Whether a long edit is under way, and finishing it now (before a save).
    bool inLongEdit() const;
    void finishLongEdit() const;

    // Replaces the bytes from `from` to `to` by `bytes` as one undo step; the caret is not moved.
    void replace(qint64 from, qint64 to, QByteArrayView bytes);

    // Replaces the whole text (a new page or a load): the history is forgotten and `reset` comes.
    void resetText(QByteArrayView document, const PageFormat &format, ResetReason reason);
    // Loads the page file at `path` through the page-file reader. On failure returns false with
    // the reason in `error`, and the page is as it was.
    bool load(const QString &path, QString *error);

    // The caret and the selection of the first view, as byte offsets.
    qint64 caret() const;
    qint64 anchor() const;
    void setSelection(qint64 anchor, qint64 caret);
    void setCaret(qint64 position) { setSelection(position, position); }
    int lineCount() const;
    int lineFromPosition(qint64 position) const;     // 0-based
    qint64 lineStart(int line) const;                // 0-based

    bool canUndo() const;
    // Forgets the undo history (after a new page has been filled from its template).
    void clearUndoHistory();
    void undo();
    bool canRedo() const;
    void redo();

    // The file the page was last loaded from or saved to; empty for a page never saved.
    QString path() const { return m_path; }
    void setPath(const QString &path);
    const PageFormat &format() const { return m_format; }
    void setFormat(const PageFormat &format);

    // Whether the text differs from what was last loaded or saved (undoing back clears it).
    bool isModified() const;
    // Records that the page as it stands was written to `path` in its format.
    void markSaved(const QString &path);
    // Makes the page count as modified until it is saved or replaced, its text unchanged (its
    // file was deleted or moved away, so the page is all that is left of it).
    void markUnsaved();

    // The page's length in its file encoding, counted as the page changes.
    qint64 encodedLength() const;

    // Pages of this many bytes of text or more are held without colours (one style byte per
    // byte of text would be more memory than the text).
    static constexpr qint64 ColourLimit = 16 * 1024 * 1024;
    bool coloured() const;

signals:
    void loaded(const QString &path);
    void saved(const QString &path);
    void reset(PageSession::ResetReason reason);
    void changed(const PageChange &change);
    void editGroupEnded();
    // After each run of changes handed out together (one edit, an undo, a group), once the last
    // of them has been handed out.
    void changesDelivered();
    void modifiedChanged(bool modified);
    void formatChanged(const PageFormat &format);
    void pathChanged(const QString &path);
    // The caret or selection of the first view moved.
    void caretMoved();

private:
    void refreshModified();

    QString m_path;
    PageFormat m_format;
    bool m_newPage = false;  // a new page never saved counts as modified
    bool m_modified = false; // as last announced
    std::unique_ptr<ChangeTracker> m_tracker;
};
