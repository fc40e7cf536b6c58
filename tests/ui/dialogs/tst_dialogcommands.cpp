/*
 * Drives the main window's insert and option dialogs through menu paths and toolbar buttons,
 * confirms each with its defaults, and checks the caption and what lands in the page.
 * confirmDefaults queues a zero-delay timer before it triggers the command. The test relies on
 * that timer running inside the dialog's own modal event loop, so it can read the caption and
 * press 确定 before the trigger returns. Each data row pairs one way in with the expected caption
 * and the exact text that replaces the selection. An empty text means the page must stay byte for
 * byte as it was and unmodified. backgroundRecoloursAtOnce checks that 确定 in 背景设置 recolours the
 * editor while the dialog is still open.
 */
#include "core/page/pagebuffer.h"
#include "markup/compose.h"
#include "ui/dialogs/colourpicker.h"
#include "ui/mainwindow.h"
#include <Qsci/qscilexerhtml.h>
#include "ui/tabbedtoolbar.h"
#include <Qsci/qsciscintilla.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {
// Opens a dialog by its menu path or "tab:left" toolbar button, presses its 确定 at once
// (then closes it, for the dialogs that stay open) and returns the dialog's caption.
QString confirmDefaults(MainWindow &w, const QString &command)
{
    // Stays empty when no modal dialog shows up, so the caption compare in the test fails with an
    // empty string rather than crashing.
    QString caption;
    // Queued before the trigger on purpose: the dialog's modal loop delivers the timer, and the
    // by-reference captures stay valid only because the test relies on the trigger not returning
    // before the dialog ends.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        if (auto *ok = dialog->findChild<QAbstractButton *>(QStringLiteral("ok")))
            ok->click();
        if (dialog->isVisible())
            dialog->close();
    });
    // A '/' marks a menu path, and its padding spaces are kept as given, e.g. "  插入  /图片...".
    // Anything else is "tab:left".
    if (command.contains(QLatin1Char('/'))) {
        w.menuAction(command)->trigger();
    } else {
        // "4:42" clicks every button on tab 4 whose "left" property is 42. If no button matches,
        // no dialog opens and the caption comes back empty.
        const QStringList parts = command.split(QLatin1Char(':'));
        for (QToolButton *b : w.toolbar()->buttons(parts[0].toInt()))
            if (b->property("left").toInt() == parts[1].toInt())
                b->click();
    }
    return caption;
}
}

class TestDialogCommands : public QObject
{
    Q_OBJECT
private slots:
    void opensAndConfirms_data();
    void opensAndConfirms();
    void backgroundRecoloursAtOnce();
};

void TestDialogCommands::opensAndConfirms_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("inserted");
    // Expected insertions, compared byte for byte. The hyperlink ends in a space, and the script
    // and image texts use CR LF line breaks.
    const QString hyperlink = "<a href=\"\" title=\"\" target=\"_top\"></a> ";
    const QString script = "<script language=\"JavaScript\" type=\"text/JavaScript\">\r\n\r\n</script>";
    const QString image = "<img src=\"\" width=\"\" height=\"\" align=\"\" border=\"\" alt=\"\" usemap=#>\r\n"
                          "<map name=>\r\n<area shape=\"rect\" coords=\"0,0,16,16\" href=\"#\">\r\n</map>";
    // Row names are labels only. The command column carries the exact menu text, spaces included.
    QTest::newRow("插入 超级链接") << "  插入  /超级链接..." << "超连接" << hyperlink;
    QTest::newRow("超连接 button") << "0:9" << "超连接" << hyperlink;
    QTest::newRow("E-mail button") << "0:41" << "E-mail连接" << "<a href=\"mailto:?subject=\"></a>";
    QTest::newRow("命名标记 button") << "0:73" << "命名标记" << "<a name=\"\"></a>";
    QTest::newRow("插入 图片") << "  插入  /图片..." << "图片设置" << image;
    QTest::newRow("图片 button") << "0:137" << "图片设置" << image;
    QTest::newRow("wmp") << "  插入  /多媒体/wmp" << "插入的mp媒体" << "<embed src=\"\" width= height=></embed>";
    QTest::newRow("mp button") << "4:42" << "插入的mp媒体" << "<embed src=\"\" width= height=></embed>";
    QTest::newRow("背景音乐") << "  插入  /多媒体/背景音乐" << "背景音乐" << "<bgsound src=\"\" loop=>";
    QTest::newRow("背景音乐 button") << "4:75" << "背景音乐" << "<bgsound src=\"\" loop=>";
    QTest::newRow("加入以有的css") << "  插入  /加入以有的css" << "加入已有的css"
                                 << "<link rel=\"stylesheet\" href=\"\" type=\"text/css\" />";
    QTest::newRow("插入脚本") << "  插入  /脚本对象/插入脚本" << "脚本设置" << script;
    QTest::newRow("插入JavaScript") << "  插入  /脚本对象/插入JavaScript" << "脚本设置" << script;
    // The VBScript entry is expected to open the same dialog and insert the same JavaScript block
    // as the other two script entries.
    QTest::newRow("插入VBScript opens on JavaScript") << "  插入  /脚本对象/插入VBScript" << "脚本设置" << script;
    QTest::newRow("脚本 button") << "0:202" << "脚本设置" << script;
    QTest::newRow("日期标签") << "  插入  /日期标签" << "日期" << "星期二 ";
    QTest::newRow("日期 button") << "0:266" << "日期" << "星期二 ";
    QTest::newRow("表格 标题") << "  插入  /表格/标题" << "标题" << "<caption>\"\"</caption>";
    QTest::newRow("分组框 menu opens the label dialog") << "  插入  /表单/分组框" << "标签" << "<label></label>";
    QTest::newRow("分组框 button") << "2:206" << "标签" << "<label></label>";
    QTest::newRow("表单") << "  插入  /表单/表单" << "表域" << "<Form method=\"POST\" action=\"\">\r\n\r\n</Form>";
    QTest::newRow("表域 button") << "2:9" << "表域" << "<Form method=\"POST\" action=\"\">\r\n\r\n</Form>";
    QTest::newRow("按键") << "  插入  /表单/按键" << "按钮" << "<input type=\"button\" name=\"\" value=\"\">";
    QTest::newRow("按钮 button") << "2:41" << "按钮" << "<input type=\"button\" name=\"\" value=\"\">";
    QTest::newRow("下拉式列表") << "  插入  /表单/下拉式列表" << "下拉框" << "<select size=\"1\" name=\"Combo1\">\r\n</select>";
    QTest::newRow("下拉框 button") << "2:173" << "下拉框" << "<select size=\"1\" name=\"Combo1\">\r\n</select>";
    // Empty insertion: the page text and its modified flag must come through untouched.
    QTest::newRow("文本框 without a choice inserts nothing") << "  插入  /表单/文本框" << "文本框" << "";
    QTest::newRow("文本框 button") << "2:74" << "文本框" << "";
    QTest::newRow("背景设置 inserts nothing") << "  选项/背景设置" << "背景设置" << "";
    // The Flash texts themselves are checked with the compositions; here: every way in opens the dialog.
    markup::FieldValues noMovie;
    noMovie.setText(QStringLiteral("movie"), QString());
    const QString flash = markup::compose(markup::Composition::Flash, noMovie).join(QString());
    // A failed check here aborts the data function, so no Flash rows are added from a malformed
    // composition.
    QVERIFY(flash.startsWith(QStringLiteral("<object classid=")) && flash.endsWith(QStringLiteral("</object>")));
    QTest::newRow("flash menu") << "  插入  /多媒体/flash" << "flash元素" << flash;
    QTest::newRow("flash元素 button") << "0:170" << "flash元素" << flash;
    QTest::newRow("flash button") << "4:9" << "flash元素" << flash;
    QTest::newRow("关于 inserts nothing") << "  帮助  /关于" << "关于..." << "";
}

void TestDialogCommands::opensAndConfirms()
{
    QFETCH(QString, command);
    QFETCH(QString, caption);
    QFETCH(QString, inserted);
    MainWindow w;
    // Selection 3..7 covers "WORD", so a confirmed dialog replaces it and the page becomes "<p>" +
    // inserted + "</p>".
    w.page().SetText("<p>WORD</p>");
    w.editor()->SendScintilla(QsciScintillaBase::SCI_SETSEL, 3L, 7L);
    // Cleared only for the rows that insert nothing, so that the later Modified() == 0 proves the
    // dialog left the page alone.
    if (inserted.isEmpty())
        w.page().setModified(0);
    QCOMPARE(confirmDefaults(w, command), caption);
    // Neither the dialog nor any dialog it opened may still be modal after the command.
    QVERIFY(!QApplication::activeModalWidget());
    if (inserted.isEmpty()) {
        QCOMPARE(w.page().GetText(), QByteArray("<p>WORD</p>"));
        QCOMPARE(w.page().Modified(), 0);
    } else {
        QCOMPARE(w.page().GetText(), "<p>" + inserted.toUtf8() + "</p>");
        // Scintilla positions are bytes, hence the UTF-8 size. "<label></label>" is 15 bytes,
        // giving caret 18. "星期二 " is 3×3+1 = 10 bytes, giving caret 13.
        QCOMPARE(w.editor()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), long(3 + inserted.toUtf8().size()));
    }
}

void TestDialogCommands::backgroundRecoloursAtOnce()
{
    MainWindow w;
    QColor whileOpen;
    // Runs inside 背景设置's modal loop: it picks yellow, presses 确定, then reads the lexer before
    // closing the dialog.
    QTimer::singleShot(0, [&] {
        auto *dialog = QApplication::activeModalWidget();
        auto *picker = dialog->findChild<ColourPicker *>(QStringLiteral("colour"));
        QVERIFY(picker);
        QVERIFY(picker->setColour(QColor(Qt::yellow)));
        dialog->findChild<QAbstractButton *>(QStringLiteral("ok"))->click();
        // Reading the Tag style's paper while the dialog is still visible shows that 确定 applies
        // the colour without closing it.
        whileOpen = w.lexer()->paper(QsciLexerHTML::Tag);
        QVERIFY(dialog->isVisible());
        dialog->close();
    });
    w.menuAction(QStringLiteral("  选项/背景设置"))->trigger();
    QCOMPARE(whileOpen, QColor(Qt::yellow));
    // After the dialog closes, the Default style carries the colour as well.
    QCOMPARE(w.lexer()->paper(QsciLexerHTML::Default), QColor(Qt::yellow));
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestDialogCommands)
#include "tst_dialogcommands.moc"
