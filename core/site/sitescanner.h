#pragma once
#include "core/site/linkgraph.h"
#include <QObject>
#include <QSet>

template<typename T>
class QFutureWatcher;

namespace site {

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

    // The site path of an absolute path inside the site, or "" outside it.
    QString sitePathOf(const QString &absolutePath) const;

signals:
    void progress(int done, int total);
    void graphReady();
    void fileRefreshed(const QString &sitePath);

private:
    void listed();
    void built();
    void readOne(const QString &sitePath);

    QString m_root;
    LinkGraph m_graph;
    bool m_ready = false;
    int m_generation = 0;
    QSet<QString> m_waiting; // refreshes asked for during a full scan
    QFutureWatcher<QStringList> *m_listing = nullptr;
    QFutureWatcher<LinkGraph> *m_reading = nullptr;
    QStringList m_files;
};

}
