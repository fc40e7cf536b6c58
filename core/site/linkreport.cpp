/*
 * Builds the link report from a graph: each page's links are checked in path order and sorted into
 * local-disk, external, anchor, outside-site, missing and letter-case findings, while every file a
 * link reaches is gathered in a set. Files left out of that set, apart from folders, start pages
 * of the site's folder and server files, then come out as orphans in path order.
 */
#include "core/site/linkreport.h"
#include <QSet>

namespace site {

namespace {

bool isServerFile(const QString &name)
{
    static const QLatin1String names[] = {QLatin1String("global.asa"), QLatin1String("web.config"),
                                          QLatin1String("robots.txt"), QLatin1String("favicon.ico")};
    return std::any_of(std::begin(names), std::end(names), [&](QLatin1String n) { return name.compare(n, Qt::CaseInsensitive) == 0; });
}

// "#top" and "#" scroll to the top of any page.
bool anchorExists(const SitePage &page, const QByteArray &fragment)
{
    // A bare "#" gives an empty fragment and counts as found. The fragment is tried as written and
    // %-decoded, so "#my%20part" finds an anchor "my part".
    if (fragment.isEmpty() || fragment.compare("top", Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray decoded = QByteArray::fromPercentEncoding(fragment);
    return page.anchors.contains(fragment) || page.anchors.contains(decoded);
}

} // namespace

bool LinkReport::isStartPage(const QString &fileName)
{
    static const QLatin1String names[] = {QLatin1String("index.htm"),   QLatin1String("index.html"),
                                          QLatin1String("default.htm"), QLatin1String("default.html"),
                                          QLatin1String("index.asp"),   QLatin1String("default.asp"),
                                          QLatin1String("default.aspx")};
    return std::any_of(std::begin(names), std::end(names), [&](QLatin1String n) { return fileName.compare(n, Qt::CaseInsensitive) == 0; });
}

QList<LinkProblem> LinkReport::make(const LinkGraph &graph, const ExternalLinkCheck &external)
{
    QList<LinkProblem> problems;
    QSet<QString> linked;
    QHash<QString, QStringList> startPages; // by folder, "" for the site's folder
    for (const QString &f : graph.files()) {
        const QString name = f.section('/', -1);
        // Keyed by the folder prefix: "docs/index.htm" goes under "docs/", "index.htm" under "",
        // the way folder targets are written below.
        if (!f.endsWith('/') && isStartPage(name))
            startPages[f.left(f.size() - name.size())].append(f);
    }
    QStringList pages = graph.pages().keys();
    // Sorted so findings come out by page, then in link order within it.
    std::sort(pages.begin(), pages.end());
    for (const QString &path : std::as_const(pages)) {
        const SitePage &page = *graph.page(path);
        for (int i = 0; i < page.links.size(); ++i) {
            const markup::PageLink &link = page.links[i];
            LinkProblem p;
            p.page = path;
            p.line = link.line;
            p.column = link.column;
            p.offset = link.start;
            p.link = link.value;
            const markup::LinkParts parts = markup::splitLink(link.value);
            switch (link.kind) {
            case markup::LinkKind::LocalDisk:
                p.kind = LinkProblem::Kind::LocalDisk;
                problems.append(p);
                continue;
            case markup::LinkKind::AspBuilt:
                continue;
            case markup::LinkKind::External:
                // Only http: and https: links reach the hook, and only when one is given; an empty
                // answer means the link works.
                if (external && (link.value.startsWith("http:") || link.value.startsWith("https:"))) {
                    p.detail = external(link.value);
                    if (!p.detail.isEmpty()) {
                        p.kind = LinkProblem::Kind::External;
                        problems.append(p);
                    }
                }
                continue;
            case markup::LinkKind::Fragment:
                if (!anchorExists(page, parts.fragment())) {
                    p.kind = LinkProblem::Kind::MissingAnchor;
                    // A fragment-only link points into its own page.
                    p.target = path;
                    problems.append(p);
                }
                continue;
            case markup::LinkKind::Relative:
            case markup::LinkKind::RootRelative:
                break;
            }
            const std::optional<QString> target = markup::resolveLink(link, path, page.format.encoding);
            // No value comes back for a link that climbs above the site's folder.
            if (!target) {
                p.kind = LinkProblem::Kind::OutsideSite;
                problems.append(p);
                continue;
            }
            p.target = *target;
            QString actual = *target;
            if (target->isEmpty()) {
                actual = QString(); // the site's folder
            } else if (!graph.hasFile(*target)) {
                // "sub" for a folder written without its slash works too.
                if (!target->endsWith('/') && graph.hasFile(*target + '/')) {
                    actual = *target + '/';
                } else {
                    QString match = graph.fileIgnoringCase(*target);
                    if (match.isEmpty() && !target->endsWith('/'))
                        match = graph.fileIgnoringCase(*target + '/');
                    // Looks for a file differing in case, then for such a folder ("Sub" for
                    // "sub/"); a case match is reported but still taken as the target, so it and
                    // its start pages count as linked.
                    p.kind = match.isEmpty() ? LinkProblem::Kind::Missing : LinkProblem::Kind::CaseMismatch;
                    p.existing = match;
                    problems.append(p);
                    if (match.isEmpty())
                        continue;
                    actual = match;
                }
            }
            // Links of a page to itself do not count, so a page linked only from itself is still
            // an orphan.
            if (actual != path)
                linked.insert(actual);
            if (actual.endsWith('/') || actual.isEmpty()) {
                // A folder link opens the folder's start page.
                for (const QString &f : startPages.value(actual))
                    linked.insert(f);
                continue;
            }
            const SitePage *targetPage = graph.page(actual);
            // Anchors are checked only in pages proper, and not after a case mismatch, which
            // already has its finding for this link.
            if (targetPage && targetPage->role == FileRole::Page && p.kind != LinkProblem::Kind::CaseMismatch
                && !anchorExists(*targetPage, parts.fragment())) {
                p.kind = LinkProblem::Kind::MissingAnchor;
                p.target = actual;
                problems.append(p);
            }
        }
    }
    QStringList files = graph.files().values();
    std::sort(files.begin(), files.end());
    for (const QString &f : std::as_const(files)) {
        if (f.endsWith('/') || linked.contains(f))
            continue;
        const QString name = f.section('/', -1);
        // Start pages are spared only at the top of the site, server files at any depth:
        // "docs/index.htm" reached by no link or folder link is an orphan.
        if ((!f.contains('/') && isStartPage(name)) || isServerFile(name))
            continue;
        LinkProblem p;
        p.kind = LinkProblem::Kind::Orphan;
        p.page = f;
        p.target = f;
        problems.append(p);
    }
    return problems;
}

}
