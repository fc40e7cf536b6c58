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
    qint64 tagEnd = 0;     // after its start tag's '>'
    qint64 contentEnd = 0; // its own end tag's '<', the '<' of the end tag that closed it, or the page's end
    int parent = -1;       // the enclosing element's index in the same list
    bool closed = false;   // ended by an end tag of its own, or void
    friend bool operator==(const MarkedElement &, const MarkedElement &) = default;
};

struct ServedPage
{
    QByteArray html;
    QList<MarkedElement> elements; // element i carries MarkAttribute="firstIndex + i"
    int strayEndTags = 0;          // end tags that closed nothing
};

// The copy of a page a preview shows: every start tag that reads cleanly gets MarkAttribute
// with its number right after the tag name; a tag that does not (an open quote, a '<' or a
// server block inside it) is left as it is and unmarked. With `asp`, each <% %> block becomes
// visible text. The page's bytes are otherwise kept, raw bytes included.
// `firstIndex` numbers a part of a page as it is numbered inside the whole.
ServedPage servePage(QByteArrayView page, bool asp, int firstIndex = 0);

// Whether `name` (lower case) holds text up to its end tag rather than markup.
bool isRawTextElement(QByteArrayView name);

// The copy of a page a system browser opens: UTF-8 with a byte-order mark (which outweighs any
// charset the page declares), and with `baseHref` non-empty, <base href="baseHref"> right after
// the <head> start tag (or the <html> one, or at the start when it has neither).
QByteArray browserCopy(QByteArrayView page, const QByteArray &baseHref);

// The innermost element holding `offset`; -1 when none does.
int elementAt(const QList<MarkedElement> &elements, qint64 offset);

} // namespace markup
