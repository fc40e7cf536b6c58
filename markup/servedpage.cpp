#include "markup/servedpage.h"
#include <algorithm>
#include <array>
#include <string_view>

namespace markup {
namespace {

constexpr std::array<std::string_view, 16> VoidElements = {
    "area", "base", "br", "col", "embed", "hr", "img", "input",
    "link", "meta", "param", "source", "track", "wbr", "keygen", "frame"};
// Elements whose content is text up to their end tag, never markup.
constexpr std::array<std::string_view, 6> RawTextElements = {
    "script", "style", "textarea", "title", "xmp", "iframe"};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

template <size_t N>
bool contains(const std::array<std::string_view, N> &list, const QByteArray &name)
{
    return std::find(list.begin(), list.end(), std::string_view(name.constData(), size_t(name.size()))) != list.end();
}

class Scanner
{
public:
    Scanner(QByteArrayView page, bool asp, int firstIndex) : m_page(page), m_asp(asp), m_firstIndex(firstIndex)
    {
        m_out.html.reserve(page.size() + page.size() / 8 + 64);
    }

    ServedPage run()
    {
        const qint64 n = m_page.size();
        qint64 i = 0;
        while (i < n) {
            const qint64 lt = m_page.indexOf('<', i);
            if (lt < 0) {
                m_out.html.append(m_page.sliced(i));
                break;
            }
            m_out.html.append(m_page.sliced(i, lt - i));
            i = markupAt(lt);
        }
        for (const auto &open : m_open) {
            m_out.elements[open.index].end = n;
            m_out.elements[open.index].contentEnd = n;
        }
        return std::move(m_out);
    }

private:
    struct Open
    {
        QByteArray name;
        int index;
    };

    bool startsWith(qint64 at, std::string_view what) const
    {
        return at + qint64(what.size()) <= m_page.size()
            && std::equal(what.begin(), what.end(), m_page.data() + at);
    }

    // Copies m_page[at, to) and returns `to`.
    qint64 copy(qint64 at, qint64 to)
    {
        m_out.html.append(m_page.sliced(at, to - at));
        return to;
    }

    // The end of what starts at `at` with `open` and ends with `close` (the page's end if never).
    qint64 until(qint64 at, std::string_view close) const
    {
        const qint64 found = m_page.indexOf(QByteArrayView(close.data(), qsizetype(close.size())), at);
        return found < 0 ? m_page.size() : found + qint64(close.size());
    }

    // Handles the markup at a '<' and returns where text goes on.
    qint64 markupAt(qint64 at)
    {
        const qint64 n = m_page.size();
        if (m_asp && startsWith(at, "<%")) {
            const qint64 end = until(at + 2, "%>");
            appendEscaped(m_page.sliced(at, end - at));
            return end;
        }
        if (startsWith(at, "<!--"))
            return copy(at, until(at + 4, "-->"));
        if (at + 1 < n && (m_page[at + 1] == '!' || m_page[at + 1] == '?'))
            return copy(at, until(at + 1, ">"));
        if (at + 1 < n && m_page[at + 1] == '/')
            return endTag(at);
        if (at + 1 < n && isLetter(m_page[at + 1]))
            return startTag(at);
        m_out.html.append('<');
        return at + 1;
    }

    qint64 endTag(qint64 at)
    {
        qint64 i = at + 2;
        while (i < m_page.size() && isNameChar(m_page[i]))
            ++i;
        const QByteArray name = m_page.sliced(at + 2, i - at - 2).toByteArray().toLower();
        const qint64 end = until(i, ">");
        bool closes = false;
        if (!name.isEmpty()) {
            for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
                if (m_open[k].name != name)
                    continue;
                for (qsizetype j = m_open.size() - 1; j >= k; --j) {
                    MarkedElement &e = m_out.elements[m_open[j].index];
                    e.end = end;
                    e.contentEnd = at;
                    e.closed = j == k;
                }
                m_open.resize(k);
                closes = true;
                break;
            }
        }
        if (!closes)
            ++m_out.strayEndTags;
        return copy(at, end);
    }

    // The end of a start tag whose name ends at `i` when the rest reads cleanly; -1 if not.
    // `selfClosing` says whether it ends with "/>".
    qint64 readAttributes(qint64 i, bool *selfClosing) const
    {
        const qint64 n = m_page.size();
        *selfClosing = false;
        for (;;) {
            while (i < n && isSpace(m_page[i]))
                ++i;
            if (i >= n)
                return -1;
            const char c = m_page[i];
            if (c == '>')
                return i + 1;
            if (c == '/') {
                if (i + 1 < n && m_page[i + 1] == '>') {
                    *selfClosing = true;
                    return i + 2;
                }
                return -1;
            }
            const qint64 nameStart = i;
            while (i < n && !isSpace(m_page[i]) && !QByteArrayView("=></\"'").contains(m_page[i]))
                ++i;
            if (i == nameStart)
                return -1;
            qint64 j = i;
            while (j < n && isSpace(m_page[j]))
                ++j;
            if (j >= n || m_page[j] != '=')
                continue;
            ++j;
            while (j < n && isSpace(m_page[j]))
                ++j;
            if (j >= n)
                return -1;
            if (m_page[j] == '"' || m_page[j] == '\'') {
                const qint64 close = m_page.indexOf(m_page[j], j + 1);
                if (close < 0)
                    return -1;
                const QByteArrayView value = m_page.sliced(j + 1, close - j - 1);
                if (value.contains('<') || value.contains('>'))
                    return -1;
                i = close + 1;
            } else {
                i = j;
                while (i < n && !isSpace(m_page[i]) && m_page[i] != '>') {
                    if (QByteArrayView("<\"'=`").contains(m_page[i]))
                        return -1;
                    ++i;
                }
                if (i == j)
                    return -1;
            }
        }
    }

    qint64 startTag(qint64 at)
    {
        qint64 i = at + 1;
        while (i < m_page.size() && isNameChar(m_page[i]))
            ++i;
        bool selfClosing = false;
        const qint64 end = (i < m_page.size() && (isSpace(m_page[i]) || m_page[i] == '>' || m_page[i] == '/'))
            ? readAttributes(i, &selfClosing)
            : -1;
        if (end < 0) {
            m_out.html.append('<');
            return at + 1;
        }
        const QByteArray name = m_page.sliced(at + 1, i - at - 1).toByteArray().toLower();
        const int index = int(m_out.elements.size());
        m_out.elements.append({.start = at, .end = end, .tagEnd = end, .contentEnd = end,
                               .parent = m_open.isEmpty() ? -1 : m_open.last().index, .closed = true});
        copy(at, i);
        m_out.html.append(' ').append(MarkAttribute).append("=\"").append(QByteArray::number(m_firstIndex + index)).append('"');
        copy(i, end);

        if (contains(RawTextElements, name) && !selfClosing) {
            // Text up to the matching end tag, whatever it holds; the end tag itself is read as one.
            const qint64 close = rawTextEnd(end, name);
            if (close < 0) {
                MarkedElement &e = m_out.elements[index];
                e.end = e.contentEnd = m_page.size();
                e.closed = false;
                return copy(end, m_page.size());
            }
            copy(end, close);
            m_open.append({name, index});
            return endTag(close);
        }
        if (!selfClosing && !contains(VoidElements, name)) {
            m_open.append({name, index});
            m_out.elements[index].closed = false;
        }
        return end;
    }

    // Where the end tag of a raw-text element called `name` starts, in any case; -1 if nowhere.
    qint64 rawTextEnd(qint64 from, const QByteArray &name) const
    {
        const qint64 n = m_page.size();
        for (qint64 at = m_page.indexOf("</", from); at >= 0; at = m_page.indexOf("</", at + 2)) {
            const qint64 after = at + 2 + name.size();
            if (after <= n && qstrnicmp(m_page.data() + at + 2, name.constData(), name.size()) == 0
                && (after == n || !isNameChar(m_page[after])))
                return at;
        }
        return -1;
    }

    void appendEscaped(QByteArrayView text)
    {
        for (char c : text) {
            switch (c) {
            case '<': m_out.html.append("&lt;"); break;
            case '>': m_out.html.append("&gt;"); break;
            case '&': m_out.html.append("&amp;"); break;
            default: m_out.html.append(c);
            }
        }
    }

    QByteArrayView m_page;
    bool m_asp;
    int m_firstIndex;
    ServedPage m_out;
    QList<Open> m_open;
};

} // namespace

ServedPage servePage(QByteArrayView page, bool asp, int firstIndex)
{
    return Scanner(page, asp, firstIndex).run();
}

bool isRawTextElement(QByteArrayView name)
{
    return std::find(RawTextElements.begin(), RawTextElements.end(), std::string_view(name.data(), size_t(name.size())))
        != RawTextElements.end();
}

namespace {

// Where the start tag `<name ...>` ends, found in any case; -1 when the page has none.
qint64 startTagEnd(QByteArrayView page, QByteArrayView name)
{
    for (qint64 at = page.indexOf('<'); at >= 0; at = page.indexOf('<', at + 1)) {
        const qint64 after = at + 1 + name.size();
        if (after < page.size() && qstrnicmp(page.data() + at + 1, name.size(), name.data(), name.size()) == 0
            && (isSpace(page[after]) || page[after] == '>')) {
            const qint64 close = page.indexOf('>', after);
            return close < 0 ? -1 : close + 1;
        }
    }
    return -1;
}

} // namespace

QByteArray browserCopy(QByteArrayView page, const QByteArray &baseHref)
{
    QByteArray out = "\xEF\xBB\xBF";
    if (page.startsWith("\xEF\xBB\xBF"))
        page = page.sliced(3);
    if (baseHref.isEmpty())
        return out.append(page);
    qint64 at = startTagEnd(page, "head");
    if (at < 0)
        at = startTagEnd(page, "html");
    if (at < 0)
        at = 0;
    QByteArray escaped = baseHref;
    escaped.replace('"', "%22");
    return out.append(page.first(at)).append("<base href=\"").append(escaped).append("\">").append(page.sliced(at));
}

int elementAt(const QList<MarkedElement> &elements, qint64 offset)
{
    // Elements are in start order: the innermost holder is the last one starting at or before
    // the offset that has not ended yet.
    auto after = std::upper_bound(elements.begin(), elements.end(), offset,
                                  [](qint64 value, const MarkedElement &e) { return value < e.start; });
    for (auto it = after; it != elements.begin();) {
        --it;
        if (it->end > offset)
            return int(it - elements.begin());
    }
    return -1;
}

} // namespace markup
