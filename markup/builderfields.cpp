#include "markup/builderfields.h"

namespace markup {

namespace {

using K = FieldKind;
using R = FieldRule;

constexpr FieldAttribute HyperlinkFields[] = {
    {.attribute = "href", .key = "url", .rule = R::Required},
    {.attribute = "title", .key = "title"},
    {.attribute = "target", .key = "target"},
};

// One attribute, two fields: "mailto:" address "?subject=" subject.
constexpr FieldAttribute MailLinkFields[] = {
    {.attribute = "href", .key = "email", .rule = R::Own, .prefix = "mailto:"},
    {.attribute = "href", .key = "subject", .rule = R::Own, .prefix = "?subject="},
};

constexpr FieldAttribute AnchorFields[] = {
    {.attribute = "name", .key = "name", .rule = R::Required},
};

constexpr FieldAttribute ImageFields[] = {
    {.attribute = "src", .key = "src", .rule = R::Required},
    {.attribute = "width", .key = "width"},
    {.attribute = "height", .key = "height"},
    {.attribute = "align", .key = "align"},
    {.attribute = "border", .key = "border"},
    {.attribute = "alt", .key = "alt"},
    {.attribute = "usemap", .key = "map", .quoted = false, .prefix = "#"},
};

constexpr FieldAttribute VideoFields[] = {
    {.attribute = "src", .key = "src", .rule = R::Required},
    {.attribute = "width", .key = "width", .quoted = false},
    {.attribute = "height", .key = "height", .quoted = false},
};

constexpr FieldAttribute BackgroundSoundFields[] = {
    {.attribute = "src", .key = "src", .rule = R::Required},
    {.attribute = "loop", .key = "loop", .quoted = false},
};

// The movie goes into the object's movie param (value) and its embed (src).
constexpr FieldAttribute FlashFields[] = {
    {.key = "movie", .rule = R::Apart, .prefix = "file:///"},
};

constexpr FieldAttribute StylesheetLinkFields[] = {
    {.attribute = "rel", .rule = R::Fixed, .fixed = "stylesheet"},
    {.attribute = "href", .key = "href", .rule = R::Required},
    {.attribute = "type", .rule = R::Fixed, .fixed = "text/css"},
};

constexpr FieldAttribute ScriptFields[] = {
    {.attribute = "language", .key = "language"},
    {.attribute = "type", .key = "language", .rule = R::Own, .prefix = "text/"},
    {.key = "content", .rule = R::Apart},
};

constexpr FieldAttribute DateFields[] = {
    {.key = "weekday", .rule = R::Apart},
    {.key = "date", .rule = R::Apart},
};

constexpr FieldAttribute TableCaptionFields[] = {
    {.key = "caption", .rule = R::Apart},
};

constexpr FieldAttribute LabelFields[] = {
    {.key = "label", .rule = R::Apart},
};

// "password" gives type="password"; "plain" leaves the type out.
constexpr FieldAttribute TextInputFields[] = {
    {.attribute = "name", .key = "name"},
    {.attribute = "size", .rule = R::Fixed, .fixed = "20"},
    {.attribute = "value", .key = "value"},
    {.attribute = "type", .key = "password", .kind = K::Check, .rule = R::Apart},
    {.key = "plain", .kind = K::Check, .rule = R::Apart},
};

constexpr FieldAttribute TextAreaFields[] = {
    {.attribute = "rows", .key = "height", .addedLast = true},
    {.attribute = "name", .key = "name"},
    {.attribute = "cols", .key = "width"},
    {.key = "lines", .kind = K::Items, .rule = R::Apart},
};

constexpr FieldAttribute ButtonInputFields[] = {
    {.attribute = "type", .key = "type", .rule = R::Required},
    {.attribute = "name", .key = "name"},
    {.attribute = "value", .key = "value"},
};

constexpr FieldAttribute FormFields[] = {
    {.attribute = "method", .key = "method"},
    {.attribute = "action", .key = "action"},
};

// "multiple" comes with size="8", a single choice with size="1"; the options are the content.
constexpr FieldAttribute SelectFields[] = {
    {.attribute = "size", .key = "multiple", .kind = K::Check, .rule = R::Apart},
    {.attribute = "name", .key = "name"},
    {.attribute = "multiple", .key = "multiple", .kind = K::Check, .rule = R::Apart},
    {.key = "values", .kind = K::Items, .rule = R::Apart},
    {.key = "texts", .kind = K::Items, .rule = R::Apart},
};

constexpr BuilderFields Hyperlink{.tag = "a", .attributes = HyperlinkFields};
constexpr BuilderFields MailLink{.tag = "a", .attributes = MailLinkFields};
constexpr BuilderFields Anchor{.tag = "a", .attributes = AnchorFields};
constexpr BuilderFields Image{.tag = "img", .attributes = ImageFields};
constexpr BuilderFields Video{.tag = "embed", .attributes = VideoFields};
constexpr BuilderFields BackgroundSound{.tag = "bgsound", .attributes = BackgroundSoundFields};
constexpr BuilderFields Flash{.tag = "object", .attributes = FlashFields};
constexpr BuilderFields StylesheetLink{.tag = "link", .attributes = StylesheetLinkFields};
constexpr BuilderFields Script{.tag = "script", .attributes = ScriptFields};
constexpr BuilderFields Date{.tag = "", .attributes = DateFields};
constexpr BuilderFields TableCaption{.tag = "caption", .attributes = TableCaptionFields};
constexpr BuilderFields Label{.tag = "label", .attributes = LabelFields};
constexpr BuilderFields TextInput{.tag = "input", .attributes = TextInputFields};
constexpr BuilderFields TextArea{.tag = "textarea", .attributes = TextAreaFields};
constexpr BuilderFields ButtonInput{.tag = "input", .attributes = ButtonInputFields};
constexpr BuilderFields Form{.tag = "Form", .attributes = FormFields};
constexpr BuilderFields Select{.tag = "select", .attributes = SelectFields};

bool inStartTag(const FieldAttribute &row)
{
    return row.rule != FieldRule::Apart && *row.attribute;
}

bool sameAttribute(const FieldAttribute &a, const FieldAttribute &b)
{
    return inStartTag(a) && inStartTag(b) && qstrcmp(a.attribute, b.attribute) == 0;
}

} // namespace

const BuilderFields &builderFields(Composition builder)
{
    switch (builder) {
    case Composition::Hyperlink: return Hyperlink;
    case Composition::MailLink: return MailLink;
    case Composition::Anchor: return Anchor;
    case Composition::Image: return Image;
    case Composition::Video: return Video;
    case Composition::BackgroundSound: return BackgroundSound;
    case Composition::Flash: return Flash;
    case Composition::StylesheetLink: return StylesheetLink;
    case Composition::Script: return Script;
    case Composition::Date: return Date;
    case Composition::TableCaption: return TableCaption;
    case Composition::Label: return Label;
    case Composition::TextInput: return TextInput;
    case Composition::TextArea: return TextArea;
    case Composition::ButtonInput: return ButtonInput;
    case Composition::Form: return Form;
    case Composition::Select: return Select;
    }
    return Hyperlink;
}

const FieldAttribute &fieldRow(Composition builder, const char *attribute, const char *key)
{
    static constexpr FieldAttribute None;
    for (const FieldAttribute &row : builderFields(builder).attributes)
        if (qstrcmp(row.attribute, attribute) == 0 && qstrcmp(row.key, key) == 0)
            return row;
    Q_ASSERT(false);
    return None;
}

QString composedAttributes(Composition builder, const FieldValues &fields)
{
    const std::span<const FieldAttribute> rows = builderFields(builder).attributes;
    QString out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const FieldAttribute &row = rows[i];
        if (!inStartTag(row))
            continue;
        if (i == 0 || !sameAttribute(rows[i - 1], row)) {
            out += QLatin1Char(' ');
            out += QLatin1StringView(row.attribute);
            out += QLatin1Char('=');
            if (row.quoted)
                out += QLatin1Char('"');
        }
        out += QLatin1StringView(row.prefix);
        if (row.rule == FieldRule::Fixed)
            out += QLatin1StringView(row.fixed);
        else
            out += fields.text(QLatin1StringView(row.key));
        if (row.quoted && (i + 1 == rows.size() || !sameAttribute(row, rows[i + 1])))
            out += QLatin1Char('"');
    }
    return out;
}

QString composedStartTag(Composition builder, const FieldValues &fields)
{
    QString out = QStringLiteral("<");
    out += QLatin1StringView(builderFields(builder).tag);
    out += composedAttributes(builder, fields);
    return out;
}

void readAllFields(Composition builder, const FieldValues &fields)
{
    for (const FieldAttribute &row : builderFields(builder).attributes) {
        const QString key = QLatin1StringView(row.key);
        if (key.isEmpty())
            continue;
        switch (row.kind) {
        case FieldKind::Text: fields.text(key); break;
        case FieldKind::Check: fields.checked(key); break;
        case FieldKind::Items: fields.items(key); break;
        }
    }
}

}
