/*
 * Decides how a live preview follows an edit from an old page to a new one, each already served as
 * a list of elements sorted by start offset with parent indexes. livePatch finds the changed span
 * from the common start and end of the two texts and passes it to patchFor. patchFor tries its
 * answers in order: keep the last good state while markup is unfinished; reload for server tags,
 * scripts, handlers or a change it cannot place; patch the attributes of one start tag; or replace
 * the part of one element's content that lies between two unchanged children. When the first
 * reading is an unplaced reload or a region, livePatch tries a second alignment further left and
 * keeps the smaller region.
 */
#include "markup/livepatch.h"
#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace markup {
namespace {

using Names = std::initializer_list<std::string_view>;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The comparison is exact, so names must already be lower case, as nameAt returns them.
bool among(QByteArrayView name, Names names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return name == QByteArrayView(n.data(), qsizetype(n.size())); });
}

// Elements the browser's parser treats apart (they stop the searches that closing tags make).
constexpr Names Special = {
    "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body", "br",
    "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt", "embed",
    "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6",
    "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li", "link", "listing", "main",
    "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript", "object", "ol", "p", "param",
    "plaintext", "pre", "script", "search", "section", "select", "source", "style", "summary", "table", "tbody",
    "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul", "wbr", "xmp"};
// Start tags that close an open paragraph.
constexpr Names ClosesParagraph = {
    "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl", "fieldset",
    "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p", "search", "section",
    "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "plaintext", "table", "hr",
    "xmp", "li", "dd", "dt"};
// ButtonScope and Markers are stop lists for searching the chain of open elements: a p or button
// beyond a ButtonScope name, or an a or nobr beyond a Markers name, is out of reach.
constexpr Names ButtonScope = {"button", "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"};
constexpr Names Markers = {"td", "th", "caption", "marquee", "object", "applet", "template", "button"};
constexpr Names Headings = {"h1", "h2", "h3", "h4", "h5", "h6"};
// What a head or table part holds; text there goes elsewhere.
constexpr Names HeadContent = {"title", "style", "link", "meta", "base", "noscript"};
constexpr Names TableContent = {"caption", "colgroup", "col", "thead", "tbody", "tfoot", "tr", "td", "th", "style"};
constexpr Names SectionContent = {"tr", "td", "th", "style"};
constexpr Names RowContent = {"td", "th", "style"};
// When the new part leaves more of these open than the old part did, the edit is taken as still
// being typed.
constexpr Names Formatting = {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"};

// start is the offset of a '<'. "<DIV class=x>" gives "div", and an end tag gives "" because '/'
// is not a name character.
QByteArray nameAt(QByteArrayView page, qint64 start)
{
    qint64 i = start + 1;
    while (i < page.size() && isNameChar(page[i]))
        ++i;
    return page.sliced(start + 1, i - start - 1).toByteArray().toLower();
}

// An element without its end tag reaches only to its content end.
qint64 spanEnd(const MarkedElement &e) { return e.closed ? e.end : e.contentEnd; }

// How many elements start before `offset`.
int countBefore(const QList<MarkedElement> &elements, qint64 offset)
{
    // A binary search, so the elements must be sorted by start.
    return int(std::lower_bound(elements.begin(), elements.end(), offset,
                                [](const MarkedElement &e, qint64 value) { return e.start < value; })
               - elements.begin());
}

// The element starting at `at`; -1 when no marked element does.
int elementStartingAt(const QList<MarkedElement> &elements, qint64 at)
{
    const int i = countBefore(elements, at);
    return i < elements.size() && elements[i].start == at ? i : -1;
}

// Whether [start, end) meets the change [from, to); an insertion (from == to) meets only what holds it.
bool meets(qint64 start, qint64 end, qint64 from, qint64 to)
{
    // The element [10, 20) meets an insertion at 15 but not one at 10 or 20, and it meets the
    // deletion [18, 25).
    return to > from ? start < to && end > from : start < from && end > from;
}

// The "name=value" of every on... attribute of the start tag at the front of `tag`.
QList<QByteArray> handlersOf(QByteArrayView tag)
{
    // Skips the tag name, then reads each attribute. A quoted value runs to the matching quote or
    // the tag's end, an unquoted one to a space or '>', and a name without '=' gets an empty
    // value: `<a onclick="f()" href=x>` gives "onclick=f()".
    QList<QByteArray> out;
    const qint64 n = tag.size();
    qint64 i = 1;
    while (i < n && isNameChar(tag[i]))
        ++i;
    for (;;) {
        while (i < n && (isSpace(tag[i]) || tag[i] == '/'))
            ++i;
        if (i >= n || tag[i] == '>')
            return out;
        const qint64 nameStart = i;
        while (i < n && !isSpace(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/')
            ++i;
        const QByteArray name = tag.sliced(nameStart, i - nameStart).toByteArray().toLower();
        QByteArrayView value;
        qint64 j = i;
        while (j < n && isSpace(tag[j]))
            ++j;
        if (j < n && tag[j] == '=') {
            ++j;
            while (j < n && isSpace(tag[j]))
                ++j;
            if (j < n && (tag[j] == '"' || tag[j] == '\'')) {
                qint64 close = tag.indexOf(tag[j], j + 1);
                if (close < 0)
                    close = n;
                value = tag.sliced(j + 1, close - j - 1);
                i = close + 1;
            } else {
                qint64 k = j;
                while (k < n && !isSpace(tag[k]) && tag[k] != '>')
                    ++k;
                value = tag.sliced(j, k - j);
                i = k;
            }
        }
        // A bare "on" is not a handler, hence the size check.
        if (name.size() > 2 && name.startsWith("on"))
            out.append(name + '=' + value.toByteArray());
    }
}

struct Window
{
    int unfinished = 0; // tags, end tags, comments or server blocks that do not end
    int aspTags = 0;    // tags that hold a server block
};

// Reads the markup starting in [from, to): what a browser would take differently from what
// the page means once it is finished.
Window readWindow(QByteArrayView page, const ServedPage &served, qint64 from, qint64 to, bool asp)
{
    Window w;
    const qint64 n = page.size();
    qint64 p = from;
    // A comment that began before the window.
    const qint64 opened = page.lastIndexOf("<!--", std::max<qint64>(from - 1, 0));
    if (opened >= 0 && opened < from) {
        const qint64 closed = page.indexOf("-->", opened + 4);
        // A comment before the window that never closes counts once; one that closes inside the
        // window moves the scan to its end.
        if (closed < 0)
            ++w.unfinished;
        else if (closed + 3 > from)
            p = closed + 3;
    }
    for (p = page.indexOf('<', p); p >= 0 && p < to; p = page.indexOf('<', p + 1)) {
        const char next = p + 1 < n ? page[p + 1] : '\0';
        // In a server page "<%" opens a block that runs to "%>". A block, comment or declaration
        // with no end stops the scan, since nothing after it can be read as markup.
        if (asp && next == '%') {
            const qint64 end = page.indexOf("%>", p + 2);
            if (end < 0) {
                ++w.unfinished;
                return w;
            }
            p = end;
        } else if (page.sliced(p).startsWith("<!--")) {
            const qint64 end = page.indexOf("-->", p + 4);
            if (end < 0) {
                ++w.unfinished;
                return w;
            }
            p = end;
        } else if (next == '!' || next == '?') {
            const qint64 end = page.indexOf('>', p);
            if (end < 0) {
                ++w.unfinished;
                return w;
            }
            p = end;
        } else if (next == '/' && p + 2 < n && isLetter(page[p + 2])) {
            const qint64 close = page.indexOf('>', p);
            const qint64 nextOpen = page.indexOf('<', p + 1);
            if (close < 0 || (nextOpen >= 0 && nextOpen < close))
                ++w.unfinished;
        } else if (isLetter(next)) {
            const int index = elementStartingAt(served.elements, p);
            // A '<' and a letter where no marked element starts is a tag the served page did not
            // take. In a server page it counts as a server tag when "<%" appears before its '>'.
            if (index < 0) {
                const qint64 close = page.indexOf('>', p);
                if (asp && page.sliced(p, (close < 0 ? n : close) - p).contains("<%"))
                    ++w.aspTags;
                else
                    ++w.unfinished;
                continue;
            }
            const MarkedElement &e = served.elements[index];
            // The content of a raw text element is not markup, so the scan jumps to its content
            // end; such an element left without its end tag counts as unfinished.
            if (isRawTextElement(nameAt(page, p))) {
                if (!e.closed)
                    ++w.unfinished;
                p = std::max(p, e.contentEnd - 1);
            }
        }
    }
    return w;
}

// Alone means the part can replace its old version, MidEdit keeps the last good state, and Moved
// reloads as unplaced.
enum class Reading { Alone, MidEdit, Moved };

// Whether the browser parses `slice` (served as `served`) inside the elements `chain` (the one
// holding it first, then its ancestors; empty for the page's body) as it parses it alone.
// Text with a '<' where no text belongs is a tag being typed.
Reading parsesAlone(QByteArrayView slice, const ServedPage &served, const QList<QByteArray> &chain)
{
    const QByteArray context = chain.value(0);
    // A part held directly in any of these contexts is reported Moved.
    if (among(context, {"html", "frameset", "frame", "colgroup", "template", "select", "option", "optgroup", "datalist"}))
        return Reading::Moved;
    // Walks the chain from the innermost element outward and is true when a wanted name comes
    // before any stop name: reaches({"p"}, ButtonScope) is true for div, p, body but false for td,
    // p.
    const auto reaches = [&](Names wanted, Names stops) {
        for (const QByteArray &name : chain) {
            if (among(name, wanted))
                return true;
            if (among(name, stops))
                return false;
        }
        return false;
    };
    // Element starts are offsets within the slice, as servePage gave them for it.
    QList<QByteArray> names;
    for (const MarkedElement &e : served.elements)
        names.append(nameAt(slice, e.start));

    // Top-level content of contexts that hold only some elements and no text.
    const Names *allowed = context == "head"                              ? &HeadContent
                         : context == "table"                             ? &TableContent
                         : among(context, {"thead", "tbody", "tfoot"}) ? &SectionContent
                         : context == "tr"                                ? &RowContent
                                                                          : nullptr;
    if (allowed) {
        qint64 at = 0;
        // Walks the top-level elements and the gaps between them, with the extra pass at i == size
        // covering the gap after the last one. A gap may hold only space and comments that end
        // inside it; text there is MidEdit if the gap holds a '<' and Moved if not. A top-level
        // element outside the allowed list is Moved.
        for (qsizetype i = 0; i <= served.elements.size(); ++i) {
            if (i < served.elements.size() && served.elements[i].parent != -1)
                continue;
            const qint64 gapEnd = i < served.elements.size() ? served.elements[i].start : slice.size();
            for (qint64 k = at; k < gapEnd; ++k) {
                if (slice.sliced(k).startsWith("<!--")) {
                    const qint64 end = slice.indexOf("-->", k + 4);
                    if (end < 0 || end + 3 > gapEnd)
                        return Reading::Moved;
                    k = end + 2;
                } else if (!isSpace(slice[k])) {
                    return slice.sliced(at, gapEnd - at).contains('<') ? Reading::MidEdit : Reading::Moved;
                }
            }
            if (i < served.elements.size()) {
                if (!among(names[i], *allowed))
                    return Reading::Moved;
                at = spanEnd(served.elements[i]);
            }
        }
    }

    // Each rule is a case where the markup around the part would close or skip something: a div in
    // the part, with an open p reached in the chain before any ButtonScope name, would close that
    // p.
    for (qsizetype i = 0; i < served.elements.size(); ++i) {
        const QByteArray &name = names[i];
        if (among(name, {"html", "head", "body", "frameset", "frame"}))
            return Reading::Moved;
        QList<QByteArray> inside; // the slice's own ancestors of this element, innermost first
        for (int p = served.elements[i].parent; p >= 0; p = served.elements[p].parent)
            inside.append(names[p]);
        const auto insideAny = [&](Names list) {
            return std::any_of(inside.begin(), inside.end(), [&](const QByteArray &n) { return among(n, list); });
        };
        if (among(name, ClosesParagraph) && !insideAny(ButtonScope) && !inside.contains("p")
            && reaches({"p"}, ButtonScope))
            return Reading::Moved;
        if (name == "li" && !insideAny(Special) && reaches({"li"}, Special))
            return Reading::Moved;
        if (among(name, {"dd", "dt"}) && !insideAny(Special) && reaches({"dd", "dt"}, Special))
            return Reading::Moved;
        // A heading at the top of the part cannot sit directly in another heading.
        if (among(name, Headings) && inside.isEmpty() && among(context, Headings))
            return Reading::Moved;
        if (among(name, {"a", "nobr"}) && !insideAny(Markers) && !inside.contains(name)
            && (name == "a" ? reaches({"a"}, Markers) : reaches({"nobr"}, Markers)))
            return Reading::Moved;
        if (name == "button" && !insideAny(ButtonScope) && reaches({"button"}, ButtonScope))
            return Reading::Moved;
        // The stop list is empty, so a select anywhere in the chain is enough.
        if (among(name, {"select", "option", "optgroup"}) && reaches({"select"}, {}))
            return Reading::Moved;
    }
    return Reading::Alone;
}

int unclosedFormatting(QByteArrayView slice, const ServedPage &served)
{
    int count = 0;
    for (const MarkedElement &e : served.elements)
        if (!e.closed && among(nameAt(slice, e.start), Formatting))
            ++count;
    return count;
}

LivePatch reload(LivePatch::Why why)
{
    LivePatch patch;
    patch.kind = LivePatch::Kind::Reload;
    patch.why = why;
    return patch;
}

// The patch for the change [prefix, oldEnd) -> [prefix, newEnd).
LivePatch patchFor(QByteArrayView oldPage, const ServedPage &oldServed, QByteArrayView newPage,
                   const ServedPage &newServed, bool asp, qint64 prefix, qint64 oldEnd, qint64 newEnd)
{
    using Kind = LivePatch::Kind;
    using Why = LivePatch::Why;
    const QList<MarkedElement> &was = oldServed.elements;
    const QList<MarkedElement> &now = newServed.elements;

    // Markup the change left unfinished: the last good state stays on show.
    const qint64 lastOpen = prefix > 0 ? newPage.lastIndexOf('<', prefix - 1) : -1;
    const qint64 lastClose = prefix > 0 ? newPage.lastIndexOf('>', prefix - 1) : -1;
    const qint64 windowStart = lastOpen > lastClose ? lastOpen : prefix;
    const Window oldWindow = readWindow(oldPage, oldServed, windowStart, oldEnd, asp);
    const Window newWindow = readWindow(newPage, newServed, windowStart, newEnd, asp);
    // Only more unfinished pieces than before mean an edit in progress, so an edit that finishes a
    // tag passes on.
    if (newWindow.unfinished > oldWindow.unfinished) {
        LivePatch kept;
        kept.kind = Kind::Kept;
        return kept;
    }
    // Any change in the number of tags holding server blocks reloads.
    if (newWindow.aspTags != oldWindow.aspTags)
        return reload(Why::Asp);

    // Scripts run once, as the page loads; handlers are the page's scripts too.
    QList<QByteArray> oldHandlers;
    QList<QByteArray> newHandlers;
    const auto touched = [](QByteArrayView page, const QList<MarkedElement> &elements, qint64 from, qint64 to,
                            QList<QByteArray> *handlers) {
        bool script = false;
        // The bound reaches at least from + 1, so an insertion still sees an element that starts
        // at from; elements ending at or before from are skipped. A script element meeting the
        // change makes the result true, and the handlers of each start tag meeting it are
        // gathered.
        for (int i = 0, end = countBefore(elements, std::max(to, from + 1)); i < end; ++i) {
            const MarkedElement &e = elements[i];
            if (e.end <= from)
                continue;
            const bool isScript = nameAt(page, e.start) == "script";
            if (isScript && meets(e.start, e.end, from, to))
                script = true;
            if (meets(e.start, e.tagEnd, from, to))
                *handlers += handlersOf(page.sliced(e.start, e.tagEnd - e.start));
        }
        return script;
    };
    const bool oldScript = touched(oldPage, was, prefix, oldEnd, &oldHandlers);
    const bool newScript = touched(newPage, now, prefix, newEnd, &newHandlers);
    if (oldScript || newScript)
        return reload(Why::Script);
    // Sorted, so the same handlers in another order compare equal and only added, removed or
    // changed handlers reload.
    std::sort(oldHandlers.begin(), oldHandlers.end());
    std::sort(newHandlers.begin(), newHandlers.end());
    if (oldHandlers != newHandlers)
        return reload(Why::Handler);

    // A change inside one start tag, its name and ending kept: its attributes.
    const int tagged = countBefore(now, prefix) - 1;
    if (tagged >= 0 && tagged == countBefore(was, prefix) - 1 && was.size() == now.size()) {
        const MarkedElement &n = now[tagged];
        const MarkedElement &o = was[tagged];
        const QByteArray name = nameAt(newPage, n.start);
        // The start is unchanged, the change lies between the end of the name and the '>' in both
        // versions, the name is the same, and the tag is self-closing in both or in neither;
        // tagEnd - 2 is the character before '>'.
        if (o.start == n.start && newEnd < n.tagEnd && oldEnd < o.tagEnd && name == nameAt(oldPage, o.start)
            && prefix > n.start + name.size()
            && (newPage[n.tagEnd - 2] == '/') == (oldPage[o.tagEnd - 2] == '/')) {
            LivePatch patch;
            patch.kind = Kind::Attributes;
            patch.element = tagged;
            // Each tag is served alone and its '<' and name are dropped, so the html holds the
            // attribute text and the tag's ending.
            patch.oldHtml = servePage(oldPage.sliced(o.start, o.tagEnd - o.start), asp, tagged).html.sliced(1 + name.size());
            patch.newHtml = servePage(newPage.sliced(n.start, n.tagEnd - n.start), asp, tagged).html.sliced(1 + name.size());
            return patch;
        }
    }

    // The innermost element closed by its own end tag that holds the change in both versions.
    int holder = elementAt(now, prefix);
    for (; holder >= 0; holder = now[holder].parent) {
        const MarkedElement &n = now[holder];
        if (holder >= was.size())
            continue;
        const MarkedElement &o = was[holder];
        // The body and the page hold everything to their end, end tag or not.
        const bool reachesEnd = n.closed && o.closed ? true : among(nameAt(newPage, n.start), {"body", "html"});
        // To qualify, an element has the same start in both versions, its whole start tag before
        // the change, a span past its start tag, and content ending at or after the change in
        // both. It also has as many bytes after its content end in both, so its end is the same
        // place.
        if (o.start == n.start && n.start < prefix && n.tagEnd <= prefix && o.tagEnd <= prefix && reachesEnd
            && n.end > n.tagEnd && n.contentEnd >= newEnd && o.contentEnd >= oldEnd
            && newPage.size() - n.contentEnd == oldPage.size() - o.contentEnd)
            break;
    }
    QList<QByteArray> chain;
    for (int i = holder; i >= 0; i = now[i].parent)
        chain.append(nameAt(newPage, now[i].start));
    const bool raw = holder >= 0 && isRawTextElement(chain[0]);

    // Its children before and after the change stay; what lies between is replaced.
    int after = -1;
    int nextNew = -1;
    int nextOld = -1;
    if (!raw) {
        const qint64 stop = holder >= 0 ? now[holder].contentEnd : newPage.size();
        for (int i = holder + 1; i < now.size() && now[i].start < stop; ++i) {
            if (now[i].parent != holder)
                continue;
            if (now[i].start < prefix && spanEnd(now[i]) <= prefix)
                after = i;
            if (now[i].start >= newEnd) {
                nextNew = i;
                break;
            }
        }
        const qint64 oldStop = holder >= 0 ? was[holder].contentEnd : oldPage.size();
        for (int i = std::max(after, holder) + 1; i < was.size() && was[i].start < oldStop; ++i) {
            if (was[i].parent == holder && was[i].start >= oldEnd) {
                nextOld = i;
                break;
            }
        }
        // Both next children must lie the same distance from their pages' ends to count as the
        // same element; otherwise the region runs to the holder's content end.
        if (nextNew < 0 || nextOld < 0 || newPage.size() - now[nextNew].start != oldPage.size() - was[nextOld].start)
            nextNew = nextOld = -1;
    }
    // With no holder and no kept child on either side, the region would be the whole page.
    if (holder < 0 && after < 0 && nextNew < 0)
        return reload(Why::Unplaced);
    const auto regionStart = [&](const QList<MarkedElement> &elements) {
        return after >= 0 ? spanEnd(elements[after]) : holder >= 0 ? elements[holder].tagEnd : 0;
    };
    // Example: with holder ul holding li0 and li1, inserting "<li>x</li>" between them gives after
    // li0 and nextOld and nextNew li1, an empty old slice, and the new li as the new slice.
    const qint64 oldFrom = regionStart(was);
    const qint64 newFrom = regionStart(now);
    const qint64 oldTo = nextOld >= 0 ? was[nextOld].start : holder >= 0 ? was[holder].contentEnd : oldPage.size();
    const qint64 newTo = nextNew >= 0 ? now[nextNew].start : holder >= 0 ? now[holder].contentEnd : newPage.size();
    const QByteArrayView oldSlice = oldPage.sliced(oldFrom, oldTo - oldFrom);
    const QByteArrayView newSlice = newPage.sliced(newFrom, newTo - newFrom);

    LivePatch patch;
    patch.kind = Kind::Region;
    patch.element = holder;
    patch.after = after;
    patch.before = nextOld;
    // The index the region's first element has in the old list; the check below requires the same
    // index in the new list.
    const int first = countBefore(was, oldFrom);
    if (raw) {
        // A raw text holder has its content swapped as text, which leaves the element numbering
        // unchanged only when both counts agree.
        if (was.size() != now.size())
            return reload(Why::Unplaced);
        patch.oldHtml = oldSlice.toByteArray();
        patch.newHtml = newSlice.toByteArray();
        patch.renumberFrom = first;
        return patch;
    }
    const ServedPage oldPart = servePage(oldSlice, asp, first);
    const ServedPage newPart = servePage(newSlice, asp, first);
    // The part must read alone as it reads inside the page, numbering included.
    if (countBefore(was, oldTo) != first + oldPart.elements.size() || countBefore(now, newTo) != first + newPart.elements.size()
        || countBefore(now, newFrom) != first
        || was.size() - oldPart.elements.size() != now.size() - newPart.elements.size())
        return reload(Why::Unplaced);
    // More stray end tags or open formatting elements than before mean an edit in progress.
    if (newPart.strayEndTags > oldPart.strayEndTags
        || unclosedFormatting(newSlice, newPart) > unclosedFormatting(oldSlice, oldPart)) {
        LivePatch kept;
        kept.kind = Kind::Kept;
        return kept;
    }
    switch (parsesAlone(newSlice, newPart, chain)) {
    case Reading::Alone:
        break;
    case Reading::MidEdit: {
        LivePatch kept;
        kept.kind = Kind::Kept;
        return kept;
    }
    case Reading::Moved:
        return reload(Why::Unplaced);
    }
    // With first 5, two old elements in the part and three new ones, the elements from old index 7
    // on shift by 1.
    patch.renumberFrom = first + int(oldPart.elements.size());
    patch.shift = int(newPart.elements.size() - oldPart.elements.size());
    patch.oldHtml = oldPart.html;
    patch.newHtml = newPart.html;
    return patch;
}

} // namespace

LivePatch livePatch(QByteArrayView oldPage, const ServedPage &oldServed, QByteArrayView newPage,
                    const ServedPage &newServed, bool asp)
{
    const qint64 shorter = std::min(oldPage.size(), newPage.size());
    const auto sameAtEnd = [&](qint64 i) { return oldPage[oldPage.size() - 1 - i] == newPage[newPage.size() - 1 - i]; };
    qint64 prefix = 0;
    while (prefix < shorter && oldPage[prefix] == newPage[prefix])
        ++prefix;
    // Identical pages give a default LivePatch.
    if (prefix == oldPage.size() && prefix == newPage.size())
        return {};
    // A change that starts with a tag's name starts at its '<'.
    const auto tagStart = [&](qint64 at) {
        if (at > 0 && newPage[at - 1] == '<')
            return at - 1;
        if (at > 1 && newPage[at - 1] == '/' && newPage[at - 2] == '<')
            return at - 2;
        return at;
    };
    // Changing "<b>" into "<i>" gives prefix 1, moved back to 0.
    prefix = tagStart(prefix);
    qint64 suffix = 0;
    // The common end is kept within shorter - prefix so it never overlaps the common start: "aa"
    // changed to "aaa" gives prefix 2, suffix 0 and an insertion at 2.
    while (suffix < shorter - prefix && sameAtEnd(suffix))
        ++suffix;
    LivePatch patch = patchFor(oldPage, oldServed, newPage, newServed, asp, prefix, oldPage.size() - suffix,
                               newPage.size() - suffix);
    const bool unplaced = patch.kind == LivePatch::Kind::Reload && patch.why == LivePatch::Why::Unplaced;
    // Only an unplaced reload or a region goes on to a second reading.
    if (!unplaced && patch.kind != LivePatch::Kind::Region)
        return patch;
    // An insertion or deletion that repeats what is beside it can also be read further left (an
    // element taken out with the start of the next one): the smaller region wins.
    qint64 longest = 0;
    // The second reading takes the longest common end with no limit from the prefix, trims it to
    // begin at a '<' in the new page, and limits the common start to what lies before it.
    while (longest < shorter && sameAtEnd(longest))
        ++longest;
    while (longest > 0 && newPage[newPage.size() - longest] != '<')
        --longest;
    qint64 front = 0;
    while (front < shorter - longest && oldPage[front] == newPage[front])
        ++front;
    front = tagStart(front);
    if (front == prefix)
        return patch;
    longest = 0;
    while (longest < shorter - front && sameAtEnd(longest))
        ++longest;
    // Inserting "<p>a</p>" between "<p>a</p>" and "<p>b</p>" first reads as the insertion
    // "a</p><p>", which cuts across elements; this reading gives the whole "<p>a</p>" inserted at
    // the front.
    LivePatch other = patchFor(oldPage, oldServed, newPage, newServed, asp, front, oldPage.size() - longest,
                               newPage.size() - longest);
    if (other.kind == LivePatch::Kind::Region
        && (unplaced || other.oldHtml.size() + other.newHtml.size() < patch.oldHtml.size() + patch.newHtml.size()))
        return other;
    // An unplaced first reading also yields to an attributes patch; otherwise the first reading
    // stands.
    return unplaced && other.kind == LivePatch::Kind::Attributes ? other : patch;
}

} // namespace markup
