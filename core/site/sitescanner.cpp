#include "core/site/sitescanner.h"
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace site {

SiteChanges changesOnDisk(const LinkGraph &graph)
{
    SiteChanges changes;
    const QString root = graph.root();
    QSet<QString> onDisk;
    onDisk.reserve(graph.files().size());
    listSiteFiles(root, [&](const QString &path, const QFileInfo &info) {
        onDisk.insert(path);
        if (roleOf(path) == FileRole::Other) {
            if (!graph.hasFile(path))
                changes.added.append(path);
            return;
        }
        const SitePage *known = graph.page(path);
        // A page that could not be read is tried again: it may have become readable.
        if (known && known->error.isEmpty() && known->stamp.size == info.size()
            && known->stamp.modified == info.lastModified().toMSecsSinceEpoch())
            return;
        SitePage page = readSitePage(root, path);
        if (!page.error.isEmpty() && !QFileInfo::exists(absolutePath(root, path))) {
            // Gone between the listing and the read.
            onDisk.remove(path);
            return;
        }
        changes.pages.append({std::move(page), known ? known->stamp : FileStamp(), known != nullptr});
    });
    for (const QString &path : graph.files()) {
        if (onDisk.contains(path))
            continue;
        const SitePage *known = graph.page(path);
        changes.removed.append(path);
        changes.removedStamps.append(known ? known->stamp : FileStamp());
    }
    return changes;
}

SiteScanner::SiteScanner(const QString &root, QObject *parent)
    : QObject(parent), m_root(QDir::cleanPath(QDir(root).absolutePath())), m_graph(m_root)
{
}

SiteScanner::~SiteScanner()
{
    // The tasks hold copies of what they read, never this object; only their results wait.
    for (QFutureWatcherBase *w : {static_cast<QFutureWatcherBase *>(m_listing), static_cast<QFutureWatcherBase *>(m_reading)}) {
        if (w) {
            w->disconnect(this);
            w->cancel();
            w->waitForFinished();
        }
    }
}

QString SiteScanner::sitePathOf(const QString &absolutePath) const
{
    const QString clean = QDir::cleanPath(absolutePath);
    if (clean == m_root)
        return QString();
    if (!clean.startsWith(m_root + '/'))
        return QString();
    return clean.mid(m_root.size() + 1);
}

void SiteScanner::start()
{
    ++m_generation;
    m_ready = false;
    m_catchUpWanted = false; // the scan reads everything anew
    delete m_listing;
    delete m_reading;
    m_reading = nullptr;
    m_listing = new QFutureWatcher<Listing>(this);
    connect(m_listing, &QFutureWatcherBase::finished, this, &SiteScanner::listed);
    const QString root = m_root;
    // The folder's files go into the graph on the thread that lists them: for a site of ten
    // thousand files that is tens of milliseconds the window would not paint.
    m_listing->setFuture(QtConcurrent::run([root] {
        Listing listing{LinkGraph(root), {}};
        listSiteFiles(root, [&listing](const QString &path, const QFileInfo &) {
            listing.initial.addFile(path);
            if (roleOf(path) != FileRole::Other)
                listing.pages.append(path);
        });
        return listing;
    }));
}

void SiteScanner::listed()
{
    // Taken, not copied: what the listing made is let go on the pool's threads.
    Listing listing = m_listing->future().takeResult();
    // A future whose result was taken is never waited for (it would not finish again).
    m_listing->deleteLater();
    m_listing = nullptr;
    // Each page goes into the graph as soon as it is read (the reduction runs on the pool's
    // threads, one at a time), so that no list of every page is kept, nor freed on this thread.
    m_reading = new QFutureWatcher<LinkGraph>(this);
    connect(m_reading, &QFutureWatcherBase::progressValueChanged, this,
            [this](int value) { emit progress(value, m_reading->progressMaximum()); });
    connect(m_reading, &QFutureWatcherBase::finished, this, &SiteScanner::built);
    const QString root = m_root;
    m_reading->setFuture(QtConcurrent::mappedReduced<LinkGraph>(
        std::move(listing.pages), [root](const QString &path) { return readSitePage(root, path); },
        [](LinkGraph &graph, const SitePage &page) { graph.setPage(page); }, std::move(listing.initial),
        QtConcurrent::UnorderedReduce));
}

void SiteScanner::built()
{
    m_graph = m_reading->future().takeResult();
    delete m_listing;
    m_listing = nullptr;
    m_reading->deleteLater();
    m_reading = nullptr;
    m_ready = true;
    emit graphReady();
    const QSet<QString> waiting = std::exchange(m_waiting, {});
    for (const QString &path : waiting)
        refreshFile(path);
    if (std::exchange(m_catchUpWanted, false))
        runCatchUp();
    finishedOne();
}

void SiteScanner::finishedOne()
{
    if (isCurrent())
        emit becameCurrent();
}

void SiteScanner::catchUp()
{
    if (!m_ready) {
        m_catchUpWanted = true;
        return;
    }
    runCatchUp();
}

void SiteScanner::runCatchUp()
{
    // Every job counted here is counted off in its finished handler, whatever became of the
    // site meanwhile, so that nobody waits for a comparison that will never report.
    ++m_busy;
    auto *watcher = new QFutureWatcher<SiteChanges>(this);
    const int generation = m_generation;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        --m_busy;
        if (generation == m_generation) {
            apply(watcher->result());
            emit caughtUp();
        }
        finishedOne();
    });
    watcher->setFuture(QtConcurrent::run([graph = m_graph] { return changesOnDisk(graph); }));
}

void SiteScanner::apply(const SiteChanges &changes)
{
    // Files read again meanwhile (a save, a change the panel saw) are newer than what the
    // comparison found: only entries still as they were compared are replaced.
    for (qsizetype i = 0; i < changes.removed.size(); ++i) {
        const QString &path = changes.removed[i];
        const SitePage *page = m_graph.page(path);
        if (!page || page->stamp == changes.removedStamps[i])
            m_graph.removeFile(path);
    }
    for (const QString &path : changes.added)
        m_graph.addFile(path);
    for (const SiteChanges::Reread &r : changes.pages) {
        const SitePage *page = m_graph.page(r.page.path);
        if (r.known ? page && page->stamp == r.before : !page)
            m_graph.setPage(r.page);
    }
}

void SiteScanner::refreshFile(const QString &sitePath)
{
    if (!m_ready && (m_listing || m_reading)) {
        m_waiting.insert(sitePath);
        return;
    }
    readOne(sitePath);
}

void SiteScanner::forgetFile(const QString &sitePath)
{
    const QString folder = sitePath.endsWith('/') ? sitePath : sitePath + '/';
    const QList<QString> files = m_graph.files().values();
    for (const QString &f : files) {
        if (f == sitePath || f.startsWith(folder))
            m_graph.removeFile(f);
    }
    m_graph.removeFile(sitePath);
}

void SiteScanner::followMove(const QString &from, const QString &to, const QStringList &writtenFiles)
{
    forgetFile(from);
    refreshFile(to);
    for (const QString &path : writtenFiles) {
        const QString sitePath = sitePathOf(path);
        if (!sitePath.isEmpty() && sitePath != to && !sitePath.startsWith(to + '/'))
            refreshFile(sitePath);
    }
}

void SiteScanner::readOne(const QString &sitePath)
{
    const QString path = absolutePath(m_root, sitePath);
    const QFileInfo info(path);
    const QString name = sitePath.endsWith('/') ? sitePath.chopped(1).section('/', -1) : sitePath.section('/', -1);
    if (!info.exists() || isIgnoredName(name)) {
        forgetFile(sitePath);
        emit fileRefreshed(sitePath);
        return;
    }
    if (info.isDir()) {
        // A folder that appeared: its files are read as a small scan of their own.
        const QString folder = sitePath.endsWith('/') ? sitePath : sitePath + '/';
        m_graph.addFile(folder);
        for (const QString &f : listSiteFiles(path)) {
            if (roleOf(f) == FileRole::Other)
                m_graph.addFile(folder + f);
            else
                readOne(folder + f);
        }
        emit fileRefreshed(folder);
        return;
    }
    if (roleOf(sitePath) == FileRole::Other) {
        m_graph.addFile(sitePath);
        emit fileRefreshed(sitePath);
        return;
    }
    ++m_busy;
    auto *watcher = new QFutureWatcher<SitePage>(this);
    const int generation = m_generation;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        --m_busy;
        if (generation == m_generation) {
            const SitePage page = watcher->result();
            // Gone between the stat and the read: it leaves the graph like any removed file.
            if (!QFileInfo::exists(absolutePath(m_root, page.path)))
                forgetFile(page.path);
            else
                m_graph.setPage(page);
            emit fileRefreshed(page.path);
        }
        finishedOne();
    });
    const QString root = m_root;
    watcher->setFuture(QtConcurrent::run([root, sitePath] { return readSitePage(root, sitePath); }));
}

}
