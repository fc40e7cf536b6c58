#include "core/page/pagebuffer.h"
#include "markup/settings.h"
#include "ui/mainwindow.h"
#include "ui/tabbedtoolbar.h"
#include "support/scripteddialogs.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QToolButton>
#include <QtTest>

namespace {
// A command is a menu path, or "tab:left" for a toolbar button.
void run(MainWindow &w, const QString &command)
{
    if (command.contains(QLatin1Char('/'))) {
        QAction *a = w.menuAction(command);
        QVERIFY2(a, qPrintable(command));
        a->trigger();
        return;
    }
    const QStringList parts = command.split(QLatin1Char(':'));
    const int tab = parts[0].toInt();
    const int left = parts[1].toInt();
    for (QToolButton *b : w.toolbar()->buttons(tab)) {
        if (b->property("left").toInt() == left) {
            b->click();
            return;
        }
    }
    QFAIL(qPrintable("no button " + command));
}

const QString Table = QStringLiteral(
    "<table border=\"\" align=\"\" width=\"\" height=\"\" cellspacing=\"\" cellpadding=\"\" bgcolor=\"\" bordercolor=\"\">\r\n"
    "<tr bgcolor=\"\">\r\n<td>\"1-1\"</td>\r\n</tr>\r\n</table>");
}

class TestSnippetCommands : public QObject
{
    Q_OBJECT
private slots:
    void insertsExactBytes_data();
    void insertsExactBytes();
    void replacesSelection_data();
    void replacesSelection();
    void chineseSnippetSizeAndSave();
};

void TestSnippetCommands::insertsExactBytes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    struct Row { const char *command; const char *expected; };
    const Row rows[] = {
        {"1:9", "<strong></strong>"}, {"1:41", "<em></em>"}, {"1:74", "<strong></strong>"}, {"1:107", "<em></em>"},
        {"1:140", "<p></p>"}, {"1:173", "<blockquote></blockquote>"}, {"1:206", "<pre></pre>"},
        {"1:239", "<h1></h1>"}, {"1:272", "<h2></h2>"}, {"1:305", "<h3></h3>"}, {"1:338", "<ul></ul>"},
        {"1:371", "<ol></ol>"}, {"1:404", "<li></li>"}, {"1:437", "<dl></dl>"}, {"1:470", "<dt></dt>"}, {"1:503", "<dd></dd>"},
        {"  插入  /表格/TR", "<TR></TR>"}, {"  插入  /表格/TH", "<TH></TH>"}, {"  插入  /表格/TD", "<TD></TD>"},
        {"  插入  /表单/复选框", "<input type=\"checkbox\" value=\"ON\" checked name=\"C1\">"},
        {"2:140", "<input type=\"checkbox\" value=\"ON\" checked name=\"C1\">"},
        {"  插入  /表单/单选框", "<input type=\"radio\" value=\"V1\" checked name=\"R1\">"},
        {"2:107", "<input type=\"radio\" value=\"V1\" checked name=\"R1\">"},
        {"  插入  /水平线", "<hr>"}, {"0:234", "<hr>"}, {"0:298", "<!--       -->"},
        {"  插入  /脚本对象/插入noscript", "<noscript></noscript>"},
        {"  插入  /时间标签", "<!--%TimeStamp%-->2005-05-31 21:31<!---->"},
        {"  插入  /编辑css", "<style type=\"text/css\">/*<![CDATA[*//*]]>*/</style>"},
        {"3:9", "&#8482;"}, {"3:41", "&reg;"}, {"3:73", "&copy;"}, {"3:105", "&para;"}, {"3:137", "&pound;"},
        {"3:169", "&cent;"}, {"3:201", "&yen;"}, {"3:233", "&sect;"}, {"3:265", "&#8240;"},
        {"  java特效/调整窗体大小", "<input type=button value=调节到宽200高300 onclick=window.resizeTo(200,300)>"},
        {"  java特效/IE按钮", "<input type=button value=后退 onclick=history.go(-1)><input type=button value=刷新 onclick=history.go(-0)><input type=button value=前进 onclick=history.go(+1)>"},
        {"  java特效/分时问候", "<script language=\"javaScript\">\r\n<!--\r\nnow = new Date(),hour = now.getHours()\r\n"
                              "if(hour < 6){document.write(\"凌晨好!\")}\r\nelse if (hour < 9){document.write(\"早上好!\")}\r\n"
                              "else if (hour < 12){document.write(\"上午好!\")}\r\nelse if (hour < 14){document.write(\"中午好!\")}\r\n"
                              "else if (hour < 17){document.write(\"下午好!\")}\r\nelse if (hour < 19){document.write(\"傍晚好!\")}\r\n"
                              "else if (hour < 22){document.write(\"晚上好!\")}\r\nelse {document.write(\"夜里好!\")}\r\n// -->\r\n</script>\r\n"},
        {"  java特效/前后退按钮", "<FORM>\r\n<INPUT TYPE=\"button\" VALUE=\"<<后退\" onClick=\"history.go(-1)\">\r\n"
                               "<INPUT TYPE=\"button\" VALUE=\"前进>>\" onClick=\"history.go(1)\">\r\n</FORM>"},
        {"  java特效/检测浏览器", "<script>document.write(\"当前浏览器：\"+navigator.appName+\" \"+navigator.appVersion);</script>"},
        {"  java特效/防止网页被他人调用", "<SCRIPT LANGUAGE=JAVASCRIPT>\r\nif (top.location !== self.location)\r\n{\r\ntop.location=self.location;\r\n}\r\n</SCRIPT>\r\n"},
        {"  java特效/IE浏览器滚动条设置", "<style>\r\nBODY {\r\nSCROLLBAR-FACE-COLOR: #80EE80;\r\nSCROLLBAR-HIGHLIGHT-COLOR: #C0C0C0;\r\n"
                                    "SCROLLBAR-SHADOW-COLOR: #A0A0A0;\r\nSCROLLBAR-3DLIGHT-COLOR: #C0FFC0;\r\nSCROLLBAR-DARKSHADOW-COLOR: #C0FFC0;\r\n"
                                    "SCROLLBAR-ARROW-COLOR: #108810;\r\nSCROLLBAR-TRACK-COLOR: #C0FFC0;\r\nSCROLLBAR-BASE-COLOR: #000000;\r\n}\r\n</style>\r\n"},
        {"   SQL  /筛选/SELECT*FROM..WHERE", "SELECT*FROM..WHERE"},
        {"   SQL  /筛选/SELECT*FROM..WHERE..LIKE", "SELECT*FROM..WHERE..LIKE"},
        {"   SQL  /筛选/SELECT*FROM..WHERE..IN", "SELECT*FROM..WHERE..IN"},
        {"   SQL  /筛选/SELECT*FROM..WHERE..BETWEEN", "SELECT*FROM..WHERE..BETWEEN"},
        {"   SQL  /排序/递增", "SELECT*FROM 表 ORDER BY 字段 ASC"},
        {"   SQL  /排序/递减", "SELECT*FROM 表 ORDER BY 字段 DESC"},
        {"   SQL  /增加记录", "INSERT INTO 表名称 (字段1,字段2,字段3,...)VALUES(数据1,数据2,数据3,...)"},
        {"   SQL  /更新记录", "UPDATE 表名称 SET 字段1=数据1,字段2=数据2 WHERE 条件"},
        {"   SQL  /删除记录", "DELETE*FROM 表名称 WHERE 条件"},
    };
    for (const Row &r : rows)
        QTest::newRow(r.command) << QString::fromUtf8(r.command) << QString::fromUtf8(r.expected);
    QTest::newRow("  插入  /表格/表格") << QStringLiteral("  插入  /表格/表格") << Table;
    QTest::newRow("0:105") << QStringLiteral("0:105") << Table;
    QTest::newRow("  java特效/加入收藏夹")
        << QStringLiteral("  java特效/加入收藏夹")
        << QStringLiteral("<a href=javascript:void(0);onclick=window.external.AddFavorite(\"%1\",\"%2\");>[加入收藏]</a>")
               .arg(QString::fromUtf8(markup::settings::SiteAddress), QString::fromUtf8(markup::settings::SiteName));
    QTest::newRow("  java特效/设为首页")
        << QStringLiteral("  java特效/设为首页")
        << QStringLiteral("<a href style=\"cursor:hand\" onClick=\"this.style.behavior='url(#default#homepage)';this.setHomePage('%1');\">设为首页</a>")
               .arg(QString::fromUtf8(markup::settings::SiteAddress));
}

void TestSnippetCommands::insertsExactBytes()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);
    MainWindow w;
    w.page().SetText("");
    run(w, command);
    QCOMPARE(w.page().GetText(), expected.toUtf8());
    QCOMPARE(w.editor()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), long(expected.toUtf8().size()));
}

void TestSnippetCommands::replacesSelection_data()
{
    insertsExactBytes_data();
}

void TestSnippetCommands::replacesSelection()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);
    MainWindow w;
    w.page().SetText("before WORD after");
    w.editor()->SendScintilla(QsciScintillaBase::SCI_SETSEL, 7L, 11L);
    run(w, command);
    const QByteArray inserted = expected.toUtf8();
    QCOMPARE(w.page().GetText(), "before " + inserted + " after");
    QCOMPARE(w.page().GetSelectionLength(), 0);
    QCOMPARE(w.editor()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), long(7 + inserted.size()));
    // However many pieces it has, one 撤消 takes the whole insertion back.
    w.menuAction(QStringLiteral("  编辑  /撤消"))->trigger();
    QCOMPARE(w.page().GetText(), QByteArray("before WORD after"));
}

void TestSnippetCommands::chineseSnippetSizeAndSave()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    w.page().SetText("");
    run(w, QStringLiteral("   SQL  /删除记录"));
    // "DELETE*FROM 表名称 WHERE 条件": 19 ASCII bytes and five characters of two bytes each.
    QCOMPARE(w.page().encodedLength(), qint64(29));
    QCOMPARE(w.page().status().size, QStringLiteral("0.03k"));
    QTemporaryDir dir;
    const QString path = dir.filePath("sql.asp");
    seam.expectSaveFile(path);
    w.menuAction(QStringLiteral("  文件  /保存"))->trigger();
    QVERIFY(seam.verifyDone());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("DELETE*FROM \xb1\xed\xc3\xfb\xb3\xc6 WHERE \xcc\xf5\xbc\xfe"));
}

QTEST_MAIN(TestSnippetCommands)
#include "tst_snippetcommands.moc"
