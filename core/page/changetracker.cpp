/*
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
 */
#include "core/page/changetracker.h"
#include "core/page/scintillatext.h"
#include "core/pagefile/pagefilemessages.h"
#include <Qsci/qsciscintilla.h>
#include <QAccessible>
#include <QEvent>

namespace {
using Sci = QsciScintillaBase;
constexpr int QuietEventMask = Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE;
} // namespace

ChangeTracker::ChangeTracker(const PageFormat &format, qint64 colourLimit) : m_document(colourLimit), m_counter(m_document, format) {}

ChangeTracker::~ChangeTracker()
{
    AccessibilitySwitch::remove(this);
    for (QsciScintilla *view : m_document.views())
        view->SendScintilla(Sci::SCI_SETMODEVENTMASK, m_fullEventMask);
}

void ChangeTracker::attach(QsciScintilla *view)
{
    if (m_document.shows(view))
        return;
    if (!primary()) {
        m_fullEventMask = int(view->SendScintilla(Sci::SCI_GETMODEVENTMASK));
        m_document.attach(view);
        connect(view, &Sci::SCN_MODIFIED, this,
                [this](int position, int type, const char *, int length, int, int, int, int, int, int) {
                    onModified(position, type, length);
                });
        // cursorPositionChanged waits for a repaint, which an editor squeezed to nothing by a
        // small window never gets; selectionChanged comes at once with every caret move.
        connect(view, &QsciScintilla::cursorPositionChanged, this, &ChangeTracker::caretMoved);
        connect(view, &QsciScintilla::selectionChanged, this, &ChangeTracker::caretMoved);
        view->installEventFilter(this);
        AccessibilitySwitch::add(this);
        m_counter.restart();
    } else {
        closeAndFlush();
        m_document.attach(view);
        applyAccessibility(view);
    }
    // The view is half gone by now: its guard is already null, and it must not be looked at.
    connect(view, &QObject::destroyed, this, [this] { m_document.dropDestroyed(); });
}

void ChangeTracker::detach(QsciScintilla *view)
{
    // The first view holds the document and follows the changes as long as the session lives.
    if (m_document.primary() == view || !m_document.shows(view))
        return;
    view->SendScintilla(Sci::SCI_SETMODEVENTMASK, m_fullEventMask);
    m_document.detach(view);
}

// The outermost edit names the origin of everything it does.
void ChangeTracker::beginEdit(PageChange::Origin origin)
{
    if (m_editDepth++ == 0)
        m_origin = origin;
}

void ChangeTracker::endEdit()
{
    if (--m_editDepth > 0)
        return;
    close();
    m_origin.reset();
    flush();
}

void ChangeTracker::beginGroup()
{
    if (m_groupDepth++ == 0 && primary())
        send(Sci::SCI_BEGINUNDOACTION);
}

void ChangeTracker::endGroup()
{
    if (--m_groupDepth > 0)
        return;
    if (primary())
        send(Sci::SCI_ENDUNDOACTION);
    close();
    m_groupEnded = true;
    flush();
}

void ChangeTracker::close()
{
    if (!m_open || !primary())
        return;
    Open change = std::move(*m_open);
    m_open.reset();
    if (change.inserted > 0)
        change.change.inserted = m_document.read(change.change.position, change.change.position + change.inserted);
    m_counter.after(change.window);
    m_ready.append(std::move(change.change));
}

void ChangeTracker::flush()
{
    if (m_editDepth > 0 || m_groupDepth > 0 || m_flushing)
        return;
    m_flushing = true;
    const bool any = !m_ready.isEmpty();
    while (!m_ready.isEmpty()) {
        const QList<PageChange> ready = std::exchange(m_ready, {});
        for (const PageChange &change : ready)
            emit changed(change);
    }
    m_flushing = false;
    if (any)
        emit changesDelivered();
    if (m_groupEnded) {
        m_groupEnded = false;
        emit editGroupEnded();
    }
    emit settled();
}

void ChangeTracker::onModified(qint64 position, int type, qint64 length)
{
    if (m_suspended)
        return;
    if (type & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE)) {
        close();
        PageChange change;
        change.position = position;
        // The inserted bytes are read once they are in the text (the notification leaves them out).
        if (type & Sci::SC_MOD_BEFOREDELETE)
            change.removed = m_document.read(position, position + length);
        change.origin = type & Sci::SC_PERFORMED_UNDO   ? PageChange::Origin::Undo
                        : type & Sci::SC_PERFORMED_REDO ? PageChange::Origin::Redo
                        : m_origin                      ? *m_origin
                                                        : PageChange::Origin::Mouse;
        open(std::move(change), type & Sci::SC_MOD_BEFOREINSERT ? length : 0, type & Sci::SC_MOD_BEFOREDELETE ? length : 0);
    } else if (type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)) {
        close();
    }
}

void ChangeTracker::open(PageChange change, qint64 inserted, qint64 deleted)
{
    Open opened;
    opened.window = m_counter.before(change.position, inserted, deleted);
    opened.change = std::move(change);
    opened.inserted = inserted;
    m_open = std::move(opened);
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

void ChangeTracker::beginLong(const void *edit, std::function<void()> finish)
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

void ChangeTracker::endLong(const void *edit)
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

void ChangeTracker::replaceInLong(const void *edit, qint64 from, qint64 to, QByteArrayView bytes)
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
    send(Sci::SCI_SETTARGETRANGE, uintptr_t(from), long(to));
    primary()->SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(bytes.size()), textPointer(bytes));
    if (held)
        send(Sci::SCI_SETREADONLY, 1L);
    m_longBusy = busy;
    endEdit();
}

void ChangeTracker::settleLong()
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
void ChangeTracker::suspend()
{
    closeAndFlush();
    m_suspended = true;
}

void ChangeTracker::resume()
{
    m_suspended = false;
    m_open.reset();
    m_counter.restart();
}

void ChangeTracker::accessibilityChanged(bool active)
{
    m_quiet = !active;
    for (QsciScintilla *view : m_document.views())
        applyAccessibility(view);
}

void ChangeTracker::applyAccessibility(QsciScintilla *view)
{
    view->SendScintilla(Sci::SCI_SETMODEVENTMASK, m_quiet ? QuietEventMask : m_fullEventMask);
    // The interface made for the other state goes; the right one is made when it is asked for.
    if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
}

void ChangeTracker::replaceAll(QByteArrayView document)
{
    suspend();
    const bool swapped = m_document.fill(document);
    resume();
    if (swapped)
        emit documentSwapped();
}

bool ChangeTracker::load(const QString &path, PageFormat *format, QString *error)
{
    pagefile::Error failure;
    // A screen reader is told about the new text in one insertion, as QScintilla reports it.
    if (!m_quiet) {
        QByteArray bytes;
        if (!pagefile::readFile(path, &bytes, &failure)) {
            if (error)
                *error = pageFileErrorText(failure);
            return false;
        }
        const DecodedPage page = pagefile::decode(bytes);
        bytes = QByteArray();
        replaceAll(page.document);
        send(Sci::SCI_SETSAVEPOINT);
        *format = page.format;
        return true;
    }
    // Should the file fail once the editor has started taking it, the page goes back to this.
    const QByteArray before = m_document.read(0, m_document.length());
    suspend();
    const SharedDocument::Filled filled = m_document.fill(path, before);
    if (!filled.read && error)
        *error = pageFileErrorText(filled.failure);
    if (filled.read)
        *format = filled.format;
    resume();
    if (filled.swapped)
        emit documentSwapped();
    return filled.read;
}

bool ChangeTracker::eventFilter(QObject *watched, QEvent *event)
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
