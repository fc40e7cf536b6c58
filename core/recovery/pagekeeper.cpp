/*
 * Ties a page session to its recovery journal and to a watch on its file. The constructor wires
 * the session's signals: edits feed the journal, caret moves mark the caret for the next write,
 * and loads, saves, new pages and a page back at its saved state drop the copy. Path and format
 * changes rebuild the journal header from the session and the watch's last known stamp. restore()
 * and reloadFromDisk() replace the whole text as one undo group, then set the watch to a chosen
 * stamp, which decides whether a later check reports the file as changed.
 */
#include "core/recovery/pagekeeper.h"
#include "core/pagefile/pagefilemessages.h"
#include "core/page/pagesession.h"
#include "core/page/templates.h"

PageKeeper::PageKeeper(PageSession &session, const QString &recoveryFolder, QObject *parent)
    : QObject(parent),
      m_session(session),
      m_journal(recoveryFolder,
                {[&session] { return session.text(); }, [&session] { return session.anchor(); },
                 [&session] { return session.caret(); }, [&session] { return session.inLongEdit(); }})
{
    connect(&m_session, &PageSession::changed, this, &PageKeeper::onChanged);
    connect(&m_session, &PageSession::caretMoved, &m_journal, &RecoveryJournal::caretMoved);
    connect(&m_session, &PageSession::reset, this, [this](PageSession::ResetReason reason) {
        // A swapped document keeps its copy but needs a fresh snapshot, since its whole text
        // changed. Every other reset reason drops the copy, and NewPage also forgets the file.
        if (reason == PageSession::ResetReason::DocumentSwap) {
            if (m_session.isModified())
                m_journal.requestSnapshot();
            return;
        }
        m_journal.discard();
        if (reason == PageSession::ResetReason::NewPage)
            takeFile(QString());
    });
    connect(&m_session, &PageSession::loaded, this, [this](const QString &path) {
        // The file just read becomes the watched one, and the copy goes because the page now
        // matches it.
        takeFile(path);
        m_journal.discard();
    });
    connect(&m_session, &PageSession::saved, this, [this](const QString &path) {
        takeFile(path);
        m_journal.discard();
    });
    connect(&m_session, &PageSession::modifiedChanged, this, [this](bool modified) {
        if (!modified)
            m_journal.discard();
    });
    connect(&m_session, &PageSession::pathChanged, this, &PageKeeper::refreshHeader);
    connect(&m_session, &PageSession::formatChanged, this, &PageKeeper::refreshHeader);
    connect(&m_journal, &RecoveryJournal::writeFailed, this, &PageKeeper::keepingFailed);
    connect(&m_journal, &RecoveryJournal::writeResumed, this, &PageKeeper::keepingResumed);
    connect(&m_watch, &FileWatch::changedOnDisk, this, [this](filewatch::DiskChange change) {
        m_keepMine = false; // the page was kept over an earlier state of the file, not this one
        emit changedOnDisk(filewatch::react(change, m_session.isModified()), change);
    });
    // Starts watching the file the session already has, which also builds the first header.
    takeFile(m_session.path());
}

PageKeeper::~PageKeeper() = default;

void PageKeeper::setKeeping(bool on)
{
    m_keeping = on;
    if (!on)
        m_journal.discard();
}

void PageKeeper::discard()
{
    m_journal.discard();
}

// The typing path: at most a comparison of lengths here and a merge in the journal.
void PageKeeper::onChanged(const PageChange &change)
{
    if (!m_keeping)
        return;
    // A page back at its saved state, or a new page holding only a template or nothing, is not
    // worth a copy.
    if (!m_session.isModified() || untouchedNewPage()) {
        m_journal.discard();
        return;
    }
    m_journal.recordChange(change);
    // A long edit's pieces add up to a page's worth of edits held in memory: the snapshot
    // written once the page is whole again holds them.
    if (m_session.inLongEdit())
        m_journal.requestSnapshot();
}

// A new page that still holds only its template is not worth offering after a crash.
bool PageKeeper::untouchedNewPage() const
{
    if (!m_session.path().isEmpty())
        return false;
    // Lengths are compared first, so the full text comparison runs only on a match. For example,
    // an unsaved page whose text is exactly the joined Css pieces counts as untouched.
    const qint64 length = m_session.length();
    for (const templates::Kind kind : {templates::Kind::Html, templates::Kind::Asp, templates::Kind::Css}) {
        QByteArray text;
        for (const char *piece : templates::pieces(kind))
            text += piece;
        if (text.size() == length && m_session.textView() == text)
            return true;
    }
    return length == 0;
}

void PageKeeper::takeFile(const QString &path)
{
    m_keepMine = false;
    // An empty path clears the watch with a blank stamp; otherwise no stamp is passed from here.
    if (path.isEmpty())
        m_watch.watch(QString(), FileStamp{});
    else
        m_watch.watch(path);
    refreshHeader();
}

void PageKeeper::refreshHeader()
{
    RecoveryHeader header;
    header.path = m_session.path();
    header.format = m_session.format();
    // The stamp is used only when the watch is on the session's own path. Otherwise the header
    // keeps fileSize -1 and an empty hash, as for a page never saved.
    if (!header.path.isEmpty() && header.path == m_watch.path()) {
        const FileStamp &known = m_watch.known();
        header.fileSize = known.exists ? known.size : -1;
        header.fileMtimeNs = known.mtimeNs;
        header.fileHash = known.hash;
    }
    m_journal.setHeader(header);
}

void PageKeeper::restore(const RecoveredPage &page)
{
    const RecoveryHeader &header = page.header;
    QString error;
    // No path, or a file that fails to load, gives an empty page in the kept format; the error
    // text is not used.
    if (header.path.isEmpty() || !m_session.load(header.path, &error))
        m_session.resetText(QByteArrayView(), header.format, PageSession::ResetReason::NewPage);
    m_session.setPath(header.path);
    m_session.setFormat(header.format);
    {
        PageSession::EditGroup group(m_session);
        m_session.replace(0, m_session.length(), page.text);
    }
    m_session.setSelection(page.anchor, page.caret);
    // The file as it was when the copy was made decides whether it changed since.
    FileStamp known;
    // A header fileSize of -1 means no file was known, so the rebuilt stamp has exists false.
    known.exists = header.fileSize >= 0;
    known.size = header.fileSize;
    known.mtimeNs = header.fileMtimeNs;
    known.hash = header.fileHash;
    m_watch.watch(header.path, known);
    refreshHeader();
    // keep() starts keeping and asks for a snapshot, and flush() writes it before returning.
    // check() comes last, so any changedOnDisk compares against the stamp of the copy.
    m_journal.keep();
    m_journal.flush();
    m_watch.check();
}

void PageKeeper::checkFile()
{
    m_watch.check();
}

void PageKeeper::keepMine()
{
    m_keepMine = true;
}

bool PageKeeper::saveWouldOverwriteChanges(const QString &path)
{
    // Once the user chose to keep their page, or when saving somewhere other than the watched
    // file, nothing is reported.
    if (m_keepMine || path.isEmpty() || path != m_watch.path())
        return false;
    return filewatch::compare(m_watch.known(), path) == filewatch::DiskChange::Changed;
}

bool PageKeeper::diskText(QByteArray *text, QString *error) const
{
    QByteArray bytes;
    pagefile::Error failure;
    if (!pagefile::readFile(m_session.path(), &bytes, &failure)) {
        if (error)
            *error = pageFileErrorText(failure);
        return false;
    }
    *text = pagefile::decode(bytes).document;
    return true;
}

bool PageKeeper::reloadFromDisk(QString *error)
{
    const QString path = m_session.path();
    QByteArray bytes;
    pagefile::Error failure;
    if (!pagefile::readFile(path, &bytes, &failure)) {
        if (error)
            *error = pageFileErrorText(failure);
        return false;
    }
    const DecodedPage decoded = pagefile::decode(bytes);
    {
        PageSession::EditGroup group(m_session);
        m_session.replace(0, m_session.length(), decoded.document);
    }
    m_session.setFormat(decoded.format);
    // The file's time comes from the disk now, while the hash and size below come from the bytes
    // actually read.
    FileStamp stamp = FileStamp::of(path);
    // What was read is what the page now holds, even if the file moved on meanwhile.
    stamp.hash = FileStamp::hashOf(bytes);
    stamp.size = bytes.size();
    m_session.markSaved(path);
    m_watch.watch(path, stamp);
    m_keepMine = false;
    refreshHeader();
    m_journal.discard();
    return true;
}
