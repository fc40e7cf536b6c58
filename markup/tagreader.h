#pragma once
#include "markup/htmlscanner.h"
#include <QByteArray>
#include <QList>
#include <optional>

// Reading one tag of a page as a model with the exact byte ranges of its parts (tagwriter.h
// writes a changed model back).
namespace markup {

struct TagAttribute
{
    qsizetype start = 0;       // the name's first byte (an ASP block's "<%")
    qsizetype end = 0;         // after the value, or after the name when there is none
    qsizetype nameEnd = 0;
    qsizetype equals = -1;     // the "=", or -1
    qsizetype valueStart = -1; // the value as written, quotes included; -1 without "="
    qsizetype valueEnd = -1;
    char quote = 0;            // '"', '\'' or 0
    bool asp = false;          // an ASP block standing between attributes, kept as it is
    QByteArray name;           // as written; an ASP block's whole text
    QByteArray value;          // without its quotes, as written (entities are not decoded)

    bool hasValue() const { return equals >= 0; }
    bool closed() const; // a quoted value has its closing quote
};

struct TagModel
{
    qsizetype start = 0; // the "<"
    qsizetype end = 0;   // after the ">"
    qsizetype nameStart = 0;
    qsizetype nameEnd = 0;
    QByteArray name;     // as written
    bool endTag = false;
    bool selfClosing = false; // ends in "/>"
    QList<TagAttribute> attributes;

    QByteArray lowerName() const { return name.toLower(); }
    // The first attribute with this name in any letter case, or -1.
    int indexOf(QByteArrayView attributeName) const;
    const TagAttribute *attribute(QByteArrayView attributeName) const;
};

enum class TagProblem {
    None,
    NoTag,     // the caret is not in or on a tag
    Unclosed,  // the tag has no ">"
    InComment, // comments, declarations, CDATA, processing instructions
    InScript,  // a script body
    InAsp,     // an <% %> block
    NoStartTag, // an end tag without a start tag before it
};

struct TagReading
{
    TagProblem problem = TagProblem::None;
    TagModel tag;
};

// Where a scan may begin: a line start and the scanner state there (0 at the page start).
struct ScanStart
{
    qsizetype position = 0;
    HtmlScanner::State state = 0;
};

// The start tag that `offset` stands in or on: inside it, on its "<", or right after its ">".
// In an end tag, its start tag. `from` must lie before the tag.
TagReading readTag(QByteArrayView text, qsizetype offset, ScanStart from = {});
// The tag whose "<" is at `tagStart`.
TagReading readTagAt(QByteArrayView text, qsizetype tagStart);

struct OpenElement
{
    QByteArray name; // lower case
    qsizetype start = 0;
};
// The elements started and not yet ended at `to`, outermost first. Void elements never stay open;
// an end tag closes the nearest open element of its name and everything opened inside it.
QList<OpenElement> openElements(QByteArrayView text, qsizetype to, ScanStart from = {});

// Elements that never have an end tag.
bool isVoidElement(QByteArrayView lowerName);

}
