/*
 * Drives each builder dialog the way a user would and checks what it leaves in the page. A Fixture
 * joins a Scintilla editor, its PageBuffer, a ScriptedDialogs seam, a MainCommonDialog and the
 * DialogContext the dialogs receive; runDialog opens a dialog modally and runs a test's script on
 * it from a zero-delay timer inside the modal loop, closing whatever the script leaves open.
 * Scripts use apply and press to set named controls and click buttons, and state reads a control
 * back in the same form the Input rows use, so one row format both sets and expects values.
 * Further tests read the dialog definitions directly, checking that confirming controls supply
 * each field their composition reads and that captions fit their rectangles.
 */
#include "core/page/maincommondialog.h"
#include "core/page/pagebuffer.h"
#include "markup/settings.h"
#include "support/scripteddialogs.h"
#include "ui/appearance.h"
#include "ui/dialogs/builderdialog.h"
#include "ui/dialogs/colourpicker.h"
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>
#include <functional>

namespace {

// One user action on a named control: text for edit boxes, an item text for combo and
// list boxes (made current), true to click a radio button or tick a check box, a page
// index for the tab control.
struct Input
{
    // The control's object name, looked up among the dialog's children.
    QString name;
    QVariant value;
};
using Inputs = QList<Input>;

// One page with its dialog services, built fresh in each test so no state carries from one test to
// the next.
struct Fixture
{
    Fixture()
    {
        // A page with a selection proves that the markup replaces it and goes in at the caret.
        page.SetText("<p>old</p>");
        // Positions 3 to 6 of "<p>old</p>" cover exactly "old", so inserted markup must land at 3
        // and replace it.
        editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, 3, 6);
        // Cleared after the setup so a later modified flag of 1 can only come from a dialog's
        // insertion.
        page.setModified(0);
    }

    // Members initialise in declaration order: the editor before the page built on it, the seam
    // before the MainCommonDialog that takes it, and all of them before context, which refers to
    // page, common and seam.
    QsciScintilla editor;
    PageBuffer page{&editor};
    ScriptedDialogs seam;
    MainCommonDialog common{seam};
    // Colours the dialogs report through the context's callback, in the order reported; the
    // editor-background dialog is the one that reports them.
    QList<QColor> backgrounds;
    DialogContext context{page, common, seam, [this](const QColor &colour) { backgrounds.append(colour); }};

    // Selection and caret are read from Scintilla itself, in its byte positions, not through the
    // PageBuffer.
    long selectionStart() const { return editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART); }
    long selectionEnd() const { return editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND); }
    long caret() const { return editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }
};

// Opens the dialog modally and runs `script` on it from inside its modal loop. A dialog
// the script leaves open is closed afterwards; `leftOpen` tells whether that happened.
bool runDialog(Fixture &fixture, DialogId id, const std::function<void(BuilderDialog *)> &script,
               bool *leftOpen = nullptr)
{
    // ran stays false if no BuilderDialog is the active modal widget when the timer fires, and the
    // caller's QVERIFY then fails.
    bool ran = false;
    bool open = false;
    // The zero-delay timer fires only once openDialog below has entered the dialog's modal loop,
    // since openDialog does not return until the dialog closes.
    QTimer::singleShot(0, [&] {
        // The QPointer turns null if the script closes the dialog and it is deleted, so the checks
        // below never touch a destroyed object.
        QPointer<BuilderDialog> dialog = qobject_cast<BuilderDialog *>(QApplication::activeModalWidget());
        if (dialog) {
            ran = true;
            // A failing QVERIFY inside the script returns from the script only; the failure is
            // still recorded and the dialog is rejected below, so the test does not hang.
            script(dialog);
        }
        // Still visible means the script did not close it; rejecting ends the modal loop so
        // openDialog returns.
        if (dialog && dialog->isVisible()) {
            open = true;
            dialog->reject();
        }
        for (QWidget *window : QApplication::topLevelWidgets()) // never leave a modal loop hanging
            if (auto *other = qobject_cast<QDialog *>(window); other && other->isModal() && other->isVisible())
                other->reject();
    });
    // No parent widget is given; the page, seams and background callback all come from the
    // fixture's context.
    openDialog(id, nullptr, fixture.context);
    if (leftOpen)
        *leftOpen = open;
    return ran;
}

template<class T>
T *find(QWidget *dialog, const QString &name)
{
    // A null dialog gives null; a missing control prints its name, so a failing QVERIFY shows
    // which name was wrong.
    T *widget = dialog ? dialog->findChild<T *>(name) : nullptr;
    if (!widget)
        qWarning() << "no control" << name;
    return widget;
}

bool press(QWidget *dialog, const QString &name)
{
    // Returns false when there is no such push button, so QVERIFY(press(...)) fails instead of
    // crashing.
    auto *button = find<QPushButton>(dialog, name);
    if (!button)
        return false;
    button->click();
    return true;
}

// Performs the inputs in order and stops at the first one that cannot be applied, returning false;
// the inputs after it are left undone.
bool apply(QWidget *dialog, const Inputs &inputs)
{
    for (const Input &input : inputs) {
        // An unknown name gives null, every cast below fails, and the input falls through to the
        // final false.
        QWidget *widget = find<QWidget>(dialog, input.name);
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            edit->setText(input.value.toString());
        } else if (auto *text = qobject_cast<QPlainTextEdit *>(widget)) {
            text->setPlainText(input.value.toString());
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // findText with its default flags needs an exact, case-sensitive match of an item
            // text.
            const int index = combo->findText(input.value.toString());
            if (index < 0)
                return false;
            combo->setCurrentIndex(index);
        } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
            // List rows are matched exactly, and the first match is made current.
            const QList<QListWidgetItem *> items = list->findItems(input.value.toString(), Qt::MatchExactly);
            if (items.isEmpty())
                return false;
            list->setCurrentItem(items.first());
        } else if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
            // A radio button is clicked whatever the value, since clicking cannot uncheck it; the
            // rows pass true.
            radio->click();
        } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
            // A check box takes the value as a bool, so false unticks it.
            check->setChecked(input.value.toBool());
        } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            tabs->setCurrentIndex(input.value.toInt());
        } else {
            return false;
        }
    }
    return true;
}

// What a control shows, in the form the Input rows use.
QVariant state(QWidget *widget)
{
    // A colour picker is tried first so it reports its colour, not what a later cast would read
    // from it.
    if (auto *picker = qobject_cast<ColourPicker *>(widget))
        return picker->colour();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *text = qobject_cast<QPlainTextEdit *>(widget))
        return text->toPlainText();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText();
    // A list is read as all its rows in order, matching the QStringList values of the rows; its
    // current row is not part of this state.
    if (auto *list = qobject_cast<QListWidget *>(widget)) {
        QStringList rows;
        for (int row = 0; row < list->count(); ++row)
            rows.append(list->item(row)->text());
        return rows;
    }
    // Radio buttons and check boxes both land here and report whether they are checked.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->isChecked();
    if (auto *tabs = qobject_cast<QTabWidget *>(widget))
        return tabs->currentIndex();
    // Any other widget, or null, gives an invalid QVariant, which compares unequal to each
    // expected value.
    return {};
}

QStringList rows(QListWidget *list)
{
    return state(list).toStringList();
}

void clickRow(QListWidget *list, int row)
{
    // Clicks the centre of the row in the viewport so the list's own mouse handling makes it
    // current; the row must exist and be laid out.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

QByteArray flashMarkup(const QByteArray &movie)
{
    const QByteArray link = markup::settings::FlashImageLinkUrl;
    const QByteArray flashlet =
        "flashlet={imageLinkTarget:'_blank',captionFont:'Verdana',titleFont:'Verdana',showControls:true,"
        "frameShow:false,slideDelay:5,captionSize:10,captionColor:#333333,titleSize:10,transitionsType:'Random',"
        "titleColor:#333333,slideAutoPlay:false,imageURLs:['img1.jpg','img2.jpg','img3.jpg'],slideLoop:false,"
        "frameThickness:2,imageLinks:['" + link + "','" + link + "','" + link
        + "'],frameColor:#333333,bgColor:#FFFFFF,imageCaptions:[]}";
    return "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\""
           + QByteArray(markup::settings::FlashCodebaseUrl) + "\" width=\"400\" height=\"325\">\r\n"
           + "<param name=\"flash_component\" value=\"ImageViewer.swc\">\r\n"
           + "<param name=\"movie\" value=\"file:///" + movie + "\">\r\n"
           + "<param name=\"quality\" value=\"high\">\r\n"
           + "<param name=\"FlashVars\" value=\"" + flashlet + "\">\r\n"
           + "<embed src=\"file:///" + movie + "\" quality=\"high\" flashvars=\"" + flashlet + "\" pluginspage=\""
           + QByteArray(markup::settings::FlashPluginsPageUrl)
           + "\" type=\"application/x-shockwave-flash\" width=\"400\" height=\"325\"></embed>\r\n"
           + "</object>";
}

// The dialog ids the per-dialog data functions iterate; the same eighteen have rows in frame_data.
const DialogId AllDialogs[] = {
    DialogId::Hyperlink, DialogId::MailLink, DialogId::Anchor, DialogId::Image, DialogId::Video,
    DialogId::BackgroundSound, DialogId::Flash, DialogId::StylesheetLink, DialogId::Script, DialogId::Date,
    DialogId::TableCaption, DialogId::Label, DialogId::TextField, DialogId::Button, DialogId::Form,
    DialogId::Select, DialogId::About, DialogId::EditorBackground,
};

}

// Registers the types used as QtTest columns and held in QVariant.
Q_DECLARE_METATYPE(Inputs)
Q_DECLARE_METATYPE(DialogId)
Q_DECLARE_METATYPE(MainCommonDialog::Kind)

class TestBuilderDialogs : public QObject
{
    Q_OBJECT
private slots:
    void frame_data();
    void frame();
    void confirmInserts_data();
    void confirmInserts();
    void definitionsSupplyEveryComposedField_data();
    void definitionsSupplyEveryComposedField();
    void cancelTouchesNothing_data();
    void cancelTouchesNothing();
    void reopenShowsDefaults_data();
    void reopenShowsDefaults();
    void schemeButtonReplacesUrl_data();
    void schemeButtonReplacesUrl();
    void browseOwnFileDialog_data();
    void browseOwnFileDialog();
    void imageBrowseUsesMainCommonDialog_data();
    void imageBrowseUsesMainCommonDialog();
    void multiLineContentUsesCrLf_data();
    void multiLineContentUsesCrLf();
    void dateListFocusMakesNoRowCurrent();
    void textAreaStaysOpenAndInsertsAgain();
    void addTextLineDialog();
    void addTextLineClosesWithItsBuilder();
    void addOptionDialog();
    void selectDeleteAfterClickInOneList_data();
    void selectDeleteAfterClickInOneList();
    void editorBackground();
    void aboutDialog();
    void captionsFitTheirRectangles_data();
    void captionsFitTheirRectangles();
};

void TestBuilderDialogs::frame_data()
{
    QTest::addColumn<DialogId>("id");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("outer");

    QTest::newRow("hyperlink") << DialogId::Hyperlink << "超连接" << QSize(380, 250);
    QTest::newRow("mail") << DialogId::MailLink << "E-mail连接" << QSize(380, 161);
    QTest::newRow("anchor") << DialogId::Anchor << "命名标记" << QSize(380, 107);
    QTest::newRow("image") << DialogId::Image << "图片设置" << QSize(380, 230);
    QTest::newRow("video") << DialogId::Video << "插入的mp媒体" << QSize(380, 202);
    QTest::newRow("sound") << DialogId::BackgroundSound << "背景音乐" << QSize(380, 208);
    QTest::newRow("flash") << DialogId::Flash << "flash元素" << QSize(382, 118);
    QTest::newRow("stylesheet") << DialogId::StylesheetLink << "加入已有的css" << QSize(380, 120);
    QTest::newRow("script") << DialogId::Script << "脚本设置" << QSize(380, 316);
    QTest::newRow("date") << DialogId::Date << "日期" << QSize(297, 244);
    QTest::newRow("caption") << DialogId::TableCaption << "标题" << QSize(380, 141);
    QTest::newRow("label") << DialogId::Label << "标签" << QSize(344, 134);
    QTest::newRow("text field") << DialogId::TextField << "文本框" << QSize(326, 261);
    QTest::newRow("button") << DialogId::Button << "按钮" << QSize(380, 188);
    QTest::newRow("form") << DialogId::Form << "表域" << QSize(380, 171);
    QTest::newRow("select") << DialogId::Select << "下拉框" << QSize(380, 326);
    QTest::newRow("about") << DialogId::About << "关于..." << QSize(380, 272);
    QTest::newRow("background") << DialogId::EditorBackground << "背景设置" << QSize(321, 191);
}

// Caption, fixed client size (outer size less the frame the positions were drawn for), UI font.
void TestBuilderDialogs::frame()
{
    QFETCH(DialogId, id);
    QFETCH(QString, caption);
    QFETCH(QSize, outer);

    Fixture fixture;
    QVERIFY(runDialog(fixture, id, [&](BuilderDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), caption);
        // Each outer size loses 6 by 25 for the frame: hyperlink's 380 by 250 gives a client of
        // 374 by 225, fixed by equal minimum and maximum sizes.
        const QSize client = outer - QSize(6, 25);
        QCOMPARE(dialog->size(), client);
        QCOMPARE(dialog->minimumSize(), client);
        QCOMPARE(dialog->maximumSize(), client);
        QCOMPARE(dialog->font().families(), appearance::uiFont().families());
        QCOMPARE(dialog->font().pixelSize(), 12);
        QVERIFY(dialog->isModal());
    }));
}

void TestBuilderDialogs::confirmInserts_data()
{
    QTest::addColumn<DialogId>("id");
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QByteArray>("markup"); // what replaces "old" in "<p>old</p>"
    QTest::addColumn<bool>("closes");

    using D = DialogId;
    // With nothing entered every attribute is still written, the target preset to _top, and a
    // space follows the closing tag.
    QTest::newRow("hyperlink, nothing entered")
        << D::Hyperlink << Inputs{} << "ok" << QByteArray("<a href=\"\" title=\"\" target=\"_top\"></a> ") << true;
    // Quotes and angle brackets go in verbatim, with no escaping.
    QTest::newRow("hyperlink, quotes and brackets verbatim")
        << D::Hyperlink << Inputs{{"url", "a.asp?x=1&y=\"2\""}, {"title", "<b>T</b>"}, {"target", "_blank"}} << "ok"
        << QByteArray("<a href=\"a.asp?x=1&y=\"2\"\" title=\"<b>T</b>\" target=\"_blank\"></a> ") << true;
    QTest::newRow("mail, nothing entered")
        << D::MailLink << Inputs{} << "ok" << QByteArray("<a href=\"mailto:?subject=\"></a>") << true;
    QTest::newRow("mail, address and subject")
        << D::MailLink << Inputs{{"email", "me@x.cn"}, {"subject", "你好 there"}} << "ok"
        << QByteArray("<a href=\"mailto:me@x.cn?subject=你好 there\"></a>") << true;
    QTest::newRow("anchor, nothing entered") << D::Anchor << Inputs{} << "ok" << QByteArray("<a name=\"\"></a>") << true;
    QTest::newRow("anchor, blanks kept") << D::Anchor << Inputs{{"name", " top "}} << "ok"
                                         << QByteArray("<a name=\" top \"></a>") << true;
    // The map part is always written with a fixed area, so without a map name both name= and
    // usemap=# stay bare.
    QTest::newRow("image, only the picture")
        << D::Image << Inputs{{"src", "a.gif"}} << "ok"
        << QByteArray("<img src=\"a.gif\" width=\"\" height=\"\" align=\"\" border=\"\" alt=\"\" usemap=#>\r\n"
                      "<map name=>\r\n<area shape=\"rect\" coords=\"0,0,16,16\" href=\"#\">\r\n</map>")
        << true;
    QTest::newRow("image, every field")
        << D::Image
        << Inputs{{"src", "b.png"}, {"width", "16"}, {"height", "8"}, {"align", "middle"},
                  {"border", "0"}, {"alt", "图"}, {"map", "m1"}}
        << "ok"
        << QByteArray("<img src=\"b.png\" width=\"16\" height=\"8\" align=\"middle\" border=\"0\" alt=\"图\" usemap=#m1>\r\n"
                      "<map name=m1>\r\n<area shape=\"rect\" coords=\"0,0,16,16\" href=\"#\">\r\n</map>")
        << true;
    QTest::newRow("video, width and height unquoted")
        << D::Video << Inputs{{"src", "v.wmv"}, {"width", "320"}, {"height", "240"}} << "ok"
        << QByteArray("<embed src=\"v.wmv\" width=320 height=240></embed>") << true;
    // The loop count -1 goes in unquoted.
    QTest::newRow("sound, endless") << D::BackgroundSound << Inputs{{"src", "s.mid"}, {"loop", "-1"}} << "ok"
                                    << QByteArray("<bgsound src=\"s.mid\" loop=-1>") << true;
    QTest::newRow("sound, nothing entered") << D::BackgroundSound << Inputs{} << "ok"
                                            << QByteArray("<bgsound src=\"\" loop=>") << true;
    QTest::newRow("flash, nothing entered") << D::Flash << Inputs{} << "ok" << flashMarkup("") << true;
    QTest::newRow("flash, local path") << D::Flash << Inputs{{"movie", "C:\\m\\a.swf"}} << "ok"
                                       << flashMarkup("C:\\m\\a.swf") << true;
    QTest::newRow("stylesheet, nothing entered")
        << D::StylesheetLink << Inputs{} << "ok" << QByteArray("<link rel=\"stylesheet\" href=\"\" type=\"text/css\" />")
        << true;
    // The language is preset, and empty content still leaves a blank line between the tags.
    QTest::newRow("script, preset language, empty")
        << D::Script << Inputs{} << "ok"
        << QByteArray("<script language=\"JavaScript\" type=\"text/JavaScript\">\r\n\r\n</script>") << true;
    QTest::newRow("script, VBScript, two lines")
        << D::Script << Inputs{{"language", "VBScript"}, {"content", "a=1\nb=2"}} << "ok"
        << QByteArray("<script language=\"VBScript\" type=\"text/VBScript\">\r\na=1\r\nb=2\r\n</script>") << true;
    // Content ending in a line break gets one more CRLF after it, leaving a blank line before the
    // closing tag.
    QTest::newRow("script, content ending in a line break")
        << D::Script << Inputs{{"language", "JavaScript1.2"}, {"content", "x();\n"}} << "ok"
        << QByteArray("<script language=\"JavaScript1.2\" type=\"text/JavaScript1.2\">\r\nx();\r\n\r\n</script>") << true;
    // The weekday is preset and no date is current, so only the weekday and a space go in.
    QTest::newRow("date, no date chosen") << D::Date << Inputs{} << "ok" << QByteArray("星期二 ") << true;
    QTest::newRow("date, presets and first date")
        << D::Date << Inputs{{"date", "2005-05-31"}} << "ok" << QByteArray("星期二 2005-05-31") << true;
    QTest::newRow("date, last weekday and last date")
        << D::Date << Inputs{{"weekday", "sunday,"}, {"date", "31/05/05"}} << "ok" << QByteArray("sunday, 31/05/05")
        << true;
    QTest::newRow("date, Chinese date") << D::Date << Inputs{{"date", "2005年05月31日"}} << "ok"
                                        << QByteArray("星期二 2005年05月31日") << true;
    QTest::newRow("caption, nothing entered") << D::TableCaption << Inputs{} << "ok"
                                              << QByteArray("<caption>\"\"</caption>") << true;
    QTest::newRow("caption, text") << D::TableCaption << Inputs{{"caption", "表一"}} << "ok"
                                   << QByteArray("<caption>\"表一\"</caption>") << true;
    QTest::newRow("label, nothing entered") << D::Label << Inputs{} << "ok" << QByteArray("<label></label>") << true;
    QTest::newRow("label, text") << D::Label << Inputs{{"label", "a&b"}} << "ok" << QByteArray("<label>a&b</label>")
                                 << true;
    // With neither radio checked, inputOk inserts nothing and closes; "old" marks an unchanged
    // page, and confirmInserts then skips its caret checks.
    QTest::newRow("text input, neither radio checked") << D::TextField << Inputs{} << "inputOk" << QByteArray("old")
                                                       << true;
    QTest::newRow("text input, password")
        << D::TextField << Inputs{{"password", true}} << "inputOk"
        << QByteArray("<input name=\"text1\" size=\"20\" value=\"\" type=\"password\">") << true;
    QTest::newRow("text input, plain, after changing one's mind")
        << D::TextField << Inputs{{"password", true}, {"plain", true}, {"name", "n"}, {"value", "v"}} << "inputOk"
        << QByteArray("<input name=\"n\" size=\"20\" value=\"v\">") << true;
    // The text-area tab confirms without closing the dialog, which runDialog then rejects, so
    // leftOpen comes back true.
    QTest::newRow("text area, defaults, stays open")
        << D::TextField << Inputs{{"tabs", 1}} << "areaOk"
        << QByteArray("<textarea rows=\"10\" name=\"S1\" cols=\"40\">\r\n</textarea>") << false;
    // width gives cols and height gives rows.
    QTest::newRow("text area, rows from height, cols from width")
        << D::TextField << Inputs{{"tabs", 1}, {"areaName", "t"}, {"width", "60"}, {"height", "5"}} << "areaOk"
        << QByteArray("<textarea rows=\"5\" name=\"t\" cols=\"60\">\r\n</textarea>") << false;
    QTest::newRow("button, nothing entered")
        << D::Button << Inputs{} << "ok" << QByteArray("<input type=\"button\" name=\"\" value=\"\">") << true;
    QTest::newRow("button, reset")
        << D::Button << Inputs{{"type", "reset"}, {"name", "r"}, {"value", "重置"}} << "ok"
        << QByteArray("<input type=\"reset\" name=\"r\" value=\"重置\">") << true;
    QTest::newRow("form, nothing entered")
        << D::Form << Inputs{} << "ok" << QByteArray("<Form method=\"POST\" action=\"\">\r\n\r\n</Form>") << true;
    QTest::newRow("form, GET")
        << D::Form << Inputs{{"method", "GET"}, {"action", "go.asp"}} << "ok"
        << QByteArray("<Form method=\"GET\" action=\"go.asp\">\r\n\r\n</Form>") << true;
    QTest::newRow("select, single, nothing entered")
        << D::Select << Inputs{} << "ok" << QByteArray("<select size=\"1\" name=\"Combo1\">\r\n</select>") << true;
    // Multiple raises the size from 1 to 8 and adds the bare attribute.
    QTest::newRow("select, multiple")
        << D::Select << Inputs{{"multiple", true}} << "ok"
        << QByteArray("<select size=\"8\" name=\"Combo1\" multiple>\r\n</select>") << true;
    QTest::newRow("select, renamed") << D::Select << Inputs{{"name", "s"}} << "ok"
                                     << QByteArray("<select size=\"1\" name=\"s\">\r\n</select>") << true;
}

void TestBuilderDialogs::confirmInserts()
{
    QFETCH(DialogId, id);
    QFETCH(Inputs, inputs);
    QFETCH(QString, confirm);
    QFETCH(QByteArray, markup);
    QFETCH(bool, closes);

    Fixture fixture;
    bool leftOpen = false;
    QVERIFY(runDialog(fixture, id, [&](BuilderDialog *dialog) {
        QVERIFY(apply(dialog, inputs));
        QVERIFY(press(dialog, confirm));
    }, &leftOpen));
    // The selected "old" is replaced, so the markup lands between the paragraph tags.
    QCOMPARE(fixture.page.GetText(), "<p>" + markup + "</p>");
    QCOMPARE(leftOpen, !closes);
    if (markup != "old") {
        // The caret ends right after the inserted markup, at 3 plus its byte length:
        // "<label></label>" is 15 bytes, so the caret sits at 18.
        QCOMPARE(fixture.caret(), long(3 + markup.size()));
        QCOMPARE(fixture.page.GetSelectionLength(), 0);
        QCOMPARE(fixture.page.Modified(), 1);
    }
}

void TestBuilderDialogs::definitionsSupplyEveryComposedField_data()
{
    QTest::addColumn<DialogId>("id");
    // Rows are named by each dialog definition's name.
    for (DialogId id : AllDialogs)
        QTest::newRow(qPrintable(dialogs::definition(id).name)) << id;
}

// A key read by a composition but supplied by no control would silently compose "".
void TestBuilderDialogs::definitionsSupplyEveryComposedField()
{
    QFETCH(DialogId, id);
    Fixture fixture;
    BuilderDialog dialog(dialogs::definition(id), fixture.context);
    // Only controls whose click confirms compose markup, and each is checked against the field
    // values of its own page.
    for (const dialogs::ControlDefinition &control : dialog.definition().controls) {
        if (control.click.action != dialogs::Action::Confirm)
            continue;
        const markup::FieldValues fields = dialog.fieldValues(control.page);
        // The composed text is dropped; the check is what fields reports missing after the
        // composition has read it.
        markup::compose(control.click.composition, fields);
        QVERIFY2(fields.missingKeys().isEmpty(),
                 qPrintable(QStringList(fields.missingKeys().values()).join(", ") + " missing for " + control.name));
    }
}

void TestBuilderDialogs::cancelTouchesNothing_data()
{
    QTest::addColumn<DialogId>("id");
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<QString>("button"); // empty: the title-bar close

    // Each dialog gets "typed" in every edit control on no page or the first page, so a cancel has
    // something to throw away.
    for (DialogId id : AllDialogs) {
        const dialogs::DialogDefinition &definition = dialogs::definition(id);
        Inputs inputs;
        for (const dialogs::ControlDefinition &control : definition.controls)
            if (control.kind == dialogs::ControlKind::Edit && control.page <= 0)
                inputs.append({control.objectName(), "typed"});
        // The text-field dialog names its first tab's cancel inputCancel; About has no cancel
        // button, so it gets only the title-bar row here and its ok row below.
        const QString cancel = id == DialogId::TextField ? "inputCancel" : "cancel";
        if (id != DialogId::About)
            QTest::addRow("%s, 取消", qPrintable(definition.name)) << id << inputs << cancel;
        // An empty button means the title-bar close, done by dialog->close().
        QTest::addRow("%s, title bar", qPrintable(definition.name)) << id << inputs << QString();
    }
    QTest::newRow("TextFieldDialog, 取消 on the text-area tab")
        << DialogId::TextField << Inputs{{"tabs", 1}, {"areaName", "x"}} << "areaCancel";
    QTest::newRow("AboutDialog, 确定") << DialogId::About << Inputs{} << "ok";
}

void TestBuilderDialogs::cancelTouchesNothing()
{
    QFETCH(DialogId, id);
    QFETCH(Inputs, inputs);
    QFETCH(QString, button);

    Fixture fixture;
    // Starts true so the check below proves runDialog found the dialog already closed.
    bool leftOpen = true;
    QVERIFY(runDialog(fixture, id, [&](BuilderDialog *dialog) {
        QVERIFY(apply(dialog, inputs));
        if (button.isEmpty())
            QVERIFY(dialog->close());
        else
            QVERIFY(press(dialog, button));
    }, &leftOpen));
    QVERIFY(!leftOpen);
    QCOMPARE(fixture.page.GetText(), QByteArray("<p>old</p>"));
    // The selection over "old" is kept as well as the text.
    QCOMPARE(fixture.selectionStart(), 3L);
    QCOMPARE(fixture.selectionEnd(), 6L);
    QCOMPARE(fixture.page.Modified(), 0);
    QVERIFY(fixture.backgrounds.isEmpty());
    // No file, font or question dialog was asked for.
    QVERIFY(fixture.seam.verifyDone());
}

void TestBuilderDialogs::reopenShowsDefaults_data()
{
    QTest::addColumn<DialogId>("id");
    QTest::addColumn<Inputs>("changes");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<Inputs>("defaults"); // control and the state it shows at start

    QTest::newRow("hyperlink")
        << DialogId::Hyperlink << Inputs{{"url", "u"}, {"title", "t"}, {"target", "_parent"}} << "cancel"
        << Inputs{{"url", ""}, {"title", ""}, {"target", "_top"}};
    QTest::newRow("image, no alignment chosen")
        << DialogId::Image << Inputs{{"align", "bottom"}, {"map", "m"}} << "cancel"
        << Inputs{{"align", ""}, {"map", ""}, {"src", ""}};
    QTest::newRow("script") << DialogId::Script << Inputs{{"language", "VBScript"}, {"content", "x"}} << "cancel"
                            << Inputs{{"language", "JavaScript"}, {"content", ""}};
    QTest::newRow("date") << DialogId::Date << Inputs{{"weekday", "sunday"}, {"date", "5/31/05"}} << "cancel"
                          << Inputs{{"weekday", "星期二"}};
    QTest::newRow("text field, both tabs")
        << DialogId::TextField
        << Inputs{{"name", "n"}, {"plain", true}, {"tabs", 1}, {"areaName", "a"}, {"width", "1"}, {"height", "2"}}
        << "areaCancel"
        << Inputs{{"tabs", 0}, {"name", "text1"}, {"value", ""}, {"password", false}, {"plain", false},
                  {"areaName", "S1"}, {"width", "40"}, {"height", "10"}, {"lines", QStringList()}};
    QTest::newRow("button") << DialogId::Button << Inputs{{"type", "submit"}} << "cancel"
                            << Inputs{{"type", "button"}, {"name", ""}, {"value", ""}};
    QTest::newRow("form") << DialogId::Form << Inputs{{"method", "GET"}, {"action", "a"}} << "cancel"
                          << Inputs{{"method", "POST"}, {"action", ""}};
    QTest::newRow("select") << DialogId::Select << Inputs{{"name", "x"}, {"multiple", true}} << "cancel"
                            << Inputs{{"name", "Combo1"}, {"multiple", false}, {"values", QStringList()},
                                      {"texts", QStringList()}};
    QTest::newRow("background") << DialogId::EditorBackground << Inputs{} << "cancel"
                                << Inputs{{"colour", QColor(Qt::white)}};
}

void TestBuilderDialogs::reopenShowsDefaults()
{
    QFETCH(DialogId, id);
    QFETCH(Inputs, changes);
    QFETCH(QString, cancel);
    QFETCH(Inputs, defaults);

    Fixture fixture;
    // Both openings share one fixture, so any value left from the first would show in the second.
    for (int opening = 0; opening < 2; ++opening) {
        QVERIFY(runDialog(fixture, id, [&](BuilderDialog *dialog) {
            for (const Input &expected : defaults)
                QCOMPARE(state(find<QWidget>(dialog, expected.name)), expected.value);
            // No list may have a current row on opening.
            for (const char *list : {"date", "lines", "values", "texts"})
                if (auto *box = dialog->findChild<QListWidget *>(list))
                    QCOMPARE(box->currentRow(), -1);
            // Red is applied with ok on each opening, so the second opening showing white again
            // proves the picker starts from its own default.
            if (id == DialogId::EditorBackground) // the picker's own default, not the colour last applied
                QVERIFY(find<ColourPicker>(dialog, "colour")->setColour(Qt::red) && press(dialog, "ok"));
            // A row is added through the child dialog so the second opening must show the lists
            // empty again.
            if (id == DialogId::TextField || id == DialogId::Select) {
                QVERIFY(press(dialog, "add"));
                // The select's child takes its entry in "value", the text field's in "line".
                QVERIFY(apply(dialog->childDialog(), Inputs{{id == DialogId::Select ? "value" : "line", "r"}}));
                QVERIFY(press(dialog->childDialog(), "ok"));
            }
            // The changes come after the defaults were checked and are then cancelled, so nothing
            // reaches the page.
            QVERIFY(apply(dialog, changes));
            QVERIFY(press(dialog, cancel));
        }));
    }
    // Only the page is checked here; background colours go through the callback, not the page.
    QCOMPARE(fixture.page.GetText(), QByteArray("<p>old</p>"));
}

void TestBuilderDialogs::schemeButtonReplacesUrl_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("url");
    QTest::newRow("http") << "http" << "http://";
    QTest::newRow("https") << "https" << "https://";
    QTest::newRow("ftp") << "ftp" << "ftp://";
    QTest::newRow("mailto") << "mailto" << "mailto:";
}

void TestBuilderDialogs::schemeButtonReplacesUrl()
{
    QFETCH(QString, button);
    QFETCH(QString, url);

    Fixture fixture;
    QVERIFY(runDialog(fixture, DialogId::Hyperlink, [&](BuilderDialog *dialog) {
        // The url starts with another scheme, so the button must replace the whole field rather
        // than prefix it; title and target are set to be seen unchanged.
        QVERIFY(apply(dialog, Inputs{{"url", "ftp://old/x"}, {"title", "keep"}, {"target", "_self"}}));
        QVERIFY(press(dialog, button));
        QCOMPARE(state(find<QWidget>(dialog, "url")), QVariant(url));
        QCOMPARE(state(find<QWidget>(dialog, "title")), QVariant("keep"));
        QCOMPARE(state(find<QWidget>(dialog, "target")), QVariant("_self"));
        QVERIFY(apply(dialog, Inputs{{"url", url + "x.cn"}}));
        QVERIFY(press(dialog, "ok"));
    }));
    // text() is compared as a QString here, where the other tests compare GetText bytes.
    QCOMPARE(fixture.page.text(), "<p><a href=\"" + url + "x.cn\" title=\"keep\" target=\"_self\"></a> </p>");
}

void TestBuilderDialogs::browseOwnFileDialog_data()
{
    QTest::addColumn<DialogId>("id");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("filter");

    QTest::newRow("hyperlink") << DialogId::Hyperlink << "url" << "";
    QTest::newRow("video") << DialogId::Video << "src" << "";
    QTest::newRow("sound") << DialogId::BackgroundSound << "src" << "";
    QTest::newRow("flash") << DialogId::Flash << "movie" << "flash文件|*swf|所有文件|*.*";
    QTest::newRow("stylesheet") << DialogId::StylesheetLink << "href" << "css文件|*.css|所有文件|*.*";
    QTest::newRow("form") << DialogId::Form << "action" << "";
}

// Chosen: the path replaces the field. Cancelled: the field stays. The dialog's own file
// dialog proposes the last choice of this opening and starts empty at the next.
void TestBuilderDialogs::browseOwnFileDialog()
{
    QFETCH(DialogId, id);
    QFETCH(QString, field);
    QFETCH(QString, filter);

    Fixture fixture;
    fixture.common.setFileName("/pages/index.html"); // not the dialogs' own file dialog
    // Three answers in order: a path holding a blank and non-ASCII letters, a cancel, and "/y".
    fixture.seam.expectOpenFile("/媒体/a b.x").expectOpenFile(std::nullopt).expectOpenFile("/y");
    QVERIFY(runDialog(fixture, id, [&](BuilderDialog *dialog) {
        QVERIFY(apply(dialog, Inputs{{field, "typed"}}));
        QVERIFY(press(dialog, "browse"));
        QCOMPARE(state(find<QWidget>(dialog, field)), QVariant("/媒体/a b.x"));
        QVERIFY(apply(dialog, Inputs{{field, "edited"}}));
        QVERIFY(press(dialog, "browse"));
        // A cancelled browse leaves the field as typed.
        QCOMPARE(state(find<QWidget>(dialog, field)), QVariant("edited"));
        QVERIFY(press(dialog, "browse"));
        QCOMPARE(state(find<QWidget>(dialog, field)), QVariant("/y"));
        QVERIFY(press(dialog, "cancel"));
    }));
    QCOMPARE(fixture.seam.calls().size(), 3);
    // The first browse proposes nothing although the field held "typed"; the next two propose the
    // first choice, since the cancel changed nothing and the edited field is not used.
    const QStringList proposed = {"", "/媒体/a b.x", "/媒体/a b.x"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(fixture.seam.calls().at(i).kind, ScriptedDialogs::Kind::OpenFile);
        QCOMPARE(fixture.seam.calls().at(i).filter, filter);
        QCOMPARE(fixture.seam.calls().at(i).proposed, proposed.at(i));
    }

    // A second opening of the same dialog proposes nothing again, so the last choice lasts one
    // opening only, and the main dialog's file name stays as set.
    fixture.seam.expectOpenFile(std::nullopt);
    QVERIFY(runDialog(fixture, id, [&](BuilderDialog *dialog) { QVERIFY(press(dialog, "browse")); }));
    QCOMPARE(fixture.seam.lastCall().proposed, QString());
    QCOMPARE(fixture.common.fileName(), QString("/pages/index.html"));
    QVERIFY(fixture.seam.verifyDone());
}

void TestBuilderDialogs::imageBrowseUsesMainCommonDialog_data()
{
    QTest::addColumn<MainCommonDialog::Kind>("kindBefore");
    QTest::addColumn<QString>("nameBefore");
    QTest::addColumn<QString>("chosen"); // empty: cancelled

    // Each row leaves the main common dialog at some kind and file name before the image browse.
    QTest::newRow("after an open") << MainCommonDialog::Kind::OpenFile << "/site/index.html" << "/site/a.gif";
    QTest::newRow("after a save") << MainCommonDialog::Kind::SaveFile << "" << "/site/b.gif";
    QTest::newRow("after the font dialog") << MainCommonDialog::Kind::Font << "/site/p.asp" << "/site/c.gif";
    QTest::newRow("cancelled") << MainCommonDialog::Kind::SaveFile << "/site/p.asp" << "";
}

void TestBuilderDialogs::imageBrowseUsesMainCommonDialog()
{
    QFETCH(MainCommonDialog::Kind, kindBefore);
    QFETCH(QString, nameBefore);
    QFETCH(QString, chosen);

    Fixture fixture;
    fixture.common.setKind(kindBefore);
    fixture.common.setFileName(nameBefore);
    // An empty chosen marks a cancel and is answered with nullopt.
    fixture.seam.expectOpenFile(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen));
    QVERIFY(runDialog(fixture, DialogId::Image, [&](BuilderDialog *dialog) {
        QVERIFY(apply(dialog, Inputs{{"src", "typed"}}));
        QVERIFY(press(dialog, "browse"));
        QCOMPARE(state(find<QWidget>(dialog, "src")), QVariant(chosen.isEmpty() ? "typed" : chosen));
        QVERIFY(press(dialog, "cancel"));
    }));
    QVERIFY(fixture.seam.verifyDone());
    QCOMPARE(fixture.seam.lastCall().kind, ScriptedDialogs::Kind::OpenFile);
    QCOMPARE(fixture.seam.lastCall().filter, QString("web文件|*.html|asp文件|*.asp|css文件|*.css|所有文件|*.*"));
    // The image browse proposes the main dialog's current file name whatever kind it last served,
    // with the web-file filter.
    QCOMPARE(fixture.seam.lastCall().proposed, nameBefore);
    // Afterwards the main dialog counts as an open-file dialog, and its file name becomes the
    // chosen path or, on cancel, stays.
    QCOMPARE(fixture.common.kind(), MainCommonDialog::Kind::OpenFile);
    QCOMPARE(fixture.common.fileName(), chosen.isEmpty() ? nameBefore : chosen);
}

void TestBuilderDialogs::multiLineContentUsesCrLf_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("content");
    // Each typed line is followed by CRLF, the last one included, so "a\nb" becomes "a\r\nb\r\n".
    QTest::newRow("typed line breaks") << "a\nb" << QByteArray("a\r\nb\r\n");
    // A pasted CRLF is not doubled into CR CR LF.
    QTest::newRow("pasted CR LF") << "a\r\nb" << QByteArray("a\r\nb\r\n");
    // Leading blank lines are kept, each as its own CRLF.
    QTest::newRow("blank lines kept") << "\n\nc" << QByteArray("\r\n\r\nc\r\n");
}

void TestBuilderDialogs::multiLineContentUsesCrLf()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, content);

    Fixture fixture;
    QVERIFY(runDialog(fixture, DialogId::Script, [&](BuilderDialog *dialog) {
        QVERIFY(apply(dialog, Inputs{{"content", typed}}));
        QVERIFY(press(dialog, "ok"));
    }));
    QCOMPARE(fixture.page.GetText(),
             "<p><script language=\"JavaScript\" type=\"text/JavaScript\">\r\n" + content + "</script></p>");
}

// Item views make their first row current when they take the focus; the date list must not,
// or 确定 would insert a date nobody chose.
void TestBuilderDialogs::dateListFocusMakesNoRowCurrent()
{
    Fixture fixture;
    QVERIFY(runDialog(fixture, DialogId::Date, [&](BuilderDialog *dialog) {
        auto *list = find<QListWidget>(dialog, "date");
        QVERIFY(list);
        // The dialog must be the active window for setFocus to take effect; QTRY waits for the
        // focus change to arrive.
        QApplication::setActiveWindow(dialog);
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentRow(), -1);
        QVERIFY(press(dialog, "ok"));
    }));
    // Only the preset weekday and its space go in, since no date row became current.
    QCOMPARE(fixture.page.GetText(), QByteArray("<p>星期二 </p>"));
}

void TestBuilderDialogs::textAreaStaysOpenAndInsertsAgain()
{
    Fixture fixture;
    // The area lists the lines a and b, each followed by CRLF.
    const QByteArray area = "<textarea rows=\"10\" name=\"S1\" cols=\"40\">\r\na\r\nb\r\n</textarea>";
    bool leftOpen = false;
    QVERIFY(runDialog(fixture, DialogId::TextField, [&](BuilderDialog *dialog) {
        QVERIFY(apply(dialog, Inputs{{"tabs", 1}}));
        QVERIFY(press(dialog, "add"));
        BuilderDialog *add = dialog->childDialog();
        QVERIFY(add);
        QVERIFY(apply(add, Inputs{{"line", "a"}}));
        QVERIFY(press(add, "ok"));
        QVERIFY(apply(add, Inputs{{"line", "b"}}));
        QVERIFY(press(add, "ok"));
        // The first areaOk inserts the area at the caret and the dialog stays open.
        QVERIFY(press(dialog, "areaOk"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(fixture.page.GetText(), "<p>" + area + "</p>");
        // A second press inserts the same area again right after the first, with the lines, their
        // current row and the name kept.
        QVERIFY(press(dialog, "areaOk"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(rows(find<QListWidget>(dialog, "lines")), QStringList({"a", "b"}));
        // The current row follows the last added line, index 1.
        QCOMPARE(find<QListWidget>(dialog, "lines")->currentRow(), 1);
        QCOMPARE(state(find<QWidget>(dialog, "areaName")), QVariant("S1"));
    }, &leftOpen));
    // The dialog was still open when the script ended, so runDialog rejected it.
    QVERIFY(leftOpen);
    QCOMPARE(fixture.page.GetText(), "<p>" + area + area + "</p>");
}

void TestBuilderDialogs::addTextLineDialog()
{
    Fixture fixture;
    QVERIFY(runDialog(fixture, DialogId::TextField, [&](BuilderDialog *dialog) {
        auto *lines = find<QListWidget>(dialog, "lines");
        QVERIFY(apply(dialog, Inputs{{"tabs", 1}}));

        // Deleting with no rows does nothing and must not fail.
        QVERIFY(press(dialog, "delete")); // nothing yet, nothing current
        QVERIFY(press(dialog, "add"));
        QPointer<BuilderDialog> add = dialog->childDialog();
        QVERIFY(add);
        QCOMPARE(add->windowTitle(), QString("添加文本"));
        // The add-line child is not modal, so the builder stays usable while it is open.
        QVERIFY(!add->isModal());
        QCOMPARE(add->size(), QSize(374, 130));

        QVERIFY(apply(add, Inputs{{"line", "same"}}));
        // Pressing ok twice adds the same line twice: duplicates are allowed and the line field
        // keeps its text.
        QVERIFY(press(add, "ok"));
        QVERIFY(press(add, "ok"));
        QCOMPARE(rows(lines), QStringList({"same", "same"}));
        QCOMPARE(lines->currentRow(), 1);
        QCOMPARE(state(find<QWidget>(add, "line")), QVariant("same"));
        QVERIFY(add->isVisible());

        // A second add brings the open child forward instead of making another, so the builder
        // holds one BuilderDialog child.
        QVERIFY(press(dialog, "add")); // already open: the same one comes forward
        QCOMPARE(dialog->childDialog(), add.data());
        QCOMPARE(dialog->findChildren<BuilderDialog *>().size(), 1);

        QVERIFY(apply(add, Inputs{{"line", ""}}));
        // An empty line is added as an empty row.
        QVERIFY(press(add, "ok"));
        QCOMPARE(rows(lines), QStringList({"same", "same", ""}));
        // delete removes the current row, the empty one added last, and leaves no row current.
        QVERIFY(press(dialog, "delete"));
        QCOMPARE(rows(lines), QStringList({"same", "same"}));
        QCOMPARE(lines->currentRow(), -1);
        QVERIFY(press(dialog, "delete")); // no current row: nothing goes
        QCOMPARE(rows(lines), QStringList({"same", "same"}));

        // A real click makes row 0 current, so the next delete has a target.
        clickRow(lines, 0);
        QCOMPARE(lines->currentRow(), 0);
        QVERIFY(apply(add, Inputs{{"line", "x"}}));
        // Cancel closes and deletes the child without adding its text; QTRY waits for the
        // deletion.
        QVERIFY(press(add, "cancel"));
        QTRY_VERIFY(!add);
        QCOMPARE(dialog->childDialog(), nullptr);
        QCOMPARE(rows(lines), QStringList({"same", "same"}));
        QVERIFY(press(dialog, "delete"));
        QCOMPARE(rows(lines), QStringList({"same"}));

        // After the child was closed, add builds a new one whose line field starts empty.
        QVERIFY(press(dialog, "add")); // a fresh one after a close
        QVERIFY(dialog->childDialog());
        QCOMPARE(state(find<QWidget>(dialog->childDialog(), "line")), QVariant(""));
        // Leaving with areaCancel inserts nothing, as the final check shows.
        QVERIFY(press(dialog, "areaCancel"));
    }));
    QCOMPARE(fixture.page.GetText(), QByteArray("<p>old</p>"));
}

void TestBuilderDialogs::addTextLineClosesWithItsBuilder()
{
    Fixture fixture;
    QPointer<BuilderDialog> add;
    QVERIFY(runDialog(fixture, DialogId::TextField, [&](BuilderDialog *dialog) {
        QVERIFY(apply(dialog, Inputs{{"tabs", 1}}));
        QVERIFY(press(dialog, "add"));
        add = dialog->childDialog();
        QVERIFY(add && add->isVisible());
        // Closing the builder hides its child at once, and the child is deleted by the time
        // runDialog returns.
        QVERIFY(dialog->close());
        QVERIFY(!add || !add->isVisible());
    }));
    QVERIFY(!add);
}

void TestBuilderDialogs::addOptionDialog()
{
    Fixture fixture;
    QVERIFY(runDialog(fixture, DialogId::Select, [&](BuilderDialog *dialog) {
        auto *values = find<QListWidget>(dialog, "values");
        auto *texts = find<QListWidget>(dialog, "texts");
        // Neither list has rows or current rows yet, so delete does nothing.
        QVERIFY(press(dialog, "delete")); // neither list has a current row
        QVERIFY(press(dialog, "add"));
        BuilderDialog *add = dialog->childDialog();
        QVERIFY(add);
        QCOMPARE(add->windowTitle(), QString("添加"));
        QVERIFY(!add->isModal());
        QCOMPARE(add->size(), QSize(303, 172));
        // The child's confirm button carries the same text as its title.
        QCOMPARE(find<QPushButton>(add, "ok")->text(), QString("添加"));

        QVERIFY(apply(add, Inputs{{"value", "1"}, {"text", "One"}}));
        // One confirm adds a pair, a row to each list, makes both rows current and empties the
        // child's fields, unlike the text-line child.
        QVERIFY(press(add, "ok"));
        QCOMPARE(rows(values), QStringList({"1"}));
        QCOMPARE(rows(texts), QStringList({"One"}));
        QCOMPARE(values->currentRow(), 0);
        QCOMPARE(texts->currentRow(), 0);
        QCOMPARE(state(find<QWidget>(add, "value")), QVariant(""));
        QCOMPARE(state(find<QWidget>(add, "text")), QVariant(""));
        QVERIFY(add->isVisible());

        for (const char *row : {"2", "3"}) {
            QVERIFY(apply(add, Inputs{{"value", row}, {"text", QString("t") + row}}));
            QVERIFY(press(add, "ok"));
        }
        // Right after the third addition both lists point at row 2, so delete removes the pair "3"
        // and "t3".
        QVERIFY(press(dialog, "delete")); // right after an addition: that pair goes
        QCOMPARE(rows(values), QStringList({"1", "2"}));
        QCOMPARE(rows(texts), QStringList({"One", "t2"}));
        QVERIFY(press(dialog, "delete")); // no current rows left
        QCOMPARE(rows(values), QStringList({"1", "2"}));
        QCOMPARE(rows(texts), QStringList({"One", "t2"}));

        // Options are written in list order, the value as an attribute and the text in quotes
        // between the tags.
        QVERIFY(press(dialog, "ok"));
    }));
    QCOMPARE(fixture.page.GetText(), QByteArray("<p><select size=\"1\" name=\"Combo1\">\r\n"
                                                "<option value=\"1\">\"One\"</option>\r\n"
                                                "<option value=\"2\">\"t2\"</option>\r\n"
                                                "</select></p>"));
}

void TestBuilderDialogs::selectDeleteAfterClickInOneList_data()
{
    QTest::addColumn<QString>("clicked"); // the list clicked after two additions
    QTest::addColumn<QByteArray>("options");

    // Each list loses its own current row; the rows behind pair up anew by position.
    QTest::newRow("value list clicked")
        << "values" << QByteArray("<option value=\"2\">\"One\"</option>\r\n");
    QTest::newRow("text list clicked")
        << "texts" << QByteArray("<option value=\"1\">\"Two\"</option>\r\n");
}

void TestBuilderDialogs::selectDeleteAfterClickInOneList()
{
    QFETCH(QString, clicked);
    QFETCH(QByteArray, options);

    Fixture fixture;
    QVERIFY(runDialog(fixture, DialogId::Select, [&](BuilderDialog *dialog) {
        QVERIFY(press(dialog, "add"));
        BuilderDialog *add = dialog->childDialog();
        QVERIFY(add);
        QVERIFY(apply(add, Inputs{{"value", "1"}, {"text", "One"}}));
        QVERIFY(press(add, "ok"));
        QVERIFY(apply(add, Inputs{{"value", "2"}, {"text", "Two"}}));
        QVERIFY(press(add, "ok"));
        auto *list = find<QListWidget>(dialog, clicked);
        clickRow(list, 0);
        QCOMPARE(list->currentRow(), 0);
        const QString other = clicked == "values" ? "texts" : "values";
        QCOMPARE(find<QListWidget>(dialog, other)->currentRow(), 1);
        // With values clicked, values loses row 0 and texts row 1, leaving "2" and "One"; with
        // texts clicked, values loses "2" and texts "One", leaving "1" and "Two".
        QVERIFY(press(dialog, "delete"));
        QVERIFY(press(dialog, "ok"));
    }));
    QCOMPARE(fixture.page.GetText(), "<p><select size=\"1\" name=\"Combo1\">\r\n" + options + "</select></p>");
}

void TestBuilderDialogs::editorBackground()
{
    Fixture fixture;
    QVERIFY(runDialog(fixture, DialogId::EditorBackground, [&](BuilderDialog *dialog) {
        auto *picker = find<ColourPicker>(dialog, "colour");
        QVERIFY(picker);
        // The picker starts white and the opening reports nothing.
        QCOMPARE(picker->colour(), QColor(Qt::white));
        QVERIFY(fixture.backgrounds.isEmpty()); // the picker alone changes nothing
        // ok reports the picker's colour through the callback and keeps the dialog open.
        QVERIFY(press(dialog, "ok"));
        // Changing the picker reports nothing until ok is pressed again.
        QVERIFY(picker->setColour(QColor(255, 0, 0)));
        QVERIFY(fixture.backgrounds.size() == 1);
        QVERIFY(press(dialog, "ok"));
        QVERIFY(dialog->isVisible());
        QVERIFY(picker->setColour(QColor(0, 0, 128)));
        QVERIFY(press(dialog, "ok"));
        // cancel closes without reporting, so three colours are reported in all.
        QVERIFY(press(dialog, "cancel"));
    }));
    QCOMPARE(fixture.backgrounds, QList<QColor>({Qt::white, QColor(255, 0, 0), QColor(0, 0, 128)}));
    QCOMPARE(fixture.page.GetText(), QByteArray("<p>old</p>"));
}

void TestBuilderDialogs::aboutDialog()
{
    Fixture fixture;
    bool leftOpen = true;
    QVERIFY(runDialog(fixture, DialogId::About, [&](BuilderDialog *dialog) {
        QStringList texts;
        // Every label must word-wrap.
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            texts.append(label->text());
            QVERIFY(label->wordWrap());
        }
        QVERIFY(texts.contains("软件名称： Zantry-网页优化系统"));
        QVERIFY(texts.contains("软件版本：2.0"));
        QVERIFY(texts.contains("软件设计： Zantry 开发组"));
        QVERIFY(texts.contains("当然，软件也还存在许多不足，这里期待着你的提出和建议，以便本软件能更好的帮助你工作，最后感谢你使用本软件！"));
        auto *frame = dialog->findChild<QGroupBox *>();
        QVERIFY(frame);
        QCOMPARE(frame->title(), QString("功能介绍："));
        // ok closes the dialog and changes nothing in the page.
        QVERIFY(press(dialog, "ok"));
    }, &leftOpen));
    QVERIFY(!leftOpen);
    QCOMPARE(fixture.page.GetText(), QByteArray("<p>old</p>"));
    QCOMPARE(fixture.page.Modified(), 0);
}

void TestBuilderDialogs::captionsFitTheirRectangles_data()
{
    QTest::addColumn<DialogId>("id");
    for (DialogId id : AllDialogs)
        QTest::newRow(qPrintable(dialogs::definition(id).name)) << id;
}

// No caption may be cut off: labels in the 12-pixel Song face, buttons in the interface face. A label that names a field
// (ends in a colon) must also stay on one line; longer texts may wrap inside their label.
void TestBuilderDialogs::captionsFitTheirRectangles()
{
    QFETCH(DialogId, id);
    // The text-field and select dialogs also check their child definitions, whose controls are not
    // in the parent's list.
    QList<const dialogs::DialogDefinition *> definitions = {&dialogs::definition(id)};
    if (id == DialogId::TextField)
        definitions.append(&dialogs::addTextLineDefinition());
    if (id == DialogId::Select)
        definitions.append(&dialogs::addOptionDefinition());

    // Labels are measured in the label font, buttons, radios and check boxes in the interface
    // font.
    const QFontMetrics metrics(appearance::labelFont());
    const QFontMetrics controlMetrics(appearance::uiFont());
    for (const dialogs::DialogDefinition *definition : definitions) {
        for (const dialogs::ControlDefinition &control : definition->controls) {
            const QString where = definition->name + " \"" + control.caption + "\"";
            const QRect &rect = control.rect;
            switch (control.kind) {
            case dialogs::ControlKind::Label: {
                // Measuring at the label's width with a height limit of 1000 lets the text wrap
                // freely; the height it needs must fit the rectangle.
                const QRect needed = metrics.boundingRect(0, 0, rect.width(), 1000, Qt::TextWordWrap, control.caption);
                QVERIFY2(needed.height() <= rect.height(), qPrintable(where + " wraps beyond its height"));
                // Either the full-width or the ASCII colon marks a label that names a field.
                const bool namesField = control.caption.endsWith(u'：') || control.caption.endsWith(u':');
                if (namesField)
                    QVERIFY2(metrics.horizontalAdvance(control.caption) <= rect.width(),
                             qPrintable(where + " does not fit on one line"));
                break;
            }
            case dialogs::ControlKind::Button:
                // A button needs its caption plus 4 pixels of width and one line of height.
                QVERIFY2(controlMetrics.horizontalAdvance(control.caption) + 4 <= rect.width(), qPrintable(where));
                QVERIFY2(controlMetrics.height() <= rect.height(), qPrintable(where));
                break;
            case dialogs::ControlKind::Radio:
            case dialogs::ControlKind::CheckBox:
                // The indicator and its gap take about 20 pixels before the caption.
                QVERIFY2(controlMetrics.horizontalAdvance(control.caption) + 20 <= rect.width(), qPrintable(where));
                break;
            default:
                break;
            }
        }
    }
}

QTEST_MAIN(TestBuilderDialogs)
#include "tst_builderdialogs.moc"
