#pragma once
#include "core/recovery/filewatch.h"
#include "core/recovery/recoveryjournal.h"
#include <QObject>

class PageSession;

// Keeps one page safe: its unsaved text in the recovery journal, and its file watched for
// changes made by other programs. Owns no widgets; the window shows what it reports.
class PageKeeper : public QObject
{
    Q_OBJECT
public:
    explicit PageKeeper(PageSession &session, const QString &recoveryFolder = recovery::defaultFolder(),
                        QObject *parent = nullptr);
    ~PageKeeper() override;

    PageSession &session() { return m_session; }
    RecoveryJournal &journal() { return m_journal; }
    FileWatch &watch() { return m_watch; }

    // The page's file as it was when the page was last opened, saved or reloaded.
    const FileStamp &fileStamp() const { return m_watch.known(); }

    // Switches keeping copies off (benchmarks compare typing with and without it) and on.
    void setKeeping(bool on);

    // The user gave up the unsaved page, or the window closed cleanly: its copy goes.
    void discard();

    // Makes the page the recovered one: the text as one undo step over the file as it is now
    // (or an empty page), modified, its path, format and caret as they were. When the file
    // changed since the copy was made, changedOnDisk follows.
    void restore(const RecoveredPage &page);

    // Looks at the file now (a window was activated); reports as the watch does.
    void checkFile();

    // 保留我的: the page as it is overrides the file; the next save does not ask.
    void keepMine();
    bool keepingMine() const { return m_keepMine; }
    // Whether saving to `path` now would overwrite changes another program made.
    bool saveWouldOverwriteChanges(const QString &path);

    // Replaces the page by its file as it is on disk now, as one undo step, and takes the
    // file's state as the page's. False with the reason when the file cannot be read.
    bool reloadFromDisk(QString *error);

    // The text of the page's file on disk, decoded for the editing area; false when unreadable.
    bool diskText(QByteArray *text, QString *error) const;

signals:
    // Another program changed or removed the page's file; `reaction` says what to do.
    void changedOnDisk(filewatch::Reaction reaction, filewatch::DiskChange change);
    // The recovery folder refused a write (a full disk); comes once until writes work again.
    void keepingFailed(const QString &reason);
    void keepingResumed();

private:
    void takeFile(const QString &path);
    void refreshHeader();
    void onChanged(const PageChange &change);
    bool untouchedNewPage() const;

    PageSession &m_session;
    RecoveryJournal m_journal;
    FileWatch m_watch;
    bool m_keepMine = false;
    bool m_keeping = true;
};
