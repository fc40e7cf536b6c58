// The page session's calls, made through the change tracker and the shared document.
#include "core/page/pagesession.h"
#include "core/page/changetracker.h"
#include "core/page/scintillatext.h"
#include <Qsci/qsciscintilla.h>
#include <algorithm>

namespace {
using Sci = QsciScintillaBase;
} // namespace

// Any long edit is finished before the group opens, so its remaining pieces never join this undo
// step. The destructor's endGroup pairs with this beginGroup.
PageSession::EditGroup::EditGroup(PageSession &session) : m_session(session)
{
    m_session.m_tracker->settleLong();
    m_session.m_tracker->beginGroup();
}

PageSession::EditGroup::~EditGroup()
{
    m_session.m_tracker->endGroup();
}

// The session is held through a QPointer. If the session is destroyed first, replace does nothing
// and the destructor skips endLong.
PageSession::LongEdit::LongEdit(PageSession &session, std::function<void()> finish) : m_session(&session)
{
    session.m_tracker->beginLong(this, std::move(finish));
}

PageSession::LongEdit::~LongEdit()
{
    if (m_session)
        m_session->m_tracker->endLong(this);
}

// Clamping keeps the range inside the text, with to never before from. With a length of 10, from
// 12 and to 3 both become 10, and with empty bytes that is no edit at all.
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
    return m_tracker->inLong();
}

void PageSession::finishLongEdit() const
{
    m_tracker->settleLong();
}

// m_format is declared before m_tracker, so it is already constructed when handed to the
// ChangeTracker here. Reordering those members would break that.
PageSession::PageSession(QObject *parent)
    : QObject(parent), m_tracker(std::make_unique<ChangeTracker>(m_format, ColourLimit))
{
    // Registers PageChange with Qt's meta-type system, which a queued connection carrying it
    // needs.
    qRegisterMetaType<PageChange>();
    connect(m_tracker.get(), &ChangeTracker::changed, this, &PageSession::changed);
    connect(m_tracker.get(), &ChangeTracker::changesDelivered, this, &PageSession::changesDelivered);
    connect(m_tracker.get(), &ChangeTracker::editGroupEnded, this, &PageSession::editGroupEnded);
    connect(m_tracker.get(), &ChangeTracker::caretMoved, this, &PageSession::caretMoved);
    // A document swap reaches listeners as a reset, not as changes.
    connect(m_tracker.get(), &ChangeTracker::documentSwapped, this, [this] { emit reset(ResetReason::DocumentSwap); });
    // Once the tracker settles, the modified flag is checked again and announced only if it
    // flipped.
    connect(m_tracker.get(), &ChangeTracker::settled, this, &PageSession::refreshModified);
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
    return m_tracker->document().views();
}

QByteArray PageSession::text() const
{
    return m_tracker->document().view().toByteArray();
}

qint64 PageSession::length() const
{
    return m_tracker->document().length();
}

// Clamped like replace: with a length of 5, from -3 and to 8 read bytes 0 to 5.
QByteArray PageSession::textRange(qint64 from, qint64 to) const
{
    from = std::clamp<qint64>(from, 0, length());
    to = std::clamp<qint64>(to, from, length());
    return m_tracker->document().read(from, to);
}

QByteArrayView PageSession::textView() const
{
    m_tracker->settleLong();
    return m_tracker->document().view();
}

// The group is made before the Edit, so the Edit is destroyed first and ends before the group
// does. textPointer keeps an empty replacement from passing a null text.
void PageSession::replace(qint64 from, qint64 to, QByteArrayView bytes)
{
    from = std::clamp<qint64>(from, 0, length());
    to = std::clamp<qint64>(to, from, length());
    if (from == to && bytes.isEmpty())
        return;
    m_tracker->settleLong();
    const EditGroup group(*this);
    const ChangeTracker::Edit edit(*m_tracker, PageChange::Origin::Replace);
    QsciScintilla *view = m_tracker->primary();
    view->SendScintilla(Sci::SCI_SETTARGETRANGE, uintptr_t(from), long(to));
    view->SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(bytes.size()), textPointer(bytes));
}

// A new page drops its path and counts as modified through m_newPage. Any other reason sets a save
// point, so the text just put in counts as unmodified. reset comes before refreshModified.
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

// On failure nothing after the tracker's load runs, so path, m_newPage and the signals stay as
// they were.
bool PageSession::load(const QString &path, QString *error)
{
    m_tracker->settleLong();
    if (!m_tracker->load(path, &m_format, error))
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

// Each end is clamped to 0..length on its own, so an anchor after the caret still makes a backward
// selection.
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
    const ChangeTracker::Edit edit(*m_tracker, PageChange::Origin::Undo);
    m_tracker->send(Sci::SCI_UNDO);
}

bool PageSession::canRedo() const
{
    return m_tracker->send(Sci::SCI_CANREDO) != 0;
}

void PageSession::redo()
{
    m_tracker->settleLong();
    const ChangeTracker::Edit edit(*m_tracker, PageChange::Origin::Redo);
    m_tracker->send(Sci::SCI_REDO);
}

void PageSession::setPath(const QString &path)
{
    if (m_path == path)
        return;
    m_path = path;
    emit pathChanged(path);
}

// The open change is closed and flushed under the old format before the comparison, even when the
// format turns out the same.
void PageSession::setFormat(const PageFormat &format)
{
    m_tracker->closeAndFlush();
    if (m_format == format)
        return;
    m_format = format;
    m_tracker->formatChanged();
    emit formatChanged(format);
}

// A page never saved counts as modified whatever Scintilla's save point says.
bool PageSession::isModified() const
{
    return m_newPage || m_tracker->send(Sci::SCI_GETMODIFY) != 0;
}

// The long edit is finished and changes flushed before the save point is set, so no edit still
// under way lands after it.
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

// m_modified starts false, so the first call emits only if the page is already modified.
void PageSession::refreshModified()
{
    const bool modified = isModified();
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

// The open change is closed first, so the count includes the latest edit.
qint64 PageSession::encodedLength() const
{
    m_tracker->close();
    return m_tracker->encodedLength();
}

bool PageSession::coloured() const
{
    return m_tracker->document().coloured();
}

// As in EditGroup, a long edit is settled first. endEdit in the destructor pairs with beginEdit.
PageSession::CommandScope::CommandScope(PageSession &session) : m_session(session)
{
    m_session.m_tracker->settleLong();
    m_session.m_tracker->beginEdit(PageChange::Origin::Command);
}

PageSession::CommandScope::~CommandScope()
{
    m_session.m_tracker->endEdit();
}

// The long edit is finished and changes flushed before emptying, so the history cleared holds
// every edit made up to now.
void PageSession::clearUndoHistory()
{
    m_tracker->settleLong();
    m_tracker->closeAndFlush();
    m_tracker->send(Sci::SCI_EMPTYUNDOBUFFER);
}
