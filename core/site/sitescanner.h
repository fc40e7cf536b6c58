#pragma once
#include "core/site/linkgraph.h"
#include <QObject>
#include <QSet>

template<typename T>
class QFutureWatcher;

namespace site {

// What changed on disk since a graph was read, as found by changesOnDisk().
struct SiteChanges
{
    // A page or style sheet read again (changed, or new) and its stamp in the graph compared
    // with (`known` false when the graph did not have it).
    struct Reread
    {
        SitePage page;
        FileStamp before;
        bool known = false;
    };
    QList<Reread> pages;
    QStringList added;   // other files and folders that are new
    QStringList removed; // files and folders that are gone, with their stamps in `removedStamps`
    QList<FileStamp> removedStamps;

    bool isEmpty() const { return pages.isEmpty() && added.isEmpty() && removed.isEmpty(); }
};

// Lists the site's folder and compares each file's size and time with `graph`: pages and style
// sheets that differ or are new are read again. Another program may have written a page without
// the folder's listing changing. Any thread; a stat of every file, not a read.
SiteChanges changesOnDisk(const LinkGraph &graph);

// Keeps the link graph of a site folder. The folder is read on threads (QtConcurrent); the
// caller never waits: graph() gives what is known so far, graphReady() says when the whole
// site has been read, fileRefreshed() when one file was read again.
class SiteScanner : public QObject
{
    Q_OBJECT

public:
    explicit SiteScanner(const QString &root, QObject *parent = nullptr);
    ~SiteScanner() override;

    QString root() const { return m_root; }

    // Reads the whole folder again, in the background.
    void start();
    // Whether the last start() has finished: graph() then holds every page.
    bool isReady() const { return m_ready; }
    // A snapshot of the graph: cheap to copy, safe to hand to another thread.
    LinkGraph graph() const { return m_graph; }

    // Reads one file again (saved, or changed, added or removed outside the editor), in the
    // background; a path that is gone leaves the graph. During a full scan the file is read
    // again once the scan has finished.
    void refreshFile(const QString &sitePath);
    // A file or folder renamed, moved or removed by the editor itself: the graph follows at
    // once, and the pages that changed are read again.
    void forgetFile(const QString &sitePath);
    // After SiteOperation::apply() or undoLast(): `from` leaves the graph, `to` and the files
    // written (absolute paths, as the operation's result gives them) are read again.
    void followMove(const QString &from, const QString &to, const QStringList &writtenFiles);

    // Compares the whole folder with the graph on a thread and reads again what another program
    // changed, added or removed since it was read; caughtUp() follows. During a full scan it
    // waits for the scan.
    void catchUp();
    // Whether the graph holds the site as the disk was when it was last looked at: the whole
    // folder read, and nothing being read again or compared.
    bool isCurrent() const { return m_ready && m_busy == 0 && !m_catchUpWanted && m_waiting.isEmpty(); }

    // The site path of an absolute path inside the site, or "" outside it.
    QString sitePathOf(const QString &absolutePath) const;

signals:
    void progress(int done, int total);
    void graphReady();
    void fileRefreshed(const QString &sitePath);
    void caughtUp();
    // isCurrent() became true.
    void becameCurrent();

private:
    void listed();
    void built();
    void readOne(const QString &sitePath);
    void runCatchUp();
    void apply(const SiteChanges &changes);
    void finishedOne();

    QString m_root;
    LinkGraph m_graph;
    bool m_ready = false;
    int m_generation = 0;
    QSet<QString> m_waiting; // refreshes asked for during a full scan
    int m_busy = 0;          // files being read again, comparisons running
    bool m_catchUpWanted = false;
    struct Listing
    {
        LinkGraph initial; // every file, no links yet
        QStringList pages; // to be read
    };
    QFutureWatcher<Listing> *m_listing = nullptr;
    QFutureWatcher<LinkGraph> *m_reading = nullptr;
};

}
