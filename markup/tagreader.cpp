/*
 * Reads one tag of a page into a TagModel holding the byte ranges of its name, attributes, `=`
 * signs and values, so parts can be rewritten in place. readTagAt runs HtmlScanner from the tag's
 * `<` and feeds each token to TagBuilder. TagBuilder tracks the attribute being read and whether a
 * value is awaited, open and quoted, or open and unquoted. It stops the scan at the tag's end or
 * at a token no tag can hold. readTag first scans up to the offset to learn what the offset lies
 * in and which tag came last. For an end tag, it reads the start tag that openElements finds on
 * its stack of open elements.
 */
#include "markup/tagreader.h"
#include <algorithm>

namespace markup {

namespace {

using K = HtmlKind;

// The kinds the scanner gives inside `<% %>`; take() routes them to asp() before any other
// handling.
bool isAspKind(K kind)
{
    switch (kind) {
    case K::AspDelimiter:
    case K::AspText:
    case K::AspString:
    case K::AspComment:
    case K::AspWord:
    case K::AspNumber:
    case K::AspDirective:
        return true;
    default:
        return false;
    }
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Builds a tag model from the scanner's tokens, one token at a time.
class TagBuilder
{
public:
    TagBuilder(QByteArrayView text, qsizetype start) : m_text(text) { m_tag.start = start; }

    // False once the tag has ended, one way or the other.
    bool take(const HtmlToken &t)
    {
        // The first token must be the tag's start; its span runs from `<` (or `</`) through the
        // name, hence the skip of one or two bytes.
        if (m_first) {
            m_first = false;
            if (t.kind != K::StartTag && t.kind != K::EndTag) {
                m_problem = TagProblem::NoTag;
                return false;
            }
            m_tag.endTag = t.kind == K::EndTag;
            m_tag.nameStart = t.start + (m_tag.endTag ? 2 : 1);
            m_tag.nameEnd = t.end;
            m_tag.name = slice(m_tag.nameStart, t.end);
            return true;
        }
        if (isAspKind(t.kind)) {
            asp(t);
            return true;
        }
        if (m_aspOpen) // the scan left the ASP block without its "%>": only the tag's end follows
            m_aspOpen = false;
        switch (t.kind) {
        case K::DoubleQuoted:
        case K::SingleQuoted:
            quoted(t, t.kind == K::DoubleQuoted ? '"' : '\'');
            return true;
        case K::Unquoted:
            // While a quoted value is open, unquoted pieces do not move its end; only quoted
            // tokens do.
            if (m_inQuoted)
                return true;
            if (m_awaitingValue)
                beginValue(t.start, 0);
            if (m_inUnquoted)
                extendValue(t.end);
            return true;
        // Blanks end an unquoted value but keep the current attribute, so "a = b" still gives `a`
        // its value.
        case K::TagSpace:
            if (!m_inQuoted)
                m_inUnquoted = false;
            return true;
        case K::Equals:
            if (m_inQuoted)
                return true;
            // A second `=` after a value has no attribute: in "a=b=c", endValue clears the current
            // attribute, so `c` is read as a stray value and `a` keeps "b".
            if (m_inUnquoted || m_awaitingValue)
                endValue();
            if (current() && !current()->hasValue() && !current()->asp) {
                current()->equals = t.start;
                current()->end = t.end;
                m_awaitingValue = true;
            } else {
                m_stray = true; // a value of no attribute: its bytes stay, nothing reads it
                m_awaitingValue = true;
            }
            return true;
        case K::AttributeName: {
            endValue();
            m_awaitingValue = false;
            m_stray = false;
            TagAttribute a;
            a.start = t.start;
            a.end = a.nameEnd = t.end;
            a.name = slice(t.start, t.end);
            m_tag.attributes.append(a);
            m_current = int(m_tag.attributes.size()) - 1;
            return true;
        }
        case K::TagClose:
        case K::EmptyTagClose:
            endValue();
            m_tag.end = t.end;
            m_tag.selfClosing = t.kind == K::EmptyTagClose;
            m_complete = true;
            return false;
        // Any other token means the scanner left the tag without a `>`.
        default:
            m_problem = TagProblem::Unclosed;
            return false;
        }
    }

    TagReading result() const
    {
        TagReading r;
        r.tag = m_tag;
        // An explicit problem wins; otherwise a scan that ran out before the `>` counts as
        // unclosed.
        r.problem = m_problem != TagProblem::None ? m_problem : m_complete ? TagProblem::None : TagProblem::Unclosed;
        return r;
    }

private:
    QByteArray slice(qsizetype from, qsizetype to) const { return m_text.sliced(from, to - from).toByteArray(); }

    TagAttribute *current() { return m_current >= 0 ? &m_tag.attributes[m_current] : nullptr; }

    void beginValue(qsizetype at, char quote)
    {
        m_awaitingValue = false;
        m_valueStart = at;
        m_inQuoted = quote != 0;
        m_inUnquoted = quote == 0;
        if (m_stray || !current())
            return;
        current()->valueStart = current()->valueEnd = at;
        current()->quote = quote;
    }

    void extendValue(qsizetype to)
    {
        if (m_stray || !current() || current()->valueStart < 0)
            return;
        TagAttribute &a = *current();
        // For `"ab"` with the opening quote at 10, once the closing quote is read valueEnd is 14
        // and the value is bytes 11 and 12, "ab"; the attribute's end follows the value.
        a.valueEnd = a.end = to;
        const qsizetype inner = a.quote ? 1 : 0;
        const qsizetype innerEnd = a.quote && a.closed() ? a.valueEnd - 1 : a.valueEnd;
        a.value = slice(a.valueStart + inner, std::max(innerEnd, a.valueStart + inner));
    }

    // The value (if any) is complete: the attribute takes no more bytes.
    void endValue()
    {
        if (m_awaitingValue && !m_stray && current()) {
            // "name=" with nothing after it: an empty value
            current()->valueStart = current()->valueEnd = current()->end;
        }
        // With m_current cleared, the attribute takes no more bytes: a later `=` or value is
        // stray.
        m_awaitingValue = m_inQuoted = m_inUnquoted = false;
        m_stray = false;
        m_current = -1;
    }

    void quoted(const HtmlToken &t, char quote)
    {
        // A quoted value may come as several tokens; only the first begins it.
        if (!m_inQuoted) {
            if (m_awaitingValue) {
                beginValue(t.start, quote);
            } else {
                endValue();
                m_stray = true;
                m_inQuoted = true;
                m_valueStart = t.start;
            }
        }
        extendValue(t.end);
        // The token must end in the quote past the opening byte, so a lone opening quote does not
        // close itself.
        if (t.end - 1 > m_valueStart && m_text[t.end - 1] == quote) {
            m_inQuoted = false;
            if (!m_stray)
                m_current = -1; // a closed value ends its attribute
            m_stray = false;
        }
    }

    void asp(const HtmlToken &t)
    {
        // A block opens only when none is open, on a delimiter or directive token. It closes on a
        // delimiter starting with `%` or a directive ending in `%>`, so one directive token can
        // open and close at once.
        const bool opens = !m_aspOpen && (t.kind == K::AspDelimiter || t.kind == K::AspDirective);
        const bool closes = (t.kind == K::AspDelimiter && m_text[t.start] == '%')
                || (t.kind == K::AspDirective && t.end - t.start >= 2 && m_text.sliced(t.end - 2, 2) == "%>");
        if (opens) {
            m_aspOpen = true;
            // Inside a value, a block becomes part of that value's bytes, and after `=` it starts
            // an unquoted value. Otherwise it is an attribute of its own, marked asp, whose name
            // is the block's whole text.
            if (m_inQuoted || m_inUnquoted) {
                // part of the value
            } else if (m_awaitingValue) {
                beginValue(t.start, 0);
            } else {
                endValue();
                TagAttribute a;
                a.asp = true;
                a.start = t.start;
                m_tag.attributes.append(a);
                m_aspItem = int(m_tag.attributes.size()) - 1;
            }
        }
        if (m_inQuoted || m_inUnquoted)
            extendValue(t.end);
        if (m_aspItem >= 0) {
            TagAttribute &a = m_tag.attributes[m_aspItem];
            a.end = a.nameEnd = t.end;
            a.name = slice(a.start, a.end);
        }
        if (closes && (m_aspOpen || opens)) {
            m_aspOpen = false;
            m_aspItem = -1;
        }
    }

    QByteArrayView m_text;
    TagModel m_tag;
    TagProblem m_problem = TagProblem::None;
    bool m_first = true;
    bool m_complete = false;
    int m_current = -1;         // the attribute that may still get "=" or a value
    bool m_awaitingValue = false;
    bool m_inQuoted = false;
    bool m_inUnquoted = false;
    bool m_stray = false;       // the value being read belongs to no attribute
    qsizetype m_valueStart = 0;
    bool m_aspOpen = false;
    int m_aspItem = -1;          // the ASP block between attributes being read
};

constexpr QByteArrayView VoidElements[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                                           "meta", "param", "source", "track", "wbr", "basefont", "bgsound",
                                           "frame", "isindex", "keygen"};

// Elements whose start closes an open one of the same group right above it, as browsers do.
int impliedGroup(QByteArrayView name)
{
    // Only equal group numbers matter: `<th>` closes an open `td`, and `<li>` an open `li`.
    if (name == "p")
        return 1;
    if (name == "li")
        return 2;
    if (name == "dt" || name == "dd")
        return 3;
    if (name == "tr")
        return 4;
    if (name == "td" || name == "th")
        return 5;
    if (name == "option")
        return 6;
    return 0;
}

} // namespace

bool TagAttribute::closed() const
{
    // An unquoted value always counts as closed; a quoted one needs at least its two quote bytes.
    return quote == 0 || (valueEnd - valueStart >= 2);
}

int TagModel::indexOf(QByteArrayView attributeName) const
{
    for (int i = 0; i < attributes.size(); ++i)
        if (!attributes[i].asp && sameName(attributes[i].name, attributeName))
            return i;
    return -1;
}

const TagAttribute *TagModel::attribute(QByteArrayView attributeName) const
{
    const int i = indexOf(attributeName);
    return i < 0 ? nullptr : &attributes[i];
}

TagReading readTagAt(QByteArrayView text, qsizetype tagStart)
{
    TagBuilder builder(text, tagStart);
    // The scan starts in the page's initial state at the tag's `<` and runs at most to the page's
    // end; take() stops it at the tag's end.
    HtmlScanner::scan(text, tagStart, text.size(), 0, [&](const HtmlToken &t) { return builder.take(t); });
    return builder.result();
}

TagReading readTag(QByteArrayView text, qsizetype offset, ScanStart from)
{
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    from.position = std::clamp<qsizetype>(from.position, 0, offset);
    qsizetype lastTag = -1;
    qsizetype lastTagEnd = -1;
    // The scan ends at the offset, and its state says what the offset lies in. The callback notes
    // where the last tag began and where the last tag-ending token ended.
    const HtmlScanner::State state = HtmlScanner::scan(text, from.position, offset, from.state, [&](const HtmlToken &t) {
        if (t.kind == K::StartTag || t.kind == K::EndTag)
            lastTag = t.start;
        else if (t.kind == K::TagClose || t.kind == K::EmptyTagClose)
            lastTagEnd = t.end;
        return true;
    });

    TagReading reading;
    if (HtmlScanner::isInAsp(state)) {
        reading.problem = TagProblem::InAsp;
        return reading;
    }
    if (HtmlScanner::isInComment(state)) {
        reading.problem = TagProblem::InComment;
        return reading;
    }
    // Right after the ">", or between the "/" and ">" of "/>".
    const bool justAfter = lastTag >= 0 && lastTagEnd >= offset;
    // A script body counts only when the offset is not right after the tag that began it.
    if (HtmlScanner::isInScript(state) && !justAfter) {
        reading.problem = TagProblem::InScript;
        return reading;
    }
    // Not in text and not in script means the offset is inside a tag, so the last tag start is
    // read. Otherwise, right after a tag that tag is read, and on a `<` the tag starting there.
    if (!HtmlScanner::isText(state) && !HtmlScanner::isInScript(state) && lastTag >= 0)
        reading = readTagAt(text, lastTag);
    else if (justAfter)
        reading = readTagAt(text, lastTag);
    else if (offset < text.size() && text[offset] == '<')
        reading = readTagAt(text, offset);
    else
        reading.problem = TagProblem::NoTag;

    if (reading.problem != TagProblem::None || !reading.tag.endTag)
        return reading;
    // An end tag edits its start tag: look for it from the page's start, where the state is known.
    const QList<OpenElement> open = openElements(text, reading.tag.start);
    const QByteArray name = reading.tag.lowerName();
    // The innermost open element with the same lower-case name is the one read; with none,
    // NoStartTag.
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        if (it->name == name)
            return readTagAt(text, it->start);
    reading.problem = TagProblem::NoStartTag;
    return reading;
}

bool isVoidElement(QByteArrayView lowerName)
{
    return std::find(std::begin(VoidElements), std::end(VoidElements), lowerName) != std::end(VoidElements);
}

QList<OpenElement> openElements(QByteArrayView text, qsizetype to, ScanStart from)
{
    to = std::clamp<qsizetype>(to, 0, text.size());
    from.position = std::clamp<qsizetype>(from.position, 0, to);
    QList<OpenElement> open;
    OpenElement pending;
    bool pendingStart = false;
    HtmlScanner::scan(text, from.position, to, from.state, [&](const HtmlToken &t) {
        if (t.end > to)
            return false; // a tag still being typed
        switch (t.kind) {
        case K::StartTag:
            pending = OpenElement{text.sliced(t.start + 1, t.end - t.start - 1).toByteArray().toLower(), t.start};
            pendingStart = true;
            break;
        case K::EndTag: {
            pendingStart = false;
            const QByteArray name = text.sliced(t.start + 2, t.end - t.start - 2).toByteArray().toLower();
            // The nearest open element of that name closes, along with everything opened inside
            // it: with [html, body, div, p] open, `</div>` leaves [html, body]. An end tag with no
            // open match changes nothing.
            for (qsizetype i = open.size() - 1; i >= 0; --i) {
                if (open[i].name == name) {
                    open.resize(i);
                    break;
                }
            }
            break;
        }
        case K::TagClose:
            // A start tag opens only at its `>`, and void elements never open. A start of an
            // implied group pops the innermost element only when that element is of the same
            // group: with [ul, li] open, a new `li` gives [ul, li].
            if (pendingStart && !isVoidElement(pending.name)) {
                const int group = impliedGroup(pending.name);
                if (group && !open.isEmpty() && impliedGroup(open.last().name) == group)
                    open.removeLast();
                open.append(pending);
            }
            pendingStart = false;
            break;
        case K::EmptyTagClose:
        // A `/>` start tag never opens, and Text means the pending start tag was left without its
        // `>`.
        case K::Text:
            pendingStart = false;
            break;
        default:
            break;
        }
        return true;
    });
    return open;
}

}
