#include "markup/compose.h"
#include "markup/jointexts.h"
#include "markup/settings.h"

#include <QtTest>

using markup::Composition;
using markup::FieldValues;

Q_DECLARE_METATYPE(markup::Composition)

namespace {

QStringList sorted(const QSet<QString> &keys)
{
    QStringList out(keys.cbegin(), keys.cend());
    out.sort();
    return out;
}

// Every row supplies exactly the keys its dialog passes, so a composition that reads
// a key under another name shows up here as well as in the output.
void check(Composition which, const FieldValues &fields, const QStringList &expected)
{
    QCOMPARE(markup::compose(which, fields), expected);
    QCOMPARE(sorted(fields.missingKeys()), QStringList());
}

struct DocumentedKeys {
    Composition which;
    const char *name;
    QStringList texts = {};
    QStringList checks = {};
    QStringList items = {};
};

const DocumentedKeys AllKeys[] = {
    {.which = Composition::Hyperlink, .name = "Hyperlink", .texts = {"url", "title", "target"}},
    {.which = Composition::MailLink, .name = "MailLink", .texts = {"email", "subject"}},
    {.which = Composition::Anchor, .name = "Anchor", .texts = {"name"}},
    {.which = Composition::Image, .name = "Image", .texts = {"src", "width", "height", "align", "border", "alt", "map"}},
    {.which = Composition::Video, .name = "Video", .texts = {"src", "width", "height"}},
    {.which = Composition::BackgroundSound, .name = "BackgroundSound", .texts = {"src", "loop"}},
    {.which = Composition::Flash, .name = "Flash", .texts = {"movie"}},
    {.which = Composition::StylesheetLink, .name = "StylesheetLink", .texts = {"href"}},
    {.which = Composition::Script, .name = "Script", .texts = {"language", "content"}},
    {.which = Composition::Date, .name = "Date", .texts = {"weekday", "date"}},
    {.which = Composition::TableCaption, .name = "TableCaption", .texts = {"caption"}},
    {.which = Composition::Label, .name = "Label", .texts = {"label"}},
    {.which = Composition::TextInput, .name = "TextInput", .texts = {"name", "value"}, .checks = {"password", "plain"}},
    {.which = Composition::TextArea, .name = "TextArea", .texts = {"name", "width", "height"}, .items = {"lines"}},
    {.which = Composition::ButtonInput, .name = "ButtonInput", .texts = {"type", "name", "value"}},
    {.which = Composition::Form, .name = "Form", .texts = {"method", "action"}},
    {.which = Composition::Select, .name = "Select", .texts = {"name"}, .checks = {"multiple"}, .items = {"values", "texts"}},
};

// Fills every documented key except `skip`; values are chosen so each branch of a
// composition runs (a known script language, both radio flags, non-empty lists).
FieldValues filledExcept(const DocumentedKeys &keys, const QString &skip)
{
    FieldValues f;
    for (const QString &k : keys.texts)
        if (k != skip)
            f.setText(k, k == QLatin1String("language") ? QStringLiteral("JavaScript") : QStringLiteral("x"));
    for (const QString &k : keys.checks)
        if (k != skip)
            f.setChecked(k, true);
    for (const QString &k : keys.items)
        if (k != skip)
            f.setItems(k, {QStringLiteral("x")});
    return f;
}

QString flashlet()
{
    const QString link = QString::fromUtf8(markup::settings::FlashImageLinkUrl);
    return "flashlet={imageLinkTarget:'_blank',captionFont:'Verdana',titleFont:'Verdana',showControls:true,frameShow:false,slideDelay:5,captionSize:10,captionColor:#333333,titleSize:10,transitionsType:'Random',titleColor:#333333,slideAutoPlay:false,imageURLs:['img1.jpg','img2.jpg','img3.jpg'],slideLoop:false,frameThickness:2,imageLinks:['"
        + link + "','" + link + "','" + link
        + "'],frameColor:#333333,bgColor:#FFFFFF,imageCaptions:[]}";
}

} // namespace

class TestCompose : public QObject
{
    Q_OBJECT
private slots:
    void allDocumentedKeysAreRead_data();
    void allDocumentedKeysAreRead();
    void keysOfTheWrongKindAreMissing_data();
    void keysOfTheWrongKindAreMissing();

    void hyperlink_data();
    void hyperlink();
    void mailLink_data();
    void mailLink();
    void anchor_data();
    void anchor();
    void image_data();
    void image();
    void video_data();
    void video();
    void backgroundSound_data();
    void backgroundSound();
    void flashSettings_data();
    void flashSettings();
    void flash_data();
    void flash();
    void stylesheetLink_data();
    void stylesheetLink();
    void script_data();
    void script();
    void date_data();
    void date();
    void tableCaption_data();
    void tableCaption();
    void label_data();
    void label();
    void textInput_data();
    void textInput();
    void textArea_data();
    void textArea();
    void buttonInput_data();
    void buttonInput();
    void form_data();
    void form();
    void select_data();
    void select();
    void joinTexts();
};

void TestCompose::allDocumentedKeysAreRead_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(AllKeys)); ++i)
        QTest::newRow(AllKeys[i].name) << i;
}

void TestCompose::allDocumentedKeysAreRead()
{
    QFETCH(int, index);
    const DocumentedKeys &keys = AllKeys[index];

    const FieldValues all = filledExcept(keys, QString());
    markup::compose(keys.which, all);
    QCOMPARE(sorted(all.missingKeys()), QStringList());

    // Each key on its own: leaving it out must be noticed, whatever branch it feeds.
    for (const QStringList *group : {&keys.texts, &keys.checks, &keys.items}) {
        for (const QString &key : *group) {
            const FieldValues f = filledExcept(keys, key);
            markup::compose(keys.which, f);
            QCOMPARE(sorted(f.missingKeys()), QStringList{key});
        }
    }

    const FieldValues none;
    markup::compose(keys.which, none);
    QStringList every = keys.texts + keys.checks + keys.items;
    every.sort();
    QCOMPARE(sorted(none.missingKeys()), every);
}

void TestCompose::keysOfTheWrongKindAreMissing_data()
{
    allDocumentedKeysAreRead_data();
}

void TestCompose::keysOfTheWrongKindAreMissing()
{
    QFETCH(int, index);
    const DocumentedKeys &keys = AllKeys[index];

    // A check box passed as a text (or a text as a list) is a naming mismatch too.
    FieldValues f;
    for (const QString &k : keys.texts)
        f.setItems(k, {QStringLiteral("x")});
    for (const QString &k : keys.checks)
        f.setText(k, QStringLiteral("是"));
    for (const QString &k : keys.items)
        f.setChecked(k, true);
    markup::compose(keys.which, f);
    QStringList every = keys.texts + keys.checks + keys.items;
    every.sort();
    QCOMPARE(sorted(f.missingKeys()), every);
}

void TestCompose::hyperlink_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing entered, preset target")
        << "" << "" << "_top" << QStringList{"<a href=\"\" title=\"\" target=\"_top\"></a> "};
    QTest::newRow("filled, _blank")
        << "http://www.example.org/a.asp?b=1&c=2" << "首页" << "_blank"
        << QStringList{"<a href=\"http://www.example.org/a.asp?b=1&c=2\" title=\"首页\" target=\"_blank\"></a> "};
    QTest::newRow("quotes and brackets verbatim")
        << "say \"hi\"<b>" << " spaced & <i> " << "_parent"
        << QStringList{"<a href=\"say \"hi\"<b>\" title=\" spaced & <i> \" target=\"_parent\"></a> "};
    QTest::newRow("scheme only, no target shown")
        << "mailto:" << "" << ""
        << QStringList{"<a href=\"mailto:\" title=\"\" target=\"\"></a> "};
    QTest::newRow("line break in title")
        << "a.html" << "一\r\n二" << "_self"
        << QStringList{"<a href=\"a.html\" title=\"一\r\n二\" target=\"_self\"></a> "};
}

void TestCompose::hyperlink()
{
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("url", url);
    f.setText("title", title);
    f.setText("target", target);
    check(Composition::Hyperlink, f, expected);
}

void TestCompose::mailLink_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("both empty") << "" << "" << QStringList{"<a href=\"mailto:?subject=\"></a>"};
    QTest::newRow("address only")
        << "me@example.org" << "" << QStringList{"<a href=\"mailto:me@example.org?subject=\"></a>"};
    QTest::newRow("subject only") << "" << "问候" << QStringList{"<a href=\"mailto:?subject=问候\"></a>"};
    QTest::newRow("both, blanks kept")
        << "me@example.org" << "你好 world " << QStringList{"<a href=\"mailto:me@example.org?subject=你好 world \"></a>"};
    QTest::newRow("quotes and ampersands verbatim")
        << "a\"b@x.org" << "<&>" << QStringList{"<a href=\"mailto:a\"b@x.org?subject=<&>\"></a>"};
}

void TestCompose::mailLink()
{
    QFETCH(QString, email);
    QFETCH(QString, subject);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("email", email);
    f.setText("subject", subject);
    check(Composition::MailLink, f, expected);
}

void TestCompose::anchor_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << "" << QStringList{"<a name=\"\"></a>"};
    QTest::newRow("spaces around stay inside") << "  top  " << QStringList{"<a name=\"  top  \"></a>"};
    QTest::newRow("Chinese") << "第一节" << QStringList{"<a name=\"第一节\"></a>"};
    QTest::newRow("quote, bracket, ampersand") << "a\"b<c>&d" << QStringList{"<a name=\"a\"b<c>&d\"></a>"};
}

void TestCompose::anchor()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("name", name);
    check(Composition::Anchor, f, expected);
}

void TestCompose::image_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("align");
    QTest::addColumn<QString>("border");
    QTest::addColumn<QString>("alt");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing entered")
        << "" << "" << "" << "" << "" << "" << ""
        << QStringList{"<img src=\"\" width=\"\" height=\"\" align=\"\" border=\"\" alt=\"\" usemap=#>\r\n",
                       "<map name=>\r\n",
                       "<area shape=\"rect\" coords=\"0,0,16,16\" href=\"#\">\r\n",
                       "</map>"};
    QTest::newRow("only the image")
        << "pic/logo.gif" << "" << "" << "" << "" << "" << ""
        << QStringList{"<img src=\"pic/logo.gif\" width=\"\" height=\"\" align=\"\" border=\"\" alt=\"\" usemap=#>\r\n",
                       "<map name=>\r\n",
                       "<area shape=\"rect\" coords=\"0,0,16,16\" href=\"#\">\r\n",
                       "</map>"};
    QTest::newRow("every field, middle")
        << "C:\\web\\图片.jpg" << "100" << "50" << "middle" << "0" << "标志 \"logo\"" << "m1"
        << QStringList{"<img src=\"C:\\web\\图片.jpg\" width=\"100\" height=\"50\" align=\"middle\" border=\"0\" alt=\"标志 \"logo\"\" usemap=#m1>\r\n",
                       "<map name=m1>\r\n",
                       "<area shape=\"rect\" coords=\"0,0,16,16\" href=\"#\">\r\n",
                       "</map>"};
    QTest::newRow("map name with blank and bracket, unquoted twice")
        << "a.png" << "1" << "2" << "top" << "3" << "<&>" << "my map>"
        << QStringList{"<img src=\"a.png\" width=\"1\" height=\"2\" align=\"top\" border=\"3\" alt=\"<&>\" usemap=#my map>>\r\n",
                       "<map name=my map>>\r\n",
                       "<area shape=\"rect\" coords=\"0,0,16,16\" href=\"#\">\r\n",
                       "</map>"};
}

void TestCompose::image()
{
    QFETCH(QString, src);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, align);
    QFETCH(QString, border);
    QFETCH(QString, alt);
    QFETCH(QString, map);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("src", src);
    f.setText("width", width);
    f.setText("height", height);
    f.setText("align", align);
    f.setText("border", border);
    f.setText("alt", alt);
    f.setText("map", map);
    check(Composition::Image, f, expected);
}

void TestCompose::video_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing entered") << "" << "" << "" << QStringList{"<embed src=\"\" width= height=></embed>"};
    QTest::newRow("width and height unquoted")
        << "movies/片头.wmv" << "320" << "240" << QStringList{"<embed src=\"movies/片头.wmv\" width=320 height=240></embed>"};
    QTest::newRow("quotes verbatim")
        << "a\"b.avi" << "\"100\"" << "<50>" << QStringList{"<embed src=\"a\"b.avi\" width=\"100\" height=<50>></embed>"};
}

void TestCompose::video()
{
    QFETCH(QString, src);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("src", src);
    f.setText("width", width);
    f.setText("height", height);
    check(Composition::Video, f, expected);
}

void TestCompose::backgroundSound_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("loop");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing entered") << "" << "" << QStringList{"<bgsound src=\"\" loop=>"};
    QTest::newRow("endless") << "music/背景.mid" << "-1" << QStringList{"<bgsound src=\"music/背景.mid\" loop=-1>"};
    QTest::newRow("count unchecked")
        << "C:\\My Music\\a&b.wav" << "三次" << QStringList{"<bgsound src=\"C:\\My Music\\a&b.wav\" loop=三次>"};
}

void TestCompose::backgroundSound()
{
    QFETCH(QString, src);
    QFETCH(QString, loop);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("src", src);
    f.setText("loop", loop);
    check(Composition::BackgroundSound, f, expected);
}

void TestCompose::flashSettings_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("fixedEnd");

    QTest::newRow("codebase") << QString::fromUtf8(markup::settings::FlashCodebaseUrl)
                              << "/pub/shockwave/cabs/flash/swflash.cab#version=7,0,0,0";
    QTest::newRow("plugins page") << QString::fromUtf8(markup::settings::FlashPluginsPageUrl)
                                  << "/shockwave/download/index.cgi?P1_Prod_Version=ShockwaveFlash";
    QTest::newRow("image link") << QString::fromUtf8(markup::settings::FlashImageLinkUrl) << "/";
}

void TestCompose::flashSettings()
{
    QFETCH(QString, value);
    QFETCH(QString, fixedEnd);
    QVERIFY2(value.startsWith("http://") || value.startsWith("https://"), qPrintable(value));
    QVERIFY2(value.endsWith(fixedEnd), qPrintable(value));
    // The addresses sit inside double-quoted attributes.
    QVERIFY2(!value.contains('"'), qPrintable(value));
}

void TestCompose::flash_data()
{
    QTest::addColumn<QString>("movie");
    QTest::addColumn<QStringList>("expected");

    const QString codebase = QString::fromUtf8(markup::settings::FlashCodebaseUrl);
    const QString pluginsPage = QString::fromUtf8(markup::settings::FlashPluginsPageUrl);
    const QString vars = flashlet();

    QTest::newRow("empty movie")
        << ""
        << QStringList{
               "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"" + codebase + "\" width=\"400\" height=\"325\">\r\n",
               "<param name=\"flash_component\" value=\"ImageViewer.swc\">\r\n",
               "<param name=\"movie\" value=\"file:///\">\r\n",
               "<param name=\"quality\" value=\"high\">\r\n",
               "<param name=\"FlashVars\" value=\"" + vars + "\">\r\n",
               "<embed src=\"file:///\" quality=\"high\" flashvars=\"" + vars + "\" pluginspage=\"" + pluginsPage
                   + "\" type=\"application/x-shockwave-flash\" width=\"400\" height=\"325\"></embed>\r\n",
               "</object>"};
    QTest::newRow("local path keeps drive and backslashes")
        << "C:\\flash\\片头 1.swf"
        << QStringList{
               "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"" + codebase + "\" width=\"400\" height=\"325\">\r\n",
               "<param name=\"flash_component\" value=\"ImageViewer.swc\">\r\n",
               "<param name=\"movie\" value=\"file:///C:\\flash\\片头 1.swf\">\r\n",
               "<param name=\"quality\" value=\"high\">\r\n",
               "<param name=\"FlashVars\" value=\"" + vars + "\">\r\n",
               "<embed src=\"file:///C:\\flash\\片头 1.swf\" quality=\"high\" flashvars=\"" + vars + "\" pluginspage=\"" + pluginsPage
                   + "\" type=\"application/x-shockwave-flash\" width=\"400\" height=\"325\"></embed>\r\n",
               "</object>"};
    QTest::newRow("quote and ampersand verbatim")
        << "a\"b&<c>.swf"
        << QStringList{
               "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"" + codebase + "\" width=\"400\" height=\"325\">\r\n",
               "<param name=\"flash_component\" value=\"ImageViewer.swc\">\r\n",
               "<param name=\"movie\" value=\"file:///a\"b&<c>.swf\">\r\n",
               "<param name=\"quality\" value=\"high\">\r\n",
               "<param name=\"FlashVars\" value=\"" + vars + "\">\r\n",
               "<embed src=\"file:///a\"b&<c>.swf\" quality=\"high\" flashvars=\"" + vars + "\" pluginspage=\"" + pluginsPage
                   + "\" type=\"application/x-shockwave-flash\" width=\"400\" height=\"325\"></embed>\r\n",
               "</object>"};
}

void TestCompose::flash()
{
    QFETCH(QString, movie);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("movie", movie);
    check(Composition::Flash, f, expected);
}

void TestCompose::stylesheetLink_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << "" << QStringList{"<link rel=\"stylesheet\" href=\"\" type=\"text/css\" />"};
    QTest::newRow("Chinese path") << "css/主样式.css" << QStringList{"<link rel=\"stylesheet\" href=\"css/主样式.css\" type=\"text/css\" />"};
    QTest::newRow("quote and blanks verbatim")
        << " a\"b&c.css " << QStringList{"<link rel=\"stylesheet\" href=\" a\"b&c.css \" type=\"text/css\" />"};
}

void TestCompose::stylesheetLink()
{
    QFETCH(QString, href);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("href", href);
    check(Composition::StylesheetLink, f, expected);
}

void TestCompose::script_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("JavaScript, empty content")
        << "JavaScript" << ""
        << QStringList{"<script language=\"JavaScript\" type=\"text/JavaScript\">\r\n", "\r\n", "</script>"};
    QTest::newRow("JavaScript1.1")
        << "JavaScript1.1" << "alert(1);"
        << QStringList{"<script language=\"JavaScript1.1\" type=\"text/JavaScript1.1\">\r\n", "alert(1);\r\n", "</script>"};
    QTest::newRow("JavaScript1.2, several lines")
        << "JavaScript1.2" << "var a = \"<b>&\";\r\nalert(a);"
        << QStringList{"<script language=\"JavaScript1.2\" type=\"text/JavaScript1.2\">\r\n",
                       "var a = \"<b>&\";\r\nalert(a);\r\n", "</script>"};
    QTest::newRow("VBScript")
        << "VBScript" << "MsgBox \"你好\""
        << QStringList{"<script language=\"VBScript\" type=\"text/VBScript\">\r\n", "MsgBox \"你好\"\r\n", "</script>"};
    QTest::newRow("content already ending in a line break")
        << "JavaScript" << "x();\r\n"
        << QStringList{"<script language=\"JavaScript\" type=\"text/JavaScript\">\r\n", "x();\r\n\r\n", "</script>"};
    QTest::newRow("other letter case") << "javascript" << "x();" << QStringList{};
    QTest::newRow("VBScript lower case") << "vbscript" << "x" << QStringList{};
    QTest::newRow("trailing blank") << "JavaScript " << "x();" << QStringList{};
    QTest::newRow("prefix of a name") << "JavaScript1" << "x();" << QStringList{};
    QTest::newRow("longer than a name") << "JavaScript1.22" << "x();" << QStringList{};
    QTest::newRow("nothing shown") << "" << "x();" << QStringList{};
}

void TestCompose::script()
{
    QFETCH(QString, language);
    QFETCH(QString, content);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("language", language);
    f.setText("content", content);
    check(Composition::Script, f, expected);
}

void TestCompose::date_data()
{
    QTest::addColumn<QString>("weekday");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("preset and first date") << "星期二" << "2005-05-31" << QStringList{"星期二 2005-05-31"};
    QTest::newRow("last weekday and last date") << "sunday," << "31/05/05" << QStringList{"sunday, 31/05/05"};
    QTest::newRow("no current date") << "星期二" << "" << QStringList{"星期二 "};
    QTest::newRow("Chinese date") << "sunday" << "2005年05月31日" << QStringList{"sunday 2005年05月31日"};
    QTest::newRow("both empty") << "" << "" << QStringList{" "};
}

void TestCompose::date()
{
    QFETCH(QString, weekday);
    QFETCH(QString, date);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("weekday", weekday);
    f.setText("date", date);
    check(Composition::Date, f, expected);
}

void TestCompose::tableCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << "" << QStringList{"<caption>\"\"</caption>"};
    QTest::newRow("Chinese") << "成绩表" << QStringList{"<caption>\"成绩表\"</caption>"};
    QTest::newRow("quotes and brackets verbatim")
        << "a \"b\" <c> & d" << QStringList{"<caption>\"a \"b\" <c> & d\"</caption>"};
}

void TestCompose::tableCaption()
{
    QFETCH(QString, caption);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("caption", caption);
    check(Composition::TableCaption, f, expected);
}

void TestCompose::label_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << "" << QStringList{"<label></label>"};
    QTest::newRow("Chinese") << "个人信息" << QStringList{"<label>个人信息</label>"};
    QTest::newRow("markup verbatim") << "<b>&\"x\"</b>" << QStringList{"<label><b>&\"x\"</b></label>"};
    QTest::newRow("line break kept") << "a\r\nb" << QStringList{"<label>a\r\nb</label>"};
}

void TestCompose::label()
{
    QFETCH(QString, label);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("label", label);
    check(Composition::Label, f, expected);
}

void TestCompose::textInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("neither checked") << "text1" << "" << false << false << QStringList{};
    QTest::newRow("password, defaults")
        << "text1" << "" << true << false
        << QStringList{"<input name=\"text1\" size=\"20\" value=\"\" type=\"password\">"};
    QTest::newRow("plain, defaults")
        << "text1" << "" << false << true << QStringList{"<input name=\"text1\" size=\"20\" value=\"\">"};
    QTest::newRow("plain, value with quotes and Chinese")
        << "user" << "张三 \"Z\" <&>" << false << true
        << QStringList{"<input name=\"user\" size=\"20\" value=\"张三 \"Z\" <&>\">"};
    QTest::newRow("password, empty name")
        << "" << "secret" << true << false
        << QStringList{"<input name=\"\" size=\"20\" value=\"secret\" type=\"password\">"};
    QTest::newRow("both checked: password first")
        << "p" << "v" << true << true
        << QStringList{"<input name=\"p\" size=\"20\" value=\"v\" type=\"password\">",
                       "<input name=\"p\" size=\"20\" value=\"v\">"};
}

void TestCompose::textInput()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, password);
    QFETCH(bool, plain);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("name", name);
    f.setText("value", value);
    f.setChecked("password", password);
    f.setChecked("plain", plain);
    check(Composition::TextInput, f, expected);
}

void TestCompose::textArea_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("defaults, no lines")
        << "S1" << "40" << "10" << QStringList{}
        << QStringList{"<textarea rows=\"10\" name=\"S1\" cols=\"40\">\r\n", "</textarea>"};
    QTest::newRow("lines a and b")
        << "S1" << "40" << "10" << QStringList{"a", "b"}
        << QStringList{"<textarea rows=\"10\" name=\"S1\" cols=\"40\">\r\n", "a\r\n", "b\r\n", "</textarea>"};
    QTest::newRow("empty and repeated lines kept")
        << "S1" << "40" << "10" << QStringList{"", "x", "x"}
        << QStringList{"<textarea rows=\"10\" name=\"S1\" cols=\"40\">\r\n", "\r\n", "x\r\n", "x\r\n", "</textarea>"};
    QTest::newRow("Chinese and markup lines")
        << "memo" << "60" << "5" << QStringList{"第一行", "<p>&\"</p>"}
        << QStringList{"<textarea rows=\"5\" name=\"memo\" cols=\"60\">\r\n", "第一行\r\n", "<p>&\"</p>\r\n", "</textarea>"};
    QTest::newRow("all fields empty")
        << "" << "" << "" << QStringList{""}
        << QStringList{"<textarea rows=\"\" name=\"\" cols=\"\">\r\n", "\r\n", "</textarea>"};
}

void TestCompose::textArea()
{
    QFETCH(QString, name);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("name", name);
    f.setText("width", width);
    f.setText("height", height);
    f.setItems("lines", lines);
    check(Composition::TextArea, f, expected);
}

void TestCompose::buttonInput_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("defaults") << "button" << "" << "" << QStringList{"<input type=\"button\" name=\"\" value=\"\">"};
    QTest::newRow("submit, Chinese value")
        << "submit" << "go" << "提交" << QStringList{"<input type=\"submit\" name=\"go\" value=\"提交\">"};
    QTest::newRow("reset, quotes verbatim")
        << "reset" << "r&s" << "\"<清除>\"" << QStringList{"<input type=\"reset\" name=\"r&s\" value=\"\"<清除>\"\">"};
    QTest::newRow("no type shown") << "" << "n" << "v" << QStringList{"<input type=\"\" name=\"n\" value=\"v\">"};
}

void TestCompose::buttonInput()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("type", type);
    f.setText("name", name);
    f.setText("value", value);
    check(Composition::ButtonInput, f, expected);
}

void TestCompose::form_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("defaults")
        << "POST" << "" << QStringList{"<Form method=\"POST\" action=\"\">\r\n\r\n", "</Form>"};
    QTest::newRow("GET with query")
        << "GET" << "search.asp?q=1&r=2" << QStringList{"<Form method=\"GET\" action=\"search.asp?q=1&r=2\">\r\n\r\n", "</Form>"};
    QTest::newRow("local path")
        << "POST" << "C:\\网站\\save.asp" << QStringList{"<Form method=\"POST\" action=\"C:\\网站\\save.asp\">\r\n\r\n", "</Form>"};
    QTest::newRow("quote verbatim")
        << "post" << "a\"b" << QStringList{"<Form method=\"post\" action=\"a\"b\">\r\n\r\n", "</Form>"};
}

void TestCompose::form()
{
    QFETCH(QString, method);
    QFETCH(QString, action);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("method", method);
    f.setText("action", action);
    check(Composition::Form, f, expected);
}

void TestCompose::select_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("defaults, single")
        << "Combo1" << false << QStringList{} << QStringList{}
        << QStringList{"<select size=\"1\" name=\"Combo1\">\r\n", "</select>"};
    QTest::newRow("defaults, multiple")
        << "Combo1" << true << QStringList{} << QStringList{}
        << QStringList{"<select size=\"8\" name=\"Combo1\" multiple>\r\n", "</select>"};
    QTest::newRow("name changed, single")
        << "city" << false << QStringList{} << QStringList{}
        << QStringList{"<select size=\"1\" name=\"city\">\r\n", "</select>"};
    QTest::newRow("name changed, multiple")
        << "城市" << true << QStringList{} << QStringList{}
        << QStringList{"<select size=\"8\" name=\"城市\" multiple>\r\n", "</select>"};
    QTest::newRow("one row 1/One")
        << "Combo1" << false << QStringList{"1"} << QStringList{"One"}
        << QStringList{"<select size=\"1\" name=\"Combo1\">\r\n", "<option value=\"1\">\"One\"</option>\r\n", "</select>"};
    QTest::newRow("three rows, multiple")
        << "n" << true << QStringList{"1", "2", "3"} << QStringList{"一", "二", "三"}
        << QStringList{"<select size=\"8\" name=\"n\" multiple>\r\n",
                       "<option value=\"1\">\"一\"</option>\r\n",
                       "<option value=\"2\">\"二\"</option>\r\n",
                       "<option value=\"3\">\"三\"</option>\r\n",
                       "</select>"};
    QTest::newRow("fewer texts than values")
        << "Combo1" << false << QStringList{"a", "b", "c"} << QStringList{"A"}
        << QStringList{"<select size=\"1\" name=\"Combo1\">\r\n",
                       "<option value=\"a\">\"A\"</option>\r\n",
                       "<option value=\"b\">\"\"</option>\r\n",
                       "<option value=\"c\">\"\"</option>\r\n",
                       "</select>"};
    QTest::newRow("more texts than values")
        << "Combo1" << false << QStringList{"a"} << QStringList{"A", "B", "C"}
        << QStringList{"<select size=\"1\" name=\"Combo1\">\r\n", "<option value=\"a\">\"A\"</option>\r\n", "</select>"};
    QTest::newRow("texts but no values")
        << "Combo1" << false << QStringList{} << QStringList{"A"}
        << QStringList{"<select size=\"1\" name=\"Combo1\">\r\n", "</select>"};
    QTest::newRow("empty rows, quote and bracket verbatim")
        << "" << false << QStringList{"", "\"q\"&"} << QStringList{"", "<b>"}
        << QStringList{"<select size=\"1\" name=\"\">\r\n",
                       "<option value=\"\">\"\"</option>\r\n",
                       "<option value=\"\"q\"&\">\"<b>\"</option>\r\n",
                       "</select>"};
}

void TestCompose::select()
{
    QFETCH(QString, name);
    QFETCH(bool, multiple);
    QFETCH(QStringList, values);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, expected);
    FieldValues f;
    f.setText("name", name);
    f.setChecked("multiple", multiple);
    f.setItems("values", values);
    f.setItems("texts", texts);
    check(Composition::Select, f, expected);
}

void TestCompose::joinTexts()
{
    QCOMPARE(JoinTexts({u"<a href=\"", QString(), u"\">"}), QStringLiteral("<a href=\"\">"));
    QCOMPARE(JoinTexts({u"one"}), QStringLiteral("one"));
    QCOMPARE(JoinTexts({u"中", u"", u"文"}), QStringLiteral("中文"));
}

QTEST_MAIN(TestCompose)
#include "tst_compose.moc"
