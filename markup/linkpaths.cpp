// The half of pagelinks.h that works on paths: site paths, link values as paths, and the new
// values of links when files move.
#include "markup/pagelinks.h"
#include "core/pagefile/pagefile.h"
#include <QStringDecoder>
#include <QStringList>
#include <cctype>

namespace markup {

namespace {

// Two bytes of GB2312 are often valid UTF-8 as well ("%CD%BC" is both 图 and U+037C). On a page
// kept in another encoding, escapes count as UTF-8 only when they hold no two-byte characters,
// as Chinese names in UTF-8 take three bytes a character.
bool escapesLookLikeUtf8(QByteArrayView bytes)
{
    // Stateless, so the run is checked as one whole sequence with nothing carried over.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    for (char b : bytes) {
        // A byte of the form 110xxxxx starts a two-byte UTF-8 character, and one such byte is
        // enough to read the run in the page's encoding instead.
        if ((uchar(b) & 0xE0) == 0xC0)
            return false;
    }
    // An empty run passes as well.
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isEscape(QByteArrayView text, qsizetype i)
{
    // True when the '%' at i has two hex digits after it; the bound keeps i + 2 inside the text,
    // so a '%' in the last two bytes stays literal.
    return i + 2 < text.size() + 0 && text[i] == '%' && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0;
}

} // namespace

// Everything after the first '#' of the suffix, or empty when it has none, so "?a=1" gives an
// empty fragment.
QByteArray LinkParts::fragment() const
{
    const qsizetype hash = suffix.indexOf('#');
    return hash < 0 ? QByteArray() : suffix.mid(hash + 1);
}

// The path runs to the first '?' or '#', and the suffix keeps that mark and the rest:
// "img/a.png?v=2#top" splits into "img/a.png" and "?v=2#top". With neither mark the suffix is
// empty.
LinkParts splitLink(QByteArrayView value)
{
    qsizetype cut = 0;
    while (cut < value.size() && value[cut] != '?' && value[cut] != '#')
        ++cut;
    return {value.first(cut).toByteArray(), value.sliced(cut).toByteArray()};
}

// Two passes: the first only learns the written form (backslashes, escapes, hex case) and gathers
// every escaped byte; the second builds the string, with plain text read as UTF-8 and each run of
// escapes decoded whole in the chosen encoding.
QString decodeLinkPath(QByteArrayView path, const QByteArray &pageEncoding, PathForm *form)
{
    PathForm f;
    QByteArray text = path.toByteArray();
    // A value taken from markup may carry "&amp;" for "&", so the path is read with the plain
    // character.
    text.replace("&amp;", "&");
    // Backslashes count as the form only when the path holds no '/' at all: "a\b/c" is read with
    // slashes and later written with them.
    f.backslashes = text.contains('\\') && !text.contains('/');
    text.replace('\\', '/');
    // Escaped bytes in runs, so that a multi-byte character decodes whole.
    QByteArray escapedBytes;
    bool sawHexLetter = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscape(text, i)) {
            f.percent = true;
            escapedBytes.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            // The hex case comes from the first letter digit of any escape: "%20%2f" passes over
            // '2' and '0', then 'f' sets lowerHex.
            for (int k = 1; k <= 2 && !sawHexLetter; ++k) {
                if (std::isalpha(uchar(text[i + k]))) {
                    sawHexLetter = true;
                    f.lowerHex = std::islower(uchar(text[i + k]));
                }
            }
            i += 2;
        }
    }
    // A path with no escapes leaves the gathered run empty, which passes the UTF-8 test, so such a
    // path never takes the page encoding.
    f.pageEncoding = !pageEncoding.isEmpty() && !PageFormat{pageEncoding}.isUtf8() && !escapesLookLikeUtf8(escapedBytes);
    QString result;
    for (qsizetype i = 0; i < text.size();) {
        if (!isEscape(text, i)) {
            qsizetype j = i;
            while (j < text.size() && !isEscape(text, j))
                ++j;
            result += QString::fromUtf8(text.sliced(i, j - i));
            i = j;
            continue;
        }
        QByteArray run;
        // "%E5%9B%BE" becomes one run of three bytes and decodes to one character, not three
        // broken ones.
        while (isEscape(text, i)) {
            run.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 3;
        }
        result += f.pageEncoding ? QString::fromUtf8(pagefile::decodeAs(run, pageEncoding).document) : QString::fromUtf8(run);
    }
    if (form)
        *form = f;
    return result;
}

// Writes the path back in the form decodeLinkPath read, keeping its hex case and backslashes and
// escaping non-ASCII only in a percent form. Characters that would end the value or start a query
// or fragment are escaped in every form.
QByteArray encodeLinkPath(const QString &path, const PathForm &form, const QByteArray &pageEncoding)
{
    const char *hex = form.lowerHex ? "0123456789abcdef" : "0123456789ABCDEF";
    auto escape = [&](QByteArray &out, QByteArrayView bytes) {
        for (char b : bytes) {
            out.append('%');
            out.append(hex[uchar(b) >> 4]);
            out.append(hex[uchar(b) & 15]);
        }
    };
    QByteArray out;
    const QByteArray utf8 = path.toUtf8();
    for (qsizetype i = 0; i < utf8.size();) {
        const uchar c = uchar(utf8[i]);
        if (c < 0x80) {
            const bool unsafe = c == '%' || c == '#' || c == '?' || c == '"' || c == '\'' || c == '<' || c == '>' || c < 0x20;
            // Space and these marks are escaped only in a percent form, so "a b.html" stays as
            // written in a value that had no escapes.
            if (unsafe || (form.percent && (c == ' ' || c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}')))
                escape(out, QByteArrayView(utf8.constData() + i, 1));
            else
                out.append(form.backslashes && c == '/' ? '\\' : char(c));
            ++i;
            continue;
        }
        // j moves past the UTF-8 continuation bytes, so each pass takes one whole character.
        qsizetype j = i + 1;
        while (j < utf8.size() && (uchar(utf8[j]) & 0xC0) == 0x80)
            ++j;
        const QByteArrayView character(utf8.constData() + i, j - i);
        if (!form.percent) {
            out.append(character);
        } else if (form.pageEncoding) {
            QByteArray bytes;
            pagefile::Error error;
            // The character is escaped in the page's encoding; when that encoding has no form for
            // it, its UTF-8 bytes are escaped instead.
            if (pagefile::encode(character, PageFormat{pageEncoding}, &bytes, &error))
                escape(out, bytes);
            else
                escape(out, character);
        } else {
            escape(out, character);
        }
        i = j;
    }
    return out;
}

// Resolves "." and ".." in a site path without a leading slash: "a/b/../c/" gives "a/c/", and
// "a/../.." climbs above the root and gives nullopt. A folder path keeps one trailing slash unless
// it reduces to the root, which is "".
std::optional<QString> normalizeSitePath(const QString &path)
{
    const bool folder = path.endsWith('/') || path.endsWith(QLatin1String("/.")) || path.endsWith(QLatin1String("/.."))
            || path == QLatin1String(".") || path == QLatin1String("..");
    QStringList parts;
    for (const QString &part : path.split('/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return std::nullopt;
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    QString result = parts.join('/');
    if (folder && !result.isEmpty())
        result += '/';
    return result;
}

// "a/b/c.html" gives "a/b", "a/b/" gives "a", and a path with no slash gives "", the site root.
QString siteFolderOf(const QString &sitePath)
{
    QString path = sitePath;
    if (path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash);
}

// From "a/b" to "a/c/d.html" one part is shared, giving "../c/d.html". From "a/b" to "a/b/"
// nothing is left to write, so the result is "./".
QString relativeSitePath(const QString &fromFolder, const QString &target)
{
    const QStringList from = fromFolder.split('/', Qt::SkipEmptyParts);
    const bool folder = target.endsWith('/') || target.isEmpty();
    QStringList to = target.split('/', Qt::SkipEmptyParts);
    qsizetype common = 0;
    // The last part of a file target is its name, never a folder to step through.
    const qsizetype comparable = folder ? to.size() : to.size() - 1;
    while (common < from.size() && common < comparable && from[common] == to[common])
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < from.size(); ++i)
        parts.append(QStringLiteral(".."));
    parts.append(to.mid(common));
    QString result = parts.join('/');
    if (result.isEmpty())
        return QStringLiteral("./");
    if (folder)
        result += '/';
    return result;
}

std::optional<QString> resolveLinkValue(QByteArrayView value, LinkKind kind, LinkSource source, const QString &pagePath,
                                        const QByteArray &pageEncoding)
{
    Q_UNUSED(source);
    if (kind != LinkKind::Relative && kind != LinkKind::RootRelative)
        return std::nullopt;
    const LinkParts parts = splitLink(value);
    const QString path = decodeLinkPath(parts.path, pageEncoding);
    // An empty path, as in "?q" or "#top", names the page itself.
    if (path.isEmpty())
        return pagePath;
    if (kind == LinkKind::RootRelative)
        return normalizeSitePath(path);
    const QString folder = siteFolderOf(pagePath);
    // A relative value is joined to the page's folder before it is normalised, so "../x.html" on
    // "a/p.html" gives "x.html".
    return normalizeSitePath(folder.isEmpty() ? path : folder + '/' + path);
}

std::optional<QString> resolveLink(const PageLink &link, const QString &pagePath, const QByteArray &pageEncoding)
{
    return resolveLinkValue(link.value, link.kind, link.source, pagePath, pageEncoding);
}

// A folder move from "docs" to "guide" maps "docs/x.html" to "guide/x.html" but leaves
// "docsx/y.html" alone, since the next character must be '/'.
QString PathMove::apply(const QString &path) const
{
    if (!folder)
        return path == from ? to : path;
    if (path == from)
        return to;
    if (path.startsWith(from) && path.size() > from.size() && path[from.size()] == '/')
        return to + path.mid(from.size());
    return path;
}

// Returns the new value of a link after the moves, or nullopt when the link stays as written. The
// target is resolved from the page's old place, mapped by actualTarget and run through each move
// in turn, so each move applies to the result of the one before.
std::optional<QByteArray> movedLinkValue(const PageLink &link, const QString &oldPagePath, const QString &newPagePath,
                                         const QList<PathMove> &moves, const QByteArray &pageEncoding,
                                         const std::function<QString(const QString &)> &actualTarget)
{
    if (link.kind != LinkKind::Relative && link.kind != LinkKind::RootRelative)
        return std::nullopt;
    const LinkParts parts = splitLink(link.value);
    PathForm form;
    const QString written = decodeLinkPath(parts.path, pageEncoding, &form);
    if (written.isEmpty())
        return std::nullopt; // "?q" and "" stay with the page wherever it goes
    const std::optional<QString> target = resolveLink(link, oldPagePath, pageEncoding);
    if (!target)
        return std::nullopt;
    const QString actual = actualTarget ? actualTarget(*target) : *target;
    QString moved = actual;
    for (const PathMove &move : moves)
        moved = move.apply(moved);
    if (moved == actual) {
        // A root-relative target that did not move reads the same from any page.
        if (link.kind == LinkKind::RootRelative)
            return std::nullopt;
        // Only the page moved: a link that still reaches its file from there stays.
        if (resolveLinkValue(link.value, link.kind, link.source, newPagePath, pageEncoding) == target)
            return std::nullopt;
        moved = *target; // a mismatch in letter case stays as written
    } else if (link.kind == LinkKind::Relative
               && resolveLinkValue(link.value, link.kind, link.source, newPagePath, pageEncoding) == moved) {
        return std::nullopt; // page and target moved together
    }
    QString path;
    if (link.kind == LinkKind::RootRelative) {
        path = '/' + moved;
    } else {
        // A relative value is rebuilt from the page's new folder.
        path = relativeSitePath(siteFolderOf(newPagePath), moved);
        // The value keeps its "./" habit: one is added when the written value began with "./", and
        // dropped when it did not, though a bare "./" naming the folder itself stays.
        if (written.startsWith(QLatin1String("./")) && !path.startsWith(QLatin1String("./")) && !path.startsWith(QLatin1String("../")))
            path.prepend(QLatin1String("./"));
        else if (!written.startsWith(QLatin1String("./")) && path.startsWith(QLatin1String("./")) && path.size() > 2)
            path.remove(0, 2);
    }
    QByteArray value = encodeLinkPath(path, form, pageEncoding) + parts.suffix;
    // A rebuilt value equal to the old one also gives nullopt, so callers get only values that
    // differ.
    if (value == link.value)
        return std::nullopt;
    return value;
}

}
