#pragma once
#include "markup/fieldvalues.h"
#include <span>

// Which attribute of its tag each field of a builder dialog fills: one table per builder, read
// by the composition (compose.cpp) and by both directions of tag editing (tagbuilders.cpp).
namespace markup {

// The builders: one composition per confirming action. TextFieldDialog has two (its two tabs).
enum class Composition {
    Hyperlink,
    MailLink,
    Anchor,
    Image,
    Video,
    BackgroundSound,
    Flash,
    StylesheetLink,
    Script,
    Date,
    TableCaption,
    Label,
    TextInput,
    TextArea,
    ButtonInput,
    Form,
    Select,
};

enum class FieldKind : quint8 { Text, Check, Items };

enum class FieldRule : quint8 {
    Value,    // the attribute's value is the field's (after `prefix`); emptied, the attribute goes
    Required, // the same, but emptied the attribute stays with an empty value
    Fixed,    // no field: the builder writes `fixed`, and tag editing leaves it as it stands
    Own,      // written like Value; read and written back by the builder's own rule, in code
    Apart,    // not a value of the start tag (a check, the content, text around the tag, tags
              // inside the element): the builder's code writes and reads it
};

struct FieldAttribute
{
    const char *attribute = ""; // as the builder writes it; "" for none
    const char *key = "";       // the dialog's field; "" for a fixed attribute
    FieldKind kind = FieldKind::Text;
    FieldRule rule = FieldRule::Value;
    bool quoted = true;         // the builder writes the value in double quotes
    const char *prefix = "";    // written before the field's value, read back without it
    const char *fixed = "";     // a Fixed attribute's value
    // Tag editing adds this attribute, when the tag lacks it, after the other rows: it stands
    // first in what the builder writes, but its field comes last in the dialog.
    bool addedLast = false;
};

struct BuilderFields
{
    const char *tag = "";                       // the start tag's name as the builder writes it
    std::span<const FieldAttribute> attributes; // in the order the builder writes them
};

const BuilderFields &builderFields(Composition builder);
// The builder's row for that attribute ("" for none) and field, for the rules written in code.
const FieldAttribute &fieldRow(Composition builder, const char *attribute, const char *key);

// " name=\"value\"" for each attribute row of the table in its order (Value, Required, Fixed and
// Own rows; rows naming the same attribute one after the other share one value).
QString composedAttributes(Composition builder, const FieldValues &fields);
// "<tag" and the attributes; the builder adds what closes it.
QString composedStartTag(Composition builder, const FieldValues &fields);
// Reads every field of the table, so that missingKeys() names any the dialog did not supply.
void readAllFields(Composition builder, const FieldValues &fields);

}
