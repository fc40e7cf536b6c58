/*
 * Keeps the site's files, its pages and a reverse index from each link's resolved target, in lower
 * case, to the links reaching it; addFile, removeFile and setPage keep the three in step. Queries
 * find candidates by lower-case key, then resolve each again through actualTarget() and keep only
 * those landing exactly on what was asked.
 */
#include "core/site/linkgraph.h"

namespace site {

LinkGraph::LinkGraph(const QString &root) : m_root(root) {}

QString LinkGraph::fileIgnoringCase(const QString &sitePath) const
{
    // None, or several files sharing the lower-case path (both "A.htm" and "a.htm"), give "".
    const QStringList matches = m_byLowerCase.value(sitePath.toLower());
    return matches.size() == 1 ? matches.first() : QString();
}

QString LinkGraph::actualTarget(const QString &sitePath) const
{
    if (m_files.contains(sitePath) || sitePath.isEmpty())
        return sitePath;
    const QString match = fileIgnoringCase(sitePath);
    return match.isEmpty() ? sitePath : match;
}

const SitePage *LinkGraph::page(const QString &sitePath) const
{
    const auto it = m_pages.constFind(sitePath);
    return it == m_pages.cend() ? nullptr : &it.value();
}

QString LinkGraph::resolvedTarget(const SitePage &page, int index) const
{
    const std::optional<QString> target = markup::resolveLink(page.links.at(index), page.path, page.format.encoding);
    return target ? *target : QString();
}

QList<LinkGraph::LinkRef> LinkGraph::linksTo(const QString &target) const
{
    QList<LinkRef> result;
    for (const LinkRef &ref : m_linksByTarget.value(target.toLower())) {
        const SitePage *p = page(ref.page);
        // Example: with only "a/B.htm" in the site, a link written "a/b.htm" resolves to "a/B.htm"
        // here and counts; were "a/b.htm" there too, it would not.
        if (p && actualTarget(resolvedTarget(*p, ref.index)) == target)
            result.append(ref);
    }
    return result;
}

QList<LinkGraph::LinkRef> LinkGraph::linksInto(const QString &folder) const
{
    const QString lower = folder.toLower();
    const QString bare = lower.chopped(1);
    QList<LinkRef> result;
    for (auto it = m_linksByTarget.cbegin(); it != m_linksByTarget.cend(); ++it) {
        // Keys are lower case: "Img/" asks for keys starting with "img/", or equal to "img" for a
        // folder link written without its slash.
        if (!it.key().startsWith(lower) && it.key() != bare)
            continue;
        for (const LinkRef &ref : it.value()) {
            const SitePage *p = page(ref.page);
            if (!p)
                continue;
            const QString actual = actualTarget(resolvedTarget(*p, ref.index));
            if (actual.startsWith(folder) || actual == folder.chopped(1))
                result.append(ref);
        }
    }
    return result;
}

void LinkGraph::addFile(const QString &sitePath)
{
    if (m_files.contains(sitePath))
        return;
    m_files.insert(sitePath);
    m_byLowerCase[sitePath.toLower()].append(sitePath);
}

void LinkGraph::removeFile(const QString &sitePath)
{
    if (!m_files.remove(sitePath))
        return;
    QStringList &same = m_byLowerCase[sitePath.toLower()];
    same.removeAll(sitePath);
    if (same.isEmpty())
        m_byLowerCase.remove(sitePath.toLower());
    const auto it = m_pages.find(sitePath);
    if (it != m_pages.end()) {
        indexLinks(it.value(), false);
        m_pages.erase(it);
    }
}

void LinkGraph::setPage(SitePage page)
{
    addFile(page.path);
    const auto it = m_pages.find(page.path);
    // The old links go out first: both carry the same page path and indices, so removing after
    // adding would take the new ones out too.
    if (it != m_pages.end())
        indexLinks(it.value(), false);
    indexLinks(page, true);
    m_pages.insert(page.path, std::move(page));
}

void LinkGraph::indexLinks(const SitePage &page, bool add)
{
    for (int i = 0; i < page.links.size(); ++i) {
        const QString target = resolvedTarget(page, i);
        // Relative and root-relative links that resolve to "" stay indexed under the "" key; links
        // of other kinds with no target in the site are left out.
        if (target.isEmpty() && page.links[i].kind != markup::LinkKind::RootRelative
            && page.links[i].kind != markup::LinkKind::Relative)
            continue;
        const QString key = target.toLower();
        if (add) {
            m_linksByTarget[key].append({page.path, i});
        } else {
            QList<LinkRef> &refs = m_linksByTarget[key];
            refs.removeAll(LinkRef{page.path, i});
            if (refs.isEmpty())
                m_linksByTarget.remove(key);
        }
    }
}

}
