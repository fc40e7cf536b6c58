#include "markup/compose.h"

#include "markup/jointexts.h"
#include "markup/settings.h"

namespace markup {
QString FieldValues::text(const QString &key) const
{
    auto it = m_texts.constFind(key);
    if (it == m_texts.constEnd()) {
        m_missing.insert(key);
        return QString();
    }
    return *it;
}
bool FieldValues::checked(const QString &key) const
{
    auto it = m_checks.constFind(key);
    if (it == m_checks.constEnd()) {
        m_missing.insert(key);
        return false;
    }
    return *it;
}
QStringList FieldValues::items(const QString &key) const
{
    auto it = m_items.constFind(key);
    if (it == m_items.constEnd()) {
        m_missing.insert(key);
        return {};
    }
    return *it;
}

namespace {

// Every composition reads all of its keys before any branch, so missingKeys() tells
// a dialog that forgot a field even when that field would not be used this time.

struct ScriptLanguage {
    QStringView name;
    QStringView openingTag;
};

// Matched byte for byte: a name typed in another letter case gives no script block.
constexpr ScriptLanguage ScriptLanguages[] = {
    {.name = u"JavaScript", .openingTag = u"<script language=\"JavaScript\" type=\"text/JavaScript\">\r\n"},
    {.name = u"JavaScript1.1", .openingTag = u"<script language=\"JavaScript1.1\" type=\"text/JavaScript1.1\">\r\n"},
    {.name = u"JavaScript1.2", .openingTag = u"<script language=\"JavaScript1.2\" type=\"text/JavaScript1.2\">\r\n"},
    {.name = u"VBScript", .openingTag = u"<script language=\"VBScript\" type=\"text/VBScript\">\r\n"},
};

constexpr QStringView ImageMapArea = u"<area shape=\"rect\" coords=\"0,0,16,16\" href=\"#\">\r\n";
constexpr QStringView ImageMapEnd = u"</map>";
constexpr QStringView FlashComponentParam = u"<param name=\"flash_component\" value=\"ImageViewer.swc\">\r\n";
constexpr QStringView FlashQualityParam = u"<param name=\"quality\" value=\"high\">\r\n";
constexpr QStringView FlashObjectEnd = u"</object>";
constexpr QStringView ScriptEnd = u"</script>";
constexpr QStringView TextAreaEnd = u"</textarea>";
constexpr QStringView FormEnd = u"</Form>";
constexpr QStringView SelectEnd = u"</select>";

// The slide-show parameters shared by the object's FlashVars param and the embed.
QString flashletValue(QStringView imageLink)
{
    return JoinTexts({
        u"flashlet={imageLinkTarget:'_blank',captionFont:'Verdana',titleFont:'Verdana',showControls:true,"
        u"frameShow:false,slideDelay:5,captionSize:10,captionColor:#333333,titleSize:10,transitionsType:'Random',"
        u"titleColor:#333333,slideAutoPlay:false,imageURLs:['img1.jpg','img2.jpg','img3.jpg'],slideLoop:false,"
        u"frameThickness:2,imageLinks:['",
        imageLink, u"','", imageLink, u"','", imageLink,
        u"'],frameColor:#333333,bgColor:#FFFFFF,imageCaptions:[]}",
    });
}

QStringList hyperlink(const FieldValues &f)
{
    const QString url = f.text(QStringLiteral("url"));
    const QString title = f.text(QStringLiteral("title"));
    const QString target = f.text(QStringLiteral("target"));
    return {JoinTexts({u"<a href=\"", url, u"\" title=\"", title, u"\" target=\"", target, u"\"></a> "})};
}

QStringList mailLink(const FieldValues &f)
{
    const QString email = f.text(QStringLiteral("email"));
    const QString subject = f.text(QStringLiteral("subject"));
    return {JoinTexts({u"<a href=\"mailto:", email, u"?subject=", subject, u"\"></a>"})};
}

QStringList anchor(const FieldValues &f)
{
    const QString name = f.text(QStringLiteral("name"));
    return {JoinTexts({u"<a name=\"", name, u"\"></a>"})};
}

QStringList image(const FieldValues &f)
{
    const QString src = f.text(QStringLiteral("src"));
    const QString width = f.text(QStringLiteral("width"));
    const QString height = f.text(QStringLiteral("height"));
    const QString align = f.text(QStringLiteral("align"));
    const QString border = f.text(QStringLiteral("border"));
    const QString alt = f.text(QStringLiteral("alt"));
    const QString map = f.text(QStringLiteral("map"));
    return {
        JoinTexts({u"<img src=\"", src, u"\" width=\"", width, u"\" height=\"", height, u"\" align=\"", align,
                   u"\" border=\"", border, u"\" alt=\"", alt, u"\" usemap=#", map, u">\r\n"}),
        JoinTexts({u"<map name=", map, u">\r\n"}),
        ImageMapArea.toString(),
        ImageMapEnd.toString(),
    };
}

QStringList video(const FieldValues &f)
{
    const QString src = f.text(QStringLiteral("src"));
    const QString width = f.text(QStringLiteral("width"));
    const QString height = f.text(QStringLiteral("height"));
    return {JoinTexts({u"<embed src=\"", src, u"\" width=", width, u" height=", height, u"></embed>"})};
}

QStringList backgroundSound(const FieldValues &f)
{
    const QString src = f.text(QStringLiteral("src"));
    const QString loop = f.text(QStringLiteral("loop"));
    return {JoinTexts({u"<bgsound src=\"", src, u"\" loop=", loop, u">"})};
}

QStringList flash(const FieldValues &f)
{
    const QString movie = f.text(QStringLiteral("movie"));
    const QString codebase = QString::fromUtf8(settings::FlashCodebaseUrl);
    const QString pluginsPage = QString::fromUtf8(settings::FlashPluginsPageUrl);
    const QString flashlet = flashletValue(QString::fromUtf8(settings::FlashImageLinkUrl));
    return {
        JoinTexts({u"<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"", codebase,
                   u"\" width=\"400\" height=\"325\">\r\n"}),
        FlashComponentParam.toString(),
        JoinTexts({u"<param name=\"movie\" value=\"file:///", movie, u"\">\r\n"}),
        FlashQualityParam.toString(),
        JoinTexts({u"<param name=\"FlashVars\" value=\"", flashlet, u"\">\r\n"}),
        JoinTexts({u"<embed src=\"file:///", movie, u"\" quality=\"high\" flashvars=\"", flashlet,
                   u"\" pluginspage=\"", pluginsPage,
                   u"\" type=\"application/x-shockwave-flash\" width=\"400\" height=\"325\"></embed>\r\n"}),
        FlashObjectEnd.toString(),
    };
}

QStringList stylesheetLink(const FieldValues &f)
{
    const QString href = f.text(QStringLiteral("href"));
    return {JoinTexts({u"<link rel=\"stylesheet\" href=\"", href, u"\" type=\"text/css\" />"})};
}

QStringList script(const FieldValues &f)
{
    const QString language = f.text(QStringLiteral("language"));
    const QString content = f.text(QStringLiteral("content"));
    for (const ScriptLanguage &l : ScriptLanguages) {
        if (language == l.name)
            return {l.openingTag.toString(), JoinTexts({content, u"\r\n"}), ScriptEnd.toString()};
    }
    return {};
}

QStringList date(const FieldValues &f)
{
    const QString weekday = f.text(QStringLiteral("weekday"));
    const QString day = f.text(QStringLiteral("date"));
    return {JoinTexts({weekday, u" ", day})};
}

QStringList tableCaption(const FieldValues &f)
{
    const QString caption = f.text(QStringLiteral("caption"));
    return {JoinTexts({u"<caption>\"", caption, u"\"</caption>"})};
}

QStringList label(const FieldValues &f)
{
    const QString text = f.text(QStringLiteral("label"));
    return {JoinTexts({u"<label>", text, u"</label>"})};
}

QStringList textInput(const FieldValues &f)
{
    const QString name = f.text(QStringLiteral("name"));
    const QString value = f.text(QStringLiteral("value"));
    const bool password = f.checked(QStringLiteral("password"));
    const bool plain = f.checked(QStringLiteral("plain"));
    // The two are independent steps; the dialog's radio group keeps both from being set.
    QStringList out;
    if (password)
        out << JoinTexts({u"<input name=\"", name, u"\" size=\"20\" value=\"", value, u"\" type=\"password\">"});
    if (plain)
        out << JoinTexts({u"<input name=\"", name, u"\" size=\"20\" value=\"", value, u"\">"});
    return out;
}

QStringList textArea(const FieldValues &f)
{
    const QString height = f.text(QStringLiteral("height"));
    const QString name = f.text(QStringLiteral("name"));
    const QString width = f.text(QStringLiteral("width"));
    const QStringList lines = f.items(QStringLiteral("lines"));
    QStringList out;
    out.reserve(lines.size() + 2);
    out << JoinTexts({u"<textarea rows=\"", height, u"\" name=\"", name, u"\" cols=\"", width, u"\">\r\n"});
    for (const QString &line : lines)
        out << JoinTexts({line, u"\r\n"});
    out << TextAreaEnd.toString();
    return out;
}

QStringList buttonInput(const FieldValues &f)
{
    const QString type = f.text(QStringLiteral("type"));
    const QString name = f.text(QStringLiteral("name"));
    const QString value = f.text(QStringLiteral("value"));
    return {JoinTexts({u"<input type=\"", type, u"\" name=\"", name, u"\" value=\"", value, u"\">"})};
}

QStringList form(const FieldValues &f)
{
    const QString method = f.text(QStringLiteral("method"));
    const QString action = f.text(QStringLiteral("action"));
    return {JoinTexts({u"<Form method=\"", method, u"\" action=\"", action, u"\">\r\n\r\n"}), FormEnd.toString()};
}

QStringList selectElement(const FieldValues &f)
{
    const QString name = f.text(QStringLiteral("name"));
    const bool multiple = f.checked(QStringLiteral("multiple"));
    const QStringList values = f.items(QStringLiteral("values"));
    const QStringList texts = f.items(QStringLiteral("texts"));
    QStringList out;
    out.reserve(values.size() + 2);
    out << (multiple ? JoinTexts({u"<select size=\"8\" name=\"", name, u"\" multiple>\r\n"})
                     : JoinTexts({u"<select size=\"1\" name=\"", name, u"\">\r\n"}));
    // The lists pair up by position only; the value list decides how many options there are.
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString text = i < texts.size() ? texts.at(i) : QString();
        out << JoinTexts({u"<option value=\"", values.at(i), u"\">\"", text, u"\"</option>\r\n"});
    }
    out << SelectEnd.toString();
    return out;
}

} // namespace

QStringList compose(Composition which, const FieldValues &fields)
{
    switch (which) {
    case Composition::Hyperlink: return hyperlink(fields);
    case Composition::MailLink: return mailLink(fields);
    case Composition::Anchor: return anchor(fields);
    case Composition::Image: return image(fields);
    case Composition::Video: return video(fields);
    case Composition::BackgroundSound: return backgroundSound(fields);
    case Composition::Flash: return flash(fields);
    case Composition::StylesheetLink: return stylesheetLink(fields);
    case Composition::Script: return script(fields);
    case Composition::Date: return date(fields);
    case Composition::TableCaption: return tableCaption(fields);
    case Composition::Label: return label(fields);
    case Composition::TextInput: return textInput(fields);
    case Composition::TextArea: return textArea(fields);
    case Composition::ButtonInput: return buttonInput(fields);
    case Composition::Form: return form(fields);
    case Composition::Select: return selectElement(fields);
    }
    return {};
}
}
