#pragma once
#include "markup/compose.h"
#include "markup/tagwriter.h"
#include <optional>

// Editing a tag of the page with the builder that writes that kind of tag: which builder, its
// fields filled from the tag, and the page edit its fields give back. Only what the user changed
// in the dialog is written; everything else keeps its bytes.
namespace markup {

// The builder for `tag`, or nullopt when only the generic attribute table fits.
std::optional<Composition> builderFor(QByteArrayView text, const TagModel &tag);

// The builder's fields as the tag (and its content, for scripts, text areas, lists and Flash
// objects) fills them.
FieldValues fieldsFromTag(Composition builder, QByteArrayView text, const TagModel &tag);

// A replacement of text[from, to) by `bytes`.
struct TextEdit
{
    qsizetype from = 0;
    qsizetype to = 0;
    QByteArray bytes;
    friend bool operator==(const TextEdit &, const TextEdit &) = default;
};

// The edit that gives the tag what changed from `before` (what fieldsFromTag gave) to `after`
// (what the dialog returned). It spans the tag and, where the builder covers it, its content.
TextEdit rewriteFromFields(Composition builder, QByteArrayView text, const TagModel &tag, const FieldValues &before,
                           const FieldValues &after);

// One row of the generic attribute table.
struct AttributeRow
{
    int index = -1;        // the tag's attribute it shows, -1 for a row the user added
    QByteArray name;
    QByteArray value;
    bool hasValue = true;  // false for an attribute written without "=" and left so
    friend bool operator==(const AttributeRow &, const AttributeRow &) = default;
};
QList<AttributeRow> attributeRows(const TagModel &tag);
// The edits that turn the tag's attributes into `rows`; a missing row removes its attribute.
QList<AttributeEdit> editsFromRows(const TagModel &tag, const QList<AttributeRow> &rows);

// The smallest replacement with the same result: the bytes both ends share are left out.
TextEdit narrowed(QByteArrayView text, TextEdit edit);

}
