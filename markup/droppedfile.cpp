/*
 * Decides what a file dragged from the site panel becomes in a page. siteFileKind sorts files by
 * extension through a table, and relativeLink builds the escaped path from the page's folder.
 * pageTitle supplies link text for pages. droppedFileMarkup combines these by kind and by whether
 * the drop lands in HTML or CSS.
 */
#include "markup/droppedfile.h"
#include "markup/jointexts.h"
#include <QDir>
#include <QStringList>

namespace markup {

namespace {

struct KindOfExtension
{
    QStringView extension;
    SiteFileKind kind;
};

// Compared without regard to case, first match first; an extension not listed is Other.
constexpr KindOfExtension Extensions[] = {
    {u"gif", SiteFileKind::Picture},  {u"jpg", SiteFileKind::Picture},    {u"jpeg", SiteFileKind::Picture},
    {u"png", SiteFileKind::Picture},  {u"bmp", SiteFileKind::Picture},    {u"ico", SiteFileKind::Picture},
    {u"svg", SiteFileKind::Picture},  {u"webp", SiteFileKind::Picture},
    {u"html", SiteFileKind::Page},    {u"htm", SiteFileKind::Page},       {u"shtml", SiteFileKind::Page},
    {u"shtm", SiteFileKind::Page},    {u"xhtml", SiteFileKind::Page},     {u"asp", SiteFileKind::Page},
    {u"aspx", SiteFileKind::Page},    {u"php", SiteFileKind::Page},       {u"jsp", SiteFileKind::Page},
    {u"css", SiteFileKind::StyleSheet},
    {u"js", SiteFileKind::Script},    {u"vbs", SiteFileKind::Script},
    {u"inc", SiteFileKind::Include},  {u"asa", SiteFileKind::Include},
};

// Text files that are neither pages nor their parts, still the editor's to open.
constexpr QStringView TextExtensions[] = {u"txt", u"xml", u"json", u"ini", u"config"};

// The text after the last dot: "a.tar.gz" gives "gz". A name with no dot gives an empty view,
// which matches no entry.
QStringView extensionOf(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : fileName.mid(dot + 1);
}

QString escapedText(const QString &text)
{
    QString out = text;
    // The '&' goes first so that the ampersands of "&lt;" and "&gt;" are not escaped again:
    // "a<b&c" becomes "a&lt;b&amp;c".
    out.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    return out;
}

QString pixels(int value)
{
    return QString::number(value);
}

}

SiteFileKind siteFileKind(QStringView fileName)
{
    const QStringView extension = extensionOf(fileName);
    for (const KindOfExtension &e : Extensions)
        if (extension.compare(e.extension, Qt::CaseInsensitive) == 0)
            return e.kind;
    return SiteFileKind::Other;
}

bool opensInEditor(QStringView fileName)
{
    const SiteFileKind kind = siteFileKind(fileName);
    // Pictures and Other files open only when their extension is in TextExtensions.
    if (kind == SiteFileKind::Page || kind == SiteFileKind::StyleSheet || kind == SiteFileKind::Script
        || kind == SiteFileKind::Include)
        return true;
    const QStringView extension = extensionOf(fileName);
    for (QStringView text : TextExtensions)
        if (extension.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString linkPathText(QStringView path)
{
    QString out;
    out.reserve(path.size());
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        // Only these ASCII code units are escaped, as '%' with two upper-case hex digits: ' '
        // gives "%20" and '#' gives "%23". Non-ASCII characters pass through.
        if (u < 0x20 || u == 0x7f || u == u' ' || u == u'"' || u == u'#' || u == u'%' || u == u'<' || u == u'>'
            || u == u'?' || u == u'\\')
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString relativeLink(const QString &fromFolder, const QString &target)
{
    // cleanPath folds ".", ".." and doubled slashes first. Empty parts are skipped, so a leading
    // '/' adds no part.
    const QStringList from = QDir::cleanPath(fromFolder).split(u'/', Qt::SkipEmptyParts);
    const QStringList to = QDir::cleanPath(target).split(u'/', Qt::SkipEmptyParts);
    qsizetype common = 0;
    // Stops before the target's last part, so the file name never counts as a shared folder. Parts
    // are compared case-sensitively. From "/site/a/x" to "/site/b/c.png", common is 1, which gives
    // "../../b/c.png".
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < from.size(); ++i)
        parts << QStringLiteral("..");
    for (qsizetype i = common; i < to.size(); ++i)
        parts << to[i];
    return linkPathText(parts.join(u'/'));
}

QString pageTitle(QStringView text)
{
    qsizetype open = text.indexOf(u"<title", 0, Qt::CaseInsensitive);
    // The byte after "<title" must be '>' or a space, else the search moves on. A "<title" at the
    // very end of the text leaves no '>' to find, so the result is empty.
    while (open >= 0 && open + 6 < text.size() && text[open + 6] != u'>' && !text[open + 6].isSpace())
        open = text.indexOf(u"<title", open + 6, Qt::CaseInsensitive); // <titles>, not <title>
    if (open < 0)
        return {};
    const qsizetype start = text.indexOf(u'>', open);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(u"</title", start, Qt::CaseInsensitive);
    if (end < 0)
        return {};
    // The text between the first '>' and "</title", with blanks collapsed; entities stay as
    // written.
    return text.mid(start + 1, end - start - 1).toString().simplified();
}

QString droppedFileMarkup(const DroppedFile &file, DropTarget target)
{
    const QString &link = file.link;
    // In a style sheet, a style sheet becomes @import, a picture becomes url(), and anything else
    // becomes the bare link.
    if (target == DropTarget::Css) {
        if (file.kind == SiteFileKind::StyleSheet)
            return JoinTexts({u"@import url(\"", link, u"\");"});
        if (file.kind == SiteFileKind::Picture)
            return JoinTexts({u"url(\"", link, u"\")"});
        return link;
    }
    switch (file.kind) {
    case SiteFileKind::Picture:
        // Without a readable size, width and height are left out.
        if (!file.pixels.isValid())
            return JoinTexts({u"<img src=\"", link, u"\" alt=\"\">"});
        return JoinTexts({u"<img src=\"", link, u"\" width=\"", pixels(file.pixels.width()), u"\" height=\"",
                          pixels(file.pixels.height()), u"\" alt=\"\">"});
    case SiteFileKind::Page: {
        // A title is taken from the page's markup and used as is; a file name is plain text, so it
        // is escaped.
        const QString text = file.title.isEmpty() ? escapedText(file.fileName) : file.title;
        return JoinTexts({u"<a href=\"", link, u"\">", text, u"</a>"});
    }
    case SiteFileKind::StyleSheet:
        return JoinTexts({u"<link rel=\"stylesheet\" href=\"", link, u"\" type=\"text/css\" />"});
    case SiteFileKind::Script:
        return JoinTexts({u"<script src=\"", link, u"\"></script>"});
    case SiteFileKind::Include:
        return JoinTexts({u"<!--#include file=\"", link, u"\"-->"});
    case SiteFileKind::Other:
        break;
    }
    // Other files become a plain link named by the escaped file name.
    return JoinTexts({u"<a href=\"", link, u"\">", escapedText(file.fileName), u"</a>"});
}

}
