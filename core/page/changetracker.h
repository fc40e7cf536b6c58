#pragma once
#include "core/page/accessibilityswitch.h"
#include "core/page/encodedlengthcounter.h"
#include "core/page/pagechange.h"
#include "core/page/shareddocument.h"
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

// Follows a page session's text through the editing area's notifications and hands out each
// change once the editing area has finished it; holds the edits, groups and long edits made
// through the session (see changetracker.cpp). The session passes its signals on.
class ChangeTracker : public QObject, private AccessibilitySwitch::Client
{
    Q_OBJECT
public:
    // Marks an edit made through the session: the changes it makes are closed and handed out
    // when it ends, as made by `origin`.
    class Edit
    {
    public:
        Edit(ChangeTracker &tracker, PageChange::Origin origin) : m_tracker(tracker) { m_tracker.beginEdit(origin); }
        ~Edit() { m_tracker.endEdit(); }
        Edit(const Edit &) = delete;
        Edit &operator=(const Edit &) = delete;

    private:
        ChangeTracker &m_tracker;
    };

    // `format` is the page's, read whenever the length is counted; pages of `colourLimit` bytes or
    // more are held without colours.
    ChangeTracker(const PageFormat &format, qint64 colourLimit);
    ~ChangeTracker() override;

    const SharedDocument &document() const { return m_document; }
    QsciScintilla *primary() const { return m_document.primary(); }
    void attach(QsciScintilla *view);
    void detach(QsciScintilla *view);
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const
    {
        return m_document.send(message, wParam, lParam);
    }

    void beginEdit(PageChange::Origin origin);
    void endEdit();
    void beginGroup();
    void endGroup();
    // Closes the change still open, if any: it is counted and waits to be handed out.
    void close();
    // Hands out the closed changes, unless an edit or a group is still under way.
    void flush();
    void closeAndFlush()
    {
        close();
        flush();
    }

    // The page's length in its format; the changes made so far are counted.
    qint64 encodedLength() { return m_counter.length(); }
    void formatChanged() { m_counter.forget(); }

    // A long edit, made by `edit`: one undo action left open across turns of the event loop,
    // the document read-only in between so that the views add nothing to it.
    void beginLong(const void *edit, std::function<void()> finish);
    void endLong(const void *edit);
    void replaceInLong(const void *edit, qint64 from, qint64 to, QByteArrayView bytes);
    bool inLong() const { return m_long != nullptr; }
    // Has the long edit under way finished before anything else edits or reads the page whole.
    void settleLong();

    // Replaces the whole text and forgets the history.
    void replaceAll(QByteArrayView document);
    // Loads a file straight into the document, block by block; `format` becomes the file's.
    bool load(const QString &path, PageFormat *format, QString *error);

signals:
    void changed(const PageChange &change);
    // After a run of changes handed out together.
    void changesDelivered();
    void editGroupEnded();
    void caretMoved();
    // The views were moved to another document (with colours or without).
    void documentSwapped();
    // Each hand-out is over, changes or none: whether the page is modified may have changed.
    void settled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A change announced but maybe not yet in the text.
    struct Open
    {
        EncodedLengthCounter::Window window;
        qint64 inserted = 0; // bytes the change puts in
        PageChange change;
    };

    void onModified(qint64 position, int type, qint64 length);
    void open(PageChange change, qint64 inserted, qint64 deleted);
    void suspend();
    void resume();
    void accessibilityChanged(bool active) override;
    bool showsView(const QObject *object) const override { return m_document.shows(object); }
    void applyAccessibility(QsciScintilla *view);

    SharedDocument m_document;
    EncodedLengthCounter m_counter;
    int m_fullEventMask = 0;
    bool m_quiet = false;
    bool m_suspended = false;
    std::optional<Open> m_open;
    QList<PageChange> m_ready;
    std::optional<PageChange::Origin> m_origin;
    int m_editDepth = 0;
    int m_groupDepth = 0;
    bool m_groupEnded = false;
    bool m_flushing = false;
    bool m_closeQueued = false;
    const void *m_long = nullptr;
    std::function<void()> m_finishLong;
    bool m_longBusy = false; // finishing the long edit, or making one of its edits
    bool m_wasReadOnly = false;
    bool m_longUndoOpen = false;
};
