#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

namespace markup {

// The attribute that numbers the elements of the copy a preview shows.
inline constexpr char MarkAttribute[] = "data-zantry-mark";

// One numbered element, in byte offsets of the page: `start` is its start tag's '<', `end`
// lies after its end tag (or where an enclosing element or the page ends).
struct MarkedElement
{
    qint64 start = 0;
    qint64 end = 0;
    friend bool operator==(const MarkedElement &, const MarkedElement &) = default;
};

struct ServedPage
{
    QByteArray html;
    QList<MarkedElement> elements; // element i carries MarkAttribute="i"
};

// The copy of a page a preview shows: every start tag that reads cleanly gets MarkAttribute
// with its number right after the tag name; a tag that does not (an open quote, a '<' or a
// server block inside it) is left as it is and unmarked. With `asp`, each <% %> block becomes
// visible text. The page's bytes are otherwise kept, raw bytes included.
ServedPage servePage(QByteArrayView page, bool asp);

// The copy of a page a system browser opens: UTF-8 with a byte-order mark (which outweighs any
// charset the page declares), and with `baseHref` non-empty, <base href="baseHref"> right after
// the <head> start tag (or the <html> one, or at the start when it has neither).
QByteArray browserCopy(QByteArrayView page, const QByteArray &baseHref);

// New content for one element of a shown page, as served (its children keep their numbers).
struct ContentUpdate
{
    int element = -1;
    QByteArray html;
    friend bool operator==(const ContentUpdate &, const ContentUpdate &) = default;
};

// When `newPage` differs from `oldPage` only in text between two tags inside one element
// that has an end tag of its own, that element and its new content taken from `newServed`
// (servePage of newPage, not an ASP page), so a preview can put it in place without loading
// the page again. Nothing when a tag, comment or script is touched or the page has scripts.
std::optional<ContentUpdate> contentUpdate(QByteArrayView oldPage, QByteArrayView newPage, const ServedPage &newServed);

// The innermost element holding `offset`; -1 when none does.
int elementAt(const QList<MarkedElement> &elements, qint64 offset);

} // namespace markup
