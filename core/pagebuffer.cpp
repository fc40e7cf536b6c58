/*
 * The page buffer over the editing area.
 *
 * Change notifications. QScintilla tells assistive technology about every insertion and
 * deletion together with the character offset where it happened, and it finds that offset by
 * counting the characters from the start of the text (SCI_COUNTCHARACTERS) on every change;
 * once the editor has an accessible interface it counts the caret's offset the same way after
 * every change and caret move. Qt creates that interface as soon as any accessibility event
 * names the editor (showing it is enough), screen reader or not. On a large page each keystroke
 * then costs several milliseconds per megabyte of text before the caret.
 *
 * So while no assistive technology is active, the editor's modification events leave out the
 * insertion and deletion notifications (SCI_SETMODEVENTMASK), which is where QScintilla
 * hooks its counting, and the editor gets a plain accessible interface without the caret
 * bookkeeping. The page follows its text through the "before insert" and "before delete"
 * notifications that remain: each one closes the change announced before it, which is in the
 * text by then, and the last change of an operation is closed when the operation returns:
 * at the end of every PageBuffer edit and of every key or input-method event the editor
 * handles, and for anything else (a drop, a middle-click paste) as soon as control is back in
 * the event loop. When a screen reader is active, QScintilla gets all its notifications and its
 * own accessible interface back, and the page closes each change on those notifications.
 *
 * Size. The page's length in its file encoding is kept as a running count: a change is counted
 * by re-measuring a few bytes around it before and after. The counting rule (pagefile's
 * encodedLength) reads UTF-8 sequences from left to right and counts raw bytes one by one, so a
 * position that holds no UTF-8 continuation byte, or follows three of them, starts a sequence
 * whatever comes before it; cut at such positions on both sides of a change, the text counts the
 * same piece by piece as in one go. Encodings other than UTF-8 and GB18030 are recounted whole.
 */
#include "core/pagebuffer.h"
#include "core/pagefilemessages.h"
#include <Qsci/qsciscintilla.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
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

// Scintilla stops the program on a null text, which an empty QByteArray gives.
const char *textPointer(QByteArrayView text)
{
    return text.isEmpty() ? "" : text.data();
}
}

class PageBuffer::Changes : public QObject
{
public:
    // Marks an edit made through the buffer: the change it makes is closed when it ends.
    class Edit
    {
    public:
        explicit Edit(Changes &changes) : m_changes(changes) { ++m_changes.m_editDepth; }
        ~Edit()
        {
            if (--m_changes.m_editDepth == 0)
                m_changes.close();
        }
        Edit(const Edit &) = delete;
        Edit &operator=(const Edit &) = delete;

    private:
        Changes &m_changes;
    };

    explicit Changes(PageBuffer &page) : m_page(page), m_editor(page.m_editor)
    {
        m_fullEventMask = int(m_editor->SendScintilla(Sci::SCI_GETMODEVENTMASK));
        connect(m_editor, &Sci::SCN_MODIFIED, this,
                [this](int position, int type, const char *, int length, int, int, int, int, int, int) {
                    onModified(position, type, length);
                });
        m_editor->installEventFilter(this);
        Accessibility::add(this);
    }

    ~Changes() override
    {
        Accessibility::remove(this);
        if (m_editor)
            m_editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, m_fullEventMask);
    }

    // Closes the change still open, if any: it runs PageChanged.
    void close()
    {
        if (!m_open || !m_editor)
            return;
        const Open change = *m_open;
        m_open.reset();
        const qint64 bytes = m_editor->SendScintilla(Sci::SCI_GETLENGTH);
        if (bytes != m_bytes) {
            // The text changed without a notification (another document was attached): count it again.
            m_counted = false;
            m_bytes = bytes;
        } else if (m_counted && countsRunning()) {
            m_length += measure(change.start, change.end) - change.oldLength;
        }
        m_page.PageChanged();
    }

    // The page's length in its format; the changes made so far are counted.
    qint64 length()
    {
        if (m_page.m_format.isUtf8())
            return m_editor->SendScintilla(Sci::SCI_GETLENGTH);
        if (!m_counted || !countsRunning()) {
            m_bytes = m_editor->SendScintilla(Sci::SCI_GETLENGTH);
            m_length = measure(0, m_bytes);
            m_counted = countsRunning();
        }
        return m_length;
    }

    void formatChanged() { m_counted = false; }

    bool quiet() const { return m_quiet; }

    // While the whole text is replaced in pieces, nothing is followed piece by piece; once it is
    // in, the page counts it afresh.
    void suspend()
    {
        close();
        m_suspended = true;
    }
    void resume()
    {
        m_suspended = false;
        m_open.reset();
        m_counted = false;
        m_bytes = m_editor->SendScintilla(Sci::SCI_GETLENGTH);
    }

    void applyAccessibility(bool active)
    {
        if (!m_editor)
            return;
        m_quiet = !active;
        m_editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, m_quiet ? kQuietEventMask : m_fullEventMask);
        // The interface made for the other state goes; the right one is made when it is asked for.
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_editor))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_editor || (event->type() != QEvent::KeyPress && event->type() != QEvent::InputMethod))
            return false;
        // Handing the event to the editor here lets the change it makes be closed before the
        // event returns, as if the editor had notified it. The editor handles these events
        // whether it uses them or not, which is what notify would return after us too.
        const Edit edit(*this);
        watched->event(event);
        return true;
    }

private:
    // A change announced but maybe not yet in the text: the window around it to measure again.
    struct Open
    {
        qint64 start = 0;     // where the window starts, the same before and after the change
        qint64 end = 0;       // where it ends once the change is in the text
        qint64 oldLength = 0; // the window's length before the change
    };

    // Process-wide: whether assistive technology listens, and the plain accessible interface.
    class Accessibility : public QAccessible::ActivationObserver
    {
    public:
        static void add(Changes *changes)
        {
            Accessibility &a = instance();
            a.m_changes.append(changes);
            changes->applyAccessibility(a.m_active);
        }

        static void remove(Changes *changes)
        {
            if (s_instance)
                s_instance->m_changes.removeAll(changes);
        }

        void accessibilityActiveChanged(bool active) override
        {
            m_active = active;
            for (Changes *changes : std::as_const(m_changes))
                changes->applyAccessibility(active);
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
            for (const Changes *changes : std::as_const(s_instance->m_changes)) {
                if (changes->m_editor == object)
                    return new QAccessibleWidget(changes->m_editor, QAccessible::EditableText);
            }
            return nullptr;
        }

        static inline Accessibility *s_instance = nullptr;
        QList<Changes *> m_changes;
        bool m_active = false;
    };

    void onModified(qint64 position, int type, qint64 length)
    {
        if (m_suspended)
            return;
        if (type & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE)) {
            close();
            open(position, type & Sci::SC_MOD_BEFOREINSERT ? length : 0, type & Sci::SC_MOD_BEFOREDELETE ? length : 0);
        } else if (type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)) {
            close();
        }
    }

    void open(qint64 position, qint64 inserted, qint64 deleted)
    {
        const qint64 bytes = m_editor->SendScintilla(Sci::SCI_GETLENGTH);
        Open change;
        if (m_counted && countsRunning()) {
            const qint64 editEnd = position + deleted;
            change.start = startBefore(position);
            const qint64 tail = startAfter(editEnd, bytes) - editEnd;
            change.end = position + inserted + tail;
            change.oldLength = change.start == 0 && editEnd + tail == bytes ? m_length : measure(change.start, editEnd + tail);
        }
        m_bytes = bytes + inserted - deleted;
        m_open = change;
        // Notifications of their own close the change when assistive technology listens, and an
        // edit closes it when it ends; otherwise the event loop does, as soon as it runs.
        if (m_quiet && m_editDepth == 0 && !m_closeQueued) {
            m_closeQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_closeQueued = false;
                    close();
                },
                Qt::QueuedConnection);
        }
    }

    bool countsRunning() const { return m_page.m_format.isGb18030(); }

    QByteArray read(qint64 from, qint64 to) const
    {
        QByteArray bytes(to - from + 1, Qt::Uninitialized);
        m_editor->SendScintilla(Sci::SCI_GETTEXTRANGE, long(from), long(to), bytes.data());
        bytes.chop(1);
        return bytes;
    }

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
        const PageFormat &format = m_page.m_format;
        if (from == 0 && to == m_editor->SendScintilla(Sci::SCI_GETLENGTH)) {
            const char *text = static_cast<const char *>(m_editor->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
            return pagefile::encodedLength(QByteArrayView(text, to), format);
        }
        qint64 length = 0;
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
            length += pagefile::encodedLength(QByteArrayView(block).first(end - from), format);
            from = end;
        }
        return length;
    }

    PageBuffer &m_page;
    QPointer<QsciScintilla> m_editor;
    int m_fullEventMask = 0;
    bool m_quiet = false;
    bool m_suspended = false;
    std::optional<Open> m_open;
    int m_editDepth = 0;
    bool m_closeQueued = false;
    qint64 m_length = 0; // the page's length in its format, while m_counted
    bool m_counted = false;
    qint64 m_bytes = 0; // the text's byte length as the notifications left it
};

PageBuffer::PageBuffer(QsciScintilla *editor, QObject *parent) : QObject(parent), m_editor(editor)
{
    m_editor->setUtf8(true);
    // Keep line breaks as they are in the page; new ones typed by the user are CR LF.
    m_editor->setEolMode(QsciScintilla::EolWindows);
    m_editor->setEolVisibility(false);
    m_changes = std::make_unique<Changes>(*this);
    connect(m_editor, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { refreshCaret(); });
    // cursorPositionChanged waits for a repaint, which an editor squeezed to nothing by a small
    // window never gets; this one comes at once with every caret move.
    connect(m_editor, &QsciScintilla::selectionChanged, this, [this] { refreshCaret(); });
    m_status.size = sizeText(0);
}

PageBuffer::~PageBuffer() = default;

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
    {
        const Changes::Edit edit(*m_changes);
        takeDocument(document.size());
        m_editor->SendScintilla(QsciScintillaBase::SCI_TARGETWHOLEDOCUMENT);
        m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(document.size()), textPointer(document));
        m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
    }
    refreshCaret();
}

void PageBuffer::InsertAtCaret(const QString &text)
{
    InsertAtCaret(QByteArrayView(text.toUtf8()));
}

void PageBuffer::InsertAtCaret(QByteArrayView document)
{
    {
        const Changes::Edit edit(*m_changes);
        m_editor->SendScintilla(QsciScintillaBase::SCI_TARGETFROMSELECTION);
        const long start = m_editor->SendScintilla(QsciScintillaBase::SCI_GETTARGETSTART);
        if (document.isEmpty() && m_editor->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND) == start)
            return;
        m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(document.size()), textPointer(document));
        m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, start + long(document.size()));
    }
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
    {
        const Changes::Edit edit(*m_changes);
        m_editor->SendScintilla(QsciScintillaBase::SCI_UNDO);
    }
    refreshCaret();
}

void PageBuffer::Cut()
{
    {
        const Changes::Edit edit(*m_changes);
        m_editor->SendScintilla(QsciScintillaBase::SCI_CUT);
    }
    refreshCaret();
}

void PageBuffer::Copy()
{
    m_editor->SendScintilla(QsciScintillaBase::SCI_COPY);
}

void PageBuffer::Paste()
{
    {
        const Changes::Edit edit(*m_changes);
        m_editor->SendScintilla(QsciScintillaBase::SCI_PASTE);
    }
    refreshCaret();
}

void PageBuffer::DeleteSelection()
{
    {
        const Changes::Edit edit(*m_changes);
        if (GetSelectionLength() > 0)
            m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, "");
    }
    refreshCaret();
}

void PageBuffer::loadDocument(const DecodedPage &page)
{
    {
        const Changes::Edit edit(*m_changes);
        m_changes->close();
        m_format = page.format;
        m_changes->formatChanged();
        // The history is dropped right after, so recording a copy of the whole page is wasted.
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
        SetText(page.document);
        m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1L);
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    }
    PageChanged(); // the size depends on the new format even when the bytes are the same
}

bool PageBuffer::loadFile(const QString &path, QString *error)
{
    pagefile::Error failure;
    const auto fail = [&] {
        if (error)
            *error = pageFileErrorText(failure);
        return false;
    };
    // A screen reader is told about the new text in one insertion, as QScintilla reports it.
    if (!m_changes->quiet()) {
        QByteArray bytes;
        if (!pagefile::readFile(path, &bytes, &failure))
            return fail();
        const DecodedPage page = pagefile::decode(bytes);
        bytes = QByteArray();
        loadDocument(page);
        return true;
    }

    // The editor takes the document block by block into a buffer made the right size at once,
    // so that neither the file nor the document is held whole beside it.
    class Sink : public pagefile::DocumentSink
    {
    public:
        explicit Sink(PageBuffer &page) : m_page(page) {}
        bool started = false;

        void start(const PageFormat &format, qint64 documentBytes) override
        {
            started = true;
            m_page.m_format = format;
            m_page.takeDocument(documentBytes);
            m_page.m_editor->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
            // Room to spare: with the buffer full, the first keystroke, or even a look at the
            // whole text, would make the editor copy all of it into a larger one.
            m_page.m_editor->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, uintptr_t(documentBytes + kSpareRoom));
        }
        void append(QByteArrayView text) override
        {
            m_page.m_editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(text.size()), textPointer(text));
        }

    private:
        PageBuffer &m_page;
    };

    // Should the file fail once the editor has started taking it, the page goes back to this.
    const QByteArray before = GetText();
    const PageFormat formatBefore = m_format;
    m_changes->suspend();
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    Sink sink(*this);
    const bool read = pagefile::readDocument(path, sink, &failure);
    if (!read && sink.started) {
        m_format = formatBefore;
        takeDocument(before.size());
        m_editor->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        m_editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(before.size()), textPointer(before));
    }
    if (sink.started) {
        m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
    }
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1L);
    if (read)
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    m_changes->resume();
    if (sink.started)
        refreshCaret();
    if (read)
        PageChanged();
    return read || fail();
}

bool PageBuffer::coloured() const
{
    return !(m_editor->SendScintilla(Sci::SCI_GETDOCUMENTOPTIONS) & Sci::SC_DOCUMENTOPTION_STYLES_NONE);
}

// A document's style bytes are made with it, so changing between colours and none takes a new
// document; the settings that belong to the document go with the editor to the new one.
void PageBuffer::takeDocument(qint64 textBytes)
{
    const bool colour = textBytes < ColourLimit;
    if (coloured() == colour)
        return;
    const long eolMode = m_editor->SendScintilla(Sci::SCI_GETEOLMODE);
    const long collecting = m_editor->SendScintilla(Sci::SCI_GETUNDOCOLLECTION);
    QByteArray wordChars(m_editor->SendScintilla(Sci::SCI_GETWORDCHARS, 0UL, static_cast<void *>(nullptr)), '\0');
    m_editor->SendScintilla(Sci::SCI_GETWORDCHARS, 0UL, static_cast<void *>(wordChars.data()));

    // The old text goes first, so that the two documents never take memory together.
    m_editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0L);
    m_editor->SendScintilla(Sci::SCI_CLEARALL);
    m_editor->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    const long options = colour ? Sci::SC_DOCUMENTOPTION_DEFAULT : Sci::SC_DOCUMENTOPTION_STYLES_NONE;
    void *document = reinterpret_cast<void *>(m_editor->SendScintilla(Sci::SCI_CREATEDOCUMENT, 0UL, options));
    m_editor->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, document);
    m_editor->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, document); // the editor holds it now

    m_editor->SendScintilla(Sci::SCI_SETCODEPAGE, long(Sci::SC_CP_UTF8));
    m_editor->SendScintilla(Sci::SCI_SETEOLMODE, eolMode);
    m_editor->SendScintilla(Sci::SCI_SETWORDCHARS, uintptr_t(0), textPointer(wordChars));
    m_editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, collecting);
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
    m_changes->close();
    m_format = format;
    m_changes->formatChanged();
    PageChanged();
}

qint64 PageBuffer::encodedLength() const
{
    m_changes->close();
    return m_changes->length();
}

void PageBuffer::PageChanged()
{
    m_status.size = sizeText(m_changes->length());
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
