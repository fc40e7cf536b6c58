/*
 * Turns the values read from a builder dialog into the ordered texts to insert. compose first
 * reads every field the builder defines, so missing keys are recorded. It then either finds the
 * builder in the single-tag table, giving one text made of composedStartTag's output plus a fixed
 * closing, or calls a builder function that returns several texts. Values are joined in by
 * JoinTexts without escaping, and multi-line results use "\r\n" line ends.
 */
#include "markup/compose.h"
#include "markup/jointexts.h"
#include "markup/settings.h"
#include <algorithm>

namespace markup {

namespace {

using C = Composition;

// Matched byte for byte: a name typed in another letter case gives no script block.
constexpr QStringView ScriptLanguages[] = {u"JavaScript", u"JavaScript1.1", u"JavaScript1.2", u"VBScript"};

// Fixed pieces, each becoming one inserted text. Those that end in "\r\n" make the next text start
// on a new line, while the end tags carry no line end.
constexpr QStringView ImageMapArea = u"<area shape=\"rect\" coords=\"0,0,16,16\" href=\"#\">\r\n";
constexpr QStringView ImageMapEnd = u"</map>";
constexpr QStringView FlashComponentParam = u"<param name=\"flash_component\" value=\"ImageViewer.swc\">\r\n";
constexpr QStringView FlashQualityParam = u"<param name=\"quality\" value=\"high\">\r\n";
constexpr QStringView FlashObjectEnd = u"</object>";
constexpr QStringView ScriptEnd = u"</script>";
constexpr QStringView TextAreaEnd = u"</textarea>";
constexpr QStringView FormEnd = u"</Form>";
constexpr QStringView SelectEnd = u"</select>";

// Builders that insert their start tag alone, with what closes it.
struct SingleTag
{
    Composition builder;
    // Appended right after the composed start tag: Hyperlink gains "></a> " with a trailing blank,
    // and StylesheetLink gains " />".
    QStringView closing;
};

// Searched before the switch in compose, so a builder listed here never reaches its case there.
constexpr SingleTag SingleTags[] = {
    {C::Hyperlink, u"></a> "},
    {C::MailLink, u"></a>"},
    {C::Anchor, u"></a>"},
    {C::Video, u"></embed>"},
    {C::BackgroundSound, u">"},
    {C::StylesheetLink, u" />"},
    {C::ButtonInput, u">"},
};

// The slide-show parameters shared by the object's FlashVars param and the embed.
QString flashletValue(QStringView imageLink)
{
    // The image link goes in three times, one for each entry of imageURLs, and the same text is
    // used by both the FlashVars param and the embed.
    return JoinTexts({
        u"flashlet={imageLinkTarget:'_blank',captionFont:'Verdana',titleFont:'Verdana',showControls:true,"
        u"frameShow:false,slideDelay:5,captionSize:10,captionColor:#333333,titleSize:10,transitionsType:'Random',"
        u"titleColor:#333333,slideAutoPlay:false,imageURLs:['img1.jpg','img2.jpg','img3.jpg'],slideLoop:false,"
        u"frameThickness:2,imageLinks:['",
        imageLink, u"','", imageLink, u"','", imageLink,
        u"'],frameColor:#333333,bgColor:#FFFFFF,imageCaptions:[]}",
    });
}

// Four texts: the image's start tag, a <map> whose name is the map field written without quotes,
// one placeholder area, and the map's end tag.
QStringList image(const FieldValues &f)
{
    const QString map = f.text(QStringLiteral("map"));
    return {
        JoinTexts({composedStartTag(C::Image, f), u">\r\n"}),
        JoinTexts({u"<map name=", map, u">\r\n"}),
        ImageMapArea.toString(),
        ImageMapEnd.toString(),
    };
}

QStringList flash(const FieldValues &f)
{
    const QString movie = f.text(QStringLiteral("movie"));
    // The movie field row's prefix is written before the movie name, in both the movie param and
    // the embed's src.
    const QString file = QLatin1StringView(fieldRow(C::Flash, "", "movie").prefix);
    const QString codebase = QString::fromUtf8(settings::FlashCodebaseUrl);
    const QString pluginsPage = QString::fromUtf8(settings::FlashPluginsPageUrl);
    const QString flashlet = flashletValue(QString::fromUtf8(settings::FlashImageLinkUrl));
    // The object and the embed carry the same file, URLs and flashlet, at a fixed 400 by 325.
    return {
        JoinTexts({u"<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"", codebase,
                   u"\" width=\"400\" height=\"325\">\r\n"}),
        FlashComponentParam.toString(),
        JoinTexts({u"<param name=\"movie\" value=\"", file, movie, u"\">\r\n"}),
        FlashQualityParam.toString(),
        JoinTexts({u"<param name=\"FlashVars\" value=\"", flashlet, u"\">\r\n"}),
        JoinTexts({u"<embed src=\"", file, movie, u"\" quality=\"high\" flashvars=\"", flashlet,
                   u"\" pluginspage=\"", pluginsPage,
                   u"\" type=\"application/x-shockwave-flash\" width=\"400\" height=\"325\"></embed>\r\n"}),
        FlashObjectEnd.toString(),
    };
}

QStringList script(const FieldValues &f)
{
    const QString language = f.text(QStringLiteral("language"));
    const QString content = f.text(QStringLiteral("content"));
    // The language must equal one of ScriptLanguages exactly; any other value yields an empty
    // list, so nothing is inserted.
    if (std::ranges::find(ScriptLanguages, language) == std::end(ScriptLanguages))
        return {};
    // Three texts: the start tag with a line end, the content with its own line end, and the end
    // tag alone.
    return {JoinTexts({composedStartTag(C::Script, f), u">\r\n"}), JoinTexts({content, u"\r\n"}), ScriptEnd.toString()};
}

QStringList date(const FieldValues &f)
{
    const QString weekday = f.text(QStringLiteral("weekday"));
    const QString day = f.text(QStringLiteral("date"));
    // No markup here: the weekday and the date joined by one blank.
    return {JoinTexts({weekday, u" ", day})};
}

QStringList tableCaption(const FieldValues &f)
{
    const QString caption = f.text(QStringLiteral("caption"));
    // The caption is wrapped in literal double quotes inside the element.
    return {JoinTexts({u"<caption>\"", caption, u"\"</caption>"})};
}

QStringList label(const FieldValues &f)
{
    const QString text = f.text(QStringLiteral("label"));
    return {JoinTexts({u"<label>", text, u"</label>"})};
}

QStringList textInput(const FieldValues &f)
{
    const QString start = composedStartTag(C::TextInput, f);
    // The two are independent steps; the dialog's radio group keeps both from being set.
    QStringList out;
    if (f.checked(QStringLiteral("password")))
        out << JoinTexts({start, u" type=\"password\">"});
    if (f.checked(QStringLiteral("plain")))
        out << JoinTexts({start, u">"});
    return out;
}

QStringList textArea(const FieldValues &f)
{
    // Each line becomes its own text with a line end, placed between the start tag and
    // "</textarea>".
    const QStringList lines = f.items(QStringLiteral("lines"));
    QStringList out;
    out.reserve(lines.size() + 2);
    out << JoinTexts({composedStartTag(C::TextArea, f), u">\r\n"});
    for (const QString &line : lines)
        out << JoinTexts({line, u"\r\n"});
    out << TextAreaEnd.toString();
    return out;
}

QStringList form(const FieldValues &f)
{
    // The start tag is followed by two line ends, leaving an empty line before "</Form>", which is
    // written in that case.
    return {JoinTexts({composedStartTag(C::Form, f), u">\r\n\r\n"}), FormEnd.toString()};
}

QStringList selectElement(const FieldValues &f)
{
    const bool multiple = f.checked(QStringLiteral("multiple"));
    const QStringList values = f.items(QStringLiteral("values"));
    const QStringList texts = f.items(QStringLiteral("texts"));
    QStringList out;
    out.reserve(values.size() + 2);
    // The size goes before the name, "multiple" after it.
    out << JoinTexts({u"<select size=\"", multiple ? u"8" : u"1", u"\"", composedAttributes(C::Select, f),
                      multiple ? u" multiple" : u"", u">\r\n"});
    // The lists pair up by position only; the value list decides how many options there are.
    for (qsizetype i = 0; i < values.size(); ++i) {
        // With 3 values and 2 texts, the third option gets an empty text between its quotes. Texts
        // beyond the value count are dropped.
        const QString text = i < texts.size() ? texts.at(i) : QString();
        out << JoinTexts({u"<option value=\"", values.at(i), u"\">\"", text, u"\"</option>\r\n"});
    }
    out << SelectEnd.toString();
    return out;
}

} // namespace

QStringList compose(Composition which, const FieldValues &fields)
{
    // All of the keys before any branch, so that missingKeys() tells of a dialog that forgot a
    // field even when that field would not be used this time.
    readAllFields(which, fields);
    // Single-tag builders return here as one text.
    for (const SingleTag &single : SingleTags)
        if (single.builder == which)
            return {JoinTexts({composedStartTag(which, fields), single.closing})};
    switch (which) {
    case Composition::Image: return image(fields);
    case Composition::Flash: return flash(fields);
    case Composition::Script: return script(fields);
    case Composition::Date: return date(fields);
    case Composition::TableCaption: return tableCaption(fields);
    case Composition::Label: return label(fields);
    case Composition::TextInput: return textInput(fields);
    case Composition::TextArea: return textArea(fields);
    case Composition::Form: return form(fields);
    case Composition::Select: return selectElement(fields);
    default: break;
    }
    // A builder with no case here yields an empty list.
    return {};
}
}
