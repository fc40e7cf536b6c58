/*
 * Keeps one Scintilla document shared by a list of views and reaches it through the first view,
 * which holds a reference to it for the object's lifetime. Later views are moved onto that
 * document and given its settings. takeDocument moves every view onto a fresh document when a text
 * crosses the colour limit. The two fill overloads replace the whole text with undo collection
 * off: one all at once, and one block by block from a page file.
 */
#include "core/page/shareddocument.h"
#include "core/page/scintillatext.h"
#include <Qsci/qsciscintilla.h>

namespace {
using Sci = QsciScintillaBase;
// Extra bytes allocated beyond a file's text when it is read in, so the buffer is not full when
// editing starts.
constexpr qint64 kSpareRoom = 64 * 1024;
} // namespace

// The settings that belong to a view's document, carried to a new one.
struct SharedDocument::Settings
{
    long eolMode = 0;
    long tabWidth = 8;
    long useTabs = 1;
    QByteArray wordChars;

    // GETWORDCHARS is asked twice. With a null buffer it returns the length, and then it fills a
    // zeroed array of that size.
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

// Releases the reference taken in attach or handed over by takeDocument. The message needs a live
// view to go through, so with none left it is not sent.
SharedDocument::~SharedDocument()
{
    if (m_document && primary())
        primary()->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, m_document);
}

// A destroyed first view leaves a null QPointer at the front, which gives nullptr here until
// dropDestroyed removes it.
QsciScintilla *SharedDocument::primary() const
{
    return m_views.isEmpty() ? nullptr : m_views.first().data();
}

QList<QsciScintilla *> SharedDocument::views() const
{
    QList<QsciScintilla *> list;
    for (const QPointer<QsciScintilla> &view : m_views) {
        if (view)
            list.append(view);
    }
    return list;
}

bool SharedDocument::shows(const QObject *object) const
{
    for (const QPointer<QsciScintilla> &view : m_views) {
        if (view == object)
            return true;
    }
    return false;
}

// The first view keeps its own document and adds a reference to it, so the document stays alive
// while m_document holds it. Later views are moved onto it.
void SharedDocument::attach(QsciScintilla *view)
{
    if (m_views.isEmpty()) {
        view->setUtf8(true);
        // Keep line breaks as they are in the page; new ones typed by the user are CR LF.
        view->setEolMode(QsciScintilla::EolWindows);
        view->setEolVisibility(false);
        m_document = reinterpret_cast<void *>(view->SendScintilla(Sci::SCI_GETDOCPOINTER));
        view->SendScintilla(Sci::SCI_ADDREFDOCUMENT, 0UL, m_document);
        m_views.append(view);
        return;
    }
    m_views.append(view);
    Settings::of(primary()).applyTo(view);
    view->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, m_document);
    Settings::of(primary()).applyTo(view);
}

// indexOf gives -1 for a view never attached and 0 for the first one, and both return false: the
// first view keeps the document.
bool SharedDocument::detach(QsciScintilla *view)
{
    const qsizetype at = m_views.indexOf(view);
    if (at <= 0)
        return false;
    m_views.removeAt(at);
    // The fresh document is released right after the view takes it, leaving the view as its only
    // holder.
    void *own = reinterpret_cast<void *>(view->SendScintilla(Sci::SCI_CREATEDOCUMENT));
    view->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, own);
    view->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, own);
    return true;
}

void SharedDocument::dropDestroyed()
{
    m_views.removeIf([](const QPointer<QsciScintilla> &v) { return v.isNull(); });
}

long SharedDocument::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return primary()->SendScintilla(message, wParam, lParam);
}

qint64 SharedDocument::length() const
{
    return primary() ? primary()->SendScintilla(Sci::SCI_GETLENGTH) : 0;
}

// The pointer comes from SCI_GETCHARACTERPOINTER, so the view points into the editor's own buffer
// and goes stale with the next edit.
QByteArrayView SharedDocument::view() const
{
    const char *text = static_cast<const char *>(primary()->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
    return QByteArrayView(text, length());
}

// The buffer has one extra byte for the terminating NUL that GETTEXTRANGE writes, and that byte is
// chopped afterwards. Reading 2 to 5 uses 4 bytes and returns 3.
QByteArray SharedDocument::read(qint64 from, qint64 to) const
{
    QByteArray bytes(to - from + 1, Qt::Uninitialized);
    primary()->SendScintilla(Sci::SCI_GETTEXTRANGE, long(from), long(to), bytes.data());
    bytes.chop(1);
    return bytes;
}

bool SharedDocument::coloured() const
{
    return !(send(Sci::SCI_GETDOCUMENTOPTIONS) & Sci::SC_DOCUMENTOPTION_STYLES_NONE);
}

// A document's style bytes are made with it, so changing between colours and none takes a new
// document; every view is moved to it and gets the page's settings again.
bool SharedDocument::takeDocument(qint64 textBytes)
{
    // A text below the limit gets colours: with a 16 MiB limit, a text of exactly 16 MiB goes
    // without. If the current document already fits, nothing is touched.
    QsciScintilla *first = primary();
    const bool colour = textBytes < m_colourLimit;
    if (coloured() == colour)
        return false;
    // Undo collection is switched off for the swap and restored to this value at the end.
    const long collecting = first->SendScintilla(Sci::SCI_GETUNDOCOLLECTION);
    const Settings settings = Settings::of(first);

    // The old text goes first, so that the two documents never take memory together.
    first->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0L);
    first->SendScintilla(Sci::SCI_CLEARALL);
    first->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    const long options = colour ? Sci::SC_DOCUMENTOPTION_DEFAULT : Sci::SC_DOCUMENTOPTION_STYLES_NONE;
    void *document = reinterpret_cast<void *>(first->SendScintilla(Sci::SCI_CREATEDOCUMENT, 0UL, options));
    // Every live view moves to the new document and gets the first view's settings again.
    for (QsciScintilla *view : views()) {
        view->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, document);
        settings.applyTo(view);
    }
    first->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, m_document); // the hold of the old one
    m_document = document;                                             // CREATEDOCUMENT's reference is ours
    first->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, collecting);
    return true;
}

// takeDocument runs before the text goes in, so the old document is emptied before the new text
// takes memory. Undo is off while replacing, the history is emptied, and the caret goes to the
// start.
bool SharedDocument::fill(QByteArrayView document)
{
    const bool swapped = takeDocument(document.size());
    send(Sci::SCI_SETUNDOCOLLECTION, 0L);
    send(Sci::SCI_TARGETWHOLEDOCUMENT);
    primary()->SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(document.size()), textPointer(document));
    send(Sci::SCI_EMPTYUNDOBUFFER);
    send(Sci::SCI_SETUNDOCOLLECTION, 1L);
    send(Sci::SCI_GOTOPOS, 0L);
    return swapped;
}

SharedDocument::Filled SharedDocument::fill(const QString &path, const QByteArray &before)
{
    class Sink : public pagefile::DocumentSink
    {
    public:
        explicit Sink(SharedDocument &document, Filled &filled) : m_document(document), m_filled(filled) {}
        bool started = false;

        void start(const PageFormat &f, qint64 documentBytes) override
        {
            started = true;
            m_filled.format = f;
            m_filled.swapped = m_document.takeDocument(documentBytes) || m_filled.swapped;
            m_document.send(Sci::SCI_CLEARALL);
            // Room to spare: with the buffer full, the first keystroke, or even a look at the
            // whole text, would make the editor copy all of it into a larger one.
            m_document.primary()->SendScintilla(Sci::SCI_ALLOCATE, uintptr_t(documentBytes + kSpareRoom));
        }
        void append(QByteArrayView text) override
        {
            m_document.primary()->SendScintilla(Sci::SCI_APPENDTEXT, uintptr_t(text.size()), textPointer(text));
        }

    private:
        SharedDocument &m_document;
        Filled &m_filled;
    };

    Filled filled;
    // Undo stays off for the whole read, so neither the clear nor the appended blocks enter the
    // history.
    send(Sci::SCI_SETUNDOCOLLECTION, 0L);
    Sink sink(*this, filled);
    filled.read = pagefile::readDocument(path, sink, &filled.failure);
    // A failure after start has already cleared the text, so before is put back in a document
    // chosen for its size. A failure before start left the text untouched.
    if (!filled.read && sink.started) {
        takeDocument(before.size());
        send(Sci::SCI_CLEARALL);
        primary()->SendScintilla(Sci::SCI_APPENDTEXT, uintptr_t(before.size()), textPointer(before));
    }
    // History and caret are reset only when the text was replaced, either by the file or by
    // before.
    if (sink.started) {
        send(Sci::SCI_EMPTYUNDOBUFFER);
        send(Sci::SCI_GOTOPOS, 0L);
    }
    send(Sci::SCI_SETUNDOCOLLECTION, 1L);
    if (filled.read)
        send(Sci::SCI_SETSAVEPOINT);
    return filled;
}
