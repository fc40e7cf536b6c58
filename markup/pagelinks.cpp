#include "markup/pagelinks.h"
#include "markup/htmlscanner.h"
#include "markup/tagreader.h"
#include "core/pagefile/pagefile.h"
#include <QStringDecoder>
#include <algorithm>

namespace markup {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool startsWithNoCase(QByteArrayView text, qsizetype at, QByteArrayView word)
{
    return at >= 0 && at + word.size() <= text.size() && text.sliced(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Two bytes of GB2312 are often valid UTF-8 as well ("%CD%BC" is both 图 and U+037C). On a page
// kept in another encoding, escapes count as UTF-8 only when they hold no two-byte characters,
// as Chinese names in UTF-8 take three bytes a character.
bool escapesLookLikeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    for (char b : bytes) {
        if ((uchar(b) & 0xE0) == 0xC0)
            return false;
    }
    return true;
}

// A byte that would make "url(" the end of a longer name, as in "myurl(".
bool isCssNameByte(char c)
{
    return std::isalnum(uchar(c)) || c == '-' || c == '_' || c == '\\' || uchar(c) >= 0x80;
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
    return i + 2 < text.size() + 0 && text[i] == '%' && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0;
}

// Collects links with their positions; trims blanks around each value as browsers do.
class Collector
{
public:
    explicit Collector(QByteArrayView text) : m_text(text) {}

    void add(qsizetype start, qsizetype end, LinkSource source, const QByteArray &tag, const QByteArray &attribute)
    {
        while (start < end && isBlank(m_text[start]))
            ++start;
        while (end > start && isBlank(m_text[end - 1]))
            --end;
        if (start >= end)
            return;
        PageLink link;
        link.start = start;
        link.end = end;
        link.value = m_text.sliced(start, end - start).toByteArray();
        link.kind = classifyLink(link.value);
        link.source = source;
        link.tag = tag;
        link.attribute = attribute;
        m_links.append(std::move(link));
    }

    // url() and @import in text[from, to).
    void css(qsizetype from, qsizetype to, const QByteArray &tag)
    {
        qsizetype i = from;
        while (i < to) {
            const char c = m_text[i];
            if (c == '/' && i + 1 < to && m_text[i + 1] == '*') {
                const qsizetype close = QByteArrayView(m_text.sliced(0, to)).indexOf("*/", i + 2);
                i = close < 0 ? to : close + 2;
            } else if (c == '"' || c == '\'') {
                i = skipString(i, to);
            } else if ((c == 'u' || c == 'U') && startsWithNoCase(m_text, i, "url(")
                       && (i == from || !isCssNameByte(m_text[i - 1]))) {
                i = cssUrl(i + 4, to, tag);
            } else if (c == '@' && startsWithNoCase(m_text, i, "@import")) {
                i += 7;
                while (i < to && isBlank(m_text[i]))
                    ++i;
                if (i < to && (m_text[i] == '"' || m_text[i] == '\'')) {
                    const qsizetype end = skipString(i, to);
                    const bool closed = end - 1 > i && m_text[end - 1] == m_text[i];
                    add(i + 1, closed ? end - 1 : end, LinkSource::CssImport, tag, "@import");
                    i = end;
                }
            } else {
                ++i;
            }
        }
    }

    QList<PageLink> take()
    {
        std::sort(m_links.begin(), m_links.end(), [](const PageLink &a, const PageLink &b) { return a.start < b.start; });
        // Lines and columns in one walk over the text.
        int line = 1;
        qsizetype lineStart = 0;
        qsizetype at = 0;
        for (PageLink &link : m_links) {
            for (; at < link.start; ++at) {
                if (m_text[at] == '\n') {
                    ++line;
                    lineStart = at + 1;
                }
            }
            link.line = line;
            int column = 1;
            for (qsizetype i = lineStart; i < link.start; ++i)
                column += (uchar(m_text[i]) & 0xC0) != 0x80;
            link.column = column;
        }
        return std::move(m_links);
    }

private:
    qsizetype skipString(qsizetype i, qsizetype to)
    {
        const char quote = m_text[i++];
        while (i < to && m_text[i] != quote && m_text[i] != '\n') {
            if (m_text[i] == '\\')
                ++i;
            ++i;
        }
        return std::min(i + 1, to);
    }

    qsizetype cssUrl(qsizetype i, qsizetype to, const QByteArray &tag)
    {
        while (i < to && isBlank(m_text[i]))
            ++i;
        if (i < to && (m_text[i] == '"' || m_text[i] == '\'')) {
            const qsizetype end = skipString(i, to);
            const bool closed = end - 1 > i && m_text[end - 1] == m_text[i];
            add(i + 1, closed ? end - 1 : end, LinkSource::CssUrl, tag, "url");
            return end;
        }
        qsizetype end = i;
        while (end < to && m_text[end] != ')' && m_text[end] != '\n')
            ++end;
        add(i, end, LinkSource::CssUrl, tag, "url");
        return end;
    }

    QByteArrayView m_text;
    QList<PageLink> m_links;
};

// Attributes whose value is one URL, on any element.
bool isUrlAttribute(const QByteArray &name)
{
    static const QByteArrayView names[] = {"href",     "src",      "action",   "background", "poster", "usemap",
                                           "cite",     "longdesc", "codebase", "formaction", "lowsrc", "dynsrc",
                                           "manifest", "icon",     "profile"};
    return std::find(std::begin(names), std::end(names), QByteArrayView(name)) != std::end(names);
}

void attributeLinks(Collector &out, QByteArrayView text, const TagModel &tag)
{
    const QByteArray tagName = tag.lowerName();
    QByteArray paramName;
    if (tagName == "param" || tagName == "meta") {
        const TagAttribute *name = tag.attribute(tagName == "param" ? "name" : "http-equiv");
        if (name)
            paramName = name->value.toLower();
    }
    for (const TagAttribute &a : tag.attributes) {
        if (a.asp || !a.hasValue())
            continue;
        const QByteArray name = a.name.toLower();
        const qsizetype start = a.valueStart + (a.quote ? 1 : 0);
        const qsizetype end = a.valueEnd - (a.quote && a.closed() ? 1 : 0);
        if (start > end)
            continue;
        if (isUrlAttribute(name) || (name == "data" && tagName == "object")
            || (name == "value" && tagName == "param"
                && (paramName == "movie" || paramName == "src" || paramName == "url" || paramName == "filename"))) {
            out.add(start, end, LinkSource::Attribute, tagName, name);
        } else if (name == "srcset") {
            qsizetype i = start;
            while (i < end) {
                while (i < end && (isBlank(text[i]) || text[i] == ','))
                    ++i;
                qsizetype urlEnd = i;
                while (urlEnd < end && !isBlank(text[urlEnd]))
                    ++urlEnd;
                qsizetype entryEnd = urlEnd;
                while (urlEnd > i && text[urlEnd - 1] == ',')
                    --urlEnd;
                out.add(i, urlEnd, LinkSource::Attribute, tagName, name);
                while (entryEnd < end && text[entryEnd] != ',')
                    ++entryEnd;
                i = entryEnd;
            }
        } else if (name == "style") {
            out.css(start, end, tagName);
        } else if (name == "content" && tagName == "meta" && paramName == "refresh") {
            // "5; url=page.htm"
            const qsizetype semicolon = text.sliced(0, end).indexOf(';', start);
            if (semicolon < 0)
                continue;
            qsizetype i = semicolon + 1;
            while (i < end && isBlank(text[i]))
                ++i;
            if (!startsWithNoCase(text.sliced(0, end), i, "url"))
                continue;
            i += 3;
            while (i < end && isBlank(text[i]))
                ++i;
            if (i >= end || text[i] != '=')
                continue;
            ++i;
            while (i < end && isBlank(text[i]))
                ++i;
            qsizetype valueEnd = end;
            if (i < end && (text[i] == '\'' || text[i] == '"')) {
                const qsizetype close = text.sliced(0, end).indexOf(text[i], i + 1);
                ++i;
                if (close >= 0)
                    valueEnd = close;
            }
            out.add(i, valueEnd, LinkSource::Attribute, tagName, name);
        }
    }
}

// <!--#include file="a.inc" --> and virtual="/a.inc".
void includeLink(Collector &out, QByteArrayView text, const HtmlToken &comment)
{
    qsizetype i = comment.start + 4;
    const qsizetype to = comment.end;
    while (i < to && isBlank(text[i]))
        ++i;
    if (!startsWithNoCase(text, i, "#include"))
        return;
    i += 8;
    while (i < to && isBlank(text[i]))
        ++i;
    QByteArray attribute;
    if (startsWithNoCase(text, i, "file"))
        attribute = "file";
    else if (startsWithNoCase(text, i, "virtual"))
        attribute = "virtual";
    else
        return;
    i += attribute.size();
    while (i < to && isBlank(text[i]))
        ++i;
    if (i >= to || text[i] != '=')
        return;
    ++i;
    while (i < to && isBlank(text[i]))
        ++i;
    qsizetype end = i;
    if (i < to && (text[i] == '"' || text[i] == '\'')) {
        const char quote = text[i++];
        end = i;
        while (end < to && text[end] != quote)
            ++end;
    } else {
        while (end < to && !isBlank(text[end]) && text[end] != '-')
            ++end;
    }
    out.add(i, end, LinkSource::Include, "#include", attribute);
}

} // namespace

LinkKind classifyLink(QByteArrayView value)
{
    if (value.contains("<%"))
        return LinkKind::AspBuilt;
    if (value.startsWith('#'))
        return LinkKind::Fragment;
    if (value.startsWith("\\\\"))
        return LinkKind::LocalDisk;
    if (value.startsWith("//"))
        return LinkKind::External;
    if (value.size() >= 3 && std::isalpha(uchar(value[0])) && value[1] == ':' && (value[2] == '\\' || value[2] == '/'))
        return LinkKind::LocalDisk;
    qsizetype i = 0;
    while (i < value.size() && (std::isalnum(uchar(value[i])) || (i > 0 && (value[i] == '+' || value[i] == '-' || value[i] == '.'))))
        ++i;
    if (i > 0 && i < value.size() && value[i] == ':' && std::isalpha(uchar(value[0])))
        return value.first(i).compare("file", Qt::CaseInsensitive) == 0 ? LinkKind::LocalDisk : LinkKind::External;
    if (value.startsWith('/') || value.startsWith('\\'))
        return LinkKind::RootRelative;
    return LinkKind::Relative;
}

namespace {

void tagAnchors(const TagModel &tag, QList<QByteArray> &anchors)
{
    const bool isA = tag.lowerName() == "a";
    for (const TagAttribute &a : tag.attributes) {
        if (a.asp || !a.hasValue())
            continue;
        if (a.name.compare("id", Qt::CaseInsensitive) == 0 || (isA && a.name.compare("name", Qt::CaseInsensitive) == 0))
            anchors.append(a.value.trimmed());
    }
}

} // namespace

QList<PageLink> extractLinks(QByteArrayView text, PageTextKind kind, QList<QByteArray> *anchors)
{
    Collector out(text);
    if (kind == PageTextKind::Css) {
        out.css(0, text.size(), QByteArray());
        return out.take();
    }
    qsizetype skipTo = 0; // the end of a <style> block already read as CSS
    HtmlScanner::scan(text, 0, text.size(), 0, [&](const HtmlToken &t) {
        if (t.start < skipTo)
            return true;
        if (t.kind == HtmlKind::Comment) {
            includeLink(out, text, t);
        } else if (t.kind == HtmlKind::StartTag) {
            const TagReading reading = readTagAt(text, t.start);
            if (reading.problem != TagProblem::None && reading.problem != TagProblem::Unclosed)
                return true;
            attributeLinks(out, text, reading.tag);
            if (anchors)
                tagAnchors(reading.tag, *anchors);
            if (reading.tag.lowerName() == "style" && reading.problem == TagProblem::None) {
                qsizetype close = reading.tag.end;
                while (close < text.size() && !startsWithNoCase(text, close, "</style"))
                    close = close + 1;
                out.css(reading.tag.end, close, "style");
                skipTo = close;
            }
        }
        return true;
    });
    return out.take();
}

QList<QByteArray> extractAnchors(QByteArrayView text)
{
    QList<QByteArray> anchors;
    HtmlScanner::scan(text, 0, text.size(), 0, [&](const HtmlToken &t) {
        if (t.kind == HtmlKind::StartTag)
            tagAnchors(readTagAt(text, t.start).tag, anchors);
        return true;
    });
    return anchors;
}

QByteArray LinkParts::fragment() const
{
    const qsizetype hash = suffix.indexOf('#');
    return hash < 0 ? QByteArray() : suffix.mid(hash + 1);
}

LinkParts splitLink(QByteArrayView value)
{
    qsizetype cut = 0;
    while (cut < value.size() && value[cut] != '?' && value[cut] != '#')
        ++cut;
    return {value.first(cut).toByteArray(), value.sliced(cut).toByteArray()};
}

QString decodeLinkPath(QByteArrayView path, const QByteArray &pageEncoding, PathForm *form)
{
    PathForm f;
    QByteArray text = path.toByteArray();
    text.replace("&amp;", "&");
    f.backslashes = text.contains('\\') && !text.contains('/');
    text.replace('\\', '/');
    // Escaped bytes in runs, so that a multi-byte character decodes whole.
    QByteArray escapedBytes;
    bool sawHexLetter = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscape(text, i)) {
            f.percent = true;
            escapedBytes.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            for (int k = 1; k <= 2 && !sawHexLetter; ++k) {
                if (std::isalpha(uchar(text[i + k]))) {
                    sawHexLetter = true;
                    f.lowerHex = std::islower(uchar(text[i + k]));
                }
            }
            i += 2;
        }
    }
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
            if (unsafe || (form.percent && (c == ' ' || c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}')))
                escape(out, QByteArrayView(utf8.constData() + i, 1));
            else
                out.append(form.backslashes && c == '/' ? '\\' : char(c));
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < utf8.size() && (uchar(utf8[j]) & 0xC0) == 0x80)
            ++j;
        const QByteArrayView character(utf8.constData() + i, j - i);
        if (!form.percent) {
            out.append(character);
        } else if (form.pageEncoding) {
            QByteArray bytes;
            pagefile::Error error;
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

QString siteFolderOf(const QString &sitePath)
{
    QString path = sitePath;
    if (path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash);
}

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
    if (path.isEmpty())
        return pagePath;
    if (kind == LinkKind::RootRelative)
        return normalizeSitePath(path);
    const QString folder = siteFolderOf(pagePath);
    return normalizeSitePath(folder.isEmpty() ? path : folder + '/' + path);
}

std::optional<QString> resolveLink(const PageLink &link, const QString &pagePath, const QByteArray &pageEncoding)
{
    return resolveLinkValue(link.value, link.kind, link.source, pagePath, pageEncoding);
}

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
        path = relativeSitePath(siteFolderOf(newPagePath), moved);
        if (written.startsWith(QLatin1String("./")) && !path.startsWith(QLatin1String("./")) && !path.startsWith(QLatin1String("../")))
            path.prepend(QLatin1String("./"));
        else if (!written.startsWith(QLatin1String("./")) && path.startsWith(QLatin1String("./")) && path.size() > 2)
            path.remove(0, 2);
    }
    QByteArray value = encodeLinkPath(path, form, pageEncoding) + parts.suffix;
    if (value == link.value)
        return std::nullopt;
    return value;
}

void lineAndColumn(QByteArrayView text, qsizetype offset, int *line, int *column)
{
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    int l = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++l;
            lineStart = i + 1;
        }
    }
    int c = 1;
    for (qsizetype i = lineStart; i < offset; ++i)
        c += (uchar(text[i]) & 0xC0) != 0x80;
    if (line)
        *line = l;
    if (column)
        *column = c;
}

}
