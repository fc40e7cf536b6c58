/*
 * Tests 编辑标签, which edits the tag at the caret. The command opens a builder dialog matched to the
 * tag, or an attribute table for other tags, shows the tag's current values, and writes back only
 * what changed, as one undo step. Further tests cover the status messages when no tag can be read,
 * the context menu and Ctrl+E routes, which dialog end tags open, completion lists and automatic
 * end tags while typing, and how the two completion options persist. showPage loads text with "|"
 * marking the caret, editTag runs a script on the modal dialog once it is open, and shown and
 * enter read and write controls generically so data rows can name controls as "objectName=value".
 * Settings go to a file in a temporary folder for the whole run, and init removes the two
 * completion keys before every test.
 */
#include "core/page/pagesession.h"
#include "support/markedtext.h"
#include "core/desktop/settings.h"
#include "support/scripteddialogs.h"
#include "ui/tagedit/attributedialog.h"
#include "ui/dialogs/builderdialog.h"
#include "ui/mainwindow.h"
#include "ui/statusbar.h"
#include "markup/tagreader.h"
#include "ui/tagedit/tageditcontroller.h"
#include <Qsci/qsciscintilla.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

void showPage(MainWindow &w, const QByteArray &marked)
{
    // withCaret removes the "|" marker and returns its offset; "<a name=x|>" gives "<a name=x>"
    // with the caret at 9. The text is set first so that the caret falls inside it.
    const auto [text, caret] = withCaret(marked);
    w.page().SetText(text);
    w.session().setCaret(caret);
}

// What a control shows: an edit's or a combo's text, a list's rows joined by "|", "1"/"0" for
// radio buttons and check boxes.
QString shown(QWidget *control)
{
    // QPlainTextEdit and QListWidget are not line edits, so the order of these casts only matters
    // for the button fallback. Any other control type shows "?", which makes a wrong control
    // visible in the comparison.
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    if (auto *text = qobject_cast<QPlainTextEdit *>(control))
        return text->toPlainText();
    if (auto *list = qobject_cast<QListWidget *>(control)) {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows.join(QLatin1Char('|'));
    }
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return QStringLiteral("?");
}

void enter(QWidget *control, const QString &value)
{
    // The mirror of shown, so values read from a control can be written back in the same form. A
    // null or unknown control is ignored, since qobject_cast of null yields null, so a misspelled
    // name enters nothing.
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(value);
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        combo->setCurrentText(value);
    else if (auto *text = qobject_cast<QPlainTextEdit *>(control))
        text->setPlainText(value);
    else if (auto *list = qobject_cast<QListWidget *>(control)) {
        list->clear();
        // Splitting an empty string would yield one empty row, so an empty value must leave the
        // list empty instead.
        if (!value.isEmpty())
            list->addItems(value.split(QLatin1Char('|')));
    } else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setChecked(value == QLatin1String("1"));
}

// Runs `script` on the modal dialog 编辑标签 opens; a dialog left open is cancelled.
// Returns whether a dialog came at all.
bool editTag(MainWindow &w, const std::function<void(QDialog *)> &script)
{
    bool came = false;
    QObject scope; // a dialog that never came leaves no answer behind for a later one
    // trigger runs the dialog's own event loop, and this zero-delay timer fires inside it, by
    // which time the dialog is the active modal widget.
    QTimer::singleShot(0, &scope, [&] {
        // Held by QPointer because the script may close or delete the dialog, for example by
        // clicking 确定. It is rejected only if it is still there and visible.
        QPointer<QDialog> dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        came = true;
        script(dialog);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    w.commandAction(QStringLiteral("edit.editTag"))->trigger();
    return came;
}

QString control(const QString &entry, QString *value)
{
    *value = entry.section(QLatin1Char('='), 1);
    return entry.section(QLatin1Char('='), 0, 0);
}

QString settingsFile;

} // namespace

class TestTagEditing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void builders_data();
    void builders();
    void attributeTable();
    void tagsThatCannotBeRead_data();
    void tagsThatCannotBeRead();
    void fromTheContextMenuAndTheKeyboard();
    void endTags_data();
    void endTags();
    void completionLists_data();
    void completionLists();
    void optionsAreRemembered();
};

void TestTagEditing::initTestCase()
{
    // The QTemporaryDir is static so the settings file outlives initTestCase and stays for every
    // test in the run.
    QStandardPaths::setTestModeEnabled(true);
    static QTemporaryDir dir;
    settingsFile = dir.filePath(QStringLiteral("zantry.ini"));
    Settings::useFile(settingsFile);
}

void TestTagEditing::init()
{
    // Removing the keys brings both completion options back to their defaults before each test.
    Settings::instance().remove(QStringLiteral("completion/autoComplete"));
    Settings::instance().remove(QStringLiteral("completion/autoEndTag"));
}

void TestTagEditing::builders_data()
{
    // "shows" lists what each named control must display when the dialog opens; "inputs" lists
    // what is typed into controls before the button named by "ok" is clicked.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("shows");  // control=what it shows
    QTest::addColumn<QStringList>("inputs"); // control=what the user enters
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QByteArray>("after");

    // Attributes left alone keep their quoting, case and order; class=x is untouched, and the new
    // title is appended in double quotes.
    QTest::newRow("hyperlink") << QByteArray("<p><a href=\"a.html\" target=\"_blank\" class=x|>链接</a></p>") << "HyperlinkDialog"
                               << QStringList{"url=a.html", "title=", "target=_blank"}
                               << QStringList{"title=首页", "target=_top"} << "ok"
                               << QByteArray("<p><a href=\"a.html\" target=\"_top\" class=x title=\"首页\">链接</a></p>");
    QTest::newRow("mail link") << QByteArray("<a h|ref=\"mailto:a@b.c?subject=Hi\">") << "MailLinkDialog"
                               << QStringList{"email=a@b.c", "subject=Hi"} << QStringList{"subject=问候"} << "ok"
                               << QByteArray("<a href=\"mailto:a@b.c?subject=问候\">");
    QTest::newRow("anchor") << QByteArray("<a name='top'|>") << "AnchorDialog" << QStringList{"name=top"}
                            << QStringList{"name=end"} << "ok" << QByteArray("<a name='end'>");
    // The map control shows "nav" without the "#". Emptying border removes that attribute, width
    // is appended in lower case, and the space before ">" survives.
    QTest::newRow("image") << QByteArray("<IMG SRC=\"logo.gif\" ALIGN=middle BORDER=\"0\" USEMAP=\"#nav\" |>") << "ImageDialog"
                           << QStringList{"src=logo.gif", "width=", "height=", "align=middle", "border=0", "alt=", "map=nav"}
                           << QStringList{"width=88", "border="} << "ok"
                           << QByteArray("<IMG SRC=\"logo.gif\" ALIGN=middle USEMAP=\"#nav\" width=\"88\" >");
    QTest::newRow("embed") << QByteArray("<embed src=\"a.wmv\" width=320 height=240|></embed>") << "VideoDialog"
                           << QStringList{"src=a.wmv", "width=320", "height=240"} << QStringList{"width=400"} << "ok"
                           << QByteArray("<embed src=\"a.wmv\" width=400 height=240></embed>");
    // An ASP expression used as a value is shown and written back as it stands.
    QTest::newRow("background sound") << QByteArray("<bgsound src=<%=music%> loop=-1|>") << "BackgroundSoundDialog"
                                      << QStringList{"src=<%=music%>", "loop=-1"} << QStringList{"loop=2"} << "ok"
                                      << QByteArray("<bgsound src=<%=music%> loop=2>");
    QTest::newRow("Flash") << QByteArray("<obj|ect classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\">\r\n"
                                         "<param name=\"movie\" value=\"file:///a.swf\">\r\n"
                                         "<embed src=\"file:///a.swf\"></embed>\r\n</object>")
                           << "FlashDialog" << QStringList{"movie=a.swf"} << QStringList{"movie=b.swf"} << "ok"
                           << QByteArray("<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\">\r\n"
                                         "<param name=\"movie\" value=\"file:///b.swf\">\r\n"
                                         "<embed src=\"file:///b.swf\"></embed>\r\n</object>");
    QTest::newRow("style sheet") << QByteArray("<link rel=\"stylesheet\" href=\"<%=skin%>/style.css\" type=\"text/css\"|>")
                                 << "StylesheetLinkDialog" << QStringList{"href=<%=skin%>/style.css"}
                                 << QStringList{"href=main.css"} << "ok"
                                 << QByteArray("<link rel=\"stylesheet\" href=\"main.css\" type=\"text/css\">");
    // Lines entered with "\n" in the content box are written as "\r\n" lines in the page.
    QTest::newRow("script") << QByteArray("<script language=\"JavaScript\" type=\"text/JavaScript\"|>\r\nvar a = 1;\r\n</script>")
                            << "ScriptDialog" << QStringList{"language=JavaScript", "content=var a = 1;"}
                            << QStringList{"content=var a = 2;\nvar b;"} << "ok"
                            << QByteArray("<script language=\"JavaScript\" type=\"text/JavaScript\">\r\nvar a = 2;\r\nvar b;\r\n</script>");
    // One dialog serves both inputs and text areas, so each has its own confirming button.
    // Checking password adds type="password" after the existing attributes.
    QTest::newRow("text input") << QByteArray("<input name=\"q\" size=\"20\" value=\"x\"|>") << "TextFieldDialog"
                                << QStringList{"name=q", "value=x", "password=0", "plain=1"}
                                << QStringList{"password=1"} << "inputOk"
                                << QByteArray("<input name=\"q\" size=\"20\" value=\"x\" type=\"password\">");
    // The list rows "a|b" become lines a and b, separated by "\r\n" inside the textarea.
    QTest::newRow("text area") << QByteArray("<textarea rows=\"4\" name=\"m\" cols=\"40\"|>\r\na\r\n</textarea>")
                               << "TextFieldDialog" << QStringList{"areaName=m", "width=40", "height=4", "lines=a"}
                               << QStringList{"height=6", "lines=a|b"} << "areaOk"
                               << QByteArray("<textarea rows=\"6\" name=\"m\" cols=\"40\">\r\na\r\nb\r\n</textarea>");
    QTest::newRow("button") << QByteArray("<input type=\"submit\" name=\"go\" value=\"搜索\"|>") << "ButtonDialog"
                            << QStringList{"type=submit", "name=go", "value=搜索"} << QStringList{"type=reset"} << "ok"
                            << QByteArray("<input type=\"reset\" name=\"go\" value=\"搜索\">");
    QTest::newRow("form") << QByteArray("<Form method=\"POST\" action=\"save.asp\"|>\r\n\r\n</Form>") << "FormDialog"
                          << QStringList{"method=POST", "action=save.asp"} << QStringList{"method=GET"} << "ok"
                          << QByteArray("<Form method=\"GET\" action=\"save.asp\">\r\n\r\n</Form>");
    // Option texts show without the page's quotes. Turning on multiple adds the bare attribute and
    // raises size from 1 to 8.
    QTest::newRow("select") << QByteArray("<select size=\"1\" name=\"s\"|>\r\n<option value=\"1\">\"一\"</option>\r\n</select>")
                            << "SelectDialog" << QStringList{"name=s", "values=1", "texts=一", "multiple=0"}
                            << QStringList{"multiple=1"} << "ok"
                            << QByteArray("<select size=\"8\" name=\"s\" multiple>\r\n<option value=\"1\">\"一\"</option>\r\n</select>");
}

// Each builder opens on its tag showing the tag's values; 确定 unchanged changes no byte,
// 确定 after an edit gives exactly the expected text, in one undo step, the caret in the tag.
void TestTagEditing::builders()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, dialog);
    QFETCH(QStringList, shows);
    QFETCH(QStringList, inputs);
    QFETCH(QString, ok);
    QFETCH(QByteArray, after);
    ScriptedDialogs seam;
    MainWindow w(&seam);
    showPage(w, page);
    // Text and caret are recorded to prove that an unchanged 确定 leaves both alone and that the
    // edit stays on the same tag.
    const QByteArray before = w.session().text();
    const qint64 caret = w.session().caret();

    QStringList seen;
    // The first pass only reads the controls and clicks the button without changes. A missing
    // control is recorded as "(none)" so the comparison names it.
    QVERIFY(editTag(w, [&](QDialog *d) {
        QCOMPARE(d->objectName(), dialog);
        for (const QString &entry : shows) {
            QString value;
            const QString name = control(entry, &value);
            auto *c = d->findChild<QWidget *>(name);
            seen << name + QLatin1Char('=') + (c ? shown(c) : QStringLiteral("(none)"));
        }
        d->findChild<QPushButton *>(ok)->click();
    }));
    QCOMPARE(seen, shows);
    QCOMPARE(w.session().text(), before);
    // An unchanged 确定 must not even leave an empty step on the undo stack.
    QVERIFY(!w.session().canUndo());

    QVERIFY(editTag(w, [&](QDialog *d) {
        for (const QString &entry : inputs) {
            QString value;
            enter(d->findChild<QWidget *>(control(entry, &value)), value);
        }
        d->findChild<QPushButton *>(ok)->click();
    }));
    QCOMPARE(w.session().text(), after);
    // The caret is still in (or on) the same tag.
    QCOMPARE(markup::readTag(after, w.session().caret()).tag.start, markup::readTag(before, caret).tag.start);
    // One undo must restore the original bytes and leave nothing more to undo, which shows the
    // edit was a single step.
    w.session().undo();
    QCOMPARE(w.session().text(), before);
    QVERIFY(!w.session().canUndo());
}

void TestTagEditing::attributeTable()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    // The tag mixes a quoted-less value, an ASP block, a bare attribute and a line break with
    // indentation inside the tag.
    showPage(w, "<td class=a <%=x%> nowrap\r\n   width='10'|>x</td>");
    QStringList rows;
    QVERIFY(editTag(w, [&](QDialog *d) {
        auto *dialog = qobject_cast<AttributeDialog *>(d);
        QVERIFY(dialog);
        QTableWidget *table = dialog->table();
        // Rows are read as "name=value", and a row whose name cell cannot be edited is marked "
        // (fixed)". The ASP block is such a row, with an empty value.
        for (int r = 0; r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + QLatin1Char('=') + table->item(r, 1)->text()
                            + ((table->item(r, 0)->flags() & Qt::ItemIsEditable) ? QString() : QStringLiteral(" (fixed)"));
        // The rows are class, <%=x%>, nowrap, width. Setting class to "b c" forces double quotes;
        // removing row 2 drops nowrap; the added row lands at index 3 and becomes id="t". The ASP
        // block, the line break and width='10' are kept verbatim.
        table->item(0, 1)->setText(QStringLiteral("b c"));
        table->setCurrentCell(2, 0);
        dialog->removeCurrentRow();
        dialog->addRow();
        table->item(3, 0)->setText(QStringLiteral("id"));
        table->item(3, 1)->setText(QStringLiteral("t"));
        d->findChild<QPushButton *>(QStringLiteral("ok"))->click();
    }));
    QCOMPARE(rows, (QStringList{"class=a", "<%=x%>= (fixed)", "nowrap=", "width=10"}));
    QCOMPARE(w.session().text(), QByteArray("<td class=\"b c\" <%=x%>\r\n   width='10' id=\"t\">x</td>"));

    // Cancelled, and 确定 without a change: not a byte changes.
    const QByteArray now = w.session().text();
    // Cancelling and an unchanged 确定 must both leave the text exactly as it was.
    QVERIFY(editTag(w, [](QDialog *d) { d->reject(); }));
    QVERIFY(editTag(w, [](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("ok"))->click(); }));
    QCOMPARE(w.session().text(), now);
}

void TestTagEditing::tagsThatCannotBeRead_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("message");
    // Each row is a caret where no tag can be edited, with the status bar message it must produce.
    QTest::newRow("text") << QByteArray("<p>te|xt</p>") << "光标不在标签上";
    QTest::newRow("no closing >") << QByteArray("<a href=\"x\"| <b>") << "标签没有结束的 >";
    QTest::newRow("comment") << QByteArray("<!-- <a h|ref=x> -->") << "光标在注释中，没有可编辑的标签";
    QTest::newRow("script body") << QByteArray("<script>var s = '<a h|ref>';</script>") << "光标在脚本中，没有可编辑的标签";
    QTest::newRow("ASP block") << QByteArray("<% s = \"<a h|ref>\" %>") << "光标在 ASP 代码中，没有可编辑的标签";
    QTest::newRow("end tag alone") << QByteArray("x</sp|an>") << "找不到这个结束标签的开始标签";
}

void TestTagEditing::tagsThatCannotBeRead()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, message);
    ScriptedDialogs seam;
    MainWindow w(&seam);
    showPage(w, page);
    const QByteArray before = w.session().text();
    // No dialog may open; the status message is the only response and the text stays the same.
    QVERIFY(!editTag(w, [](QDialog *) {}));
    QCOMPARE(w.statusBarParts()->currentMessage(), message);
    QCOMPARE(w.session().text(), before);
}

void TestTagEditing::fromTheContextMenuAndTheKeyboard()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    showPage(w, "<a name=x|>");
    QAction *context = w.commandAction(QStringLiteral("context.editTag"));
    QVERIFY(context);
    // The command's shortcut is Ctrl+E; the context menu has its own action that opens the same
    // builder.
    QCOMPARE(w.commandAction(QStringLiteral("edit.editTag"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    bool came = false;
    QObject scope;
    // The same zero-delay timer technique as editTag, checking that the modal dialog is the anchor
    // builder before cancelling it.
    QTimer::singleShot(0, &scope, [&] {
        if (auto *d = qobject_cast<BuilderDialog *>(QApplication::activeModalWidget())) {
            came = d->objectName() == QLatin1String("AnchorDialog");
            d->reject();
        }
    });
    context->trigger();
    QVERIFY(came);

    // Ctrl+E in the editing area reaches the command, not the editing area's own keys.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    w.editor()->setFocus();
    came = false;
    QObject keyScope;
    QTimer::singleShot(0, &keyScope, [&] {
        if (auto *d = qobject_cast<BuilderDialog *>(QApplication::activeModalWidget())) {
            came = d->objectName() == QLatin1String("AnchorDialog");
            d->reject();
        }
    });
    QTest::keyClick(w.editor(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(came);
    // Both dialogs were cancelled and Ctrl+E inserted nothing, so the text is unchanged.
    QCOMPARE(w.session().text(), QByteArray("<a name=x>"));
}

void TestTagEditing::endTags_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("dialog");
    // An end tag edits its start tag, so the link's end tag opens the link builder.
    QTest::newRow("end tag of a link") << QByteArray("<div><a href=x>y</a|></div>") << "HyperlinkDialog";
    // The end tag is matched past the nested pair to the outer div, which has no builder, so the
    // attribute table opens.
    QTest::newRow("end tag after nested ones") << QByteArray("<div id=a><div>x</div></d|iv>") << "AttributeDialog";
    // A caret right after a start tag's ">" still counts as being on that tag.
    QTest::newRow("caret right after a start tag") << QByteArray("<a name=n>|") << "AnchorDialog";
}

void TestTagEditing::endTags()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, dialog);
    ScriptedDialogs seam;
    MainWindow w(&seam);
    showPage(w, page);
    QString opened;
    QVERIFY(editTag(w, [&](QDialog *d) { opened = d->objectName(); }));
    QCOMPARE(opened, dialog);
}

void TestTagEditing::completionLists_data()
{
    QTest::addColumn<QByteArray>("page");  // the caret where typing starts
    QTest::addColumn<QString>("keys");     // typed one by one; "\n" picks from the list
    QTest::addColumn<bool>("autoComplete");
    QTest::addColumn<bool>("autoEndTag");
    QTest::addColumn<QByteArray>("after"); // "|" marks the caret
    QTest::addColumn<bool>("listOpen");
    // The typed start tag gets its end tag, with the caret left between the two.
    QTest::newRow("end tag added") << QByteArray("x|") << "<b>" << true << true << QByteArray("x<b>|</b>") << false;
    QTest::newRow("end tag option off") << QByteArray("x|") << "<b>" << true << false << QByteArray("x<b>|") << false;
    // A void element such as br gets no end tag.
    QTest::newRow("void element") << QByteArray("x|") << "<br>" << true << true << QByteArray("x<br>|") << false;
    // An end tag already following the caret is not added again.
    QTest::newRow("already closed") << QByteArray("x|</b>") << "<b>" << true << true << QByteArray("x<b>|</b>") << false;
    // Inside an ASP block no end tag is added.
    QTest::newRow("in ASP") << QByteArray("<% s = \"|\" %>") << "<b>" << true << true << QByteArray("<% s = \"<b>|\" %>") << false;
    QTest::newRow("list after <") << QByteArray("x|") << "<" << true << true << QByteArray("x<|") << true;
    QTest::newRow("no list when off") << QByteArray("x|") << "<" << false << true << QByteArray("x<|") << false;
    // Choosing an attribute inserts it with empty quotes and the caret between them. The value
    // list then fills in the value and leaves the caret before the closing quote.
    QTest::newRow("attribute chosen") << QByteArray("<p>|") << "<a hre\n" << true << true
                                      << QByteArray("<p><a href=\"|\"") << false;
    QTest::newRow("attribute and its value chosen") << QByteArray("|") << "<a targ\n_bl\n" << true << true
                                                    << QByteArray("<a target=\"_blank|\"") << false;
    // A chosen entity is completed with its semicolon.
    QTest::newRow("entity chosen") << QByteArray("a |") << "&nbs\n" << true << true << QByteArray("a &nbsp;|") << false;
    // "</" followed by a choice closes the innermost element still open, ul here, since li is
    // already closed.
    QTest::newRow("end tag chosen") << QByteArray("<ul><li>x</li>|") << "</\n" << true << true
                                    << QByteArray("<ul><li>x</li></ul>|") << false;
}

void TestTagEditing::completionLists()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, keys);
    QFETCH(bool, autoComplete);
    QFETCH(bool, autoEndTag);
    QFETCH(QByteArray, after);
    QFETCH(bool, listOpen);
    ScriptedDialogs seam;
    MainWindow w(&seam);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *controller = w.findChild<TagEditController *>();
    QVERIFY(controller);
    // The options are set on the controller directly, not through the option actions.
    controller->setAutoComplete(autoComplete);
    controller->setAutoEndTag(autoEndTag);
    showPage(w, page);
    w.session().undo(); // nothing to undo after a new text: the history starts here
    w.editor()->setFocus();
    for (const QChar key : keys) {
        if (key == QLatin1Char('\n')) {
            QVERIFY(w.editor()->isListActive());
            QTest::keyClick(w.editor(), Qt::Key_Return);
        } else {
            // The typed keys are plain ASCII, so toLatin1 gives the key code for each.
            QTest::keyClick(w.editor(), key.toLatin1());
        }
        QCoreApplication::processEvents(); // as between two keys a user types
    }
    const auto [text, caret] = withCaret(after);
    QCOMPARE(w.session().text(), text);
    QCOMPARE(w.session().caret(), caret);
    QCOMPARE(w.editor()->isListActive(), listOpen);
    // Typing the start tag and adding the end tag are separate undo steps: one undo leaves "x<b>".
    if (QTest::currentDataTag() == QLatin1String("end tag added")) {
        // One 撤消 takes back the end tag only.
        w.session().undo();
        QCOMPARE(w.session().text(), QByteArray("x<b>"));
    }
}

void TestTagEditing::optionsAreRemembered()
{
    {
        ScriptedDialogs seam;
        MainWindow w(&seam);
        QAction *complete = w.commandAction(QStringLiteral("options.autoComplete"));
        QAction *endTag = w.commandAction(QStringLiteral("options.autoEndTag"));
        // With the keys removed by init, both options start checked.
        QVERIFY(complete->isCheckable() && complete->isChecked());
        QVERIFY(endTag->isCheckable() && endTag->isChecked());
        endTag->trigger();
        QVERIFY(!endTag->isChecked());
        // Triggering the action updates the controller's own option as well as the check mark.
        QVERIFY(!w.findChild<TagEditController *>()->autoEndTag());
    }
    // sync writes the change to the settings file before a second window reads it.
    Settings::instance().sync();
    ScriptedDialogs seam;
    MainWindow w(&seam);
    // The new window shows autoComplete still on and autoEndTag off, as stored.
    QVERIFY(w.commandAction(QStringLiteral("options.autoComplete"))->isChecked());
    QVERIFY(!w.commandAction(QStringLiteral("options.autoEndTag"))->isChecked());
}

QTEST_MAIN(TestTagEditing)
#include "tst_tagediting.moc"
