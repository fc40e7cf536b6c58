/*
 * The page session over the editing area's document.
 *
 * Change notifications. QScintilla tells assistive technology about every insertion and
 * deletion together with the character offset where it happened, and it finds that offset by
 * counting the characters from the start of the text (SCI_COUNTCHARACTERS) on every change;
 * once the editor has an accessible interface it counts the caret's offset the same way after
 * every change and caret move. Qt creates that interface as soon as any accessibility event
 * names the editor (showing it is enough), screen reader or not. On a large page each keystroke
 * then costs several milliseconds per megabyte of text before the caret.
 *
 * So while no assistive technology is active, the views' modification events leave out the
 * insertion and deletion notifications (SCI_SETMODEVENTMASK), which is where QScintilla
 * hooks its counting, and the views get a plain accessible interface without the caret
 * bookkeeping. The session follows its text through the "before insert" and "before delete"
 * notifications that remain: the first carries the inserted bytes, and at the second the
 * bytes about to go are still there to read. Each one closes the change announced before it,
 * which is in the text by then, and the last change of an operation is closed when the
 * operation returns: at the end of every edit made through the session and of every key or
 * input-method event the first view handles, and for anything else (a drop, a middle-click
 * paste) as soon as control is back in the event loop. When a screen reader is active,
 * QScintilla gets all its notifications and its own accessible interface back, and the session
 * closes each change on those notifications.
 *
 * Closed changes are handed out (`changed`) only where the editing area has finished its work:
 * a slot that edits the page from inside a Scintilla notification would be ignored by it.
 *
 * Size. The page's length in its file encoding is kept as a running count: a change is counted
 * by re-measuring a few bytes around it before and after. The counting rule (pagefile's
 * encodedLength) reads UTF-8 sequences from left to right and counts raw bytes one by one, so a
 * position that holds no UTF-8 continuation byte, or follows three of them, starts a sequence
 * whatever comes before it; cut at such positions on both sides of a change, the text counts the
 * same piece by piece as in one go. Encodings that keep a state between characters (ISO-2022,
 * UTF-16) cannot be counted piece by piece and are recounted whole when the length is asked for.
 */
#include "core/page/pagesession.h"
#include "core/pagefile/pagefilemessages.h"
#include "core/page/scintillatext.h"
#include <Qsci/qsciscintilla.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace {
using Sci = QsciScintillaBase;

constexpr int kQuietEventMask = Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE;
constexpr qint64 kReadBlock = 64 * 1024;
constexpr qint64 kSpareRoom = 64 * 1024;

bool isContinuation(char c)
{
    return (uchar(c) & 0xC0) == 0x80;
}


// Encodings whose length is the sum of their characters' lengths.
bool countsPieceByPiece(const PageFormat &format)
{
    if (format.isUtf8() || format.isGb18030())
        return true;
    static const QRegularExpression stateful(QStringLiteral("2022|utf-?(16|32|7)|ucs|hz"),
                                             QRegularExpression::CaseInsensitiveOption);
    return !stateful.match(QString::fromLatin1(format.encoding)).hasMatch();
}
} // namespace

class PageSession::Tracker : public QObject
{
public:
    // Marks an edit made through the session: the changes it makes are closed and handed out
    // when it ends, as made by `origin`.
    class Edit
    {
    public:
        Edit(Tracker &tracker, PageChange::Origin origin) : m_tracker(tracker) { m_tracker.beginEdit(origin); }
        ~Edit() { m_tracker.endEdit(); }
        Edit(const Edit &) = delete;
        Edit &operator=(const Edit &) = delete;

    private:
        Tracker &m_tracker;
    };

    // The outermost edit names the origin of everything it does.
    void beginEdit(PageChange::Origin origin)
    {
        if (m_editDepth++ == 0)
            m_origin = origin;
    }
    void endEdit()
    {
        if (--m_editDepth > 0)
            return;
        close();
        m_origin.reset();
        flush();
    }

    explicit Tracker(PageSession &session) : m_session(session) {}

    ~Tracker() override
    {
        Accessibility::remove(this);
        for (const QPointer<QsciScintilla> &view : std::as_const(m_views)) {
            if (view)
                view->SendScintilla(Sci::SCI_SETMODEVENTMASK, m_fullEventMask);
        }
        if (m_document && !m_views.isEmpty() && m_views.first())
            m_views.first()->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, m_document);
    }

    QsciScintilla *primary() const { return m_views.isEmpty() ? nullptr : m_views.first().data(); }

    void attach(QsciScintilla *view)
    {
        if (m_views.contains(view))
            return;
        if (m_views.isEmpty()) {
            m_fullEventMask = int(view->SendScintilla(Sci::SCI_GETMODEVENTMASK));
            view->setUtf8(true);
            // Keep line breaks as they are in the page; new ones typed by the user are CR LF.
            view->setEolMode(QsciScintilla::EolWindows);
            view->setEolVisibility(false);
            m_document = reinterpret_cast<void *>(view->SendScintilla(Sci::SCI_GETDOCPOINTER));
            view->SendScintilla(Sci::SCI_ADDREFDOCUMENT, 0UL, m_document);
            m_views.append(view);
            connect(view, &Sci::SCN_MODIFIED, this,
                    [this](int position, int type, const char *, int length, int, int, int, int, int, int) {
                        onModified(position, type, length);
                    });
            // cursorPositionChanged waits for a repaint, which an editor squeezed to nothing by a
            // small window never gets; selectionChanged comes at once with every caret move.
            connect(view, &QsciScintilla::cursorPositionChanged, &m_session, [this] { emit m_session.caretMoved(); });
            connect(view, &QsciScintilla::selectionChanged, &m_session, [this] { emit m_session.caretMoved(); });
            view->installEventFilter(this);
            Accessibility::add(this);
            m_bytes = length();
        } else {
            closeAndFlush();
            m_views.append(view);
            applySettings(view, primary());
            view->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, m_document);
            applySettings(view, primary());
            applyAccessibility(view);
        }
        // The view is half gone by now: its guard is already null, and it must not be looked at.
        connect(view, &QObject::destroyed, this, [this] { m_views.removeIf([](const QPointer<QsciScintilla> &v) { return v.isNull(); }); });
    }

    void detach(QsciScintilla *view)
    {
        const qsizetype at = m_views.indexOf(view);
        if (at <= 0)
            return; // the first view holds the document and follows the changes as long as the session lives
        m_views.removeAt(at);
        view->SendScintilla(Sci::SCI_SETMODEVENTMASK, m_fullEventMask);
        void *own = reinterpret_cast<void *>(view->SendScintilla(Sci::SCI_CREATEDOCUMENT));
        view->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, own);
        view->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, own);
    }

    QList<QsciScintilla *> views() const
    {
        QList<QsciScintilla *> list;
        for (const QPointer<QsciScintilla> &view : m_views) {
            if (view)
                list.append(view);
        }
        return list;
    }

    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const
    {
        return primary()->SendScintilla(message, wParam, lParam);
    }

    qint64 length() const { return primary() ? primary()->SendScintilla(Sci::SCI_GETLENGTH) : 0; }

    QByteArrayView view() const
    {
        const char *text = static_cast<const char *>(primary()->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
        return QByteArrayView(text, length());
    }

    QByteArray read(qint64 from, qint64 to) const
    {
        QByteArray bytes(to - from + 1, Qt::Uninitialized);
        primary()->SendScintilla(Sci::SCI_GETTEXTRANGE, long(from), long(to), bytes.data());
        bytes.chop(1);
        return bytes;
    }

    // Closes the change still open, if any: it is counted and waits in the list to be handed out.
    void close()
    {
        if (!m_open || !primary())
            return;
        Open change = std::move(*m_open);
        m_open.reset();
        if (change.inserted > 0)
            change.change.inserted = read(change.change.position, change.change.position + change.inserted);
        const qint64 bytes = length();
        if (bytes != m_bytes) {
            // The text changed without a notification (another document was attached): count it again.
            m_counted = false;
            m_bytes = bytes;
        } else if (m_counted && countsRunning()) {
            m_length += measure(change.start, change.end) - change.oldLength;
        }
        m_ready.append(std::move(change.change));
    }

    // Hands out the closed changes, unless an edit or a group is still under way.
    void flush()
    {
        if (m_editDepth > 0 || m_groupDepth > 0 || m_flushing)
            return;
        m_flushing = true;
        const bool any = !m_ready.isEmpty();
        while (!m_ready.isEmpty()) {
            const QList<PageChange> ready = std::exchange(m_ready, {});
            for (const PageChange &change : ready)
                emit m_session.changed(change);
        }
        m_flushing = false;
        if (any)
            emit m_session.changesDelivered();
        if (m_groupEnded) {
            m_groupEnded = false;
            emit m_session.editGroupEnded();
        }
        m_session.refreshModified();
    }

    void closeAndFlush()
    {
        close();
        flush();
    }

    void beginGroup()
    {
        if (m_groupDepth++ == 0 && primary())
            send(Sci::SCI_BEGINUNDOACTION);
    }

    void endGroup()
    {
        if (--m_groupDepth > 0)
            return;
        if (primary())
            send(Sci::SCI_ENDUNDOACTION);
        close();
        m_groupEnded = true;
        flush();
    }

    // The page's length in its format; the changes made so far are counted.
    qint64 encodedLength()
    {
        const PageFormat &format = m_session.m_format;
        if (format.isUtf8())
            return length();
        if (!m_counted || !countsRunning()) {
            m_bytes = length();
            m_length = measure(0, m_bytes);
            m_counted = countsRunning();
        }
        return m_length;
    }

    void formatChanged() { m_counted = false; }

    bool quiet() const { return m_quiet; }

    // A long edit: one undo action left open across turns of the event loop, the document
    // read-only in between so that the views add nothing to it.
    void beginLong(PageSession::LongEdit *edit, std::function<void()> finish)
    {
        settleLong();
        closeAndFlush();
        m_long = edit;
        m_finishLong = std::move(finish);
        if (!primary())
            return;
        m_wasReadOnly = send(Sci::SCI_GETREADONLY) != 0;
        send(Sci::SCI_SETREADONLY, 1L);
    }

    void endLong(const PageSession::LongEdit *edit)
    {
        if (!m_long || m_long != edit)
            return;
        m_long = nullptr;
        m_finishLong = {};
        if (primary()) {
            send(Sci::SCI_SETREADONLY, long(m_wasReadOnly));
            if (std::exchange(m_longUndoOpen, false))
                send(Sci::SCI_ENDUNDOACTION);
        }
        close();
        m_groupEnded = true;
        flush();
    }

    void replaceInLong(const PageSession::LongEdit *edit, qint64 from, qint64 to, QByteArrayView bytes)
    {
        // Its own edit never waits for it; the listeners told about the edit afterwards may have
        // it finished, so the rest goes in before anything of theirs.
        const bool busy = std::exchange(m_longBusy, true);
        beginEdit(PageChange::Origin::Replace);
        const bool held = m_long == edit;
        if (held && !std::exchange(m_longUndoOpen, true))
            send(Sci::SCI_BEGINUNDOACTION); // not before: a long edit that edits nothing is no step
        if (held)
            send(Sci::SCI_SETREADONLY, 0L);
        primary()->SendScintilla(Sci::SCI_SETTARGETRANGE, uintptr_t(from), long(to));
        primary()->SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(bytes.size()), textPointer(bytes));
        if (held)
            send(Sci::SCI_SETREADONLY, 1L);
        m_longBusy = busy;
        endEdit();
    }

    // Has the long edit under way finished before anything else edits or reads the page whole.
    void settleLong()
    {
        if (!m_long || m_longBusy)
            return;
        m_longBusy = true;
        const std::function<void()> finish = m_finishLong; // ending the edit clears the member
        if (finish)
            finish();
        m_longBusy = false;
        endLong(m_long);
    }

    // While the whole text is replaced in pieces, nothing is followed piece by piece; once it is
    // in, the page counts it afresh.
    void suspend()
    {
        closeAndFlush();
        m_suspended = true;
    }
    void resume()
    {
        m_suspended = false;
        m_open.reset();
        m_counted = false;
        m_bytes = length();
    }

    void applyAccessibility(bool active)
    {
        m_quiet = !active;
        for (QsciScintilla *view : views())
            applyAccessibility(view);
    }

    void applyAccessibility(QsciScintilla *view)
    {
        view->SendScintilla(Sci::SCI_SETMODEVENTMASK, m_quiet ? kQuietEventMask : m_fullEventMask);
        // The interface made for the other state goes; the right one is made when it is asked for.
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
    }

    // A document's style bytes are made with it, so changing between colours and none takes a
    // new document; every view is moved to it and gets the page's settings again.
    bool takeDocument(qint64 textBytes)
    {
        QsciScintilla *first = primary();
        const bool colour = textBytes < ColourLimit;
        if (coloured() == colour)
            return false;
        const long collecting = first->SendScintilla(Sci::SCI_GETUNDOCOLLECTION);
        const Settings settings = Settings::of(first);

        // The old text goes first, so that the two documents never take memory together.
        first->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0L);
        first->SendScintilla(Sci::SCI_CLEARALL);
        first->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
        const long options = colour ? Sci::SC_DOCUMENTOPTION_DEFAULT : Sci::SC_DOCUMENTOPTION_STYLES_NONE;
        void *document = reinterpret_cast<void *>(first->SendScintilla(Sci::SCI_CREATEDOCUMENT, 0UL, options));
        for (QsciScintilla *view : views()) {
            view->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, document);
            settings.applyTo(view);
        }
        first->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, m_document); // the hold of the old one
        m_document = document;                                             // CREATEDOCUMENT's reference is ours
        first->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, collecting);
        return true;
    }

    bool coloured() const
    {
        return !(send(Sci::SCI_GETDOCUMENTOPTIONS) & Sci::SC_DOCUMENTOPTION_STYLES_NONE);
    }

    // Loads a file straight into the document, block by block.
    bool load(const QString &path, QString *error)
    {
        class Sink : public pagefile::DocumentSink
        {
        public:
            explicit Sink(Tracker &tracker) : m_tracker(tracker) {}
            bool started = false;
            bool swapped = false;
            PageFormat format;

            void start(const PageFormat &f, qint64 documentBytes) override
            {
                started = true;
                format = f;
                swapped = m_tracker.takeDocument(documentBytes) || swapped;
                m_tracker.send(Sci::SCI_CLEARALL);
                // Room to spare: with the buffer full, the first keystroke, or even a look at the
                // whole text, would make the editor copy all of it into a larger one.
                m_tracker.primary()->SendScintilla(Sci::SCI_ALLOCATE, uintptr_t(documentBytes + kSpareRoom));
            }
            void append(QByteArrayView text) override
            {
                m_tracker.primary()->SendScintilla(Sci::SCI_APPENDTEXT, uintptr_t(text.size()), textPointer(text));
            }

        private:
            Tracker &m_tracker;
        };

        pagefile::Error failure;
        const auto fail = [&] {
            if (error)
                *error = pageFileErrorText(failure);
            return false;
        };
        // A screen reader is told about the new text in one insertion, as QScintilla reports it.
        if (!m_quiet) {
            QByteArray bytes;
            if (!pagefile::readFile(path, &bytes, &failure))
                return fail();
            const DecodedPage page = pagefile::decode(bytes);
            bytes = QByteArray();
            replaceAll(page.document);
            send(Sci::SCI_SETSAVEPOINT);
            m_session.m_format = page.format;
            return true;
        }
        // Should the file fail once the editor has started taking it, the page goes back to this.
        const QByteArray before = read(0, length());
        suspend();
        send(Sci::SCI_SETUNDOCOLLECTION, 0L);
        Sink sink(*this);
        const bool read = pagefile::readDocument(path, sink, &failure);
        if (!read)
            fail();
        if (!read && sink.started) {
            takeDocument(before.size());
            send(Sci::SCI_CLEARALL);
            primary()->SendScintilla(Sci::SCI_APPENDTEXT, uintptr_t(before.size()), textPointer(before));
        }
        if (sink.started) {
            send(Sci::SCI_EMPTYUNDOBUFFER);
            send(Sci::SCI_GOTOPOS, 0L);
        }
        send(Sci::SCI_SETUNDOCOLLECTION, 1L);
        if (read) {
            send(Sci::SCI_SETSAVEPOINT);
            m_session.m_format = sink.format;
        }
        resume();
        if (sink.swapped)
            emit m_session.reset(ResetReason::DocumentSwap);
        return read;
    }

    // Replaces the whole text and forgets the history.
    void replaceAll(QByteArrayView document)
    {
        suspend();
        const bool swapped = takeDocument(document.size());
        send(Sci::SCI_SETUNDOCOLLECTION, 0L);
        send(Sci::SCI_TARGETWHOLEDOCUMENT);
        primary()->SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(document.size()), textPointer(document));
        send(Sci::SCI_EMPTYUNDOBUFFER);
        send(Sci::SCI_SETUNDOCOLLECTION, 1L);
        send(Sci::SCI_GOTOPOS, 0L);
        resume();
        if (swapped)
            emit m_session.reset(ResetReason::DocumentSwap);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != primary() || (event->type() != QEvent::KeyPress && event->type() != QEvent::InputMethod))
            return false;
        // Handing the event to the editor here lets the change it makes be closed before the
        // event returns, as if the editor had notified it. The editor handles these events
        // whether it uses them or not, which is what notify would return after us too.
        const Edit edit(*this, PageChange::Origin::Typing);
        watched->event(event);
        return true;
    }

private:
    // The settings that belong to a view's document, carried to a new one.
    struct Settings
    {
        long eolMode = 0;
        long tabWidth = 8;
        long useTabs = 1;
        QByteArray wordChars;

        static Settings of(QsciScintilla *view)
        {
            Settings s;
            s.eolMode = view->SendScintilla(Sci::SCI_GETEOLMODE);
            s.tabWidth = view->SendScintilla(Sci::SCI_GETTABWIDTH);
            s.useTabs = view->SendScintilla(Sci::SCI_GETUSETABS);
            s.wordChars = QByteArray(view->SendScintilla(Sci::SCI_GETWORDCHARS, 0UL, static_cast<void *>(nullptr)), '\0');
            view->SendScintilla(Sci::SCI_GETWORDCHARS, 0UL, static_cast<void *>(s.wordChars.data()));
            return s;
        }

        void applyTo(QsciScintilla *view) const
        {
            view->SendScintilla(Sci::SCI_SETCODEPAGE, long(Sci::SC_CP_UTF8));
            view->SendScintilla(Sci::SCI_SETEOLMODE, eolMode);
            view->SendScintilla(Sci::SCI_SETTABWIDTH, tabWidth);
            view->SendScintilla(Sci::SCI_SETUSETABS, useTabs);
            view->SendScintilla(Sci::SCI_SETWORDCHARS, uintptr_t(0), textPointer(wordChars));
        }
    };

    static void applySettings(QsciScintilla *view, QsciScintilla *from)
    {
        Settings::of(from).applyTo(view);
    }

    // A change announced but maybe not yet in the text: the window around it to measure again.
    struct Open
    {
        qint64 start = 0;     // where the window starts, the same before and after the change
        qint64 end = 0;       // where it ends once the change is in the text
        qint64 oldLength = 0; // the window's length before the change
        qint64 inserted = 0;  // bytes the change puts in
        PageChange change;
    };

    // Process-wide: whether assistive technology listens, and the plain accessible interface.
    class Accessibility : public QAccessible::ActivationObserver
    {
    public:
        static void add(Tracker *tracker)
        {
            Accessibility &a = instance();
            a.m_trackers.append(tracker);
            tracker->applyAccessibility(a.m_active);
        }

        static void remove(Tracker *tracker)
        {
            if (s_instance)
                s_instance->m_trackers.removeAll(tracker);
        }

        void accessibilityActiveChanged(bool active) override
        {
            m_active = active;
            for (Tracker *tracker : std::as_const(m_trackers))
                tracker->applyAccessibility(active);
        }

    private:
        static Accessibility &instance()
        {
            if (!s_instance) {
                s_instance = new Accessibility;
                s_instance->m_active = QAccessible::isActive();
                QAccessible::installActivationObserver(s_instance);
                QAccessible::installFactory(plainInterface);
                qAddPostRoutine(release);
            }
            return *s_instance;
        }

        static void release()
        {
            QAccessible::removeFactory(plainInterface);
            QAccessible::removeActivationObserver(s_instance);
            delete s_instance;
            s_instance = nullptr;
        }

        // Factories installed last are asked first, so QScintilla's own one is passed over.
        static QAccessibleInterface *plainInterface(const QString &, QObject *object)
        {
            if (!s_instance || s_instance->m_active)
                return nullptr;
            for (const Tracker *tracker : std::as_const(s_instance->m_trackers)) {
                for (const QPointer<QsciScintilla> &view : tracker->m_views) {
                    if (view == object)
                        return new QAccessibleWidget(view, QAccessible::EditableText);
                }
            }
            return nullptr;
        }

        static inline Accessibility *s_instance = nullptr;
        QList<Tracker *> m_trackers;
        bool m_active = false;
    };

    void onModified(qint64 position, int type, qint64 length)
    {
        if (m_suspended)
            return;
        if (type & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE)) {
            close();
            PageChange change;
            change.position = position;
            // The inserted bytes are read once they are in the text (the notification leaves them out).
            if (type & Sci::SC_MOD_BEFOREDELETE)
                change.removed = read(position, position + length);
            change.origin = type & Sci::SC_PERFORMED_UNDO   ? PageChange::Origin::Undo
                            : type & Sci::SC_PERFORMED_REDO ? PageChange::Origin::Redo
                            : m_origin                      ? *m_origin
                                                            : PageChange::Origin::Mouse;
            open(std::move(change), type & Sci::SC_MOD_BEFOREINSERT ? length : 0, type & Sci::SC_MOD_BEFOREDELETE ? length : 0);
        } else if (type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)) {
            close();
        }
    }

    void open(PageChange change, qint64 inserted, qint64 deleted)
    {
        const qint64 bytes = length();
        const qint64 position = change.position;
        Open window;
        if (m_counted && countsRunning()) {
            const qint64 editEnd = position + deleted;
            window.start = startBefore(position);
            const qint64 tail = startAfter(editEnd, bytes) - editEnd;
            window.end = position + inserted + tail;
            window.oldLength = window.start == 0 && editEnd + tail == bytes ? m_length : measure(window.start, editEnd + tail);
        }
        window.change = std::move(change);
        window.inserted = inserted;
        m_bytes = bytes + inserted - deleted;
        m_open = std::move(window);
        // Notifications of their own close the change when assistive technology listens, and an
        // edit closes it when it ends; otherwise the event loop does, as soon as it runs.
        if (m_editDepth == 0 && !m_closeQueued) {
            m_closeQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_closeQueued = false;
                    closeAndFlush();
                },
                Qt::QueuedConnection);
        }
    }

    bool countsRunning() const { return countsPieceByPiece(m_session.m_format); }

    // The nearest position at or before `position` where a sequence starts, found from the
    // bytes before it, which a change at `position` leaves alone.
    qint64 startBefore(qint64 position) const
    {
        const qint64 from = std::max<qint64>(0, position - 4);
        const QByteArray before = read(from, position);
        for (qint64 at = position;; --at) {
            const qint64 i = at - from;
            if (at == 0 || (at < position && !isContinuation(before[i])))
                return at;
            if (i >= 3 && isContinuation(before[i - 1]) && isContinuation(before[i - 2]) && isContinuation(before[i - 3]))
                return at;
        }
    }

    // The nearest position at or after `position` where a sequence starts, found from the
    // bytes from `position` on, which a change ending there leaves alone.
    qint64 startAfter(qint64 position, qint64 bytes) const
    {
        const QByteArray after = read(position, std::min(bytes, position + 3));
        for (qint64 i = 0; i < after.size(); ++i) {
            if (!isContinuation(after[i]))
                return position + i;
        }
        return position + after.size();
    }

    // Length in the page's format of the text between two sequence starts, read in blocks cut at
    // sequence starts.
    qint64 measure(qint64 from, qint64 to) const
    {
        const PageFormat &format = m_session.m_format;
        if (from == 0 && to == length())
            return pagefile::encodedLength(view(), format);
        qint64 total = 0;
        while (from < to) {
            qint64 end = std::min(to, from + kReadBlock);
            const QByteArray block = read(from, std::min(to, end + 3));
            auto startsSequence = [&](qint64 at) {
                const qint64 i = at - from;
                return (isContinuation(block[i - 1]) && isContinuation(block[i - 2]) && isContinuation(block[i - 3]))
                       || !isContinuation(block[i]);
            };
            while (end < to && !startsSequence(end))
                ++end;
            total += pagefile::encodedLength(QByteArrayView(block).first(end - from), format);
            from = end;
        }
        return total;
    }

    PageSession &m_session;
    QList<QPointer<QsciScintilla>> m_views;
    void *m_document = nullptr; // held by the session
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
    qint64 m_length = 0; // the page's length in its format, while m_counted
    bool m_counted = false;
    qint64 m_bytes = 0; // the text's byte length as the notifications left it
    PageSession::LongEdit *m_long = nullptr;
    std::function<void()> m_finishLong;
    bool m_longBusy = false; // finishing the long edit, or making one of its edits
    bool m_wasReadOnly = false;
    bool m_longUndoOpen = false;

    friend class PageSession;
};

PageSession::EditGroup::EditGroup(PageSession &session) : m_session(session)
{
    m_session.m_tracker->settleLong();
    m_session.m_tracker->beginGroup();
}

PageSession::EditGroup::~EditGroup()
{
    m_session.m_tracker->endGroup();
}

PageSession::LongEdit::LongEdit(PageSession &session, std::function<void()> finish) : m_session(&session)
{
    session.m_tracker->beginLong(this, std::move(finish));
}

PageSession::LongEdit::~LongEdit()
{
    if (m_session)
        m_session->m_tracker->endLong(this);
}

void PageSession::LongEdit::replace(qint64 from, qint64 to, QByteArrayView bytes)
{
    if (!m_session || !m_session->m_tracker->primary())
        return;
    const qint64 length = m_session->length();
    from = std::clamp<qint64>(from, 0, length);
    to = std::clamp<qint64>(to, from, length);
    if (from == to && bytes.isEmpty())
        return;
    m_session->m_tracker->replaceInLong(this, from, to, bytes);
}

bool PageSession::inLongEdit() const
{
    return m_tracker->m_long != nullptr;
}

void PageSession::finishLongEdit() const
{
    m_tracker->settleLong();
}

PageSession::PageSession(QObject *parent) : QObject(parent), m_tracker(std::make_unique<Tracker>(*this))
{
    qRegisterMetaType<PageChange>();
}

PageSession::~PageSession() = default;

void PageSession::attach(QsciScintilla *view)
{
    m_tracker->attach(view);
}

void PageSession::detach(QsciScintilla *view)
{
    m_tracker->detach(view);
}

QList<QsciScintilla *> PageSession::views() const
{
    return m_tracker->views();
}

QByteArray PageSession::text() const
{
    return m_tracker->view().toByteArray();
}

qint64 PageSession::length() const
{
    return m_tracker->length();
}

QByteArray PageSession::textRange(qint64 from, qint64 to) const
{
    from = std::clamp<qint64>(from, 0, length());
    to = std::clamp<qint64>(to, from, length());
    return m_tracker->read(from, to);
}

QByteArrayView PageSession::textView() const
{
    m_tracker->settleLong();
    return m_tracker->view();
}

void PageSession::replace(qint64 from, qint64 to, QByteArrayView bytes)
{
    from = std::clamp<qint64>(from, 0, length());
    to = std::clamp<qint64>(to, from, length());
    if (from == to && bytes.isEmpty())
        return;
    m_tracker->settleLong();
    const EditGroup group(*this);
    const Tracker::Edit edit(*m_tracker, PageChange::Origin::Replace);
    QsciScintilla *view = m_tracker->primary();
    view->SendScintilla(Sci::SCI_SETTARGETRANGE, uintptr_t(from), long(to));
    view->SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(bytes.size()), textPointer(bytes));
}

void PageSession::resetText(QByteArrayView document, const PageFormat &format, ResetReason reason)
{
    m_tracker->settleLong();
    m_tracker->replaceAll(document);
    m_format = format;
    m_tracker->formatChanged();
    m_newPage = reason == ResetReason::NewPage;
    if (m_newPage)
        setPath(QString());
    else
        m_tracker->send(Sci::SCI_SETSAVEPOINT);
    emit reset(reason);
    refreshModified();
}

bool PageSession::load(const QString &path, QString *error)
{
    m_tracker->settleLong();
    if (!m_tracker->load(path, error))
        return false;
    m_tracker->formatChanged();
    m_newPage = false;
    setPath(path);
    emit reset(ResetReason::Load);
    emit loaded(path);
    refreshModified();
    return true;
}

qint64 PageSession::caret() const
{
    return m_tracker->send(Sci::SCI_GETCURRENTPOS);
}

qint64 PageSession::anchor() const
{
    return m_tracker->send(Sci::SCI_GETANCHOR);
}

void PageSession::setSelection(qint64 anchor, qint64 caret)
{
    m_tracker->send(Sci::SCI_SETSEL, std::clamp<qint64>(anchor, 0, length()), std::clamp<qint64>(caret, 0, length()));
}

int PageSession::lineCount() const
{
    return int(m_tracker->send(Sci::SCI_GETLINECOUNT));
}

int PageSession::lineFromPosition(qint64 position) const
{
    return int(m_tracker->send(Sci::SCI_LINEFROMPOSITION, position));
}

qint64 PageSession::lineStart(int line) const
{
    return m_tracker->send(Sci::SCI_POSITIONFROMLINE, line);
}

bool PageSession::canUndo() const
{
    return m_tracker->send(Sci::SCI_CANUNDO) != 0;
}

void PageSession::undo()
{
    m_tracker->settleLong();
    const Tracker::Edit edit(*m_tracker, PageChange::Origin::Undo);
    m_tracker->send(Sci::SCI_UNDO);
}

bool PageSession::canRedo() const
{
    return m_tracker->send(Sci::SCI_CANREDO) != 0;
}

void PageSession::redo()
{
    m_tracker->settleLong();
    const Tracker::Edit edit(*m_tracker, PageChange::Origin::Redo);
    m_tracker->send(Sci::SCI_REDO);
}

void PageSession::setPath(const QString &path)
{
    if (m_path == path)
        return;
    m_path = path;
    emit pathChanged(path);
}

void PageSession::setFormat(const PageFormat &format)
{
    m_tracker->closeAndFlush();
    if (m_format == format)
        return;
    m_format = format;
    m_tracker->formatChanged();
    emit formatChanged(format);
}

bool PageSession::isModified() const
{
    return m_newPage || m_tracker->send(Sci::SCI_GETMODIFY) != 0;
}

void PageSession::markSaved(const QString &path)
{
    m_tracker->settleLong();
    m_tracker->closeAndFlush();
    m_tracker->send(Sci::SCI_SETSAVEPOINT);
    m_newPage = false;
    setPath(path);
    emit saved(path);
    refreshModified();
}

void PageSession::markUnsaved()
{
    m_newPage = true;
    refreshModified();
}

void PageSession::refreshModified()
{
    const bool modified = isModified();
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

qint64 PageSession::encodedLength() const
{
    m_tracker->close();
    return m_tracker->encodedLength();
}

bool PageSession::coloured() const
{
    return m_tracker->coloured();
}

PageSession::CommandScope::CommandScope(PageSession &session) : m_session(session)
{
    m_session.m_tracker->settleLong();
    m_session.m_tracker->beginEdit(PageChange::Origin::Command);
}

PageSession::CommandScope::~CommandScope()
{
    m_session.m_tracker->endEdit();
}

void PageSession::clearUndoHistory()
{
    m_tracker->settleLong();
    m_tracker->closeAndFlush();
    m_tracker->send(Sci::SCI_EMPTYUNDOBUFFER);
}
