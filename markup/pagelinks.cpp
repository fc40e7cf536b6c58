/*
 * Finds every link in a page or style sheet, with its byte range, line, column, kind, and the tag
 * and attribute it came from. For markup, HtmlScanner yields tokens. Comments are searched for
 * #include directives. Start tags are read with readTagAt, and attributeLinks picks out URL
 * attributes, srcset entries, inline styles and meta refresh targets. The body of a <style>
 * element is read as CSS for url() and @import. A Collector gathers the ranges, trims them and
 * classifies each value, then take() sorts them and adds line and column in one walk. The same tag
 * reading also yields the page's anchor names.
 */
#include "markup/pagelinks.h"
#include "markup/htmlscanner.h"
#include "markup/tagreader.h"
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

// A byte that would make "url(" the end of a longer name, as in "myurl(".
bool isCssNameByte(char c)
{
    // Bytes of 0x80 and above count as name bytes, so a non-ASCII character right before "url("
    // hides it.
    return std::isalnum(uchar(c)) || c == '-' || c == '_' || c == '\\' || uchar(c) >= 0x80;
}

qsizetype skipBlanks(QByteArrayView text, qsizetype i, qsizetype to)
{
    while (i < to && isBlank(text[i]))
        ++i;
    return i;
}

// Steps `i` over blanks, an "=" and the blanks after it; false when no "=" comes.
bool skipEquals(QByteArrayView text, qsizetype &i, qsizetype to)
{
    i = skipBlanks(text, i, to);
    if (i >= to || text[i] != '=')
        return false;
    i = skipBlanks(text, i + 1, to);
    return true;
}

// Collects links with their positions; trims blanks around each value as browsers do.
class Collector
{
public:
    explicit Collector(QByteArrayView text) : m_text(text) {}

    // Blanks are trimmed from both ends. A value that is empty or all blanks is dropped, so
    // callers may pass raw ranges.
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
                // Strings are skipped whole, so "url(" inside a string is not taken as a link.
                i = skipString(i, to);
            } else if ((c == 'u' || c == 'U') && startsWithNoCase(m_text, i, "url(")
                       && (i == from || !isCssNameByte(m_text[i - 1]))) {
                i = cssUrl(i + 4, to, tag);
            } else if (c == '@' && startsWithNoCase(m_text, i, "@import")) {
                i += 7;
                i = skipBlanks(m_text, i, to);
                if (i < to && (m_text[i] == '"' || m_text[i] == '\'')) {
                    const qsizetype end = skipString(i, to);
                    // skipString returns the position after the closing quote, so for 'a.css' the
                    // closing quote sits at end - 1. If the string stopped at a newline or at
                    // `to`, no closing quote is dropped.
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
        // Links from attributes and CSS are added out of order, and the walk below needs ascending
        // starts.
        std::sort(m_links.begin(), m_links.end(), [](const PageLink &a, const PageLink &b) { return a.start < b.start; });
        // Lines and columns in one walk over the text.
        int line = 1;
        qsizetype lineStart = 0;
        qsizetype at = 0;
        for (PageLink &link : m_links) {
            for (; at < link.start; ++at) {
                // Only LF starts a line here. Columns count bytes that are not 10xxxxxx
                // continuation bytes, which is one per code point.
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
        // A backslash skips the byte after it, so an escaped quote does not end the string. A
        // newline ends an unclosed string.
        while (i < to && m_text[i] != quote && m_text[i] != '\n') {
            if (m_text[i] == '\\')
                ++i;
            ++i;
        }
        // One past the closing quote, or `to` at most.
        return std::min(i + 1, to);
    }

    qsizetype cssUrl(qsizetype i, qsizetype to, const QByteArray &tag)
    {
        i = skipBlanks(m_text, i, to);
        if (i < to && (m_text[i] == '"' || m_text[i] == '\'')) {
            const qsizetype end = skipString(i, to);
            const bool closed = end - 1 > i && m_text[end - 1] == m_text[i];
            add(i + 1, closed ? end - 1 : end, LinkSource::CssUrl, tag, "url");
            return end;
        }
        qsizetype end = i;
        // An unquoted url runs to ')' or the end of the line. Blanks inside are trimmed by add.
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
    // The comparison is exact, so callers pass a lowercased name.
    return std::find(std::begin(names), std::end(names), QByteArrayView(name)) != std::end(names);
}

void attributeLinks(Collector &out, QByteArrayView text, const TagModel &tag)
{
    const QByteArray tagName = tag.lowerName();
    QByteArray paramName;
    // Whether a param's value or a meta's content is a link depends on the tag's name or
    // http-equiv attribute, read first.
    if (tagName == "param" || tagName == "meta") {
        const TagAttribute *name = tag.attribute(tagName == "param" ? "name" : "http-equiv");
        if (name)
            paramName = name->value.toLower();
    }
    for (const TagAttribute &a : tag.attributes) {
        // Attributes built on the server and attributes without a value are not links.
        if (a.asp || !a.hasValue())
            continue;
        const QByteArray name = a.name.toLower();
        // The range excludes the opening quote. It excludes the closing quote only when the value
        // was closed.
        const qsizetype start = a.valueStart + (a.quote ? 1 : 0);
        const qsizetype end = a.valueEnd - (a.quote && a.closed() ? 1 : 0);
        if (start > end)
            continue;
        if (isUrlAttribute(name) || (name == "data" && tagName == "object")
            || (name == "value" && tagName == "param"
                && (paramName == "movie" || paramName == "src" || paramName == "url" || paramName == "filename"))) {
            out.add(start, end, LinkSource::Attribute, tagName, name);
        } else if (name == "srcset") {
            // Each entry is a URL followed by optional descriptors, entries being separated by
            // commas. For "a.png 1x, b.png 2x", the URLs are "a.png" and "b.png". Trailing commas
            // are cut from a URL given without a descriptor, as in "a.png,b.png".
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
            qsizetype i = skipBlanks(text, semicolon + 1, end);
            if (!startsWithNoCase(text.sliced(0, end), i, "url"))
                continue;
            i += 3;
            if (!skipEquals(text, i, end))
                continue;
            qsizetype valueEnd = end;
            // A quoted target ends at its matching quote. Without one, the target runs to the
            // value's end.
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
    const qsizetype to = comment.end;
    // Offset 4 skips "<!--".
    qsizetype i = skipBlanks(text, comment.start + 4, to);
    if (!startsWithNoCase(text, i, "#include"))
        return;
    i = skipBlanks(text, i + 8, to);
    QByteArray attribute;
    if (startsWithNoCase(text, i, "file"))
        attribute = "file";
    else if (startsWithNoCase(text, i, "virtual"))
        attribute = "virtual";
    else
        return;
    i += attribute.size();
    if (!skipEquals(text, i, to))
        return;
    qsizetype end = i;
    if (i < to && (text[i] == '"' || text[i] == '\'')) {
        const char quote = text[i++];
        end = i;
        while (end < to && text[end] != quote)
            ++end;
    } else {
        // An unquoted value stops at a blank or '-', so the closing "-->" is not taken into it.
        while (end < to && !isBlank(text[end]) && text[end] != '-')
            ++end;
    }
    out.add(i, end, LinkSource::Include, "#include", attribute);
}

} // namespace

LinkKind classifyLink(QByteArrayView value)
{
    // The order of the tests matters. Any <% %> block makes the value server-built, whatever else
    // it holds.
    if (value.contains("<%"))
        return LinkKind::AspBuilt;
    if (value.startsWith('#'))
        return LinkKind::Fragment;
    if (value.startsWith("\\\\"))
        return LinkKind::LocalDisk;
    if (value.startsWith("//"))
        return LinkKind::External;
    // A drive letter such as "C:/" or "c:\" is caught before the scheme test, which would take
    // "c:" for a scheme.
    if (value.size() >= 3 && std::isalpha(uchar(value[0])) && value[1] == ':' && (value[2] == '\\' || value[2] == '/'))
        return LinkKind::LocalDisk;
    qsizetype i = 0;
    // A scheme is letters or digits, then also '+', '-' or '.', up to a ':' and starting with a
    // letter. So "mailto:x" is External, while "page.htm?a=b:c" stops at '?' and stays Relative.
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
        // Any element's id is an anchor, but name only on an <a> element.
        if (a.name.compare("id", Qt::CaseInsensitive) == 0 || (isA && a.name.compare("name", Qt::CaseInsensitive) == 0))
            anchors.append(a.value.trimmed());
    }
}

} // namespace

QList<PageLink> extractLinks(QByteArrayView text, PageTextKind kind, QList<QByteArray> *anchors)
{
    Collector out(text);
    // A style sheet is read as CSS from start to end, with no tag name.
    if (kind == PageTextKind::Css) {
        out.css(0, text.size(), QByteArray());
        return out.take();
    }
    qsizetype skipTo = 0; // the end of a <style> block already read as CSS
    HtmlScanner::scan(text, 0, text.size(), 0, [&](const HtmlToken &t) {
        // Tokens inside a <style> body already read as CSS are ignored.
        if (t.start < skipTo)
            return true;
        if (t.kind == HtmlKind::Comment) {
            includeLink(out, text, t);
        } else if (t.kind == HtmlKind::StartTag) {
            const TagReading reading = readTagAt(text, t.start);
            // A tag that readTagAt could not read is skipped. An unclosed tag's attributes still
            // count.
            if (reading.problem != TagProblem::None && reading.problem != TagProblem::Unclosed)
                return true;
            attributeLinks(out, text, reading.tag);
            if (anchors)
                tagAnchors(reading.tag, *anchors);
            // The body runs from the end of the start tag to "</style", found case-insensitively,
            // or to the end of the text.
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
        // Unlike extractLinks, this takes anchors from every start tag, whatever readTagAt reports
        // about it.
        if (t.kind == HtmlKind::StartTag)
            tagAnchors(readTagAt(text, t.start).tag, anchors);
        return true;
    });
    return anchors;
}

void lineAndColumn(QByteArrayView text, qsizetype offset, int *line, int *column)
{
    // An offset outside the text is clamped, so the result is always a real position. Lines and
    // columns are counted as in Collector::take, and either output pointer may be null.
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
