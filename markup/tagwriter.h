#pragma once
#include "markup/tagreader.h"
#include <QByteArray>
#include <QList>
#include <optional>

// Writing a changed tag model back so that every byte nobody changed stays as it was.
namespace markup {

// One change to a tag's attributes.
struct AttributeEdit
{
    int index = -1;                   // the attribute changed; -1 adds one at the end
    bool remove = false;
    std::optional<QByteArray> name = std::nullopt;  // a new name
    std::optional<QByteArray> value = std::nullopt; // a new value (given to an attribute without one, it gains "=")
};

// The tag's new bytes (from tag.start to tag.end). Untouched attributes, blanks and ASP blocks
// keep their bytes; a changed value keeps its quote unless the value holds it; no edits give
// the tag's bytes back unchanged.
QByteArray writeTag(QByteArrayView text, const TagModel &tag, const QList<AttributeEdit> &edits);

// Name-based edits: the first attribute of that name gets the value; nullopt removes every
// attribute of that name; a name the tag lacks is added (unless removed).
void setAttribute(QList<AttributeEdit> &edits, const TagModel &tag, const QByteArray &name,
                  const std::optional<QByteArray> &value);

}
