#pragma once
#include "markup/tagreader.h"
#include <QByteArrayList>

// What to offer while a page is typed, worked out from the text before the caret alone.
namespace markup {

struct Completion
{
    enum class Kind { None, TagName, EndTagName, AttributeName, AttributeValue, Entity };
    Kind kind = Kind::None;
    qsizetype from = 0;    // where the word being typed begins; a choice replaces [from, caret)
    QByteArrayList items;  // in the order to show them
};

// The list to offer at `caret`: tag names after "<", open elements (nearest first) after "</",
// the tag's attributes after a blank inside a start tag, known values inside a value, entities
// after "&". Nothing inside comments, scripts and ASP blocks. `from` must lie before the caret
// at a place where the scanner's state is known.
Completion completionAt(QByteArrayView text, qsizetype caret, ScanStart from = {});

struct CompletionInsert
{
    QByteArray bytes;  // replaces the word being typed
    qsizetype caret;   // where the caret goes, counted from the start of `bytes`
};
// What choosing `item` puts in: an attribute comes with `=""` and the caret between the quotes.
CompletionInsert completionInsert(Completion::Kind kind, const QByteArray &item);

// After a ">" typed just before `caret`: the end tag to put after the caret, or nothing for
// void elements, end tags, "/>", tags already closed right after the caret, and a ">" inside
// comments, scripts, style sheets and ASP blocks.
QByteArray autoEndTag(QByteArrayView text, qsizetype caret, ScanStart from = {});

}
