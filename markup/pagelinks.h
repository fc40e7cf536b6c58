#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The links of a page or style sheet, read from its text as the editing area holds it (UTF-8,
// with raw bytes where the file had undecodable ones), and the new values of links when files
// move. Paths inside a site are "site paths": '/'-separated, relative to the site's folder,
// without a leading '/'; "" is the site's folder itself.
namespace markup {

enum class LinkKind : quint8 {
    Relative,     // "images/a.gif", "../b.htm"
    RootRelative, // "/images/a.gif": from the site's folder
    Fragment,     // "#top": within the page itself
    External,     // "http://…", "//host/…", "mailto:", "javascript:", …
    LocalDisk,    // "file:…", "C:\…", "\\server\…"
    AspBuilt,     // the value holds "<%": known only when the server runs the page
};

enum class LinkSource : quint8 {
    Attribute,  // an HTML attribute (and srcset entries, <param name=movie value>, refresh)
    CssUrl,     // url() in a style sheet, a <style> block or a style attribute
    CssImport,  // @import "…"
    Include,    // <!--#include file=… --> (relative) or virtual=… (from the site's folder)
};

enum class PageTextKind : quint8 { Html, Css };

struct PageLink
{
    qsizetype start = 0; // the value's bytes in the text, quotes excluded
    qsizetype end = 0;
    QByteArray value;    // as written
    LinkKind kind = LinkKind::Relative;
    LinkSource source = LinkSource::Attribute;
    QByteArray tag;       // lower case: "a", "img", "style" for CSS, "#include" …
    QByteArray attribute; // lower case: "href", "srcset", "url", "@import", "file", "virtual" …
    int line = 1;         // 1-based, of `start`
    int column = 1;       // 1-based, in characters of the line
};

// Every link of the text, in order. An HTML page's <style> blocks and style attributes are read
// as CSS; links inside comments, scripts and ASP code are not links (include comments are).
// `anchors`, when given, receives what extractAnchors() gives, from the same reading.
QList<PageLink> extractLinks(QByteArrayView text, PageTextKind kind = PageTextKind::Html,
                             QList<QByteArray> *anchors = nullptr);

// The kind of a link value as written.
LinkKind classifyLink(QByteArrayView value);

// The values of every id="…" and <a name="…"> of the page, for "#anchor" checks.
QList<QByteArray> extractAnchors(QByteArrayView text);

// A value split at its first '?' or '#': the path, then the rest kept verbatim ("?q=1#top").
struct LinkParts
{
    QByteArray path;
    QByteArray suffix;
    QByteArray fragment() const; // without '#', "" when there is none
};
LinkParts splitLink(QByteArrayView value);

// How a path is written, so that a new path can be written the same way.
struct PathForm
{
    bool percent = false;       // had %XX escapes
    bool pageEncoding = false;  // the escapes are the page's own encoding, not UTF-8
    bool lowerHex = false;
    bool backslashes = false;   // separated by '\' rather than '/'
};

// The path of a link as text: %XX escapes decoded as UTF-8, or in `pageEncoding` when they are
// not UTF-8 (old GB2312 pages), and "&amp;" as "&". `form` receives how it was written.
QString decodeLinkPath(QByteArrayView path, const QByteArray &pageEncoding, PathForm *form = nullptr);
// The path written in the given form, as the editing area holds it (UTF-8).
QByteArray encodeLinkPath(const QString &path, const PathForm &form, const QByteArray &pageEncoding);

// "a/./b/../c" as "a/c"; nullopt when ".." climbs above the site's folder.
std::optional<QString> normalizeSitePath(const QString &path);
// The folder of a site path: "a/b.htm" -> "a", "b.htm" -> "".
QString siteFolderOf(const QString &sitePath);
// The relative path from the folder `fromFolder` to `target` (both site paths); a folder target
// keeps its trailing '/'. "./" when they are the same folder.
QString relativeSitePath(const QString &fromFolder, const QString &target);

// The site path a Relative or RootRelative link of the page `pagePath` points to (query and
// fragment left off); a link to a folder keeps its trailing '/'. nullopt for other kinds and
// for paths leaving the site.
std::optional<QString> resolveLink(const PageLink &link, const QString &pagePath, const QByteArray &pageEncoding);
std::optional<QString> resolveLinkValue(QByteArrayView value, LinkKind kind, LinkSource source,
                                        const QString &pagePath, const QByteArray &pageEncoding);

// A file or folder moving from one site path to another.
struct PathMove
{
    QString from;
    QString to;
    bool folder = false;
    // Where `path` (a site path, maybe with a trailing '/') is after the move; unchanged when
    // the move does not touch it.
    QString apply(const QString &path) const;
};

// The value a link needs when the page moves from `oldPagePath` to `newPagePath` and the files
// it may point to move as `moves` says; nullopt when the value stays as it is (its target and
// form unchanged, or a kind that is never rewritten). `actualTarget`, when given, maps a resolved
// path to the file that exists (a link differing in letter case from its file finds it).
// The new value keeps the link's kind, %-escapes, query and fragment.
std::optional<QByteArray> movedLinkValue(const PageLink &link, const QString &oldPagePath, const QString &newPagePath,
                                         const QList<PathMove> &moves, const QByteArray &pageEncoding,
                                         const std::function<QString(const QString &)> &actualTarget = {});

// 1-based line and character column of a byte offset.
void lineAndColumn(QByteArrayView text, qsizetype offset, int *line, int *column);

}
