/*
 * Drives MainWindow's editing commands through the 编辑 menu, the right-click menu and a few 选项 and
 * 帮助 items, then reads the page and the clipboard. init clears the clipboard before every test, so
 * paste starts with nothing to paste. rightClick answers the context menu from a zero-delay timer.
 * Dialogs are answered by a ScriptedDialogs object passed to the window's constructor, and
 * verifyDone is checked after each scripted command. Menu items are found by path: the top caption
 * with its own blanks, a slash, then the item caption.
 */
#include "core/page/pagebuffer.h"
#include "support/scripteddialogs.h"
#include "ui/mainwindow.h"
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QtTest>

namespace {
// These are the five 编辑 items whose enabled state the tests follow, in the order editMenuState
// reports them.
const QStringList EditItems = {"  编辑  /撤消", "  编辑  /剪切", "  编辑  /复制", "  编辑  /粘贴", "  编辑  /删除"};

// Releases the right button over the editor and answers the context menu that pops up:
// picks `item`, or closes the menu when it is empty. Returns the menu's enabled states.
QList<bool> rightClick(MainWindow &w, const QString &item = QString())
{
    QList<bool> enabled;
    // The timer is queued before the release, so it fires from the event loop the menu runs while
    // it is open, when the popup is active; `enabled` is captured by reference and must be filled
    // before this function returns.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Separators are left out, so the list has one entry per item, in menu order.
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                enabled << a->isEnabled();
        QAction *chosen = nullptr;
        // When several items share a caption the last one is picked; an empty `item` matches none,
        // and the menu is simply closed.
        for (QAction *a : menu->actions())
            if (a->text() == item)
                chosen = a;
        if (chosen)
            chosen->trigger();
        menu->close();
    });
    // The release lands 20 pixels in from the viewport's corner, inside the text area.
    QWidget *viewport = w.editor()->viewport();
    QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(20, 20));
    return enabled;
}

QList<bool> editMenuState(MainWindow &w)
{
    QList<bool> states;
    for (const QString &path : EditItems)
        states << w.menuAction(path)->isEnabled();
    return states;
}
}

class TestEditCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void enablingChangesOnlyAtRightRelease();
    void contextMenuItemsNeverDisabled();
    void contextMenuRunsCommands();
    void deleteKeepsClipboard_data();
    void deleteKeepsClipboard();
    void cutCopyPasteUndo();
    void selectAllFromBothMenus();
    void fontConfirmed();
    void fontCancelled();
    void helpMessage();
};

void TestEditCommands::init()
{
    QApplication::clipboard()->clear();
}

void TestEditCommands::enablingChangesOnlyAtRightRelease()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Before the first release every item is enabled, even undo with nothing to undo.
    w.page().SetText("abc");
    w.editor()->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    QCOMPARE(editMenuState(w), (QList<bool>{true, true, true, true, true}));

    w.editor()->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, 0L);
    // The clipboard was cleared by init and the selection is empty, so after this release every
    // item turns off, paste included.
    rightClick(w);
    QCOMPARE(editMenuState(w), (QList<bool>{false, false, false, false, false}));

    // Selecting text does not refresh the 编辑 items by itself.
    w.page().SelectAll();
    QCOMPARE(editMenuState(w), (QList<bool>{false, false, false, false, false}));

    QApplication::clipboard()->setText(QStringLiteral("clip"));
    // Inserting text gives undo something to revert, the clipboard text allows paste, and
    // selecting all allows cut, copy and delete, so the next release turns all five on.
    w.page().InsertAtCaret(QStringLiteral("x"));
    w.page().SelectAll();
    rightClick(w);
    QCOMPARE(editMenuState(w), (QList<bool>{true, true, true, true, true}));
}

void TestEditCommands::contextMenuItemsNeverDisabled()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.page().SetText("");
    const QList<bool> states = rightClick(w);
    // The five editing items, then whatever commands parts add after them.
    QCOMPARE(states.mid(0, 5), (QList<bool>{true, true, true, true, true}));
    // This check also covers every item after the fifth.
    QVERIFY(!states.contains(false));
}

void TestEditCommands::contextMenuRunsCommands()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.page().SetText("hello world");
    // Each step builds on the one before: all 11 characters of "hello world" are selected, copied,
    // deleted with the clipboard left as it was, then pasted back.
    rightClick(w, QStringLiteral("选择全部的"));
    QCOMPARE(w.page().GetSelectionLength(), 11);
    rightClick(w, QStringLiteral("复制"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello world"));
    rightClick(w, QStringLiteral("删除"));
    QCOMPARE(w.page().GetText(), QByteArray());
    rightClick(w, QStringLiteral("粘贴"));
    QCOMPARE(w.page().GetText(), QByteArray("hello world"));
    w.page().SelectAll();
    // Paste leaves nothing selected, so the text is selected again before the cut.
    rightClick(w, QStringLiteral("剪切"));
    QCOMPARE(w.page().GetText(), QByteArray());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello world"));
}

void TestEditCommands::deleteKeepsClipboard_data()
{
    QTest::addColumn<QString>("command");
    // The same test body runs for the delete item of both menus.
    QTest::newRow("编辑") << "  编辑  /删除";
    QTest::newRow("鼠标菜单") << "鼠标菜单/删除";
}

void TestEditCommands::deleteKeepsClipboard()
{
    QFETCH(QString, command);
    // The window is never shown; the menu actions are triggered directly.
    MainWindow w;
    // A picture on the clipboard survives a delete, and so does text.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QApplication::clipboard()->setImage(picture);
    w.page().SetText("one two");
    // Selecting from position 3 to 7 takes " two" and leaves "one".
    w.editor()->SendScintilla(QsciScintillaBase::SCI_SETSEL, 3L, 7L);
    w.menuAction(command)->trigger();
    QCOMPARE(w.page().GetText(), QByteArray("one"));
    QVERIFY(QApplication::clipboard()->mimeData()->hasImage());
    QCOMPARE(QApplication::clipboard()->image().pixelColor(0, 0), QColor(Qt::red));

    QApplication::clipboard()->setText(QStringLiteral("copied"));
    w.page().SelectAll();
    w.menuAction(command)->trigger();
    QCOMPARE(w.page().GetText(), QByteArray());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied"));
    // Pasting afterwards proves the clipboard still holds the text that was there before the
    // delete.
    w.menuAction(QStringLiteral("  编辑  /粘贴"))->trigger();
    QCOMPARE(w.page().GetText(), QByteArray("copied"));
}

void TestEditCommands::cutCopyPasteUndo()
{
    MainWindow w;
    w.page().SetText("abc");
    // With the undo buffer emptied, the later undo can only revert the cut.
    w.editor()->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // With nothing selected, cut and copy change neither the page nor the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("keep"));
    w.menuAction(QStringLiteral("  编辑  /剪切"))->trigger();
    w.menuAction(QStringLiteral("  编辑  /复制"))->trigger();
    QCOMPARE(w.page().GetText(), QByteArray("abc"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("keep"));

    // Positions 0 to 2 select "ab", so the cut leaves "c" and puts "ab" on the clipboard.
    w.editor()->SendScintilla(QsciScintillaBase::SCI_SETSEL, 0L, 2L);
    w.menuAction(QStringLiteral("  编辑  /剪切"))->trigger();
    QCOMPARE(w.page().GetText(), QByteArray("c"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ab"));
    w.menuAction(QStringLiteral("  编辑  /撤消"))->trigger();
    QCOMPARE(w.page().GetText(), QByteArray("abc"));
}

void TestEditCommands::selectAllFromBothMenus()
{
    MainWindow w;
    // The start page's length is taken in the units GetText returns, and each menu's select-all
    // must select exactly that much.
    const int length = w.page().GetText().size();
    w.menuAction(QStringLiteral("  编辑  /选择全部的"))->trigger();
    QCOMPARE(w.page().GetSelectionLength(), length);
    // Clearing the selection keeps the second check from passing on the first menu's result.
    w.editor()->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, 0L);
    w.menuAction(QStringLiteral("鼠标菜单/选择全部的"))->trigger();
    QCOMPARE(w.page().GetSelectionLength(), length);
}

void TestEditCommands::fontConfirmed()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    const QColor tagColour = w.lexer()->color(QsciLexerHTML::Tag);
    // The seam returns this choice when the window opens its font dialog.
    DialogSeam::FontChoice choice;
    choice.family = QStringLiteral("AR PL UKai CN");
    choice.pointSize = 16;
    choice.bold = true;
    choice.colour = w.lexer()->color(QsciLexerHTML::Default); // colour left as preset
    seam.expectFont(choice);
    w.menuAction(QStringLiteral("  选项/字体设置"))->trigger();
    QVERIFY(seam.verifyDone());
    // The seam records the preset the dialog was opened with: size 10 and a non-empty family.
    QCOMPARE(seam.lastCall().fontPreset.pointSize, 10);
    QVERIFY(!seam.lastCall().fontPreset.family.isEmpty());
    // The chosen family, size and weight go to every style checked here, not only the default one.
    for (int style : {int(QsciLexerHTML::Default), int(QsciLexerHTML::Tag), int(QsciLexerHTML::Attribute)}) {
        QCOMPARE(w.lexer()->font(style).family(), QStringLiteral("AR PL UKai CN"));
        QCOMPARE(w.lexer()->font(style).pointSize(), 16);
        QVERIFY(w.lexer()->font(style).bold());
    }
    // The returned colour equals the preset, so the tag style keeps its own colour.
    QCOMPARE(w.lexer()->color(QsciLexerHTML::Tag), tagColour);
    // After the command the whole text is left selected.
    QCOMPARE(w.page().GetSelectionLength(), int(w.page().GetText().size()));

    // A colour the user changed applies to the whole text.
    choice.colour = QColor(0, 0, 255);
    seam.expectFont(choice);
    w.menuAction(QStringLiteral("  选项/字体设置"))->trigger();
    // A colour that differs from the preset replaces the tag colour as well as the default one.
    QCOMPARE(w.lexer()->color(QsciLexerHTML::Tag), QColor(0, 0, 255));
    QCOMPARE(w.lexer()->color(QsciLexerHTML::Default), QColor(0, 0, 255));
    QVERIFY(seam.verifyDone());
}

void TestEditCommands::fontCancelled()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    const QFont before = w.lexer()->font(QsciLexerHTML::Tag);
    const QByteArray text = w.page().GetText();
    // An empty choice scripts a cancelled dialog.
    seam.expectFont(std::nullopt);
    w.menuAction(QStringLiteral("  选项/字体设置"))->trigger();
    QVERIFY(seam.verifyDone());
    QCOMPARE(w.lexer()->font(QsciLexerHTML::Tag), before);
    QCOMPARE(w.page().GetText(), text);
    // Even after a cancel the whole text ends up selected, so the selection does not depend on the
    // dialog's answer.
    QCOMPARE(w.page().GetSelectionLength(), int(text.size()));
}

void TestEditCommands::helpMessage()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    const QByteArray text = w.page().GetText();
    seam.expectInformation();
    w.menuAction(QStringLiteral("  帮助  /即时帮助"))->trigger();
    QVERIFY(seam.verifyDone());
    // The information dialog shows this fixed text, and the page is left untouched.
    QCOMPARE(seam.lastCall().text, QStringLiteral("暂时无帮助！"));
    QCOMPARE(w.page().GetText(), text);
}

QTEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
