#pragma once
#include "core/site/sitefiles.h"
#include <QHash>
#include <QSet>
#include <QString>

namespace site {

// Who links what in a site: its files and folders, each page's links, and for every target the
// links that reach it. A plain value: copies are cheap (shared until changed), so a thread can
// build one while the window keeps reading another.
class LinkGraph
{
public:
    // One link of one page.
    struct LinkRef
    {
        QString page;
        int index = -1; // into SitePage::links
        friend bool operator==(const LinkRef &, const LinkRef &) = default;
    };

    LinkGraph() = default;
    explicit LinkGraph(const QString &root);

    QString root() const { return m_root; }

    // Every file and folder (folders end in '/'), pages and style sheets included.
    const QSet<QString> &files() const { return m_files; }
    bool hasFile(const QString &sitePath) const { return m_files.contains(sitePath); }
    // The file or folder whose path differs from `sitePath` only in letter case; "" when there
    // is none (or more than one).
    QString fileIgnoringCase(const QString &sitePath) const;
    // The file a resolved link reaches: itself when it exists, else its one match ignoring case,
    // else `sitePath` unchanged.
    QString actualTarget(const QString &sitePath) const;

    const QHash<QString, SitePage> &pages() const { return m_pages; }
    const SitePage *page(const QString &sitePath) const;

    // The links that reach `target` (resolved as actualTarget() does), by page and index.
    QList<LinkRef> linksTo(const QString &target) const;
    // The links that reach `folder` (with its trailing '/') or anything inside it.
    QList<LinkRef> linksInto(const QString &folder) const;
    // Where a link of a page points, resolved in the site ("" for kinds that point elsewhere,
    // and for links leaving the site).
    QString resolvedTarget(const SitePage &page, int index) const;

    void addFile(const QString &sitePath); // a file or folder (with its '/')
    void removeFile(const QString &sitePath);
    // Adds or replaces a page or style sheet (its file too).
    void setPage(SitePage page);

private:
    void indexLinks(const SitePage &page, bool add);

    QString m_root;
    QSet<QString> m_files;
    QHash<QString, QStringList> m_byLowerCase;
    QHash<QString, SitePage> m_pages;
    // Resolved targets in lower case, so that a link differing in letter case is found too.
    QHash<QString, QList<LinkRef>> m_linksByTarget;
};

}
