/*
 * Checks MainWindow as a whole. The tests cover its title and start page, the full menu tree and
 * context menu, keyboard shortcuts, the tabbed toolbar's buttons, the layout formula and the live
 * region geometry. They also cover the status bar, the reference panel, typed line breaks,
 * closing, and the open and save round trip. Each test builds a fresh window, and those that need
 * real input or geometry show it and wait for it to be exposed first. Dialogs are answered by a
 * ScriptedDialogs object passed to the constructor, scripted in the order the window asks, with
 * verifyDone checked afterwards.
 */
#include "core/page/pagebuffer.h"
#include "ui/arrange.h"
#include "support/scripteddialogs.h"
#include "ui/mainwindow.h"
#include "ui/referencepanel.h"
#include "ui/statusbar.h"
#include "ui/tabbedtoolbar.h"
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QtTest>

// Registering Arrangement lets it be a column type in arrangeFormula_data and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Arrangement)

namespace {
// The whole menu tree, written out by hand: one line per entry, two blanks per level,
// captions in brackets so that their own blanks show.
const char ExpectedMenus[] = R"([  文件  ]
  [新建] >
    [新建html文件]
    [新建asp文件]
    [新建css文件]
  [打开]
  ---
  [保存]
  [另存为...]
  ---
  [退出]
  ---
  [最近打开的文件] >
    ---
    [清除列表]
  [编码] >
    [以其他编码重新打开] >
      [GB18030]
      [UTF-8]
      [Big5]
      [Shift_JIS]
      [EUC-KR]
      [Windows-1252]
      [ISO-8859-1]
    [转换为] >
      [UTF-8]
      [UTF-8 BOM]
      [GB18030]
    [换行符] >
      [CRLF]
      [LF]
[  编辑  ]
  [撤消]
  ---
  [剪切]
  [复制]
  [粘贴]
  [删除]
  ---
  [选择全部的]
  ---
  [查找...]
  [替换...]
  [查找下一个]
  [查找上一个]
  [转到行...]
  ---
  [在文件中查找...]
  [在文件中替换...]
  ---
  [编辑标签]
[  插入  ]
  [超级链接...]
  [图片...]
  [水平线]
  [多媒体] >
    [flash]
    [wmp]
    [背景音乐]
  ---
  [加入以有的css]
  [编辑css]
  ---
  [表格] >
    [表格]
    ---
    [TR]
    [TH]
    [TD]
    [标题]
  [表单] >
    [表单]
    ---
    [文本框]
    [复选框]
    [单选框]
    [分组框]
    [按键]
    [下拉式列表]
  [脚本对象] >
    [插入脚本]
    [插入noscript]
    ---
    [插入JavaScript]
    [插入VBScript]
  ---
  [日期标签]
  [时间标签]
[  工具]
  [vb参考]
  [html参考]
  [ihtml参考]
  [asp参考]
  ---
  [检查网页]
  [输入时检查]
  ---
  [预览]
  [在浏览器中打开]
[  java特效]
  [加入收藏夹]
  [设为首页]
  [调整窗体大小]
  [IE按钮]
  ---
  [分时问候]
  [前后退按钮]
  [检测浏览器]
  [防止网页被他人调用]
  [IE浏览器滚动条设置]
[   SQL  ]
  [筛选] >
    [SELECT*FROM..WHERE]
    [SELECT*FROM..WHERE..LIKE]
    [SELECT*FROM..WHERE..IN]
    [SELECT*FROM..WHERE..BETWEEN]
  ---
  [排序] >
    [递增]
    [递减]
  ---
  [增加记录]
  [更新记录]
  [删除记录]
[  选项]
  [字体设置]
  [背景设置]
  ---
  [显示行号]
  [自动完成]
  [自动补全结束标签]
[  站点  ]
  [打开站点文件夹...]
  [最近的站点] >
    ---
    [清除列表]
  [关闭站点]
  ---
  [显示站点面板]
  [检查站点链接]
  ---
  [撤销上次文件操作]
  ---
  [服务器设置...]
  [上传当前网页]
  [同步站点...]
[  帮助  ]
  [即时帮助]
  ---
  [关于]
)";

// The context menu is dumped at depth zero, so its entries have no indent; it has no undo item and
// no submenus.
const char ExpectedContextMenu[] = R"([剪切]
[复制]
[粘贴]
[删除]
---
[选择全部的]
---
[编辑标签]
)";

// Appends one line per action to `out`, indented two blanks per level. A submenu's title gets "
// >", and its own actions follow right under it one level deeper, so the text walks the tree depth
// first.
void dumpMenu(const QMenu *menu, int depth, QString &out)
{
    for (QAction *a : menu->actions()) {
        out += QString(depth * 2, QLatin1Char(' '));
        if (a->isSeparator())
            out += QStringLiteral("---\n");
        else
            out += QStringLiteral("[%1]%2\n").arg(a->text(), a->menu() ? QStringLiteral(" >") : QString());
        if (a->menu())
            dumpMenu(a->menu(), depth + 1, out);
    }
}
}

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void windowAndStartPage();
    void menuTree();
    void noShortcuts();
    void toolbar_data();
    void toolbar();
    void specialCharacterButtonsHaveNoTooltip();
    void arrangeFormula_data();
    void arrangeFormula();
    void regionsFillResizedWindow_data();
    void regionsFillResizedWindow();
    void statusFollowsEditsAndCaret();
    void referenceTabsFromToolsMenu();
    void typedLineBreaksAreCrLf();
    void closeAsks_data();
    void closeAsks();
    void openAndSaveFromMenu();
};

void TestMainWindow::windowAndStartPage()
{
    MainWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Zantry-简易网页制作系统 V2.0"));
    // The start page uses CRLF throughout, and its twelve line breaks give the 13 lines shown in
    // status part 1.
    const QByteArray expected = "<html>\r\n<head>\r\n"
                                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
                                "<meta name=\"GENERATOR\" content=\"Tavrik\">\r\n"
                                "<meta http-equiv=\"ProgId\" content=\"Tavrik.Editor.Document\">\r\n"
                                "<title>New Page 1</title>\r\n</head>\r\n\r\n<body>\r\n\r\n</body>\r\n</html>\r\n";
    QCOMPARE(w.page().GetText(), expected);
    // A fresh start page counts as modified, which is why closing asks a question unless a test
    // clears the flag.
    QCOMPARE(w.page().Modified(), 1);
    QCOMPARE(w.statusBarParts()->partText(1), QStringLiteral("13"));
    // 255 bytes divided by 1024 is about 0.249, shown rounded to two places as 0.25k.
    QCOMPARE(w.statusBarParts()->partText(7), QStringLiteral("0.25k")); // 255 bytes
    // Style 0 and the tag style share the same background colour.
    QCOMPARE(w.lexer()->paper(0), QColor(128, 160, 128));
    QCOMPARE(w.lexer()->paper(QsciLexerHTML::Tag), QColor(128, 160, 128));
}

void TestMainWindow::menuTree()
{
    MainWindow w;
    QString bar;
    // Each top-level caption is written at depth zero with its menu dumped one level deeper, which
    // matches the layout of ExpectedMenus.
    for (QAction *top : w.menuBar()->actions()) {
        bar += QStringLiteral("[%1]\n").arg(top->text());
        dumpMenu(top->menu(), 1, bar);
    }
    QCOMPARE(bar, QString::fromUtf8(ExpectedMenus));

    QString context;
    dumpMenu(w.contextMenu(), 0, context);
    QCOMPARE(context, QString::fromUtf8(ExpectedContextMenu));
    QCOMPARE(w.contextMenu()->title(), QStringLiteral("鼠标菜单"));
    // The context menu is a separate menu and is not one of the menu bar's.
    for (QAction *top : w.menuBar()->actions())
        QVERIFY(top->menu() != w.contextMenu());
}

void TestMainWindow::noShortcuts()
{
    // Only the everyday commands have keys; no caption has an access key.
    const QHash<QString, QString> keys{
        {"新建html文件", "Ctrl+N"}, {"打开", "Ctrl+O"}, {"保存", "Ctrl+S"}, {"另存为...", "Ctrl+Shift+S"},
        {"退出", "Ctrl+Q"}, {"撤消", "Ctrl+Z"}, {"剪切", "Ctrl+X"}, {"复制", "Ctrl+C"}, {"粘贴", "Ctrl+V"},
        {"选择全部的", "Ctrl+A"}, {"查找...", "Ctrl+F"}, {"替换...", "Ctrl+H"}, {"查找下一个", "F3"},
        {"查找上一个", "Shift+F3"}, {"转到行...", "Ctrl+G"}};
    MainWindow w;
    // Only commands added after the original menus carry shortcuts, each declared in its row.
    QSet<QAction *> declared;
    // A row with an id and either explicit keys or a standard key is allowed to give its action a
    // shortcut.
    for (const CommandRow &row : commandtable::rows())
        if (row.id && (row.keys || row.standardKey))
            declared.insert(w.commandAction(QString::fromUtf8(row.id)));
    const auto actions = w.findChildren<QAction *>();
    // Only commands added by later parts (检查网页: F7) have keys.
    QSet<QAction *> partCommands;
    for (const CommandRow &row : commandtable::rows())
        if (row.action.kind == Action::Kind::Part)
            partCommands.insert(w.commandAction(QString::fromUtf8(row.id)));
    // An action whose caption is in `keys` must have exactly that shortcut. Context-menu copies of
    // captions such as 剪切 or 复制 fall to the else branch instead and must have none, unless allowed
    // above.
    for (QAction *a : actions) {
        const bool inContextMenu = w.contextMenu()->actions().contains(a);
        if (keys.contains(a->text()) && !inContextMenu)
            QCOMPARE(a->shortcut(), QKeySequence(keys.value(a->text()), QKeySequence::PortableText));
        else
            QVERIFY2(a->shortcut().isEmpty() || partCommands.contains(a) || declared.contains(a), qPrintable(a->text()));
        // A '&' in a caption would give it an access key.
        QVERIFY2(!a->text().contains(QLatin1Char('&')), qPrintable(a->text()));
    }
}

void TestMainWindow::toolbar_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("tabCaption");
    QTest::addColumn<QList<int>>("lefts");
    QTest::addColumn<QStringList>("tooltips");
    // Left edges step by 32 or 33 pixels. The 特殊字符 buttons have empty tooltips, and the 媒体 buttons
    // step by 33 from the start.
    QTest::newRow("常用") << 0 << "常用" << QList<int>{9, 41, 73, 105, 137, 170, 202, 234, 266, 298}
                        << QStringList{"超连接", "E-mail", "命名标记", "表格", "图片", "flash元素", "脚本", "水平线", "日期", "注解"};
    QTest::newRow("文本") << 1 << "文本" << QList<int>{9, 41, 74, 107, 140, 173, 206, 239, 272, 305, 338, 371, 404, 437, 470, 503}
                        << QStringList{"粗体", "斜体", "加强", "强调", "段落", "块引用", "已编排格式", "标题1", "标题2", "标题3",
                                       "项目列表", "编号列表", "列表项", "定义列表", "定义术语", "定义说明"};
    QTest::newRow("表单") << 2 << "表单" << QList<int>{9, 41, 74, 107, 140, 173, 206}
                        << QStringList{"表域", "按钮", "文本框", "单选框", "复选框", "下拉框", "分组框"};
    QTest::newRow("特殊字符") << 3 << "特殊字符" << QList<int>{9, 41, 73, 105, 137, 169, 201, 233, 265}
                          << QStringList{"", "", "", "", "", "", "", "", ""};
    QTest::newRow("媒体") << 4 << "媒体" << QList<int>{9, 42, 75} << QStringList{"flash", "mp", "背景音乐"};
}

void TestMainWindow::toolbar()
{
    QFETCH(int, tab);
    QFETCH(QString, tabCaption);
    QFETCH(QList<int>, lefts);
    QFETCH(QStringList, tooltips);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TabbedToolbar *bar = w.toolbar();
    // The toolbar has five tabs, one per row of toolbar_data.
    QCOMPARE(bar->count(), 5);
    QCOMPARE(bar->tabText(tab), tabCaption);
    // Opening the tab on a shown window creates its buttons, so they are visible below.
    bar->setCurrentIndex(tab);
    const auto buttons = bar->buttons(tab);
    QCOMPARE(buttons.size(), lefts.size());
    for (int i = 0; i < buttons.size(); ++i) {
        QToolButton *b = buttons[i];
        // Positions are mapped into the toolbar's coordinates, so they do not depend on where the
        // tab page sits inside it.
        const QPoint pos = b->mapTo(bar, QPoint(0, 0));
        QCOMPARE(pos.x(), lefts[i]);
        QCOMPARE(pos.y(), TabbedToolbar::ButtonTop);
        QCOMPARE(b->size(), QSize(32, 32));
        QCOMPARE(b->toolTip(), tooltips[i]);
        // Each button must show an icon or a text.
        QVERIFY(!b->icon().isNull() || !b->text().isEmpty());
        // A tab's buttons are made when it is first opened, after the window is on screen.
        QVERIFY(b->isVisible());
    }
}

void TestMainWindow::specialCharacterButtonsHaveNoTooltip()
{
    MainWindow w;
    // Tab 3 is 特殊字符, whose buttons show only a picture, with no tooltip or text.
    for (QToolButton *b : w.toolbar()->buttons(3)) {
        QVERIFY(b->toolTip().isEmpty());
        QVERIFY(b->text().isEmpty());
        QVERIFY(!b->icon().isNull());
    }
    // QFont::pixelSize returns -1 for a font sized in points, so these checks also require the
    // sizes to be set in pixels.
    const auto textButtons = w.toolbar()->buttons(1);
    QCOMPARE(textButtons[0]->text(), QStringLiteral("B"));
    QVERIFY(textButtons[0]->font().bold());
    QCOMPARE(textButtons[0]->font().pixelSize(), 20);
    QVERIFY(textButtons[1]->font().italic());
    QCOMPARE(textButtons[4]->text(), QStringLiteral("§"));
    QCOMPARE(textButtons[6]->font().pixelSize(), 16);
}

void TestMainWindow::arrangeFormula_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<Arrangement>("expected");
    // Taken in order, the expected values are the outer width less 8, the width less 168, the
    // height less 129 twice, and that last value less 41; for example, 800x600 gives 792, 632,
    // 471, 471 and 430.
    QTest::newRow("800x600") << QSize(800, 600) << Arrangement{792, 632, 471, 471, 430};
    QTest::newRow("start size") << QSize(702, 551) << Arrangement{694, 534, 422, 422, 381};
    // Every value is held at zero: at width 168 the second value is exactly 0, at 5x100 all five
    // fall below zero, and at height 160 the last value would be 31 - 41 and stays 0.
    QTest::newRow("editor width at zero") << QSize(168, 400) << Arrangement{160, 0, 271, 271, 230};
    QTest::newRow("below every bound") << QSize(5, 100) << Arrangement{0, 0, 0, 0, 0};
    QTest::newRow("lists held at zero") << QSize(300, 160) << Arrangement{292, 132, 31, 31, 0};
}

void TestMainWindow::arrangeFormula()
{
    QFETCH(QSize, outer);
    QFETCH(Arrangement, expected);
    // The formula is a free function, so it is checked without a window.
    const Arrangement a = ArrangeMainWindow(outer.width(), outer.height());
    QCOMPARE(a.toolbarWidth, expected.toolbarWidth);
    QCOMPARE(a.editorWidth, expected.editorWidth);
    QCOMPARE(a.editorHeight, expected.editorHeight);
    QCOMPARE(a.panelHeight, expected.panelHeight);
    QCOMPARE(a.listHeight, expected.listHeight);
}

void TestMainWindow::regionsFillResizedWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1000x700") << QSize(1000, 700);
    QTest::newRow("800x600") << QSize(800, 600);
    QTest::newRow("small") << QSize(600, 250);
}

void TestMainWindow::regionsFillResizedWindow()
{
    QFETCH(QSize, size);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A shown window may apply the resize later, so the size comparison is retried before any
    // geometry is read.
    w.resize(size);
    QTRY_COMPARE(w.size(), size);
    const QRect area = w.mainArea()->rect();
    const QRect toolbar = w.toolbar()->geometry();
    const QRect panel = w.referencePanel()->geometry();
    const QRect editor = w.editor()->geometry();
    // Inside the main area, the toolbar is a 64-pixel strip across the top and the reference panel
    // a 160-pixel column below it; the editor takes the rest, so an area 1000 wide gives an editor
    // 840 wide starting at x 160.
    QCOMPARE(toolbar, QRect(0, 0, area.width(), 64));
    QCOMPARE(panel, QRect(0, 64, 160, area.height() - 64));
    QCOMPARE(editor, QRect(160, 64, area.width() - 160, area.height() - 64));
    // The status bar sits right below the regions, along the window's bottom edge.
    const QRect status = w.statusBar()->geometry();
    QCOMPARE(status.bottom(), w.rect().bottom());
    // QRect::bottom is the top plus the height minus one, so adding one gives the first row below
    // the main area, where the status bar must start.
    QCOMPARE(w.mainArea()->geometry().bottom() + 1, status.top());
}

void TestMainWindow::statusFollowsEditsAndCaret()
{
    MainWindow w;
    StatusBar *s = w.statusBarParts();
    // Captions sit in the even parts 0, 2, 4 and 6, each followed by its value in the next odd
    // part; part 8 stays empty.
    const QStringList captions = {"程序行数", "光标行位", "光标列位", "程序长度"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(s->partText(i * 2), captions[i]);
    const QList<int> widths = {55, 50, 55, 50, 55, 50, 55, 55, 55};
    for (int i = 0; i < 9; ++i)
        QCOMPARE(s->partWidth(i), widths[i]);

    // An empty page counts as one line with a length of 0k.
    w.page().SetText("");
    QCOMPARE(s->partText(7), QStringLiteral("0k"));
    QCOMPARE(s->partText(1), QStringLiteral("1"));
    w.page().InsertAtCaret(QStringLiteral("ab\r\ncd\r\nef"));
    QCOMPARE(s->partText(1), QStringLiteral("3"));
    QCOMPARE(s->partText(3), QStringLiteral("3"));
    QCOMPARE(s->partText(5), QStringLiteral("3"));
    // Moving the caret without an edit still shows where it is.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.editor()->setFocus();
    QTest::keyClick(w.editor(), Qt::Key_Up);
    QTest::keyClick(w.editor(), Qt::Key_Up);
    QTest::keyClick(w.editor(), Qt::Key_Left);
    // These checks are retried because the status bar learns of caret moves through events.
    QTRY_COMPARE(s->partText(3), QStringLiteral("1"));
    QTRY_COMPARE(s->partText(5), QStringLiteral("2"));
    QCOMPARE(s->partText(1), QStringLiteral("3"));
    QVERIFY(s->partText(8).isEmpty());
    // Chinese characters count in the bytes the page is saved with (two each in GB18030).
    w.page().SetText("");
    w.page().InsertAtCaret(QString(64, QChar(0x4E2D)));
    // 64 characters at two bytes each make 128 bytes, and 128 / 1024 = 0.125, shown as 0.13k.
    QCOMPARE(s->partText(7), QStringLiteral("0.13k"));
}

void TestMainWindow::referenceTabsFromToolsMenu()
{
    MainWindow w;
    const QStringList items = {"  工具/vb参考", "  工具/html参考", "  工具/ihtml参考", "  工具/asp参考"};
    // Going from last to first means each trigger must move the panel off the index the previous
    // step left, so an item that changed nothing would be caught.
    for (int i = items.size() - 1; i >= 0; --i) {
        w.menuAction(items[i])->trigger();
        QCOMPARE(w.referencePanel()->currentIndex(), i);
    }
}

void TestMainWindow::typedLineBreaksAreCrLf()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.page().SetText("a\nb"); // a page with LF breaks keeps them
    w.editor()->setFocus();
    w.editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    // The Return key inserts CRLF even though the page's existing break is LF.
    QTest::keyClick(w.editor(), Qt::Key_Return);
    QTest::keyClicks(w.editor(), QStringLiteral("c"));
    // The page now has three lines, and the caret is on the last of them.
    QCOMPARE(w.page().GetText(), QByteArray("a\nb\r\nc"));
    QCOMPARE(w.statusBarParts()->partText(1), QStringLiteral("3"));
    QCOMPARE(w.statusBarParts()->partText(3), QStringLiteral("3"));
}

void TestMainWindow::closeAsks_data()
{
    QTest::addColumn<bool>("viaExit");
    QTest::addColumn<int>("answer"); // -1: page not modified, nothing asked
    QTest::addColumn<int>("save");   // 0 none, 1 written, 2 cancelled
    QTest::addColumn<bool>("closes");
    // Every case runs twice, once through the 退出 item and once by closing the window directly.
    for (bool exit : {false, true}) {
        const char *way = exit ? "退出" : "close box";
        QTest::addRow("%s, yes and saved", way) << exit << int(DialogSeam::Answer::Yes) << 1 << true;
        // Answering Yes and then cancelling the save dialog keeps the window open.
        QTest::addRow("%s, yes but save cancelled", way) << exit << int(DialogSeam::Answer::Yes) << 2 << false;
        QTest::addRow("%s, no", way) << exit << int(DialogSeam::Answer::No) << 0 << true;
        QTest::addRow("%s, cancel", way) << exit << int(DialogSeam::Answer::Cancel) << 0 << false;
        QTest::addRow("%s, unmodified", way) << exit << -1 << 0 << true;
    }
}

void TestMainWindow::closeAsks()
{
    QFETCH(bool, viaExit);
    QFETCH(int, answer);
    QFETCH(int, save);
    QFETCH(bool, closes);
    ScriptedDialogs seam;
    QTemporaryDir dir;
    MainWindow w(&seam);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // With the modified flag cleared, no question should be asked, so none is scripted.
    if (answer < 0)
        w.page().setModified(0);
    else
        seam.expectQuestion(DialogSeam::Answer(answer));
    if (save == 1)
        seam.expectSaveFile(dir.filePath("page.html"));
    else if (save == 2)
        seam.expectSaveFile(std::nullopt);
    if (viaExit)
        w.menuAction(QStringLiteral("  文件  /退出"))->trigger();
    else
        w.close();
    QVERIFY(seam.verifyDone());
    // The window's visibility shows whether the close went through.
    QCOMPARE(w.isVisible(), !closes);
    // After a confirmed save, the scripted path must now hold a file.
    if (save == 1)
        QVERIFY(QFileInfo::exists(dir.filePath("page.html")));
}

void TestMainWindow::openAndSaveFromMenu()
{
    ScriptedDialogs seam;
    QTemporaryDir dir;
    const QString path = dir.filePath("in.html");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<p>\xd6\xd0\xce\xc4</p>\n"); // 中文 in GB2312, LF line break
    }
    MainWindow w(&seam);
    // The start page is modified, so opening first asks a question; it is answered No before the
    // open-file dialog returns `path`.
    seam.expectQuestion(DialogSeam::Answer::No).expectOpenFile(path);
    w.menuAction(QStringLiteral("  文件  /打开"))->trigger();
    QCOMPARE(w.page().text(), QStringLiteral("<p>中文</p>\n"));
    // The file on disk is 12 bytes, and 12 / 1024 is about 0.0117, shown as 0.01k.
    QCOMPARE(w.statusBarParts()->partText(7), QStringLiteral("0.01k"));
    // Saving without an edit gives the same bytes back, proposed under the opened name.
    seam.expectSaveFile(dir.filePath("out.html"));
    w.menuAction(QStringLiteral("  文件  /另存为..."))->trigger();
    // Save As proposes the path the page was opened from.
    QCOMPARE(seam.lastCall().proposed, path);
    QFile in(path), out(dir.filePath("out.html"));
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadOnly));
    // Byte-for-byte equality shows the page is written back with the encoding and line breaks it
    // was read with.
    QCOMPARE(out.readAll(), in.readAll());
    // A successful save clears the modified flag.
    QCOMPARE(w.page().Modified(), 0);
    QVERIFY(seam.verifyDone());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
