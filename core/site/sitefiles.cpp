/*
 * Walks a site folder into '/'-separated site paths, sorts each path by suffix into page, style
 * sheet or other, and reads a page into a SitePage with its links, anchors and stamp.
 * listSiteFiles drives the recursive listFolder, which drops names through isIgnoredName.
 * readSitePage maps the site path to a disk path with absolutePath, then reads and decodes the
 * bytes through pagefile. It hands the document to sitePageFromDocument, which uses roleOf to
 * choose HTML or CSS link extraction.
 */
#include "core/site/sitefiles.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace site {

bool isIgnoredName(const QString &fileName)
{
    // The dot test catches hidden names such as ".git" and also names such as ".bak" that have
    // nothing before the dot.
    if (fileName.isEmpty() || fileName.startsWith('.') || fileName.endsWith('~'))
        return true;
    // Both ends must be '#', so "#a.htm#" is ignored but "#notes" is kept.
    if (fileName.startsWith('#') && fileName.endsWith('#'))
        return true;
    static const QLatin1String leftovers[] = {QLatin1String(".bak"), QLatin1String(".tmp"), QLatin1String(".swp"),
                                             QLatin1String(".orig")};
    for (const QLatin1String &suffix : leftovers) {
        // The comparison ignores case, so "A.BAK" is ignored as well as "a.bak".
        if (fileName.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

FileRole roleOf(const QString &sitePath)
{
    // Only the last dot counts, so "x.tar.htm" gives the suffix "htm".
    const qsizetype dot = sitePath.lastIndexOf('.');
    // A folder's path ends in '/', so it is never a page even when a dot was found, as in "v1.2/".
    if (dot < 0 || sitePath.endsWith('/'))
        return FileRole::Other;
    // The suffix is lower-cased, so "INDEX.HTM" is a page too.
    const QString suffix = sitePath.mid(dot + 1).toLower();
    static const QLatin1String pages[] = {QLatin1String("htm"),  QLatin1String("html"), QLatin1String("asp"),
                                          QLatin1String("aspx"), QLatin1String("inc"),  QLatin1String("shtml"),
                                          QLatin1String("shtm"), QLatin1String("stm"),  QLatin1String("xhtml")};
    for (const QLatin1String &p : pages) {
        if (suffix == p)
            return FileRole::Page;
    }
    return suffix == QLatin1String("css") ? FileRole::StyleSheet : FileRole::Other;
}

namespace {

// Recurses depth first. Each entry under root/prefix is reported as prefix + name, and a folder is
// reported before its own entries, so "a/" comes before "a/b.htm".
void listFolder(const QString &root, const QString &prefix, const std::function<void(const QString &, const QFileInfo &)> &each)
{
    const QDir dir(prefix.isEmpty() ? root : root + '/' + prefix);
    // Hidden and system entries are listed so that isIgnoredName alone decides what is dropped.
    // QDir::Name sorts each folder by name.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        if (isIgnoredName(name))
            continue;
        const QString path = prefix + name;
        if (info.isDir()) {
            each(path + '/', info);
            // A link to a folder is reported but not entered, so a link that points back up the
            // tree cannot make the walk recurse forever.
            if (!info.isSymLink())
                listFolder(root, path + '/', each);
        } else {
            each(path, info);
        }
    }
}

} // namespace

QStringList listSiteFiles(const QString &root)
{
    QStringList files;
    listFolder(root, QString(), [&files](const QString &path, const QFileInfo &) { files.append(path); });
    return files;
}

void listSiteFiles(const QString &root, const std::function<void(const QString &, const QFileInfo &)> &each)
{
    listFolder(root, QString(), each);
}

QString absolutePath(const QString &root, const QString &sitePath)
{
    QString path = sitePath;
    if (path.endsWith('/'))
        path.chop(1);
    // An empty site path, or "/" alone once chopped, names the root itself.
    return path.isEmpty() ? root : root + '/' + path;
}

FileStamp stampOf(QByteArrayView bytes, qint64 modified)
{
    // Size and hash come from the same bytes. The caller passes the time; in-memory text is
    // stamped with 0 and then compared by hash only.
    return {bytes.size(), modified, QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)};
}

SitePage sitePageFromDocument(const QString &sitePath, QByteArrayView document, const PageFormat &format)
{
    SitePage page;
    page.path = sitePath;
    page.role = roleOf(sitePath);
    page.format = format;
    // Only style sheets are read as CSS. Every other role, Other included, is read as HTML.
    const markup::PageTextKind kind =
        page.role == FileRole::StyleSheet ? markup::PageTextKind::Css : markup::PageTextKind::Html;
    // Anchors are gathered only for HTML. For CSS a null list is passed, so page.anchors stays
    // empty.
    page.links = markup::extractLinks(document, kind, kind == markup::PageTextKind::Html ? &page.anchors : nullptr);
    return page;
}

SitePage readSitePage(const QString &root, const QString &sitePath)
{
    const QString path = absolutePath(root, sitePath);
    QByteArray bytes;
    pagefile::Error error;
    const qint64 modified = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    if (!pagefile::readFile(path, &bytes, &error)) {
        SitePage page;
        page.path = sitePath;
        page.role = roleOf(sitePath);
        // A failed read with no reason, a folder for instance, still gets a message. The page
        // keeps its default stamp (size -1) and has no links.
        page.error = error.reason.isEmpty() ? QStringLiteral("not a regular file") : error.reason;
        return page;
    }
    const DecodedPage decoded = pagefile::decode(bytes);
    SitePage page = sitePageFromDocument(sitePath, decoded.document, decoded.format);
    // The stamp hashes the raw bytes as they are on disk, not the decoded document, so a change of
    // encoding alone counts as a change.
    page.stamp = stampOf(bytes, modified);
    return page;
}

}
