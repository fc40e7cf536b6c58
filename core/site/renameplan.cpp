/*
 * Works out a rename plan without writing anything: the names are checked against the disk,
 * candidate pages are gathered from the graph and from open windows, and each candidate's links
 * are run through markup::movedLinkValue for their new values. Open pages are read from their
 * windows' text instead of the graph; pages with a read error are listed as unreadable and get no
 * change. The counts take only changes marked rewritten.
 */
#include "core/site/renameplan.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <sys/stat.h>

namespace site {

int PageChange::rewrittenCount() const
{
    return int(std::count_if(changes.begin(), changes.end(), [](const LinkChange &c) { return c.rewritten; }));
}

int RenamePlan::rewrittenCount() const
{
    int count = 0;
    for (const PageChange &p : pages)
        count += p.rewrittenCount();
    return count;
}

namespace {

bool isSameFile(const QString &a, const QString &b)
{
    // lstat compares the links themselves, not what they point to; the same device and inode means
    // both paths name one file, as on a disk that ignores letter case.
    struct stat sa = {};
    struct stat sb = {};
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0
            && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isGoodSitePath(const QString &path)
{
    // Rejects "a//b" (an empty part), "../x", "a\b", a leading or trailing slash, and any part
    // isIgnoredName refuses.
    if (path.isEmpty() || path.startsWith('/') || path.endsWith('/') || path.contains('\\'))
        return false;
    const QStringList parts = path.split('/');
    return std::none_of(parts.begin(), parts.end(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String("..") || isIgnoredName(part);
    });
}

RenamePlan::Problem check(const QString &root, const QString &from, const QString &to, bool *folder)
{
    if (!isGoodSitePath(from) || !isGoodSitePath(to))
        return RenamePlan::Problem::BadName;
    if (from == to)
        return RenamePlan::Problem::Unchanged;
    const QFileInfo source(absolutePath(root, from));
    // A dangling symbolic link still counts as there to be moved; a link to a folder is moved as a
    // file.
    if (!source.exists() && !source.isSymLink())
        return RenamePlan::Problem::NoSuchFile;
    *folder = source.isDir() && !source.isSymLink();
    // Example: "docs" to "docs/old/docs" is refused; "docs" to "docs2" is not, since the test
    // includes the slash.
    if (*folder && to.startsWith(from + '/'))
        return RenamePlan::Problem::IntoItself;
    const QFileInfo target(absolutePath(root, to));
    // On a disk that ignores letter case, "a.htm" -> "A.htm" finds the file itself.
    if ((target.exists() || target.isSymLink()) && !isSameFile(source.filePath(), target.filePath()))
        return RenamePlan::Problem::TargetExists;
    if (!QFileInfo(target.absolutePath()).isDir())
        return RenamePlan::Problem::NoTargetFolder;
    return RenamePlan::Problem::None;
}

QString lastName(const QString &path)
{
    return path.section('/', -1);
}

// A new name the page's encoding cannot hold (a Chinese name in a Latin-1 page) is written
// with UTF-8 %-escapes instead, which every encoding holds.
QByteArray representable(const QByteArray &value, const PageFormat &format)
{
    QByteArray bytes;
    pagefile::Error error;
    // Kept as it is when the encoder takes it; otherwise ASCII stays and each byte from 0x80 up
    // becomes %XX in upper-case hex, so byte 0xE4 becomes "%E4".
    if (pagefile::encode(value, format, &bytes, &error))
        return value;
    QByteArray escaped;
    for (char c : value) {
        if (uchar(c) < 0x80)
            escaped.append(c);
        else
            escaped.append('%').append(QByteArray::number(uchar(c), 16).toUpper());
    }
    return escaped;
}

} // namespace

RenamePlan RenamePlan::make(const LinkGraph &graph, const QString &from, const QString &to, const OpenPages *openPages)
{
    RenamePlan plan;
    plan.root = graph.root();
    bool folder = false;
    plan.problem = check(plan.root, from, to, &folder);
    // Set before the validity test, so a refused plan still carries the move asked for alongside
    // its problem.
    plan.move = markup::PathMove{from, to, folder};
    if (!plan.isValid())
        return plan;

    // The pages to look at: those linking into what moves, those that move, every open page,
    // and those with ASP-built links that name what moves.
    QSet<QString> candidates;
    const QList<LinkGraph::LinkRef> refs = folder ? graph.linksInto(from + '/') : graph.linksTo(from);
    for (const LinkGraph::LinkRef &ref : refs)
        candidates.insert(ref.page);
    const QString name = lastName(from);
    for (auto it = graph.pages().cbegin(); it != graph.pages().cend(); ++it) {
        if (!it->error.isEmpty())
            plan.unreadable.append(it.key());
        // A page that moves is a candidate whatever it links to: its links are resolved again from
        // its new path.
        if (plan.move.apply(it.key()) != it.key()) {
            candidates.insert(it.key());
            continue;
        }
        for (const markup::PageLink &link : it->links) {
            // ASP-built paths are not resolved here, so a page is a candidate when one merely
            // contains the last name of `from`, ignoring case.
            if (link.kind == markup::LinkKind::AspBuilt && QString::fromUtf8(link.value).contains(name, Qt::CaseInsensitive)) {
                candidates.insert(it.key());
                break;
            }
        }
    }
    QHash<QString, OpenDocument> open;
    if (openPages) {
        const QString prefix = plan.root + '/';
        for (const QString &path : openPages->openFiles()) {
            const QString clean = QDir::cleanPath(path);
            // Open files outside the site's folder or of role Other are skipped; the rest take the
            // window's text over the graph's.
            if (!clean.startsWith(prefix) || roleOf(clean) == FileRole::Other)
                continue;
            if (const std::optional<OpenDocument> document = openPages->document(clean)) {
                const QString sitePath = clean.mid(prefix.size());
                open.insert(sitePath, *document);
                candidates.insert(sitePath);
            }
        }
    }

    plan.unreadable.sort();
    const auto actualTarget = [&graph](const QString &path) { return graph.actualTarget(path); };
    QStringList ordered = candidates.values();
    std::sort(ordered.begin(), ordered.end());
    for (const QString &path : std::as_const(ordered)) {
        SitePage read;
        const SitePage *page = nullptr;
        const auto openIt = open.constFind(path);
        if (openIt != open.cend()) {
            read = sitePageFromDocument(path, openIt->text, openIt->format);
            read.stamp = stampOf(openIt->text, 0);
            page = &read;
        } else {
            page = graph.page(path);
        }
        if (!page || !page->error.isEmpty())
            continue;
        PageChange change;
        change.path = path;
        change.newPath = plan.move.apply(path);
        change.open = openIt != open.cend();
        change.format = page->format;
        change.stamp = page->stamp;
        for (const markup::PageLink &link : page->links) {
            // Each change starts as rewritten with no new value; ASP-built ones keep the empty
            // value but are marked unrewritten, listed only.
            LinkChange c{link.start, link.end, link.line, link.column, link.value, {}, true};
            if (link.kind == markup::LinkKind::AspBuilt) {
                if (!QString::fromUtf8(link.value).contains(name, Qt::CaseInsensitive))
                    continue;
                c.rewritten = false;
            } else {
                const std::optional<QByteArray> value = markup::movedLinkValue(
                    link, path, change.newPath, {plan.move}, page->format.encoding, actualTarget);
                if (!value)
                    continue;
                c.newValue = representable(*value, page->format);
            }
            change.changes.append(std::move(c));
        }
        // Only pages with at least one change, listed or rewritten, enter the plan, in path order
        // from the sort above.
        if (!change.changes.isEmpty())
            plan.pages.append(std::move(change));
    }
    return plan;
}

}
