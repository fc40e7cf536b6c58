#include "markup/settings.h"
#include "markup/snippets.h"

#include <QtTest>

using markup::SnippetId;
using markup::snippetPieces;

Q_DECLARE_METATYPE(SnippetId)

class TestSnippets : public QObject
{
    Q_OBJECT
private slots:
    void pieces_data();
    void pieces();
    void outOfRangeIdHasNoPieces();
    void lineBreaksAreCrLf();
    void trailingLineBreak_data();
    void trailingLineBreak();
    void greetingHasElevenCrLfLinesInsideScript();
    void chineseCodePoints_data();
    void chineseCodePoints();
    void siteSettingsInsertedVerbatim();
};

void TestSnippets::pieces_data()
{
    QTest::addColumn<SnippetId>("id");
    QTest::addColumn<QStringList>("expected");

    const QString address = QString::fromUtf8(markup::settings::SiteAddress);
    const QString name = QString::fromUtf8(markup::settings::SiteName);

    QTest::newRow("strong") << SnippetId::Strong << QStringList{"<strong></strong>"};
    QTest::newRow("em") << SnippetId::Em << QStringList{"<em></em>"};
    QTest::newRow("paragraph") << SnippetId::Paragraph << QStringList{"<p></p>"};
    QTest::newRow("blockquote") << SnippetId::Blockquote << QStringList{"<blockquote></blockquote>"};
    QTest::newRow("pre") << SnippetId::Pre << QStringList{"<pre></pre>"};
    QTest::newRow("h1") << SnippetId::H1 << QStringList{"<h1></h1>"};
    QTest::newRow("h2") << SnippetId::H2 << QStringList{"<h2></h2>"};
    QTest::newRow("h3") << SnippetId::H3 << QStringList{"<h3></h3>"};
    QTest::newRow("ul") << SnippetId::Ul << QStringList{"<ul></ul>"};
    QTest::newRow("ol") << SnippetId::Ol << QStringList{"<ol></ol>"};
    QTest::newRow("li") << SnippetId::Li << QStringList{"<li></li>"};
    QTest::newRow("dl") << SnippetId::Dl << QStringList{"<dl></dl>"};
    QTest::newRow("dt") << SnippetId::Dt << QStringList{"<dt></dt>"};
    QTest::newRow("dd") << SnippetId::Dd << QStringList{"<dd></dd>"};

    QTest::newRow("table row") << SnippetId::TableRow << QStringList{"<TR></TR>"};
    QTest::newRow("table header") << SnippetId::TableHeader << QStringList{"<TH></TH>"};
    QTest::newRow("table cell") << SnippetId::TableCell << QStringList{"<TD></TD>"};
    QTest::newRow("table template")
        << SnippetId::TableTemplate
        << QStringList{
               "<table border=\"\" align=\"\" width=\"\" height=\"\" cellspacing=\"\" cellpadding=\"\" "
               "bgcolor=\"\" bordercolor=\"\">\r\n",
               "<tr bgcolor=\"\">\r\n",
               "<td>\"1-1\"</td>\r\n",
               "</tr>\r\n",
               "</table>",
           };

    QTest::newRow("checkbox") << SnippetId::Checkbox
                              << QStringList{"<input type=\"checkbox\" value=\"ON\" checked name=\"C1\">"};
    QTest::newRow("radio") << SnippetId::Radio
                           << QStringList{"<input type=\"radio\" value=\"V1\" checked name=\"R1\">"};

    QTest::newRow("horizontal rule") << SnippetId::HorizontalRule << QStringList{"<hr>"};
    // Seven blanks between opener and closer.
    QTest::newRow("comment") << SnippetId::Comment << QStringList{"<!--" "       " "-->"};
    QTest::newRow("noscript") << SnippetId::Noscript << QStringList{"<noscript></noscript>"};
    QTest::newRow("time stamp") << SnippetId::TimeStamp
                                << QStringList{"<!--%TimeStamp%-->2005-05-31 21:31<!---->"};
    QTest::newRow("style block") << SnippetId::StyleBlock
                                 << QStringList{"<style type=\"text/css\">", "/*<![CDATA[*/", "/*]]>*/", "</style>"};

    QTest::newRow("entity trade") << SnippetId::EntityTrade << QStringList{"&#8482;"};
    QTest::newRow("entity reg") << SnippetId::EntityReg << QStringList{"&reg;"};
    QTest::newRow("entity copy") << SnippetId::EntityCopy << QStringList{"&copy;"};
    QTest::newRow("entity para") << SnippetId::EntityPara << QStringList{"&para;"};
    QTest::newRow("entity pound") << SnippetId::EntityPound << QStringList{"&pound;"};
    QTest::newRow("entity cent") << SnippetId::EntityCent << QStringList{"&cent;"};
    QTest::newRow("entity yen") << SnippetId::EntityYen << QStringList{"&yen;"};
    QTest::newRow("entity sect") << SnippetId::EntitySect << QStringList{"&sect;"};
    QTest::newRow("entity permille") << SnippetId::EntityPermille << QStringList{"&#8240;"};

    QTest::newRow("add favorite")
        << SnippetId::AddFavorite
        << QStringList{"<a href=javascript:void(0);onclick=window.external.AddFavorite(\"" + address + "\",\"" + name
                       + "\");>[加入收藏]</a>"};
    QTest::newRow("set home page")
        << SnippetId::SetHomePage
        << QStringList{"<a href style=\"cursor:hand\" onClick=\"this.style.behavior='url(#default#homepage)';"
                       "this.setHomePage('" + address + "');\">设为首页</a>"};
    QTest::newRow("resize window")
        << SnippetId::ResizeWindow
        << QStringList{"<input type=button value=调节到宽200高300 onclick=window.resizeTo(200,300)>"};
    QTest::newRow("browser buttons")
        << SnippetId::BrowserButtons
        << QStringList{"<input type=button value=后退 onclick=history.go(-1)><input type=button value=刷新 "
                       "onclick=history.go(-0)><input type=button value=前进 onclick=history.go(+1)>"};
    QTest::newRow("greeting") << SnippetId::Greeting
                              << QStringList{
                                     "<script language=\"javaScript\">\r\n",
                                     "<!--\r\n",
                                     "now = new Date(),hour = now.getHours()\r\n",
                                     "if(hour < 6){document.write(\"凌晨好!\")}\r\n",
                                     "else if (hour < 9){document.write(\"早上好!\")}\r\n",
                                     "else if (hour < 12){document.write(\"上午好!\")}\r\n",
                                     "else if (hour < 14){document.write(\"中午好!\")}\r\n",
                                     "else if (hour < 17){document.write(\"下午好!\")}\r\n",
                                     "else if (hour < 19){document.write(\"傍晚好!\")}\r\n",
                                     "else if (hour < 22){document.write(\"晚上好!\")}\r\n",
                                     "else {document.write(\"夜里好!\")}\r\n",
                                     "// -->\r\n",
                                     "</script>\r\n",
                                 };
    QTest::newRow("back forward form")
        << SnippetId::BackForwardForm
        << QStringList{
               "<FORM>\r\n",
               "<INPUT TYPE=\"button\" VALUE=\"<<后退\" onClick=\"history.go(-1)\">\r\n",
               "<INPUT TYPE=\"button\" VALUE=\"前进>>\" onClick=\"history.go(1)\">\r\n",
               "</FORM>",
           };
    QTest::newRow("browser report")
        << SnippetId::BrowserReport
        << QStringList{
               "<script>document.write(\"当前浏览器：\"+navigator.appName+\" \"+navigator.appVersion);</script>"};
    QTest::newRow("frame breaker") << SnippetId::FrameBreaker
                                   << QStringList{
                                          "<SCRIPT LANGUAGE=JAVASCRIPT>\r\n",
                                          "if (top.location !== self.location)\r\n",
                                          "{\r\n",
                                          "top.location=self.location;\r\n",
                                          "}\r\n",
                                          "</SCRIPT>\r\n",
                                      };
    QTest::newRow("scrollbar style") << SnippetId::ScrollbarStyle
                                     << QStringList{
                                            "<style>\r\n",
                                            "BODY {\r\n",
                                            "SCROLLBAR-FACE-COLOR: #80EE80;\r\n",
                                            "SCROLLBAR-HIGHLIGHT-COLOR: #C0C0C0;\r\n",
                                            "SCROLLBAR-SHADOW-COLOR: #A0A0A0;\r\n",
                                            "SCROLLBAR-3DLIGHT-COLOR: #C0FFC0;\r\n",
                                            "SCROLLBAR-DARKSHADOW-COLOR: #C0FFC0;\r\n",
                                            "SCROLLBAR-ARROW-COLOR: #108810;\r\n",
                                            "SCROLLBAR-TRACK-COLOR: #C0FFC0;\r\n",
                                            "SCROLLBAR-BASE-COLOR: #000000;\r\n",
                                            "}\r\n",
                                            "</style>\r\n",
                                        };

    QTest::newRow("sql select where") << SnippetId::SqlSelectWhere << QStringList{"SELECT*FROM..WHERE"};
    QTest::newRow("sql select like") << SnippetId::SqlSelectLike << QStringList{"SELECT*FROM..WHERE..LIKE"};
    QTest::newRow("sql select in") << SnippetId::SqlSelectIn << QStringList{"SELECT*FROM..WHERE..IN"};
    QTest::newRow("sql select between") << SnippetId::SqlSelectBetween
                                        << QStringList{"SELECT*FROM..WHERE..BETWEEN"};
    QTest::newRow("sql order asc") << SnippetId::SqlOrderAsc << QStringList{"SELECT*FROM 表 ORDER BY 字段 ASC"};
    QTest::newRow("sql order desc") << SnippetId::SqlOrderDesc << QStringList{"SELECT*FROM 表 ORDER BY 字段 DESC"};
    QTest::newRow("sql insert")
        << SnippetId::SqlInsert
        << QStringList{"INSERT INTO 表名称 (字段1,字段2,字段3,...)VALUES(数据1,数据2,数据3,...)"};
    QTest::newRow("sql update") << SnippetId::SqlUpdate
                                << QStringList{"UPDATE 表名称 SET 字段1=数据1,字段2=数据2 WHERE 条件"};
    QTest::newRow("sql delete") << SnippetId::SqlDelete << QStringList{"DELETE*FROM 表名称 WHERE 条件"};
}

void TestSnippets::pieces()
{
    QFETCH(SnippetId, id);
    QFETCH(QStringList, expected);

    const QStringList actual = snippetPieces(id);
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Compare encoded bytes so a stray blank or CR shows up in the failure message.
        QCOMPARE(actual.at(i).toUtf8(), expected.at(i).toUtf8());
    }
}

void TestSnippets::outOfRangeIdHasNoPieces()
{
    QVERIFY(snippetPieces(SnippetId::Count).isEmpty());
    QVERIFY(snippetPieces(SnippetId(-1)).isEmpty());
}

// A page keeps CR LF line breaks: no piece may carry a bare LF or a bare CR.
void TestSnippets::lineBreaksAreCrLf()
{
    for (int i = 0; i < int(SnippetId::Count); ++i) {
        const QStringList pieces = snippetPieces(SnippetId(i));
        QVERIFY2(!pieces.isEmpty(), qPrintable(QString("snippet %1 has no pieces").arg(i)));
        for (const QString &piece : pieces) {
            QString rest = piece;
            rest.remove(QStringLiteral("\r\n"));
            QVERIFY2(!rest.contains(u'\r') && !rest.contains(u'\n'),
                     qPrintable(QString("snippet %1: %2").arg(i).arg(piece)));
        }
    }
}

void TestSnippets::trailingLineBreak_data()
{
    QTest::addColumn<SnippetId>("id");
    QTest::addColumn<QString>("ending");

    QTest::newRow("back forward form ends without break") << SnippetId::BackForwardForm << QString("</FORM>");
    QTest::newRow("frame breaker ends with break") << SnippetId::FrameBreaker << QString("</SCRIPT>\r\n");
    QTest::newRow("scrollbar style ends with break") << SnippetId::ScrollbarStyle << QString("</style>\r\n");
    QTest::newRow("greeting ends with break") << SnippetId::Greeting << QString("</script>\r\n");
    QTest::newRow("table template ends without break") << SnippetId::TableTemplate << QString("</table>");
    QTest::newRow("style block ends without break") << SnippetId::StyleBlock << QString("</style>");
}

void TestSnippets::trailingLineBreak()
{
    QFETCH(SnippetId, id);
    QFETCH(QString, ending);

    const QString page = snippetPieces(id).join(QString());
    QVERIFY2(page.endsWith(ending), qPrintable(page.right(20)));
    if (!ending.endsWith(u'\n'))
        QVERIFY(!page.endsWith(u'\n'));
}

void TestSnippets::greetingHasElevenCrLfLinesInsideScript()
{
    const QString page = snippetPieces(SnippetId::Greeting).join(QString());
    const QString open = QStringLiteral("<script language=\"javaScript\">\r\n");
    const QString close = QStringLiteral("</script>\r\n");
    QVERIFY(page.startsWith(open));
    QVERIFY(page.endsWith(close));

    const QString inner = page.mid(open.size(), page.size() - open.size() - close.size());
    QVERIFY(inner.endsWith(QStringLiteral("\r\n")));
    const QStringList lines = inner.chopped(2).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines.first(), QStringLiteral("<!--"));
    QCOMPARE(lines.last(), QStringLiteral("// -->"));
    for (const QString &line : lines)
        QVERIFY2(!line.isEmpty() && !line.contains(u'\n') && !line.contains(u'\r'), qPrintable(line));
}

// Written as code points so a wrongly decoded source file cannot pass.
void TestSnippets::chineseCodePoints_data()
{
    QTest::addColumn<SnippetId>("id");
    QTest::addColumn<QString>("text");

    QTest::newRow("browser report full-width colon")
        << SnippetId::BrowserReport << QString::fromUtf16(u"\"\u5F53\u524D\u6D4F\u89C8\u5668\uFF1A\"");
    QTest::newRow("greeting early morning") << SnippetId::Greeting << QString::fromUtf16(u"\u51CC\u6668\u597D!");
    QTest::newRow("greeting night") << SnippetId::Greeting << QString::fromUtf16(u"\u591C\u91CC\u597D!");
    QTest::newRow("add favorite caption") << SnippetId::AddFavorite
                                          << QString::fromUtf16(u">[\u52A0\u5165\u6536\u85CF]</a>");
    QTest::newRow("set home page caption") << SnippetId::SetHomePage
                                           << QString::fromUtf16(u">\u8BBE\u4E3A\u9996\u9875</a>");
    QTest::newRow("back button") << SnippetId::BackForwardForm << QString::fromUtf16(u"\"<<\u540E\u9000\"");
    QTest::newRow("sql table placeholder") << SnippetId::SqlInsert
                                           << QString::fromUtf16(u"INTO \u8868\u540D\u79F0 (");
}

void TestSnippets::chineseCodePoints()
{
    QFETCH(SnippetId, id);
    QFETCH(QString, text);

    const QString page = snippetPieces(id).join(QString());
    QVERIFY2(page.contains(text), qPrintable(page));
}

void TestSnippets::siteSettingsInsertedVerbatim()
{
    const QString address = QString::fromUtf8(markup::settings::SiteAddress);
    const QString name = QString::fromUtf8(markup::settings::SiteName);
    QVERIFY(!address.isEmpty());
    QVERIFY(!name.isEmpty());

    const QStringList favorite = snippetPieces(SnippetId::AddFavorite);
    QCOMPARE(favorite.size(), 1);
    QVERIFY(favorite.first().contains("AddFavorite(\"" + address + "\",\"" + name + "\");>"));

    const QStringList home = snippetPieces(SnippetId::SetHomePage);
    QCOMPARE(home.size(), 1);
    QVERIFY(home.first().contains("this.setHomePage('" + address + "');\">"));
}

QTEST_MAIN(TestSnippets)
#include "tst_snippets.moc"
