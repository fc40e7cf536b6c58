#pragma once
#include <QByteArrayView>
#include <QtGlobal>

namespace markup {

// A piece of the page [from, to) in bytes.
struct Span
{
    qint64 from = -1;
    qint64 to = -1;
    bool isValid() const { return from >= 0; }
    friend bool operator==(const Span &, const Span &) = default;
};

// What the caret stands on and its partner: the name of an opening tag and the name of its
// closing tag (or the other way round), the `<%` and `%>` of a server block, or a bracket and
// its partner. `partner` is invalid when there is none (an unclosed tag, a void element).
struct TagPair
{
    Span here;
    Span partner;
};

// Pairs what the caret at `caret` is on. Tags are paired by name, ignoring case, counting the
// nesting of tags of the same name; tags inside comments, script and style text and `<% %>`
// blocks are text and are never paired. Only `window` bytes either side of the caret are read,
// so the cost does not grow with the page.
TagPair pairAt(QByteArrayView page, qint64 caret, qint64 window = 256 * 1024);

} // namespace markup
