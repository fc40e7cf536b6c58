#include "markup/tagbuilders.h"
#include "support/markedtext.h"
#include <QtTest>

using namespace markup;
using C = Composition;

namespace {

// "key=text", "key?" (ticked), "!key?" (not ticked), "key[]=a|b" (list rows)
void apply(FieldValues &f, const QString &entry)
{
    if (entry.endsWith(QLatin1Char('?'))) {
        const bool on = !entry.startsWith(QLatin1Char('!'));
        f.setChecked(entry.mid(on ? 0 : 1).chopped(1), on);
    } else if (entry.contains(QLatin1String("[]="))) {
        const QString rows = entry.section(QLatin1String("[]="), 1);
        f.setItems(entry.section(QLatin1String("[]="), 0, 0), rows.isEmpty() ? QStringList() : rows.split(QLatin1Char('|')));
    } else {
        f.setText(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    }
}

bool holds(const FieldValues &f, const QString &entry)
{
    if (entry.endsWith(QLatin1Char('?'))) {
        const bool on = !entry.startsWith(QLatin1Char('!'));
        return f.checked(entry.mid(on ? 0 : 1).chopped(1)) == on;
    }
    if (entry.contains(QLatin1String("[]="))) {
        const QString rows = entry.section(QLatin1String("[]="), 1);
        return f.items(entry.section(QLatin1String("[]="), 0, 0)) == (rows.isEmpty() ? QStringList() : rows.split(QLatin1Char('|')));
    }
    return f.text(entry.section(QLatin1Char('='), 0, 0)) == entry.section(QLatin1Char('='), 1);
}

QByteArray applied(const QByteArray &text, const TextEdit &e)
{
    return text.left(e.from) + e.bytes + text.mid(e.to);
}

} // namespace

class TestTagBuilders : public QObject
{
    Q_OBJECT
private slots:
    void builders_data();
    void builders();
    void composedReadsBack_data();
    void composedReadsBack();
    void genericRows();
    void narrowing_data();
    void narrowing();
};

void TestTagBuilders::builders_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("builder"); // -1: the generic table
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("hyperlink")
        << QByteArray("<A HREF='a.html' target=_top class=x|>a</A>") << int(C::Hyperlink)
        << QStringList{"url=a.html", "title=", "target=_top"}
        << QStringList{"url=b.html", "title=标题", "target="}
        << QByteArray("<A HREF='b.html' class=x title=\"标题\">a</A>");
    QTest::newRow("hyperlink with ASP address")
        << QByteArray("<a href=\"<%=url%>\"|>") << int(C::Hyperlink) << QStringList{"url=<%=url%>"}
        << QStringList{"title=t"} << QByteArray("<a href=\"<%=url%>\" title=\"t\">");
    QTest::newRow("mail link") << QByteArray("<a href=\"mailto:a@b.c?subject=Hi\"|>") << int(C::MailLink)
                               << QStringList{"email=a@b.c", "subject=Hi"} << QStringList{"subject=Re"}
                               << QByteArray("<a href=\"mailto:a@b.c?subject=Re\">");
    QTest::newRow("mail link without subject") << QByteArray("<a href=\"MAILTO:a@b.c\"|>") << int(C::MailLink)
                                               << QStringList{"email=a@b.c", "subject="} << QStringList{"email=x@y.z"}
                                               << QByteArray("<a href=\"MAILTO:x@y.z\">");
    QTest::newRow("anchor") << QByteArray("<a name=top|>") << int(C::Anchor) << QStringList{"name=top"}
                            << QStringList{"name=end"} << QByteArray("<a name=end>");
    QTest::newRow("image") << QByteArray("<img src=\"a.gif\" width=10 alt=\"\" usemap=\"#m\" border=0|>") << int(C::Image)
                           << QStringList{"src=a.gif", "width=10", "height=", "alt=", "map=m", "border=0", "align="}
                           << QStringList{"width=", "height=20", "map=n", "align=middle"}
                           << QByteArray("<img src=\"a.gif\" alt=\"\" usemap=\"#n\" border=0 height=\"20\" align=\"middle\">");
    QTest::newRow("image from ASP") << QByteArray("<img src=<% =pic %> |>") << int(C::Image)
                                    << QStringList{"src=<% =pic %>"} << QStringList{"alt=图"}
                                    << QByteArray("<img src=<% =pic %> alt=\"图\" >");
    QTest::newRow("embed") << QByteArray("<embed src=\"v.wmv\" width=320 height=240|></embed>") << int(C::Video)
                           << QStringList{"src=v.wmv", "width=320", "height=240"} << QStringList{"height=200"}
                           << QByteArray("<embed src=\"v.wmv\" width=320 height=200></embed>");
    QTest::newRow("background sound") << QByteArray("<bgsound src=\"a.mid\" loop=-1|>") << int(C::BackgroundSound)
                                      << QStringList{"src=a.mid", "loop=-1"} << QStringList{"loop=3"}
                                      << QByteArray("<bgsound src=\"a.mid\" loop=3>");
    QTest::newRow("Flash object")
        << QByteArray("<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" width=\"400\"|>\r\n"
                      "<param name=\"movie\" value=\"file:///a.swf\">\r\n<embed src=\"file:///a.swf\" quality=\"high\"></embed>\r\n</object>")
        << int(C::Flash) << QStringList{"movie=a.swf"} << QStringList{"movie=b.swf"}
        << QByteArray("<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" width=\"400\">\r\n"
                      "<param name=\"movie\" value=\"file:///b.swf\">\r\n<embed src=\"file:///b.swf\" quality=\"high\"></embed>\r\n</object>");
    QTest::newRow("style sheet link") << QByteArray("<link rel=\"stylesheet\" href=\"a.css\" type=\"text/css\" /|>")
                                      << int(C::StylesheetLink) << QStringList{"href=a.css"} << QStringList{"href=b.css"}
                                      << QByteArray("<link rel=\"stylesheet\" href=\"b.css\" type=\"text/css\" />");
    QTest::newRow("script and its content")
        << QByteArray("<script language=\"JavaScript\" type=\"text/JavaScript\"|>\r\nvar a;\r\n</script>") << int(C::Script)
        << QStringList{"language=JavaScript", "content=var a;"} << QStringList{"language=VBScript", "content=Dim a\nDim b"}
        << QByteArray("<script language=\"VBScript\" type=\"text/VBScript\">\r\nDim a\r\nDim b\r\n</script>");
    QTest::newRow("script content in LF lines")
        << QByteArray("<script|>\na\nb\n</script>") << int(C::Script) << QStringList{"language=", "content=a\nb"}
        << QStringList{"content=a\r\nc"} << QByteArray("<script>\na\nc\n</script>");
    QTest::newRow("text input") << QByteArray("<input name=\"q\" value=\"x\" size=20|>") << int(C::TextInput)
                                << QStringList{"name=q", "value=x", "!password?", "plain?"}
                                << QStringList{"value=", "password?", "!plain?"}
                                << QByteArray("<input name=\"q\" size=20 type=\"password\">");
    QTest::newRow("password input back to plain") << QByteArray("<INPUT TYPE=password NAME=pw|>") << int(C::TextInput)
                                                  << QStringList{"name=pw", "password?", "!plain?"}
                                                  << QStringList{"!password?", "plain?"} << QByteArray("<INPUT NAME=pw>");
    QTest::newRow("text area") << QByteArray("<textarea rows=\"4\" name=\"m\" cols=\"40\"|>\r\na\r\nb\r\n</textarea>")
                               << int(C::TextArea) << QStringList{"name=m", "width=40", "height=4", "lines[]=a|b"}
                               << QStringList{"height=6", "lines[]=a|b|c"}
                               << QByteArray("<textarea rows=\"6\" name=\"m\" cols=\"40\">\r\na\r\nb\r\nc\r\n</textarea>");
    QTest::newRow("text area with ASP content") << QByteArray("<textarea name=memo|><%=memo%></textarea>")
                                                << int(C::TextArea) << QStringList{"lines[]=<%=memo%>"}
                                                << QStringList{"name=note"}
                                                << QByteArray("<textarea name=note><%=memo%></textarea>");
    // Attributes a tag lacks come in the order of the dialog's fields, not the order the builder writes.
    QTest::newRow("text area given its attributes")
        << QByteArray("<textarea|></textarea>") << int(C::TextArea) << QStringList{"name=", "width=", "height="}
        << QStringList{"height=4", "width=40", "name=m"}
        << QByteArray("<textarea name=\"m\" cols=\"40\" rows=\"4\"></textarea>");
    QTest::newRow("button") << QByteArray("<input type=\"submit\" value=\" 搜 索 \" class=\"btn\"|>") << int(C::ButtonInput)
                            << QStringList{"type=submit", "name=", "value= 搜 索 "} << QStringList{"type=reset", "name=r"}
                            << QByteArray("<input type=\"reset\" value=\" 搜 索 \" class=\"btn\" name=\"r\">");
    QTest::newRow("form") << QByteArray("<form method=\"post\" action=\"<%=self%>\"|>") << int(C::Form)
                          << QStringList{"method=post", "action=<%=self%>"} << QStringList{"method=GET"}
                          << QByteArray("<form method=\"GET\" action=\"<%=self%>\">");
    QTest::newRow("select with options")
        << QByteArray("<select size=\"1\" name=\"s\"|>\r\n<option value=\"1\">\"一\"</option>\r\n<option value=2>二</option>\r\n</select>")
        << int(C::Select) << QStringList{"name=s", "!multiple?", "values[]=1|2", "texts[]=一|二"}
        << QStringList{"multiple?", "values[]=1", "texts[]=一"}
        << QByteArray("<select size=\"8\" name=\"s\" multiple>\r\n<option value=\"1\">\"一\"</option>\r\n</select>");
    QTest::newRow("select made single") << QByteArray("<select size=8 name=s multiple|></select>") << int(C::Select)
                                        << QStringList{"multiple?", "values[]="} << QStringList{"!multiple?"}
                                        << QByteArray("<select size=1 name=s></select>");
    QTest::newRow("anchor-less a") << QByteArray("<a class=x|>") << -1 << QStringList{} << QStringList{} << QByteArray();
    QTest::newRow("hidden input") << QByteArray("<input type=hidden|>") << -1 << QStringList{} << QStringList{}
                                  << QByteArray();
    QTest::newRow("other link") << QByteArray("<link rel=icon href=x|>") << -1 << QStringList{} << QStringList{}
                                << QByteArray();
    QTest::newRow("table") << QByteArray("<table|>") << -1 << QStringList{} << QStringList{} << QByteArray();
}

void TestTagBuilders::builders()
{
    QFETCH(QByteArray, page);
    QFETCH(int, builder);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, changes);
    QFETCH(QByteArray, after);
    const auto [text, caret] = withCaret(page);
    const TagReading r = readTag(text, caret);
    QCOMPARE(r.problem, TagProblem::None);
    const std::optional<Composition> which = builderFor(text, r.tag);
    QCOMPARE(which ? int(*which) : -1, builder);
    if (!which)
        return;
    const FieldValues before = fieldsFromTag(*which, text, r.tag);
    for (const QString &entry : shown)
        QVERIFY2(holds(before, entry), qPrintable(entry));
    // Unchanged fields give back the very same bytes.
    const TextEdit same = rewriteFromFields(*which, text, r.tag, before, before);
    QCOMPARE(applied(text, same), text);
    QCOMPARE(narrowed(text, same).bytes, QByteArray());
    QCOMPARE(narrowed(text, same).from, narrowed(text, same).to);

    FieldValues edited = before;
    for (const QString &entry : changes)
        apply(edited, entry);
    QCOMPARE(applied(text, rewriteFromFields(*which, text, r.tag, before, edited)), after);
    QCOMPARE(applied(text, narrowed(text, rewriteFromFields(*which, text, r.tag, before, edited))), after);
}

// What a builder inserts, opened again with the same builder, shows the fields it was made from.
void TestTagBuilders::composedReadsBack_data()
{
    QTest::addColumn<int>("builder");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("hyperlink") << int(C::Hyperlink) << QStringList{"url=a.html", "title=标题", "target=_top"};
    QTest::newRow("mail link") << int(C::MailLink) << QStringList{"email=a@b.c", "subject=Hi"};
    QTest::newRow("anchor") << int(C::Anchor) << QStringList{"name=top"};
    QTest::newRow("image") << int(C::Image)
                           << QStringList{"src=a.gif", "width=10", "height=20", "align=left", "border=0", "alt=A",
                                          "map=m"};
    QTest::newRow("video") << int(C::Video) << QStringList{"src=v.avi", "width=320", "height=240"};
    QTest::newRow("background sound") << int(C::BackgroundSound) << QStringList{"src=s.mid", "loop=-1"};
    QTest::newRow("flash") << int(C::Flash) << QStringList{"movie=c:/m.swf"};
    QTest::newRow("stylesheet") << int(C::StylesheetLink) << QStringList{"href=s.css"};
    QTest::newRow("script") << int(C::Script) << QStringList{"language=VBScript", "content=x = 1"};
    QTest::newRow("password input") << int(C::TextInput) << QStringList{"name=pw", "value=", "password?", "!plain?"};
    QTest::newRow("text input") << int(C::TextInput) << QStringList{"name=q", "value=x", "!password?", "plain?"};
    QTest::newRow("text area") << int(C::TextArea) << QStringList{"name=m", "width=40", "height=4", "lines[]=a|b"};
    QTest::newRow("button") << int(C::ButtonInput) << QStringList{"type=submit", "name=go", "value=Go"};
    QTest::newRow("form") << int(C::Form) << QStringList{"method=post", "action=a.asp"};
    QTest::newRow("select") << int(C::Select)
                            << QStringList{"name=s", "multiple?", "values[]=1|2", "texts[]=一|二"};
}

void TestTagBuilders::composedReadsBack()
{
    QFETCH(int, builder);
    QFETCH(QStringList, fields);
    FieldValues f;
    for (const QString &entry : fields)
        apply(f, entry);
    const QByteArray text = "<p>" + compose(C(builder), f).join(QString()).toUtf8() + "</p>";
    const TagReading r = readTagAt(text, 3);
    QCOMPARE(r.problem, TagProblem::None);
    const std::optional<Composition> which = builderFor(text, r.tag);
    QCOMPARE(which ? int(*which) : -1, builder);
    const FieldValues back = fieldsFromTag(*which, text, r.tag);
    for (const QString &entry : fields)
        QVERIFY2(holds(back, entry), qPrintable(entry));
}

void TestTagBuilders::genericRows()
{
    const QByteArray text = "<td class=a <%=x%> nowrap width='10'>";
    const TagModel tag = readTag(text, 1).tag;
    QList<AttributeRow> rows = attributeRows(tag);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1].name, QByteArray("<%=x%>"));
    QCOMPARE(rows[2].hasValue, false);
    QCOMPARE(writeTag(text, tag, editsFromRows(tag, rows)), text);

    rows[0].value = "b c";
    rows.removeAt(2);
    rows[2].name = "height";
    rows.append({.index = -1, .name = "id", .value = "t"});
    rows.append({.index = -1, .name = "", .value = "ignored"});
    QCOMPARE(writeTag(text, tag, editsFromRows(tag, rows)), QByteArray("<td class=\"b c\" <%=x%> height='10' id=\"t\">"));
}

void TestTagBuilders::narrowing_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QByteArray>("kept"); // what is replaced after narrowing
    QTest::newRow("middle") << QByteArray("<a href=x>") << QByteArray("<a href=y>") << QByteArray("y");
    QTest::newRow("same") << QByteArray("<a>") << QByteArray("<a>") << QByteArray();
    QTest::newRow("whole characters") << QByteArray("<a title=中>") << QByteArray("<a title=丫>") << QByteArray("丫");
}

void TestTagBuilders::narrowing()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, replacement);
    QFETCH(QByteArray, kept);
    const TextEdit e = narrowed(old, {0, old.size(), replacement});
    QCOMPARE(e.bytes, kept);
    QCOMPARE(applied(old, e), replacement);
}

QTEST_MAIN(TestTagBuilders)
#include "tst_tagbuilders.moc"
