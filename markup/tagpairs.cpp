/*
 * Pairs whatever the caret stands on: a tag name with the name at the tag's other end, a `<%` with
 * its `%>`, or a bracket with its partner. Reader scans only a window around the caret into a flat
 * token list. The list holds open tags that can have a partner, closing tags and server blocks,
 * and skips comments, declarations, processing instructions and script or style text. pairAt looks
 * for the token the caret touches and hands tag tokens to pairTag, which counts same-name nesting
 * forwards or backwards. When no token is touched, pairBracket counts bracket nesting over the
 * same window.
 */
#include "markup/tagpairs.h"
#include <QByteArray>
#include <QList>
#include <algorithm>
#include <array>
#include <cstring>

namespace markup {

namespace {

// Elements that never have a closing tag.
constexpr std::array<const char *, 16> VoidElements{
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr",
    "basefont", "bgsound"};

// One token of the window; its spans are byte offsets in the whole page, not in the window.
struct Token
{
    enum Kind { Open, Close, Asp };
    Kind kind = Open;
    Span name;  // tags: the name; Asp: the `<%`
    Span other; // Asp: the `%>`, invalid when the block is not closed
};

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The bounds test runs first, so a match that would run past the text's end is a plain false
// rather than a slice out of range.
bool startsWithNoCase(QByteArrayView text, qint64 at, QByteArrayView what)
{
    return at + what.size() <= text.size() && text.sliced(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Only bytes before `end` are searched, so a match crossing `end` is not found; a miss returns
// `end`, letting callers treat "not found" as "runs to the end".
qint64 findFrom(QByteArrayView text, qint64 at, QByteArrayView what, qint64 end)
{
    const qint64 found = text.first(end).indexOf(what, at);
    return found < 0 ? end : found;
}

class Reader
{
public:
    // All reading happens in the constructor, and nothing at or past `to` is read. `from` is read
    // as plain text even when it falls inside a tag or comment. The view is kept, so the page must
    // outlive the reader.
    Reader(QByteArrayView page, qint64 from, qint64 to) : m_page(page), m_end(to) { read(from); }
    const QList<Token> &tokens() const { return m_tokens; }

private:
    void read(qint64 at)
    {
        while (at < m_end) {
            const qint64 lt = m_page.first(m_end).indexOf('<', at);
            if (lt < 0)
                return;
            at = readMarkup(lt);
        }
    }

    // Reads what starts at the `<` at `lt`; returns where reading goes on.
    qint64 readMarkup(qint64 lt)
    {
        if (startsWithNoCase(m_page, lt, "<!--"))
            return skipPast(lt + 4, "-->");
        if (startsWithNoCase(m_page, lt, "<%"))
            return readAsp(lt);
        if (startsWithNoCase(m_page, lt, "<!") || startsWithNoCase(m_page, lt, "<?"))
            return skipPast(lt + 2, ">");
        const bool closing = lt + 1 < m_end && m_page[lt + 1] == '/';
        qint64 name = lt + (closing ? 2 : 1);
        // A `<` not followed by a letter, as in "a < b", is text: reading resumes one byte on.
        if (name >= m_end || !isLetter(m_page[name]))
            return lt + 1;
        qint64 nameEnd = name;
        while (nameEnd < m_end && isNameByte(m_page[nameEnd]))
            ++nameEnd;
        const qint64 end = tagEnd(nameEnd);
        const bool selfClosed = end - 2 >= nameEnd && m_page[end - 2] == '/';
        const QByteArray tagName = m_page.sliced(name, nameEnd - name).toByteArray().toLower();
        // Void and self-closed start tags get no token, since nothing closes them; a closing tag
        // always gets one, whatever its name.
        if (!closing && !selfClosed && !isVoid(tagName))
            m_tokens.append({Token::Open, {name, nameEnd}, {}});
        else if (closing)
            m_tokens.append({Token::Close, {name, nameEnd}, {}});
        // Script and style text holds no tags.
        if (!closing && !selfClosed && (tagName == "script" || tagName == "style")) {
            const QByteArray closer = "</" + tagName;
            qint64 at = end;
            while (at < m_end) {
                const qint64 next = m_page.first(m_end).indexOf('<', at);
                if (next < 0)
                    return m_end;
                // The byte after the closer must not continue a name, so "</scripts" does not end
                // a script; a closer that ends exactly at the window's end is not taken.
                if (startsWithNoCase(m_page, next, closer) && next + closer.size() < m_end
                    && !isNameByte(m_page[next + closer.size()]))
                    return next;
                // Server blocks inside scripts still pair.
                at = startsWithNoCase(m_page, next, "<%") ? readAsp(next) : next + 1;
            }
            return m_end;
        }
        return end;
    }

    // The `%>` search starts after the `<%`, so "<%>" is not closed by its own percent sign.
    // Without a `%>`, the token's second span stays invalid and reading ends at the window's end.
    qint64 readAsp(qint64 lt)
    {
        const qint64 close = findFrom(m_page, lt + 2, "%>", m_end);
        m_tokens.append({Token::Asp, {lt, lt + 2}, close < m_end ? Span{close, close + 2} : Span{}});
        return std::min(m_end, close + 2);
    }

    // The end of a tag, past its `>`: quoted values and server blocks may hold a `>`.
    qint64 tagEnd(qint64 at)
    {
        char quote = 0;
        while (at < m_end) {
            const char c = m_page[at];
            // Inside quotes only the matching quote matters, so a `>` or `<%` in a quoted value
            // neither ends the tag nor makes a server-block token.
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<' && at + 1 < m_end && m_page[at + 1] == '%') {
                at = readAsp(at);
                continue;
            } else if (c == '>') {
                return at + 1;
            } else if (c == '<') {
                return at; // an unfinished tag ends where the next one starts
            }
            ++at;
        }
        return m_end;
    }

    qint64 skipPast(qint64 at, QByteArrayView what)
    {
        const qint64 found = findFrom(m_page, at, what, m_end);
        return std::min(m_end, found + what.size());
    }

    static bool isVoid(const QByteArray &name)
    {
        return std::any_of(VoidElements.begin(), VoidElements.end(), [&](const char *v) { return name == v; });
    }

    QByteArrayView m_page;
    qint64 m_end;
    QList<Token> m_tokens;
};

bool sameName(QByteArrayView page, const Span &a, const Span &b)
{
    return page.sliced(a.from, a.to - a.from).compare(page.sliced(b.from, b.to - b.from), Qt::CaseInsensitive) == 0;
}

// Open tags search forward and closing tags backward, starting at the token itself so the first
// step sets depth to 1. Each same-name tag of the same kind adds one and each of the other kind
// takes one away. For <div><div></div></div> with the caret on the first name, depth goes 1, 2, 1,
// 0 and the last name is the partner. With no depth 0 in the window, the partner stays invalid.
TagPair pairTag(QByteArrayView page, const QList<Token> &tokens, qsizetype index)
{
    const Token &here = tokens[index];
    TagPair pair{here.name, {}};
    int depth = 0;
    const int step = here.kind == Token::Open ? 1 : -1;
    for (qsizetype i = index; i >= 0 && i < tokens.size(); i += step) {
        const Token &t = tokens[i];
        if (t.kind == Token::Asp || !sameName(page, t.name, here.name))
            continue;
        depth += t.kind == here.kind ? 1 : -1;
        if (depth == 0) {
            pair.partner = t.name;
            break;
        }
    }
    return pair;
}

// `page[at]` must be one of the six brackets. Only that bracket and its counterpart are counted,
// anywhere in the window, inside strings, tags and comments too.
TagPair pairBracket(QByteArrayView page, qint64 at, qint64 lo, qint64 hi)
{
    static constexpr char Opening[] = "([{";
    static constexpr char Closing[] = ")]}";
    const char c = page[at];
    const char *open = std::strchr(Opening, c);
    const char *close = std::strchr(Closing, c);
    const char self = c;
    const char other = open ? Closing[open - Opening] : Opening[close - Closing];
    const int step = open ? 1 : -1;
    TagPair pair{{at, at + 1}, {}};
    int depth = 0;
    for (qint64 i = at; i >= lo && i < hi; i += step) {
        if (page[i] == self)
            ++depth;
        else if (page[i] == other && --depth == 0) {
            pair.partner = {i, i + 1};
            break;
        }
    }
    return pair;
}

bool isBracket(char c)
{
    // The null test is needed because strchr also finds the terminating null byte.
    return c && std::strchr("()[]{}", c);
}

} // namespace

TagPair pairAt(QByteArrayView page, qint64 caret, qint64 window)
{
    const qint64 lo = std::max<qint64>(0, caret - window);
    const qint64 hi = std::min<qint64>(page.size(), caret + window);
    if (caret < 0 || caret > page.size())
        return {};
    const Reader reader(page, lo, hi);
    const QList<Token> &tokens = reader.tokens();
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.name.from > caret)
            break;
        if (t.kind == Token::Asp) {
            if (caret >= t.name.from && caret <= t.name.to)
                return {t.name, t.other};
            if (t.other.isValid() && caret >= t.other.from && caret <= t.other.to)
                return {t.other, t.name};
            continue;
        }
        // Both ends count, so a caret just after a tag name still pairs it.
        if (caret >= t.name.from && caret <= t.name.to)
            return pairTag(page, tokens, i);
    }
    // The bracket after the caret wins over the one before: in "()" a caret at 1 makes `here` the
    // `)` at 1, not the `(` at 0.
    if (caret < page.size() && isBracket(page[caret]))
        return pairBracket(page, caret, lo, hi);
    if (caret > 0 && isBracket(page[caret - 1]))
        return pairBracket(page, caret - 1, lo, hi);
    return {};
}

} // namespace markup
