// Long random use of the real window: menu and context-menu commands, toolbar buttons,
// builder dialogs filled with awkward values, typing, selections, the clipboard, the
// reference lists, resizes, new pages, saves and opens. After every step nothing is left
// open, every dialog of the seam was the expected one, the status bar shows the page as it
// is, and a step that inserts leaves exactly the bytes it should.
//
// CI runs one fixed seed. ZANTRY_RANDOM_SEED and ZANTRY_RANDOM_STEPS choose another run; a long
// one also needs more than Qt Test's five minutes per test function, e.g.
// ZANTRY_RANDOM_SEED=7 ZANTRY_RANDOM_STEPS=50000 QTEST_FUNCTION_TIMEOUT=3600000 ./ui_tst_randomuse
#include "core/pagefile/pagefile.h"
#include "core/search/pagesearch.h"
#include "core/page/pagestatus.h"
#include "core/page/templates.h"
#include "markup/compose.h"
#include "markup/referencelists.h"
#include "markup/snippets.h"
#include "support/scripteddialogs.h"
#include "ui/dialogs/builderdialog.h"
#include "ui/dialogs/colourpicker.h"
#include "ui/dialogs/dialogdefinitions.h"
#include "ui/find/findbar.h"
#include "ui/find/findcontroller.h"
#include "ui/findinfiles/findinfilescontroller.h"
#include "ui/findinfiles/findinfilespanel.h"
#include "support/foldersnapshot.h"
#include "ui/recovery/filechangebar.h"
#include "ui/mainwindow.h"
#include "ui/recovery/recoverycontroller.h"
#include "ui/referencepanel.h"
#include "ui/statusbar.h"
#include "ui/tabbedtoolbar.h"
#include "ui/tagedit/tageditcontroller.h"
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <QElapsedTimer>
#include <QDirIterator>
#include "ui/site/sitecontroller.h"
#include <array>
#include <functional>
#include <optional>

namespace {

// Used when ZANTRY_RANDOM_SEED is absent or is not an unsigned number, so such a run repeats the
// same sequence of random draws.
constexpr quint32 DefaultSeed = 20240613;
// Used when ZANTRY_RANDOM_STEPS is absent, not a number, or not above zero.
constexpr int DefaultSteps = 5000;
// A page longer than this is replaced by a new one, so that pasting a page into itself
// again and again cannot make the run slower and slower.
constexpr qsizetype LongPage = 96 * 1024;
// Only a step that hangs in a modal loop ever waits this long.
constexpr int WatchdogMs = 60000;

using CallKind = ScriptedDialogs::Kind;
using Answer = DialogSeam::Answer;

// step() maps each kind to one method. FindInFiles is the exception: it is handled inline there,
// because it has to pick the find or replace command first.
enum class StepKind { Command, FileCommand, Button, ContextMenu, Typing, Keys, Mouse, ReferenceList, ReferenceTab, Resize, FindBar, OutsideChange, FindInFiles, Site };

struct StepWeight
{
    StepKind kind;
    int weight;
};

// ZANTRY_RANDOM_SITE=0 leaves the site step out (to tell its faults from the others').
int weightOf(const StepWeight &w)
{
    // Only the exact value "0" removes the site step; any other value, or none, keeps its listed
    // weight.
    return w.kind == StepKind::Site && qEnvironmentVariable("ZANTRY_RANDOM_SITE") == QLatin1String("0") ? 0 : w.weight;
}

// The weights add up to 117, so a menu command comes up with a chance of 28 in 117. With the site
// step left out the total is 114.
constexpr StepWeight StepWeights[] = {
    {.kind = StepKind::Command, .weight = 28},
    // The file commands again, so that pages are saved and opened often.
    {.kind = StepKind::FileCommand, .weight = 6},
    {.kind = StepKind::Button, .weight = 20},
    {.kind = StepKind::ContextMenu, .weight = 6},
    {.kind = StepKind::Typing, .weight = 14},
    {.kind = StepKind::Keys, .weight = 10},
    {.kind = StepKind::Mouse, .weight = 8},
    {.kind = StepKind::ReferenceList, .weight = 8},
    {.kind = StepKind::ReferenceTab, .weight = 2},
    {.kind = StepKind::Resize, .weight = 4},
    {.kind = StepKind::FindBar, .weight = 4},
    // Another program writes or deletes the page's file between two steps.
    {.kind = StepKind::OutsideChange, .weight = 3},
    // 在文件中查找 or 在文件中替换 across a small site.
    {.kind = StepKind::FindInFiles, .weight = 1},
    // A small site beside the pages: opened, files renamed and moved and put back, its report.
    {.kind = StepKind::Site, .weight = 3},
};

// What the find bar step searches for and puts in: plain pieces, and regexes with groups,
// zero-length ones and broken ones.
const QStringList SearchPieces = {"a", "<", "p>", "中", "文字", "ab", " ", "&"};
const QStringList RegexPieces = {"<(/?)(\\w+)", "x*", "^", "$", "\\b", "[中文]+", ".", "(a|b)", "(", "\\r\\n"};
// The replacement texts include the empty one, text with backslash escapes and group references,
// and markup that opens an ASP block.
const QStringList ReplacementPieces = {"", "b", "中", "\\0", "[\\1]", "\\n", "\\t", "\\\\", "<%"};

// Pieces of awkward field values: markup characters, quotes, Chinese, characters beyond
// the BMP, blanks and tabs.
const QStringList ValuePieces = {
    "a", "Zq", "07", " ", "\"", "'", "<", ">", "&", "&amp;", "</a>", "<%", "%>", "\\", "中", "文字", "值：",
    "\t", "é", "€", QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\xA0\x80\x80"),
};
// Printable ASCII only, so QTest::keyClicks produces one UTF-8 byte per character and
// expectInsertion can predict the page exactly.
const QString TypedAscii = QStringLiteral("abcxyzABC0189 <>&\"'=/;:{}[]%!?#-_.,");
// These characters go in as an input-method commit, not as key clicks.
const QString TypedChinese = QStringLiteral("中文网页制作系统表格标题链接图片");

// Menu paths in the order undo, cut, copy, paste, delete. The context-menu check builds its list
// of expected enabled states in this same order, so the two lists have to be kept in step.
const QStringList EditItems = {"  编辑  /撤消", "  编辑  /剪切", "  编辑  /复制", "  编辑  /粘贴", "  编辑  /删除"};

// Line breaks as the editing area makes them when text is pasted: every break CR LF.
QString withCrLf(QString text)
{
    // The order matters. Existing CR LF pairs become LF first so they are not doubled, then lone
    // CRs become LF, then every LF becomes CR LF. For example "a\r\nb\rc\n" becomes "a\nb\rc\n",
    // then "a\nb\nc\n", then "a\r\nb\r\nc\r\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

// Byte positions as Scintilla reports them; a caret with nothing selected has start equal to end.
struct Selection
{
    long start = 0;
    long end = 0;
};

// A dialog of the seam the step will meet, with the answer to give it.
struct ExpectedCall
{
    // verify always compares the kind. The optional fields below are compared only when set;
    // answer is used only for a question, file answers file, folder and text calls, and font
    // answers a font call.
    CallKind kind{};
    std::optional<QString> title{};
    std::optional<QString> text{};
    std::optional<QString> textContains{};
    std::optional<QString> filter{};
    std::optional<QString> proposed{};
    Answer answer = Answer::Cancel;
    std::optional<QString> file{};
    std::optional<DialogSeam::FontChoice> font{};
};

// What the step must leave behind, as far as it is known.
struct Expectation
{
    // An empty optional means this is not checked. An empty modified lets verify work the flag out
    // from whether the page changed.
    std::optional<QByteArray> page{};
    std::optional<Selection> selection{};
    std::optional<int> modified{};
    QList<ExpectedCall> calls{};
    QList<QPair<QString, QByteArray>> files{}; // files that must hold these bytes
};

// The state of one open builder dialog as the user made it, read from nothing but what
// the test did to its controls.
struct DialogState
{
    // Points into the dialog table; values() walks its controls, so the definition has to outlive
    // the state.
    const dialogs::DialogDefinition *definition = nullptr;
    QHash<QString, QString> texts;      // edit boxes, by object name
    QHash<QString, int> current;        // combo boxes and list boxes
    QHash<QString, QStringList> items;  // list boxes
    QHash<QString, bool> checked;       // radio buttons and check boxes
    QColor colour;
    int page = -1;
    QString lastChosen; // what the dialog's own file dialog proposes

    // Starts from what the definition shows: edit boxes hold their default text, combos their
    // default index, lists their items with no row current (-1), and radio buttons and check boxes
    // are unchecked. page becomes 0 when there is a tab control and stays -1 otherwise. A preset
    // then overrides one field's current index.
    explicit DialogState(const dialogs::DialogDefinition &d) : definition(&d)
    {
        using K = dialogs::ControlKind;
        for (const dialogs::ControlDefinition &c : d.controls) {
            const QString name = c.objectName();
            switch (c.kind) {
            case K::Edit:
            case K::MultiLineEdit: texts[name] = c.text; break;
            case K::Combo: current[name] = c.current; break;
            case K::List: items[name] = c.items; current[name] = -1; break;
            case K::Radio:
            case K::CheckBox: checked[name] = false; break;
            case K::TabControl: page = 0; break;
            default: break;
            }
        }
        if (!d.preset.field.isEmpty())
            current[d.preset.field] = d.preset.index;
    }

    // The values a confirm on the current page reads.
    markup::FieldValues values() const
    {
        using K = dialogs::ControlKind;
        markup::FieldValues fields;
        for (const dialogs::ControlDefinition &c : definition->controls) {
            // Controls without a key feed no field. A control on another tab page is skipped,
            // while one with page -1 counts on every page.
            if (c.key.isEmpty() || (c.page != -1 && c.page != page))
                continue;
            const QString name = c.objectName();
            switch (c.kind) {
            case K::Edit: fields.setText(c.key, texts.value(name)); break;
            // A multi-line box's text is given CR LF breaks, as the composed markup is expected to
            // carry them.
            case K::MultiLineEdit: fields.setText(c.key, withCrLf(texts.value(name))); break;
            case K::Combo: {
                const int index = current.value(name, -1);
                // A combo with no current index (-1) gives an empty text rather than an item.
                fields.setText(c.key, index >= 0 ? c.items.at(index) : QString());
                break;
            }
            case K::List: {
                const QStringList rows = items.value(name);
                const int index = current.value(name, -1);
                // A list gives both its rows and the text of its current row; no current row gives
                // an empty text.
                fields.setItems(c.key, rows);
                fields.setText(c.key, index >= 0 ? rows.at(index) : QString());
                break;
            }
            case K::Radio:
            case K::CheckBox: fields.setChecked(c.key, checked.value(name)); break;
            default: break;
            }
        }
        return fields;
    }
};

// The buttons that end what the user does in a dialog, or try to.
bool isFinishing(dialogs::Action action)
{
    using A = dialogs::Action;
    // These are the buttons driveDialog keeps for the last action of a round. AppendRows and
    // ApplyBackground count here even though pressing them need not close the dialog, hence "or
    // try to".
    return action == A::Confirm || action == A::Close || action == A::ApplyBackground || action == A::AppendRows;
}

// The button Enter presses: the first confirming button on the page shown.
const dialogs::ControlDefinition *defaultButton(const DialogState &state)
{
    using A = dialogs::Action;
    // The first match in definition order wins. Only buttons whose page equals the shown page are
    // considered, and Close is not among the actions looked for. A null result makes driveDialog
    // press Enter and expect no default button.
    for (const dialogs::ControlDefinition &c : state.definition->controls)
        if (c.kind == dialogs::ControlKind::Button && c.page == state.page
            && (c.click.action == A::Confirm || c.click.action == A::AppendRows || c.click.action == A::ApplyBackground))
            return &c;
    return nullptr;
}

// A double-click as the mouse makes it: press, release, double-click, release.
// QTest::mouseDClick alone leaves the button down, and the editor would go on selecting.
void doubleClick(QWidget *widget, QPoint at)
{
    // Press and release first give the editor a completed single click before the double-click
    // event, as real mouse input does.
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Rejects every modal dialog and closes every popup, so that no modal loop is left hanging.
void closeEverything()
{
    // Each round handles one widget, and ten rounds bound the loop if closing one leaves something
    // open. Popups go first, since a menu can sit above a modal dialog.
    for (int guard = 0; guard < 10; ++guard) {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            continue;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

} // namespace

// One run: the window, the seam, the model of what the window must show, and the steps.
class RandomUse
{
public:
    // Reads the command table and finds each command's action and each toolbar button; start()
    // then fails if any of them is missing.
    explicit RandomUse(quint32 seed);
    // Needs a usable temporary directory, every action and button found, and the window exposed;
    // the run does not begin otherwise.
    bool start();
    // One random step and its checks; failures are reported through QTest.
    void step(int index);
    // Holds the last 40 step descriptions, printed when a step fails.
    QStringList recentSteps() const { return m_log; }
    QString counts() const;

private:
    // The kinds of steps.
    void runCommand(bool fileOnly = false);
    void clickButton();
    void contextMenu();
    void typeText();
    void pressKeys();
    void clickEditor();
    void doubleClickReference();
    void switchReferenceTab();
    void resizeWindow();
    void useFindBar();
    void replaceLongPage();
    void changeFileOutside();
    void useSite();
    QString makeSite();

    // What an action of the command table does, planned before `fire` runs it.
    void perform(const Action &action, bool enabled, const std::function<void()> &fire);
    void runPart(const Action &action, const std::function<void()> &fire);
    void editTagUnchanged(const std::function<void()> &fire);
    void findInFiles(const std::function<void()> &fire);
    void runEdit(int command, const std::function<void()> &fire);
    void runFile(int command, const std::function<void()> &fire, bool forceNo = false);
    void runDialog(DialogId id, const std::function<void()> &fire);
    void driveDialog(BuilderDialog *dialog, DialogState &state, QByteArray &inserted, bool &replaced);
    void driveChild(BuilderDialog *owner, DialogState &ownerState);
    void pressButton(QWidget *dialog, DialogState &state, const dialogs::ControlDefinition &control,
                     QByteArray &inserted, bool &replaced, bool byEnter = false);

    // The seam's dialogs.
    bool planPrompt(const QByteArray &page, bool forceNo = false);
    bool planSave(const QByteArray &page);
    void expect(ExpectedCall call);
    QString randomSavePath();

    void expectInsertion(const QByteArray &inserted);
    void verify();
    void checkStatus();

    QString randomValue(bool multiLine);
    std::optional<QPoint> visiblePoint(QWidget *widget);
    // Returns 0 for an empty range instead of asking the generator for a bound of zero.
    int pick(int n) { return n > 0 ? int(m_rng.bounded(n)) : 0; }
    // bounded(100) gives 0 to 99, so chance(30) is true for 30 of the 100 values.
    bool chance(int percent) { return int(m_rng.bounded(100)) < percent; }
    QByteArray page() { return m_window.page().GetText(); }
    Selection selection();
    void note(const QString &what) { m_step += QStringLiteral(" | ") + what; }

    // Every random decision in the run draws from this one generator in order, so the same seed
    // gives the same sequence of draws.
    QRandomGenerator m_rng;
    // Holds saved pages, the "folder" directory used as a save and open target that is a
    // directory, and the site of the site step.
    QTemporaryDir m_dir;
    // Kept apart from m_dir; findInFiles writes its three files here once and checks afterwards
    // that they are unchanged.
    QTemporaryDir m_site; // a small site for 在文件中查找 and 在文件中替换
    // Declared before m_window, so it is already constructed when the window is given its address.
    ScriptedDialogs m_seam;
    MainWindow m_window{&m_seam};

    // id is empty for commands whose table row has none. action is null when no menu item has the
    // path, which start() rejects.
    struct Command
    {
        QString path;
        QAction *action;
        Action what;
        QString id{};
    };
    struct Button
    {
        QToolButton *button;
        int tab;
        Action what;
    };
    QList<Command> m_commands;
    QList<Button> m_buttons;

    // The model.
    int m_modified = 1;
    // The format the page must report. A new page resets it, and opening or reloading a file takes
    // the decoded format.
    PageFormat m_format;
    QString m_commonFile;     // the name MainCommonDialog proposes next
    QStringList m_savedFiles; // pages written during the run
    // Numbers the new file names randomSavePath makes, so each new save path is distinct.
    int m_nextFile = 0;

    // The current step.
    Expectation m_expect;
    QByteArray m_before;
    // The seam's calls before this index belong to earlier steps; verify compares only the ones
    // after it.
    qsizetype m_callsBefore = 0;
    QString m_step;
    // Set by runCommand, contextMenu and the find-in-files step; runPart decides what a part
    // command does from it.
    QString m_partId; // the id of the part command a step runs
    QStringList m_log;
    // Counts of each kind of step and outcome, for the summary a finished run prints.
    QHash<QString, int> m_counts;
};

RandomUse::RandomUse(quint32 seed) : m_rng(seed)
{
    // The window is already built when the constructor body runs, so its menu actions and toolbar
    // can be looked up here.
    for (const CommandRow &row : commandtable::rows()) {
        if (row.kind == CommandRow::Kind::Command) {
            const QString path = QString::fromUtf8(row.path);
            m_commands.append({path, m_window.menuAction(path), row.action, QString::fromUtf8(row.id)});
        } else if (row.kind == CommandRow::Kind::Button) {
            // Called for its effect of creating the tab's buttons; the lookup by name below finds
            // nothing on a tab that has not been built.
            m_window.toolbar()->buttons(row.tab); // a tab not yet opened has no buttons to find
            // Buttons are found by the object name "button_<tab>_<left>", where left is the table
            // row's position field.
            auto *button = m_window.toolbar()->findChild<QToolButton *>(QStringLiteral("button_%1_%2").arg(row.tab).arg(row.left));
            m_buttons.append({button, row.tab, row.action});
        }
    }
}

bool RandomUse::start()
{

    // The "folder" subdirectory exists so that saving or opening a directory can be tried.
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir("folder"))
        return false;
    for (const Command &c : std::as_const(m_commands))
        if (!c.action)
            return false;
    for (const Button &b : std::as_const(m_buttons))
        if (!b.button)
            return false;
    // Typing is modelled byte for byte; the lists and end tags it brings have tests of their own.
    if (auto *tags = m_window.findChild<TagEditController *>()) {
        tags->setAutoComplete(false);
        tags->setAutoEndTag(false);
    }
    m_window.show();
    return QTest::qWaitForWindowExposed(&m_window);
}

QString RandomUse::counts() const
{
    // QHash order is arbitrary, so the parts are sorted to make the summary the same on each run.
    QStringList parts;
    for (auto it = m_counts.begin(); it != m_counts.end(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    parts.sort();
    return parts.join(QStringLiteral(", "));
}

Selection RandomUse::selection()
{
    QsciScintilla *e = m_window.editor();
    return {e->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), e->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)};
}

void RandomUse::step(int index)
{
    m_expect = {};
    // Both the expected page and the modified flag are judged against the page as it was before
    // the step.
    m_before = page();
    m_callsBefore = m_seam.calls().size();
    m_step = QStringLiteral("#%1").arg(index);

    QTimer watchdog;
    watchdog.setSingleShot(true);
    // The timer can only fire while an event loop runs. A step stuck in a modal loop keeps one
    // running, so the timeout fails the test and closes the dialogs, letting exec return. The
    // timer dies with the step, so it never fires in a later one.
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        QTest::qFail("a step hung in a modal loop", __FILE__, __LINE__);
        closeEverything();
    });
    watchdog.start(WatchdogMs);

    // A page over LongPage is always replaced with a new one instead of taking a random step.
    if (m_before.size() > LongPage) {
        replaceLongPage();
    } else {
        int total = 0;
        for (const StepWeight &w : StepWeights)
            total += weightOf(w);
        // The roll falls in [0, total) and each weight is subtracted until the roll lies inside
        // one. For example, 40 passes Command (28, leaving 12) and FileCommand (6, leaving 6),
        // then lands on Button. A kind whose weight is 0 is never chosen.
        int roll = pick(total);
        StepKind kind = StepKind::Command;
        for (const StepWeight &w : StepWeights) {
            if (roll < weightOf(w)) {
                kind = w.kind;
                break;
            }
            roll -= weightOf(w);
        }
        switch (kind) {
        case StepKind::Command: runCommand(); break;
        case StepKind::FileCommand: runCommand(true); break;
        case StepKind::Button: clickButton(); break;
        case StepKind::ContextMenu: contextMenu(); break;
        case StepKind::Typing: typeText(); break;
        case StepKind::Keys: pressKeys(); break;
        case StepKind::Mouse: clickEditor(); break;
        case StepKind::ReferenceList: doubleClickReference(); break;
        case StepKind::ReferenceTab: switchReferenceTab(); break;
        case StepKind::Resize: resizeWindow(); break;
        case StepKind::FindBar: useFindBar(); break;
        case StepKind::OutsideChange: changeFileOutside(); break;
        case StepKind::FindInFiles: {
            const bool replace = chance(50);
            m_partId = replace ? QStringLiteral("findInFiles.replace") : QStringLiteral("findInFiles.find");
            m_step += replace ? QStringLiteral(" 在文件中替换") : QStringLiteral(" 在文件中查找");
            QAction *action = m_window.commandAction(m_partId);
            // m_partId is set first because findInFiles, like runPart, follows the part command in
            // it.
            findInFiles([action] { action->trigger(); });
            break;
        }
        case StepKind::Site: useSite(); break;
        }
    }
    m_log.append(m_step);
    if (m_log.size() > 40)
        m_log.removeFirst();
    // After a failed check the window may be half way through a flow, so any dialogs are closed
    // and the step's own checks are skipped; randomUse stops the run on the failure.
    if (QTest::currentTestFailed()) {
        closeEverything();
        return;
    }
    verify();
}

// --- Steps ------------------------------------------------------------------------------

// A point of the widget that the user can see and click; none when a small window hides it.
std::optional<QPoint> RandomUse::visiblePoint(QWidget *widget)
{
    // A hidden widget gives an empty region, and the search ends at once with no point.
    const QRegion visible = widget->isVisible() ? widget->visibleRegion() : QRegion();
    const QRect bounds = visible.boundingRect();
    // Up to eight random points of the bounding rectangle are tried, and only one inside the
    // visible region is kept, since that region need not be a rectangle. When all eight miss,
    // there is no point even if part of the widget shows.
    for (int attempt = 0; attempt < 8 && !bounds.isEmpty(); ++attempt) {
        const QPoint at(bounds.x() + pick(bounds.width()), bounds.y() + pick(bounds.height()));
        if (visible.contains(at))
            return at;
    }
    return std::nullopt;
}

void RandomUse::runCommand(bool fileOnly)
{
    QList<const Command *> choice;
    for (const Command &c : std::as_const(m_commands))
        if ((!fileOnly || c.what.kind == Action::Kind::File || c.what.kind == Action::Kind::Close)
            && c.what.kind != Action::Kind::Part)
            choice.append(&c);
    const Command &c = *choice.at(pick(int(choice.size())));
    m_step += QStringLiteral(" menu ") + c.path.simplified();
    ++m_counts[QStringLiteral("menu")];
    m_partId = c.id;
    // The enabled state is read before firing, so perform can tell a disabled command, which must
    // change nothing, from one that runs.
    perform(c.what, c.action->isEnabled(), [&] { c.action->trigger(); });
}

void RandomUse::clickButton()
{
    const Button &b = m_buttons.at(pick(int(m_buttons.size())));
    TabbedToolbar *bar = m_window.toolbar();
    m_step += QStringLiteral(" button %1/%2").arg(b.tab).arg(b.button->toolTip());
    ++m_counts[QStringLiteral("button")];
    const QRect tab = bar->tabBar()->tabRect(b.tab);
    // The tab is clicked only where its centre can be seen; otherwise the index is set directly so
    // the button can still be tried.
    if (bar->tabBar()->visibleRegion().contains(tab.center()))
        QTest::mouseClick(bar->tabBar(), Qt::LeftButton, {}, tab.center());
    if (bar->currentIndex() != b.tab)
        bar->setCurrentIndex(b.tab);
    const std::optional<QPoint> at = visiblePoint(b.button);
    if (!at) {
        note(QStringLiteral("out of sight"));
        // When the button cannot be seen nothing is clicked, and the page must stay as it was.
        m_expect.page = m_before;
        return;
    }
    perform(b.what, true, [&] { QTest::mouseClick(b.button, Qt::LeftButton, {}, *at); });
}

void RandomUse::contextMenu()
{
    QWidget *viewport = m_window.editor()->viewport();
    const std::optional<QPoint> point = visiblePoint(viewport);
    if (!point) {
        m_step += QStringLiteral(" no editor in sight to right-click");
        m_expect.page = m_before;
        return;
    }
    const QPoint at = *point;
    m_step += QStringLiteral(" context menu at %1,%2").arg(at.x()).arg(at.y());
    ++m_counts[QStringLiteral("context menu")];
    bool popped = false;
    QTimer answer;
    answer.setSingleShot(true);
    // The zero-delay timer first fires inside the menu's own event loop, which the right-button
    // release starts. The scope guard closes the menu and any dialog whenever the handler returns,
    // including after a failed check.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        const auto cleanup = qScopeGuard(closeEverything);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY2(menu == m_window.contextMenu(), "the right-button release showed no context menu");
        popped = true;
        // The 编辑 items follow the page and the clipboard as they are now.
        const QMimeData *clip = QApplication::clipboard()->mimeData();
        const bool selected = m_window.page().GetSelectionLength() > 0;
        // The states of undo, cut, copy, paste and delete, in EditItems order: undo follows
        // CanUndo, paste follows whether the clipboard has text, and the other three follow
        // whether there is a selection.
        const QList<bool> states = {m_window.page().CanUndo(), selected, selected, clip && clip->hasText(), selected};
        for (int i = 0; i < EditItems.size(); ++i)
            QCOMPARE(m_window.menuAction(EditItems[i])->isEnabled(), states[i]);
        QList<QAction *> items;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            // Every non-separator item the menu shows must be enabled.
            QVERIFY(a->isEnabled());
            items << a;
        }
        // One more value than there are items, so the highest value closes the menu without
        // choosing.
        const int choice = pick(int(items.size()) + 1);
        if (choice == items.size()) {
            note(QStringLiteral("closed"));
            return;
        }
        QAction *chosen = items[choice];
        note(chosen->text());
        const Command *command = nullptr;
        for (const Command &c : std::as_const(m_commands))
            if (c.action == chosen)
                command = &c;
        QVERIFY(command);
        // A part command goes through runPart; every other item of this menu has to be an edit
        // command.
        if (command->what.kind == Action::Kind::Part) {
            m_partId = command->id;
            runPart(command->what, [&] { chosen->trigger(); });
            return;
        }
        QCOMPARE(command->what.kind, Action::Kind::Edit);
        runEdit(command->what.arg, [&] { chosen->trigger(); });
    });
    answer.start(0);
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    // Stopped so that a timer which never fired cannot go off in a later step; popped then stays
    // false and the step fails.
    answer.stop();
    if (!QTest::currentTestFailed())
        QVERIFY2(popped, "no context menu");
}

void RandomUse::typeText()
{
    QsciScintilla *editor = m_window.editor();
    ++m_counts[QStringLiteral("typing")];
    QString typed;
    // Values 0 and 1 type ASCII (two chances in five), 2 commits Chinese, 3 presses Return, and 4
    // presses Tab.
    switch (pick(5)) {
    case 0:
    case 1: {
        const int n = 1 + pick(24);
        for (int i = 0; i < n; ++i)
            typed += TypedAscii.at(pick(int(TypedAscii.size())));
        // The expectation is taken before typing, because expectInsertion reads the page and the
        // selection as they are now.
        expectInsertion(typed.toUtf8());
        QTest::keyClicks(editor, typed);
        break;
    }
    case 2: {
        // Chinese comes from an input method as a committed string.
        const int n = 1 + pick(6);
        for (int i = 0; i < n; ++i)
            typed += TypedChinese.at(pick(int(TypedChinese.size())));
        expectInsertion(typed.toUtf8());
        QInputMethodEvent event;
        event.setCommitString(typed);
        QApplication::sendEvent(editor, &event);
        break;
    }
    case 3:
        // Return is expected to insert CR LF, the page's line break.
        typed = QStringLiteral("\r\n");
        expectInsertion(typed.toUtf8());
        QTest::keyClick(editor, Qt::Key_Return);
        break;
    default: {
        typed = QStringLiteral("\t");
        // Over a selection of several lines Tab indents them, as code editors do.
        const Selection sel = selection();
        const QByteArray selected = m_before.mid(sel.start, sel.end - sel.start);
        // Within a line's leading blanks Tab moves the indentation to the next tab stop instead.
        qsizetype lineStart = sel.start;
        // Walks back to just after the previous CR or LF, or to the start of the page.
        while (lineStart > 0 && m_before[lineStart - 1] != '\n' && m_before[lineStart - 1] != '\r')
            --lineStart;
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        // The caret is in the indentation when everything from the line start up to it is blank,
        // and either something blank lies before it or a blank follows it. In "  ab" a caret at 1
        // indents the line, a caret at 0 with a blank after it indents too, and a caret at 0
        // before "a" inserts a tab.
        const bool inIndentation = std::all_of(m_before.cbegin() + lineStart, m_before.cbegin() + sel.start, blank)
            && (sel.start > lineStart || (sel.end < m_before.size() && blank(m_before.at(qsizetype(sel.end)))));
        // For the two indenting cases no page is predicted; verify then only requires Modified()
        // to follow whether the page changed.
        if (selected.contains('\n') || selected.contains('\r'))
            note(QStringLiteral("indents"));
        else if (inIndentation)
            note(QStringLiteral("indents the line"));
        else
            expectInsertion(typed.toUtf8());
        QTest::keyClick(editor, Qt::Key_Tab);
        break;
    }
    }
    m_step += QStringLiteral(" type \"%1\"").arg(typed.left(30));
}

void RandomUse::pressKeys()
{
    static const Qt::Key Moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home,
                                    Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
    QsciScintilla *editor = m_window.editor();
    ++m_counts[QStringLiteral("keys")];
    const int n = 1 + pick(6);
    bool edits = false;
    for (int i = 0; i < n; ++i) {
        // A user's keys come with a repaint between them, as steps do.
        editor->viewport()->repaint();
        // Of 20 values, 0 and 1 delete a character (one in ten), 2 and 3 jump to the start or end
        // of the page with Ctrl, sometimes extending the selection, and the rest are plain moves
        // with Shift four times in ten.
        const int roll = pick(20);
        if (roll < 2) {
            QTest::keyClick(editor, roll == 0 ? Qt::Key_Backspace : Qt::Key_Delete);
            edits = true;
        } else if (roll < 4) {
            QTest::keyClick(editor, roll == 2 ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier | (chance(50) ? Qt::ShiftModifier : Qt::NoModifier));
        } else {
            QTest::keyClick(editor, Moves[pick(int(std::size(Moves)))], chance(40) ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }
    m_step += QStringLiteral(" %1 keys%2").arg(n).arg(edits ? QStringLiteral(" with deletions") : QString());
    // Moves alone never change the page; with deletions the page is not predicted.
    if (!edits)
        m_expect.page = m_before;
}

void RandomUse::clickEditor()
{
    QWidget *viewport = m_window.editor()->viewport();
    // Set before the visibility check, so a step that cannot click also expects an unchanged page.
    m_expect.page = m_before;
    const std::optional<QPoint> point = visiblePoint(viewport);
    if (!point) {
        m_step += QStringLiteral(" no editor in sight to click");
        return;
    }
    const QPoint at = *point;
    ++m_counts[QStringLiteral("mouse")];
    // Clicks without moving never start a drag of the selection.
    switch (pick(3)) {
    case 0:
        m_step += QStringLiteral(" click %1,%2").arg(at.x()).arg(at.y());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        break;
    case 1:
        m_step += QStringLiteral(" shift-click %1,%2").arg(at.x()).arg(at.y());
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at);
        break;
    default:
        m_step += QStringLiteral(" double-click %1,%2").arg(at.x()).arg(at.y());
        doubleClick(viewport, at);
        break;
    }
}

void RandomUse::doubleClickReference()
{
    ReferencePanel *panel = m_window.referencePanel();
    const int tab = panel->currentIndex();
    QListWidget *list = panel->list(tab);
    ++m_counts[QStringLiteral("reference list")];
    // Somewhere the user can see: on an entry scrolled into view, or anywhere on the list.
    std::optional<QPoint> point = visiblePoint(list->viewport());
    if (!point) {
        m_step += QStringLiteral(" no reference list in sight");
        m_expect.page = m_before;
        return;
    }
    QPoint at = *point;
    // Most of the time an entry is scrolled into view and aimed at. The target is the centre of
    // its visible part; when none of it shows, the random point is kept.
    if (chance(80) && list->count() > 0) {
        QListWidgetItem *item = list->item(pick(list->count()));
        list->scrollToItem(item);
        const QRect shown = list->visualItemRect(item) & list->viewport()->visibleRegion().boundingRect();
        if (!shown.isEmpty())
            at = shown.center();
    }
    // A double-click on an entry inserts it; elsewhere on a list of the first kind, the
    // entry that was current.
    QListWidgetItem *hit = list->itemAt(at);
    QListWidgetItem *current = list->currentItem();
    std::optional<QString> inserted;
    switch (markup::referenceLists().at(tab).doubleClick) {
    case markup::ReferenceList::DoubleClick::AnyOnList:
        // With no entry under the point, the current item's text goes in, and with neither an
        // empty text does. An empty insertion still removes a selection, and expectInsertion
        // counts that as an edit.
        inserted = hit ? hit->text() : current ? current->text() : QString();
        break;
    case markup::ReferenceList::DoubleClick::OnEntry:
        if (hit)
            inserted = hit->text();
        break;
    case markup::ReferenceList::DoubleClick::None:
        break;
    }
    m_step += QStringLiteral(" double-click list %1 on \"%2\"").arg(tab).arg(hit ? hit->text().left(30) : QStringLiteral("(no entry)"));
    if (inserted)
        expectInsertion(inserted->toUtf8());
    else
        m_expect.page = m_before;
    doubleClick(list->viewport(), at);
}

void RandomUse::switchReferenceTab()
{
    ReferencePanel *panel = m_window.referencePanel();
    const int tab = pick(panel->count());
    QTabBar *bar = panel->tabBar();
    const QRect rect = bar->tabRect(tab);
    m_step += QStringLiteral(" reference tab %1").arg(tab);
    ++m_counts[QStringLiteral("reference tab")];
    m_expect.page = m_before;
    // The page stays the same either way; a tab that cannot be seen is not clicked.
    if (!bar->isVisible() || !bar->visibleRegion().contains(rect.center()))
        return; // squeezed out of sight by a small window
    QTest::mouseClick(bar, Qt::LeftButton, {}, rect.center());
    QCOMPARE(panel->currentIndex(), tab);
}

void RandomUse::resizeWindow()
{
    // Mostly ordinary sizes from 500 by 350 up to 1299 by 949; otherwise small ones from 60 by 40
    // up to 509 by 359, which can hide the editor, the lists and toolbar buttons. The steps that
    // click check for this with visiblePoint.
    const QSize size = chance(80) ? QSize(500 + pick(800), 350 + pick(600)) : QSize(60 + pick(450), 40 + pick(320));
    m_step += QStringLiteral(" resize %1x%2").arg(size.width()).arg(size.height());
    ++m_counts[QStringLiteral("resize")];
    m_expect.page = m_before;
    m_window.resize(size);
}

namespace {
// Whether 全部替换 puts anything into the page: a match to take out or text to put in.
bool replacesAnything(const QByteArray &page, const pagesearch::Pattern &pattern, const pagesearch::Replacement &with,
                      qint64 from, qint64 to)
{
    // Runs the job to completion in steps of a large budget and then looks at each replaced piece.
    // For example, an empty match replaced by an empty text gives a piece with from equal to to
    // and no bytes, which puts nothing in.
    pagesearch::ReplaceAll job(pattern, with, page, from, to);
    QElapsedTimer timer;
    timer.start();
    while (!job.step(timer, 1000000)) {
    }
    for (const pagesearch::ReplacedPiece &piece : job.takePieces()) {
        if (piece.to > piece.from || !piece.bytes.isEmpty())
            return true;
    }
    return false;
}
}

// Opens the bar, types a search, moves through the matches, sometimes replaces them all (the
// page must then be what the search engine makes of it, within the pinned range if any), and
// closes it with Esc.
void RandomUse::useFindBar()
{
    ++m_counts[QStringLiteral("find bar")];
    auto *find = m_window.findChild<FindController *>();
    QVERIFY(find);
    const bool replace = chance(60);
    // Replace mode comes up six times in ten, and the other four open plain find.
    m_window.commandAction(replace ? QStringLiteral("find.replace") : QStringLiteral("find.open"))->trigger();
    FindBar *bar = find->bar();
    QVERIFY(bar->isVisible());
    const pagesearch::Options options{.caseSensitive = chance(30), .wholeWord = chance(20), .regex = chance(40)};
    bar->setOptions(options);
    const QStringList &pieces = options.regex ? RegexPieces : SearchPieces;
    const QString search = pieces.at(pick(int(pieces.size())));
    bar->searchField()->clear();
    // The search goes in as key events carrying text, one per character, so the field reacts as it
    // does to typing rather than to setText.
    for (const QChar c : search) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(bar->searchField(), &press);
    }
    m_step += QStringLiteral(" find \"%1\"%2%3").arg(search, options.regex ? QStringLiteral(" regex") : QString(),
                                                      find->rangeFrom() >= 0 ? QStringLiteral(" in range") : QString());
    // Zero to three Returns, some with Shift, step through the matches; none of them may change
    // the page.
    for (int i = pick(4); i > 0; --i)
        QTest::keyClick(bar->searchField(), Qt::Key_Return, chance(30) ? Qt::ShiftModifier : Qt::NoModifier);
    m_expect.page = m_before;
    const pagesearch::Pattern pattern(search, options);
    if (replace && chance(70)) {
        const QString with = ReplacementPieces.at(pick(int(ReplacementPieces.size())));
        bar->replacementField()->setText(with);
        qint64 count = 0;
        // With a pinned range the replacement is limited to it; otherwise it covers the whole page
        // (from 0 to -1).
        const qint64 from = find->rangeFrom() >= 0 ? find->rangeFrom() : 0;
        const qint64 to = find->rangeFrom() >= 0 ? find->rangeTo() : -1;
        // The search engine's own result is the expected page, and count is the number it reports
        // for the note.
        m_expect.page = pagesearch::replaced(m_before, pattern, pagesearch::Replacement(with, options.regex), from, to, &count);
        note(QStringLiteral("replace all by \"%1\": %2").arg(with).arg(count));
        bar->findChild<QPushButton *>(QStringLiteral("replaceAll"))->click();
        // Replace All may run in pieces; this finishes it before the page and the label are read.
        find->finishPendingWork();
        // An invalid pattern such as an unbalanced "(" reports no count, so the label is checked
        // only for valid ones.
        if (pattern.isValid()) {
            QCOMPARE(bar->noteLabel()->text(), QStringLiteral("已替换 %1 处").arg(count));
            // A replacement that went in is an edit even where its text is the match's own
            // ("\\0"); only empty matches replaced by nothing put nothing in.
            if (count > 0 && replacesAnything(m_before, pattern, pagesearch::Replacement(with, options.regex), from, to))
                m_expect.modified = 1;
        }
    }
    // Escape must hide the bar and drop any pinned range.
    QTest::keyClick(bar->searchField(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(find->rangeFrom(), -1);
}

// Another program writes new bytes, the same bytes or deletes the page's file; the window looks
// as when it is activated. A page without unsaved edits is reloaded, one with edits gets the
// bar and the user answers it; a deleted file leaves the page as it was, unsaved.
void RandomUse::changeFileOutside()
{
    m_expect.page = m_before;
    const QString path = m_window.session().path();
    // Only a page saved to a file that still exists can be changed from outside.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        note(QStringLiteral("no page file to change"));
        return;
    }
    ++m_counts[QStringLiteral("outside change")];
    RecoveryController &recovery = *m_window.recovery();
    FileChangeBar *bar = recovery.bar();
    const bool unsaved = m_window.session().isModified();
    // Clicks the first visible button with the caption and returns true; false means the bar did
    // not offer that answer.
    const auto click = [bar](const QString &caption) {
        for (QPushButton *b : bar->findChildren<QPushButton *>())
            if (b->text() == caption && b->isVisible())
                return b->click(), true;
        return false;
    };
    // 15 in 100 write the same bytes, 70 write new ones, and 15 delete the file.
    const int roll = pick(100);
    if (roll < 15) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray same = file.readAll();
        file.close();
        // Writing the same bytes is only a no-change case when they match the stamp the keeper
        // holds. If the user kept their page over an earlier change, the file already differs from
        // that stamp.
        if (FileStamp::hashOf(same) != recovery.keeper().fileStamp().hash)
            return; // the user kept their page over an earlier change; not this case
        note(QStringLiteral("same bytes written from outside"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(same) == same.size());
        file.close();
        recovery.keeper().checkFile();
        // With the content unchanged, the check must not show the bar.
        QVERIFY(bar->isHidden());
        return;
    }
    if (roll < 85) {
        const QByteArray bytes = "<p>" + QByteArray::number(m_rng.generate()) + randomValue(false).toUtf8() + "</p>\r\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        recovery.keeper().checkFile();
        QVERIFY(!bar->isHidden());
        // Decoding the written bytes predicts the page and format that a reload brings.
        const DecodedPage decoded = pagefile::decode(bytes);
        if (!unsaved) {
            note(QStringLiteral("changed outside, reloaded"));
            QCOMPARE(bar->kind(), FileChangeBar::Kind::Reloaded);
            m_expect.page = decoded.document;
            m_format = decoded.format;
            // The reloaded notice is hidden here so the next step starts without a bar.
            bar->hide();
        } else if (chance(50)) {
            note(QStringLiteral("changed outside, 重新载入"));
            QCOMPARE(bar->kind(), FileChangeBar::Kind::ChangedWithEdits);
            QVERIFY(click(QStringLiteral("重新载入")));
            m_expect.page = decoded.document;
            m_format = decoded.format;
        } else {
            note(QStringLiteral("changed outside, 保留我的"));
            QCOMPARE(bar->kind(), FileChangeBar::Kind::ChangedWithEdits);
            QVERIFY(click(QStringLiteral("保留我的")));
        }
        QVERIFY(bar->isHidden());
        return;
    }
    note(QStringLiteral("deleted outside"));
    QVERIFY(QFile::remove(path));
    recovery.keeper().checkFile();
    QCOMPARE(bar->kind(), FileChangeBar::Kind::Removed);
    QVERIFY(!bar->isHidden());
    // The page survives the deletion but no longer has a file behind it, so it must count as
    // modified.
    QVERIFY(m_window.session().isModified());
    m_expect.modified = 1;
    QVERIFY(click(QStringLiteral("关闭")));
}

// A site of a few pages that link to one another and to a picture and a style sheet.
QString RandomUse::makeSite()
{
    // The site lives inside m_dir, apart from the saved pages.
    const QString root = m_dir.filePath(QStringLiteral("site"));
    const QList<QPair<QString, QByteArray>> files = {
        {"index.html", "<html><head><link rel=\"stylesheet\" href=\"css/site.css\"></head>\r\n"
                       "<body><a href=\"news/a.html\">a</a><img src=\"pics/p.gif\"></body></html>\r\n"},
        {"news/a.html", "<a href=\"../index.html\">home</a><img src=\"/pics/p.gif\">\n"},
        {"news/b.asp", "<!--#include file=\"../inc/top.inc\"--><a href=\"a.html#x\">a</a>\r\n"},
        {"inc/top.inc", "<a href=\"/index.html\">\xd6\xd0\xce\xc4</a>\r\n"},
        {"css/site.css", "body { background: url(../pics/p.gif) }\r\n"},
        {"pics/p.gif", "GIF89a"},
    };
    // Writes each file, creating its folders; a file that cannot be opened is left out.
    for (const auto &[name, bytes] : files) {
        QDir().mkpath(QFileInfo(root + QLatin1Char('/') + name).absolutePath());
        QFile file(root + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    // An empty folder that the site step moves files into.
    QDir().mkpath(root + QStringLiteral("/archive"));
    return root;
}

// Opens the site from the 站点 menu the first time; then shows or hides its panel, checks its
// links, or renames or moves one of its files and undoes that at once: every file of the site
// is then as it was, and the page in the window never changes.
void RandomUse::useSite()
{
    ++m_counts[QStringLiteral("site")];
    m_expect.page = m_before;
    m_expect.selection = selection();
    SiteController &site = m_window.site();
    if (site.root().isEmpty()) {
        // An existing site folder is reused rather than written again.
        const QString root = QFileInfo::exists(m_dir.filePath(QStringLiteral("site"))) ? m_dir.filePath(QStringLiteral("site")) : makeSite();
        note(QStringLiteral("open site"));
        // Accepts every plan the site controller asks about, so moves and their reference updates
        // go ahead without a dialog.
        site.setPlanConfirmation([](const SiteMovePlan &) { return true; });
        // The folder dialog is answered with the site's root; the step does nothing else the first
        // time.
        expect({.kind = CallKind::Folder, .file = root});
        m_window.commandAction(QStringLiteral("site.open"))->trigger();
        return;
    }
    const QString root = site.root();
    QMap<QString, QByteArray> before;
    // Every file under the root, read byte for byte. These bytes are what the files must hold
    // again after the rename or move is undone.
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            before.insert(path, file.readAll());
    }
    const QStringList files = before.keys();
    // Values 0 and 1 show the panel or check the links; 2 and 3 rename or move a file.
    switch (pick(4)) {
    case 0:
        note(QStringLiteral("site panel"));
        m_window.commandAction(QStringLiteral("site.showPanel"))->trigger();
        return;
    case 1:
        note(QStringLiteral("site links"));
        m_window.commandAction(QStringLiteral("site.checkLinks"))->trigger();
        return;
    default:
        break;
    }
    const QString from = files.at(pick(int(files.size())));
    // The file open in the window is never renamed or moved.
    if (from == m_window.session().path())
        return;
    bool moved = false;
    if (chance(50)) {
        const QString name = QStringLiteral("r%1-").arg(pick(1000)) + QFileInfo(from).fileName();
        note(QStringLiteral("rename %1 to %2").arg(QDir(root).relativeFilePath(from), name));
        // The text dialog proposes the current name and is answered with the new one.
        expect({.kind = CallKind::Text, .proposed = QFileInfo(from).fileName(), .file = name});
        site.runCommand(SitePanel::Command::Rename, from);
        // Success is judged by the new name existing beside the old one.
        moved = QFileInfo::exists(QFileInfo(from).absolutePath() + QLatin1Char('/') + name);
    } else {
        const QString folder = root + (chance(50) ? QStringLiteral("/archive") : QString());
        const QString to = folder + QLatin1Char('/') + QFileInfo(from).fileName();
        note(QStringLiteral("move %1 to %2").arg(QDir(root).relativeFilePath(from), QDir(root).relativeFilePath(folder)));
        // A move onto an existing name, or within the same folder, is not tried.
        if (QFileInfo::exists(to) || QFileInfo(from).absolutePath() == folder)
            return;
        moved = site.moveEntry(from, to);
    }
    QVERIFY2(moved, "the file did not move");
    QVERIFY(!QFileInfo::exists(from));
    QVERIFY(m_window.commandAction(QStringLiteral("site.undo"))->isEnabled());
    m_window.commandAction(QStringLiteral("site.undo"))->trigger();
    // verify then reads each listed file and compares it with the bytes from before the change.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        m_expect.files.append({it.key(), it.value()});
}

void RandomUse::replaceLongPage()
{
    m_step += QStringLiteral(" page of %1 bytes, new page").arg(m_before.size());
    ++m_counts[QStringLiteral("new page for length")];
    QAction *action = m_window.menuAction(QStringLiteral("  文件  /新建/新建html文件"));
    // forceNo answers a save prompt with No, so the long page is always dropped, never saved and
    // never kept.
    runFile(Action::NewHtml, [&] { action->trigger(); }, true);
}

// --- Actions of the command table -------------------------------------------------------

void RandomUse::perform(const Action &action, bool enabled, const std::function<void()> &fire)
{
    // A disabled command is fired anyway and must change neither the page nor the selection.
    if (!enabled) {
        note(QStringLiteral("disabled"));
        m_expect.page = m_before;
        m_expect.selection = selection();
        fire();
        return;
    }
    switch (action.kind) {
    case Action::Kind::None:
        fire();
        break;
    case Action::Kind::Snippet: {
        QByteArray inserted;
        // A snippet inserts its pieces joined, as UTF-8.
        for (const QString &piece : markup::snippetPieces(markup::SnippetId(action.arg)))
            inserted += piece.toUtf8();
        expectInsertion(inserted);
        fire();
        break;
    }
    case Action::Kind::Dialog:
        runDialog(DialogId(action.arg), fire);
        break;
    case Action::Kind::File:
        runFile(action.arg, fire);
        break;
    case Action::Kind::Edit:
        runEdit(action.arg, fire);
        break;
    case Action::Kind::ReferenceTab:
        m_expect.page = m_before;
        fire();
        // The command has to switch the reference panel to the tab its argument names.
        QCOMPARE(m_window.referencePanel()->currentIndex(), action.arg);
        break;
    case Action::Kind::Option:
        m_expect.page = m_before;
        if (action.arg == Action::Font) {
            DialogSeam::FontChoice choice;
            // A point size from 6 to 25; the colour is either dark blue or an invalid colour.
            choice.family = chance(50) ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("AR PL UKai CN");
            choice.pointSize = 6 + pick(20);
            choice.bold = chance(30);
            choice.italic = chance(30);
            choice.colour = chance(50) ? QColor(Qt::darkBlue) : QColor();
            const bool confirmed = chance(60);
            note(confirmed ? QStringLiteral("font chosen") : QStringLiteral("font cancelled"));
            // A cancelled font dialog is scripted with no choice.
            expect({.kind = CallKind::Font, .font = confirmed ? std::optional(choice) : std::nullopt});
            // The whole text stays selected, whatever the answer.
            m_expect.selection = Selection{0, long(m_before.size())};
        } else {
            expect({.kind = CallKind::Information, .title = QStringLiteral("即时帮助"), .text = QStringLiteral("暂时无帮助！")});
            m_expect.selection = selection();
        }
        fire();
        break;
    case Action::Kind::Close: {
        m_expect.page = m_before;
        // The page never changes; a prompt answered with Cancel, or a save that fails, keeps the
        // window open.
        const bool closes = planPrompt(m_before);
        note(closes ? QStringLiteral("window closed") : QStringLiteral("window kept"));
        fire();
        QCOMPARE(m_window.isVisible(), !closes);
        if (closes) {
            // The window is shown again so the run can go on with it.
            m_window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        }
        break;
    }
    case Action::Kind::Part:
        runPart(action, fire);
        break;
    }
}

// Commands of the parts the window assembles; a part with no rule here is not fired.
void RandomUse::runPart(const Action &, const std::function<void()> &fire)
{
    // 检查网页 leaves the page and the caret alone; its panel stays open for the edits after it.
    if (m_step.endsWith(QStringLiteral("/检查网页"))) {
        ++m_counts[QStringLiteral("check page")];
        m_expect.page = m_before;
        m_expect.selection = selection();
        fire();
        return;
    }
    if (m_partId == QLatin1String("edit.editTag") || m_partId == QLatin1String("context.editTag")) {
        editTagUnchanged(fire);
        return;
    }
    if (m_partId.startsWith(QLatin1String("findInFiles."))) {
        findInFiles(fire);
        return;
    }
    // Any other part command is not fired at all, so nothing may change.
    note(QStringLiteral("part command skipped"));
    m_expect.page = m_before;
    m_expect.selection = selection();
}

// 在文件中查找 or 在文件中替换 across the small site, a replacement undone at once: the site and
// the page stay byte for byte, and the panel closes for the steps after it.
void RandomUse::findInFiles(const std::function<void()> &fire)
{
    ++m_counts[QStringLiteral("find in files")];
    m_expect.page = m_before;
    m_expect.selection = selection();
    const QString site = m_site.path();
    // The three files are written only once; every later run of this step must find them with the
    // same bytes.
    if (!QFileInfo::exists(site + QStringLiteral("/index.html"))) {
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(site + u'/' + name).path());
            QFile f(site + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        };
        write(QStringLiteral("index.html"), "\xEF\xBB\xBF<p>电话 phone</p>\r\n<p>Phone</p>\n");
        // This file's bytes come from a GB18030 encoder.
        write(QStringLiteral("news/gb.asp"), QStringEncoder("GB18030").encode(QStringLiteral("<%电话%>\r\n<p>旧电话 phone</p>\r\n")));
        write(QStringLiteral("style.css"), "p { phone: 1 }\r");
    }
    // A snapshot of the folder taken before the search; the same snapshot must come back
    // afterwards, whether the step only searched or replaced and undid.
    const QStringList before = folderSnapshot(site);
    fire();
    auto *controller = m_window.findChild<FindInFilesController *>();
    FindInFilesPanel *panel = controller ? controller->panel() : nullptr;
    QVERIFY(panel && panel->isVisible());
    // Chinese text, plain ASCII, a word with a dot, and "(x", which is not a valid regular
    // expression when the regex box is on.
    static const QStringList words{QStringLiteral("电话"), QStringLiteral("phone"), QStringLiteral("p.one"), QStringLiteral("(x")};
    const QString word = words.at(pick(int(words.size())));
    note(word);
    panel->setScope(FindInFilesPanel::Scope::Folder);
    panel->setFolder(site);
    panel->findEdit()->setText(word);
    panel->regexBox()->setChecked(chance(50));
    panel->caseBox()->setChecked(chance(50));
    panel->wordBox()->setChecked(chance(30));
    if (panel->replaceMode()) {
        panel->replaceEdit()->setText(QStringLiteral("新"));
        // Replacing first runs a search; the plan is applied only when the panel shows one, and
        // then undone if its undo button appears.
        panel->replaceButton()->click();
        QTRY_VERIFY(!controller->search().isRunning());
        if (panel->showsPlan()) {
            panel->applyButton()->click();
            QTRY_VERIFY(!controller->replacing());
            note(panel->statusText());
            if (panel->undoButton()->isVisible())
                panel->undoButton()->click();
        }
    } else {
        panel->findButton()->click();
        QTRY_VERIFY(!controller->search().isRunning());
        note(panel->statusText());
    }
    QCOMPARE(folderSnapshot(site), before);
    // Hidden so that the panel does not take space in later steps.
    panel->hide();
}

// 编辑标签 at the caret, then 取消 or 确定 without a change: the page stays byte for byte.
void RandomUse::editTagUnchanged(const std::function<void()> &fire)
{
    ++m_counts[QStringLiteral("edit tag")];
    m_expect.page = m_before;
    m_expect.selection = selection();
    const bool confirm = chance(50);
    // The callback is tied to this object, so if fire returns without a modal loop, the callback
    // is dropped when the function ends instead of firing in a later step.
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        // When no dialog is up by the time the timer fires, the command found no tag to edit, and
        // the page must stay the same.
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            note(QStringLiteral("tag not readable"));
            return;
        }
        note(dialog->objectName() + (confirm ? QStringLiteral(" 确定") : QStringLiteral(" 取消")));
        QPushButton *ok = nullptr;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->isVisible() && b->text() == QLatin1String("确定"))
                ok = b;
        // A dialog without a visible 确定 is rejected even when confirming was chosen.
        if (confirm && ok)
            ok->click();
        else
            dialog->reject();
    });
    fire();
}

void RandomUse::runEdit(int command, const std::function<void()> &fire)
{
    const Selection sel = selection();
    const QByteArray before = page();
    const QByteArray selected = before.mid(sel.start, sel.end - sel.start);
    QClipboard *clipboard = QApplication::clipboard();
    // The clipboard is read before firing so cut, copy and delete can be compared with it
    // afterwards.
    const QString clipBefore = clipboard->text();
    switch (command) {
    case Action::Undo:
        // An undo that can happen changes the page in a way not predicted here, so only the
        // modified flag is fixed; with nothing to undo, verify derives it.
        if (m_window.page().CanUndo())
            m_expect.modified = 1;
        fire();
        break;
    case Action::Cut:
    case Action::Delete:
        m_expect.page = before.left(sel.start) + before.mid(sel.end);
        // With text selected the caret ends at the start of the removed range; an empty selection
        // stays where it is.
        m_expect.selection = sel.start == sel.end ? sel : Selection{sel.start, sel.start};
        fire();
        // Delete leaves the clipboard alone; cut takes the selection, or nothing.
        QCOMPARE(clipboard->text(), command == Action::Cut && !selected.isEmpty() ? QString::fromUtf8(selected) : clipBefore);
        break;
    case Action::Copy:
        m_expect.page = before;
        m_expect.selection = sel;
        fire();
        QCOMPARE(clipboard->text(), selected.isEmpty() ? clipBefore : QString::fromUtf8(selected));
        break;
    case Action::Paste:
        // Pasting an empty clipboard changes nothing; otherwise the text goes in with every break
        // made CR LF.
        if (clipBefore.isEmpty()) {
            m_expect.page = before;
            m_expect.selection = sel;
        } else {
            expectInsertion(withCrLf(clipBefore).toUtf8());
        }
        fire();
        break;
    case Action::SelectAll:
        m_expect.page = before;
        m_expect.selection = Selection{0, long(before.size())};
        fire();
        break;
    }
}

QString RandomUse::randomSavePath()
{
    // One in ten is a path in a folder that does not exist and one in twenty is a directory, both
    // failing saves. Up to three in ten overwrite an earlier save when there is one. The rest are
    // new names with a space and Chinese in them.
    const int roll = pick(100);
    if (roll < 10)
        return m_dir.filePath(QStringLiteral("missing/page.html"));
    if (roll < 15)
        return m_dir.filePath(QStringLiteral("folder"));
    if (roll < 45 && !m_savedFiles.isEmpty())
        return m_savedFiles.at(pick(int(m_savedFiles.size())));
    return m_dir.filePath(QStringLiteral("page %1 页.html").arg(m_nextFile++));
}

// Plans the save flow: the save dialog, and a warning when the page cannot be written.
// True when the page will be written.
bool RandomUse::planSave(const QByteArray &page)
{
    const bool confirmed = chance(80);
    const QString path = confirmed ? randomSavePath() : QString();
    // The save dialog has to propose the name MainCommonDialog holds; after it the proposal is
    // empty.
    expect({.kind = CallKind::SaveFile, .filter = MainCommonDialog::pageFilter(), .proposed = m_commonFile,
            .file = confirmed ? std::optional(path) : std::nullopt});
    m_commonFile.clear();
    if (!confirmed) {
        note(QStringLiteral("save cancelled"));
        return false;
    }
    QByteArray bytes;
    // The page is encoded in its own format to get the bytes the file must hold; a page that
    // cannot be encoded fails just like an unwritable path.
    const bool encodes = pagefile::encode(page, m_format, &bytes, nullptr);
    const QFileInfo target(path);
    // Written only into an existing folder and not onto a directory.
    const bool writable = encodes && !target.isDir() && target.dir().exists();
    if (!writable) {
        note(QStringLiteral("save to %1 fails").arg(QDir(m_dir.path()).relativeFilePath(path)));
        ++m_counts[QStringLiteral("failed save")];
        expect({.kind = CallKind::Warning, .textContains = path});
        return false;
    }
    note(QStringLiteral("saved to %1").arg(QDir(m_dir.path()).relativeFilePath(path)));
    ++m_counts[QStringLiteral("save")];
    m_expect.files.append({path, bytes});
    // A successful save clears the modified flag.
    m_expect.modified = 0;
    if (!m_savedFiles.contains(path))
        m_savedFiles.append(path);
    return true;
}

// Plans the save prompt; true when the action may go on.
bool RandomUse::planPrompt(const QByteArray &page, bool forceNo)
{
    // Only a modified page brings the prompt; otherwise the action goes on with no dialog.
    if (m_modified != 1)
        return true;
    // forceNo always answers No; otherwise Yes, No and Cancel are equally likely.
    const Answer answer = forceNo ? Answer::No : std::array{Answer::Yes, Answer::No, Answer::Cancel}[pick(3)];
    expect({.kind = CallKind::Question, .title = QStringLiteral("询问"), .text = QStringLiteral("文件已经被修改，是否保存？"),
            .answer = answer});
    ++m_counts[QStringLiteral("save prompt")];
    switch (answer) {
    case Answer::Yes:
        note(QStringLiteral("prompt: yes"));
        // A save that wrote nothing keeps the page.
        return planSave(page);
    case Answer::No:
        note(QStringLiteral("prompt: no"));
        return true;
    case Answer::Cancel:
        note(QStringLiteral("prompt: cancel"));
        return false;
    }
    // Reached only for an answer outside the three above, which stops the action.
    return false;
}

void RandomUse::runFile(int command, const std::function<void()> &fire, bool forceNo)
{
    const QByteArray before = m_before;
    m_expect.page = before;
    switch (command) {
    case Action::NewHtml:
    case Action::NewAsp:
    case Action::NewCss: {
        const auto kind = command == Action::NewHtml ? templates::Kind::Html
                          : command == Action::NewAsp ? templates::Kind::Asp
                                                      : templates::Kind::Css;
        // When the prompt lets the action go on, the page becomes the template's pieces with the
        // caret at their end, modified, in the default format. When it does not, the page stays.
        // The command is fired in both cases.
        if (planPrompt(before, forceNo)) {
            QByteArray fresh;
            for (const char *piece : templates::pieces(kind))
                fresh += piece;
            m_expect.page = fresh;
            m_expect.selection = Selection{long(fresh.size()), long(fresh.size())};
            m_expect.modified = 1;
            m_format = PageFormat{};
        }
        fire();
        break;
    }
    case Action::Open: {
        if (!planPrompt(before)) {
            fire();
            break;
        }
        // Up to 60 in 100 reopen an earlier save when there is one; then up to 70 a file that does
        // not exist, up to 75 a directory, and the rest cancel. With no saves yet, a roll below 60
        // also takes the missing file.
        const int roll = pick(100);
        std::optional<QString> path;
        if (roll < 60 && !m_savedFiles.isEmpty())
            path = m_savedFiles.at(pick(int(m_savedFiles.size())));
        else if (roll < 70)
            path = m_dir.filePath(QStringLiteral("absent.html"));
        else if (roll < 75)
            path = m_dir.filePath(QStringLiteral("folder"));
        expect({.kind = CallKind::OpenFile, .filter = MainCommonDialog::pageFilter(), .proposed = m_commonFile, .file = path});
        if (!path) {
            note(QStringLiteral("open cancelled"));
            fire();
            break;
        }
        // The open dialog proposes the last chosen file next time.
        m_commonFile = *path;
        std::optional<QByteArray> bytes;
        // A Yes to this step's prompt may write the very file being opened; its bytes are known
        // from the plan, since they are not yet on disk.
        for (const auto &[written, content] : std::as_const(m_expect.files))
            if (written == *path)
                bytes = content; // saved by the prompt of this very step
        if (!bytes && QFileInfo(*path).isFile()) {
            QFile file(*path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        if (bytes) {
            note(QStringLiteral("open %1").arg(QDir(m_dir.path()).relativeFilePath(*path)));
            ++m_counts[QStringLiteral("open")];
            const DecodedPage decoded = pagefile::decode(*bytes);
            m_expect.page = decoded.document;
            m_expect.selection = Selection{0, 0};
            // An opened page is expected with the caret at the start and counted as modified.
            m_expect.modified = 1;
            m_format = decoded.format;
        } else {
            note(QStringLiteral("open %1 fails").arg(QDir(m_dir.path()).relativeFilePath(*path)));
            ++m_counts[QStringLiteral("failed open")];
            // A missing file or a directory brings a warning that names the path.
            expect({.kind = CallKind::Warning, .textContains = *path});
        }
        fire();
        break;
    }
    case Action::Save:
    case Action::SaveAs:
        m_expect.selection = selection();
        // Whatever the save outcome, the page and the caret stay as they were.
        planSave(before);
        fire();
        break;
    }
}

// --- Builder dialogs --------------------------------------------------------------------

void RandomUse::runDialog(DialogId id, const std::function<void()> &fire)
{
    // The selection is read before the dialog opens; each confirm replaces it.
    const dialogs::DialogDefinition &definition = dialogs::definition(id);
    const Selection sel = selection();
    note(definition.name);
    ++m_counts[QStringLiteral("dialog")];
    QByteArray inserted;
    bool replaced = false;
    bool opened = false;
    QTimer answer;
    answer.setSingleShot(true);
    // The zero-delay timer fires inside the dialog's modal loop that fire starts. The scope guard
    // closes whatever is still open when the handler returns, so fire always returns.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        const auto cleanup = qScopeGuard(closeEverything);
        auto *dialog = qobject_cast<BuilderDialog *>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "the command opened no dialog");
        opened = true;
        QCOMPARE(dialog->objectName(), definition.name);
        QCOMPARE(dialog->windowTitle(), definition.caption);
        DialogState state(definition);
        driveDialog(dialog, state, inserted, replaced);
    });
    answer.start(0);
    fire();
    // Stopped so a timer that never fired cannot go off in a later step; opened then stays false
    // and the step fails.
    answer.stop();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(opened, "the command opened no dialog");
    if (replaced) {
        // The texts of every confirm, one after another in place of the selection.
        m_expect.page = m_before.left(sel.start) + inserted + m_before.mid(sel.end);
        const long caret = sel.start + long(inserted.size());
        m_expect.selection = Selection{caret, caret};
    } else {
        // 取消, the title-bar close and a confirm that composes nothing touch nothing.
        m_expect.page = m_before;
        m_expect.selection = sel;
    }
}

void RandomUse::driveDialog(BuilderDialog *dialog, DialogState &state, QByteArray &inserted, bool &replaced)
{
    using K = dialogs::ControlKind;
    // Detects a dialog that was deleted while being driven, so it is not touched afterwards.
    const QPointer<BuilderDialog> guard(dialog);
    const auto onPage = [&](const dialogs::ControlDefinition &c) { return c.page == -1 || c.page == state.page; };
    // Zero to eight ordinary actions; the round's last action is always one of the finishing ways.
    const int actions = pick(9);
    for (int i = 0; i <= actions && guard && dialog->isVisible(); ++i) {
        const bool last = i == actions;
        QList<const dialogs::ControlDefinition *> candidates;
        for (const dialogs::ControlDefinition &c : state.definition->controls) {
            if (!onPage(c) || c.objectName().isEmpty() || c.kind == K::Label || c.kind == K::Frame)
                continue;
            // The last action picks only finishing buttons, and the others pick only non-finishing
            // controls.
            const bool finishing = c.kind == K::Button && isFinishing(c.click.action);
            if (finishing == last)
                candidates << &c;
        }
        if (last) {
            // Finish: a button, the title-bar close, Escape, or Enter for the default button.
            const int way = pick(int(candidates.size()) + 3);
            if (way < candidates.size()) {
                pressButton(dialog, state, *candidates[way], inserted, replaced);
            } else if (way == candidates.size()) {
                note(QStringLiteral("title-bar close"));
                dialog->close();
            } else if (way == candidates.size() + 1) {
                note(QStringLiteral("Escape"));
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else if (const dialogs::ControlDefinition *byDefault = defaultButton(state)) {
                pressButton(dialog, state, *byDefault, inserted, replaced, true);
            } else {
                note(QStringLiteral("Enter without a default button"));
                QTest::keyClick(dialog, Qt::Key_Return);
            }
            if (QTest::currentTestFailed())
                return;
            // A dialog that stays open is used further, or closed.
            if (guard && dialog->isVisible()) {
                if (chance(50)) {
                    // Setting i to -1 makes the next round start again from 0 with the same number
                    // of actions.
                    i = -1;
                    continue;
                }
                note(QStringLiteral("close"));
                dialog->close();
            }
            break;
        }
        if (candidates.isEmpty())
            continue;
        const dialogs::ControlDefinition &c = *candidates[pick(int(candidates.size()))];
        const QString name = c.objectName();
        QWidget *widget = dialog->findChild<QWidget *>(name);
        QVERIFY2(widget, qPrintable(QStringLiteral("no control %1 in %2").arg(name, state.definition->name)));
        switch (c.kind) {
        case K::Edit: {
            auto *edit = qobject_cast<QLineEdit *>(widget);
            QVERIFY(edit);
            const QString value = randomValue(false);
            // Only short, non-empty printable ASCII is typed with key clicks, since typing appends
            // to the box's text; anything else replaces the text through setText.
            bool typable = !value.isEmpty() && value.size() < 40;
            for (QChar ch : value)
                typable = typable && ch.unicode() >= 0x20 && ch.unicode() < 0x7F;
            if (typable && chance(60)) {
                QTest::keyClicks(edit, value);
                state.texts[name] += value;
            } else {
                edit->setText(value);
                state.texts[name] = value;
            }
            break;
        }
        case K::MultiLineEdit: {
            auto *edit = qobject_cast<QPlainTextEdit *>(widget);
            QVERIFY(edit);
            const QString value = randomValue(true);
            edit->setPlainText(value);
            state.texts[name] = value;
            break;
        }
        case K::Combo:
        case K::ColourPicker: {
            auto *combo = qobject_cast<QComboBox *>(widget);
            QVERIFY(combo);
            const int index = pick(combo->count());
            combo->setCurrentIndex(index);
            state.current[name] = index;
            // The picker's item data carries the colour that ApplyBackground is later checked
            // against.
            if (c.kind == K::ColourPicker)
                state.colour = combo->itemData(index).value<QColor>();
            break;
        }
        case K::List: {
            auto *list = qobject_cast<QListWidget *>(widget);
            QVERIFY(list);
            // The widget's row count must match the model, which follows deletions and rows added
            // by the child dialog.
            QCOMPARE(qsizetype(list->count()), state.items.value(name).size());
            if (list->count() > 0) {
                const int row = pick(list->count());
                list->setCurrentRow(row);
                state.current[name] = row;
            }
            break;
        }
        case K::Radio:
            static_cast<QRadioButton *>(widget)->click();
            // Clicking a radio button unchecks the others in its group, so the model clears the
            // whole group before checking this one.
            for (const dialogs::ControlDefinition &other : state.definition->controls)
                if (other.kind == K::Radio && other.group == c.group)
                    state.checked[other.objectName()] = false;
            state.checked[name] = true;
            break;
        case K::CheckBox:
            static_cast<QCheckBox *>(widget)->click();
            state.checked[name] = !state.checked.value(name);
            break;
        case K::TabControl: {
            auto *tabs = qobject_cast<QTabWidget *>(widget);
            QVERIFY(tabs);
            state.page = pick(tabs->count());
            tabs->setCurrentIndex(state.page);
            break;
        }
        case K::Button:
            pressButton(dialog, state, c, inserted, replaced);
            break;
        default:
            break;
        }
        if (QTest::currentTestFailed())
            return;
    }
}

void RandomUse::pressButton(QWidget *dialog, DialogState &state, const dialogs::ControlDefinition &control,
                            QByteArray &inserted, bool &replaced, bool byEnter)
{
    using A = dialogs::Action;
    const dialogs::Binding &binding = control.click;
    auto *button = dialog->findChild<QPushButton *>(control.objectName());
    QVERIFY2(button, qPrintable(control.objectName()));
    note(QStringLiteral("%1 \"%2\"%3").arg(control.objectName(), control.caption, byEnter ? QStringLiteral(" by Enter") : QString()));
    const auto press = [&] {
        if (byEnter)
            QTest::keyClick(dialog, Qt::Key_Return);
        else
            button->click();
    };
    switch (binding.action) {
    case A::None:
        press();
        break;
    case A::Confirm: {
        // A composition of no texts leaves the selection as it is; an empty text replaces it.
        const QStringList texts = markup::compose(binding.composition, state.values());
        for (const QString &text : texts)
            inserted += text.toUtf8();
        replaced = replaced || !texts.isEmpty();
        press();
        // The dialog stays open only when the binding says so.
        QCOMPARE(dialog->isVisible(), binding.staysOpen);
        break;
    }
    case A::Close:
        press();
        QVERIFY(!dialog->isVisible());
        break;
    case A::Browse:
    case A::BrowseCommon: {
        const bool common = binding.action == A::BrowseCommon;
        const bool chosen = chance(70);
        // A path with a space, quotes, markup characters and Chinese in it; the extension follows
        // the kind of browse.
        const QString path = QStringLiteral("C:/网页 素材/%1 \"<&>\".%2").arg(pick(1000)).arg(common ? "gif" : "swf");
        // A common browse proposes and then updates the window's shared name; a plain one uses the
        // dialog's own last choice.
        expect({.kind = CallKind::OpenFile, .filter = common ? MainCommonDialog::pageFilter() : binding.text,
                .proposed = common ? m_commonFile : state.lastChosen, .file = chosen ? std::optional(path) : std::nullopt});
        press();
        if (chosen) {
            state.texts[binding.field] = path;
            (common ? m_commonFile : state.lastChosen) = path;
        }
        break;
    }
    case A::SetField:
        press();
        state.texts[binding.field] = binding.text;
        break;
    case A::OpenChild:
        press();
        driveChild(static_cast<BuilderDialog *>(dialog), state);
        break;
    case A::DeleteCurrent:
        press();
        for (const QString &list : binding.lists) {
            // Removes the current row from each named list; the current row is then reset to none
            // (-1).
            const int row = state.current.value(list, -1);
            if (row >= 0)
                state.items[list].removeAt(row);
            state.current[list] = -1;
        }
        break;
    case A::AppendRows:
        // Add-item buttons belong to the child dialog only, so one on a builder dialog fails the
        // step.
        QFAIL("an add-item button on a builder dialog");
        break;
    case A::ApplyBackground:
        // When no colour was picked, the picker's own colour is the one expected.
        if (!state.colour.isValid())
            state.colour = qobject_cast<ColourPicker *>(dialog->findChild<QWidget *>(binding.field))->colour();
        press();
        // The editor's default background must take the colour at once, while the dialog stays
        // open.
        QCOMPARE(m_window.lexer()->paper(QsciLexerHTML::Default), state.colour);
        QVERIFY(dialog->isVisible());
        break;
    }
}

// Fills the modeless add-item dialog a few times; its rows go into the builder's lists.
void RandomUse::driveChild(BuilderDialog *owner, DialogState &ownerState)
{
    using A = dialogs::Action;
    BuilderDialog *child = owner->childDialog();
    QVERIFY2(child, "添加 opened no dialog");
    QVERIFY(!child->isModal());
    DialogState state(child->definition());
    // The child keeps what was typed into it while it stays open; the test starts from
    // what it shows.
    for (auto it = state.texts.begin(); it != state.texts.end(); ++it)
        it.value() = child->findChild<QLineEdit *>(it.key())->text();
    // Between one and four rounds; in each, every field gets a new value seven times in ten.
    const int rounds = pick(4);
    for (int round = 0; round <= rounds; ++round) {
        for (auto it = state.texts.begin(); it != state.texts.end(); ++it) {
            if (chance(30))
                continue;
            it.value() = randomValue(false);
            child->findChild<QLineEdit *>(it.key())->setText(it.value());
        }
        // Four times in ten the last round adds nothing, and half of those close the child.
        if (round == rounds && chance(40)) {
            if (chance(50)) {
                note(QStringLiteral("child closed"));
                child->close();
            }
            return;
        }
        for (const dialogs::ControlDefinition &c : state.definition->controls) {
            if (c.kind != dialogs::ControlKind::Button || c.click.action != A::AppendRows)
                continue;
            note(QStringLiteral("child %1").arg(c.caption));
            child->findChild<QPushButton *>(c.objectName())->click();
            for (const dialogs::RowTransfer &row : c.click.rows)
                ownerState.items[row.to].append(state.texts.value(row.from));
            for (const QString &list : c.click.makeCurrent)
                ownerState.current[list] = int(ownerState.items[list].size()) - 1;
            for (const QString &field : c.click.clear)
                state.texts[field].clear();
            for (const dialogs::RowTransfer &row : c.click.rows) {
                auto *list = owner->findChild<QListWidget *>(row.to);
                QVERIFY(list);
                // The owner's list must show every row the model holds, ending with the one just
                // added.
                QCOMPARE(qsizetype(list->count()), ownerState.items[row.to].size());
                QCOMPARE(list->item(list->count() - 1)->text(), ownerState.items[row.to].constLast());
            }
        }
    }
}

// --- Expectations -----------------------------------------------------------------------

void RandomUse::expect(ExpectedCall call)
{
    switch (call.kind) {
    // The seam is told how to answer before anything fires; the recorded call lets verify check
    // what actually came.
    case CallKind::Question: m_seam.expectQuestion(call.answer); break;
    case CallKind::OpenFile: m_seam.expectOpenFile(call.file); break;
    case CallKind::SaveFile: m_seam.expectSaveFile(call.file); break;
    case CallKind::Warning: m_seam.expectWarning(); break;
    case CallKind::Information: m_seam.expectInformation(); break;
    case CallKind::Font: m_seam.expectFont(call.font); break;
    case CallKind::Folder: m_seam.expectFolder(call.file); break;
    case CallKind::Text: m_seam.expectText(call.file); break;
    }
    m_expect.calls.append(std::move(call));
}

// The step replaces the selection with `inserted` and leaves the caret behind it.
void RandomUse::expectInsertion(const QByteArray &inserted)
{
    // Reads the page and the selection as they are now, so it has to be called before the action
    // fires.
    const QByteArray before = page();
    const Selection sel = selection();
    m_expect.page = before.left(sel.start) + inserted + before.mid(sel.end);
    const long caret = sel.start + long(inserted.size());
    m_expect.selection = Selection{caret, caret};
    // Inserting nothing over an empty selection is no edit; in that case verify derives the
    // modified flag.
    if (!inserted.isEmpty() || sel.start != sel.end)
        m_expect.modified = 1;
}

QString RandomUse::randomValue(bool multiLine)
{
    const auto mix = [&](int pieces) {
        QString value;
        for (int i = 0; i < pieces; ++i)
            value += ValuePieces.at(pick(int(ValuePieces.size())));
        return value;
    };
    // Nine cases: empty, a short numbered value, markup with quotes, Chinese with punctuation,
    // line breaks, a long value, pieces broken across lines, and a mix of one to eight pieces.
    switch (pick(9)) {
    case 0: return QString();
    case 1: return QStringLiteral("value%1").arg(pick(100));
    case 2: return QStringLiteral("\"quoted\" 'single' <tag attr=\"x\"> & &lt;");
    case 3: return QStringLiteral("中文的值，含标点。");
    case 4: return multiLine ? QStringLiteral("第一行\n  second line\n\n最后") : QStringLiteral("line one\r\nline two\nthree");
    case 5: {
        // Long values: far wider than any field.
        QString value;
        const int length = 200 + pick(2800);
        // Pieces are added until the length from 200 to 2999 is reached, so the value can run one
        // piece past it.
        while (value.size() < length)
            value += mix(1);
        return value;
    }
    case 6: return multiLine ? mix(3) + QStringLiteral("\r\n") + mix(3) : mix(3) + QStringLiteral("\n");
    default: return mix(1 + pick(8));
    }
}

// --- Checks after every step ------------------------------------------------------------

void RandomUse::verify()
{
    // The window repaints between two actions of a user; the editor tells where its caret
    // went when it paints.
    m_window.editor()->viewport()->repaint();


    // Nothing may stay open, and every dialog of the seam must have come as planned.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        closeEverything();
        QFAIL("a dialog or menu was left open");
    }
    // A non-zero pending count means a scripted answer was never used, so an expected dialog did
    // not come.
    QVERIFY2(m_seam.pending() == 0, qPrintable(m_seam.errors().join(QStringLiteral("; "))));
    QVERIFY2(m_seam.errors().isEmpty(), qPrintable(m_seam.errors().join(QStringLiteral("; "))));
    // Only the calls made during this step, compared one for one with the plan in order.
    const QList<ScriptedDialogs::Call> calls = m_seam.calls().mid(m_callsBefore);
    QCOMPARE(calls.size(), m_expect.calls.size());
    for (int i = 0; i < calls.size(); ++i) {
        const ScriptedDialogs::Call &got = calls[i];
        const ExpectedCall &wanted = m_expect.calls[i];
        QCOMPARE(got.kind, wanted.kind);
        if (wanted.title)
            QCOMPARE(got.title, *wanted.title);
        if (wanted.text)
            QCOMPARE(got.text, *wanted.text);
        if (wanted.textContains)
            QVERIFY2(got.text.contains(*wanted.textContains), qPrintable(got.text));
        if (wanted.filter)
            QCOMPARE(got.filter, *wanted.filter);
        if (wanted.proposed)
            QCOMPARE(got.proposed, *wanted.proposed);
    }

    const QByteArray now = page();
    if (m_expect.page && now != *m_expect.page) {
        // Show where the bytes part, not two whole pages.
        qsizetype at = 0;
        // Finds the first byte where the pages part, then shows up to 60 bytes of each in hex from
        // there.
        while (at < now.size() && at < m_expect.page->size() && now[at] == m_expect.page->at(at))
            ++at;
        QFAIL(qPrintable(QStringLiteral("page differs from byte %1 (%2 bytes, expected %3): \"%4\" where \"%5\" was expected")
                             .arg(at).arg(now.size()).arg(m_expect.page->size())
                             .arg(QString::fromUtf8(now.mid(at, 60).toHex(' ')), QString::fromUtf8(m_expect.page->mid(at, 60).toHex(' ')))));
    }
    if (m_expect.selection) {
        const Selection sel = selection();
        QCOMPARE(sel.start, m_expect.selection->start);
        QCOMPARE(sel.end, m_expect.selection->end);
    }
    // An expected value wins; otherwise a changed page counts as modified, and an unchanged one
    // keeps the previous step's flag.
    const int modified = m_expect.modified ? *m_expect.modified : now != m_before ? 1 : m_modified;
    QCOMPARE(m_window.page().Modified(), modified);
    m_modified = modified;
    QVERIFY(m_window.page().format() == m_format);
    for (const auto &[path, bytes] : std::as_const(m_expect.files)) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QCOMPARE(file.readAll(), bytes);
    }
    QVERIFY(m_window.isVisible());
    checkStatus();
}

void RandomUse::checkStatus()
{
    const PageBuffer &page = m_window.page();
    const StatusBar *status = m_window.statusBarParts();
    const auto fresh = [&] {
        // Line count, caret line, caret column and the size of the page once encoded in its
        // format, all recomputed from the buffer.
        return QStringList{QString::number(page.GetLineCount()), QString::number(page.GetCaretLine()),
                           QString::number(page.GetCaretColumn()),
                           sizeText(pagefile::encodedLength(page.GetText(), page.format()))};
    };
    const auto shown = [&] {
        // Parts 1, 3, 5 and 7 of the status bar hold those four values.
        return QStringList{status->partText(1), status->partText(3), status->partText(5), status->partText(7)};
    };
    QCOMPARE(shown(), fresh());
}

class TestRandomUse : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void randomUse();
    void caretShownInASqueezedEditor();
};

void TestRandomUse::initTestCase()
{
    // Closing the window is one of the steps; the run goes on after it.
    QApplication::setQuitOnLastWindowClosed(false);
    QStandardPaths::setTestModeEnabled(true); // options the run switches stay out of the user's settings
    // Cleared so the first paste finds an empty clipboard and pastes nothing.
    QApplication::clipboard()->clear();
}

void TestRandomUse::randomUse()
{
    bool ok = false;
    // A value that is not an unsigned number falls back to the default seed.
    quint32 seed = qEnvironmentVariable("ZANTRY_RANDOM_SEED").toUInt(&ok);
    if (!ok)
        seed = DefaultSeed;
    int steps = qEnvironmentVariableIntValue("ZANTRY_RANDOM_STEPS", &ok);
    if (!ok || steps <= 0)
        steps = DefaultSteps;
    qInfo("random use: seed %u, %d steps (ZANTRY_RANDOM_SEED, ZANTRY_RANDOM_STEPS)", seed, steps);

    RandomUse run(seed);
    QVERIFY(run.start());
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < steps; ++i) {
        run.step(i);
        // The run stops at the first failed step and prints the seed and the recent steps, so the
        // run can be repeated.
        if (QTest::currentTestFailed()) {
            qInfo("failed at step %d of seed %u; the last steps were:", i, seed);
            for (const QString &line : run.recentSteps())
                qInfo("  %s", qPrintable(line));
            return;
        }
    }
    qInfo("random use: %d steps in %lld ms: %s", steps, clock.elapsed(), qPrintable(run.counts()));
}

// A window made so low that the editor has no height left never repaints the editor; the
// caret moves made with the keys still show in the status bar.
void TestRandomUse::caretShownInASqueezedEditor()
{
    ScriptedDialogs seam;
    MainWindow w(&seam);
    // Sixty pixels of height leave the editor no visible area.
    w.resize(600, 60);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Waits for the layout to settle with the editor fully hidden.
    QTRY_VERIFY(w.editor()->viewport()->visibleRegion().isEmpty());
    w.page().SetText("");
    w.page().InsertAtCaret(QStringLiteral("one\r\ntwo\r\nthree"));
    const StatusBar *status = w.statusBarParts();
    QCOMPARE(status->partText(3), QStringLiteral("3"));
    QTest::keyClick(w.editor(), Qt::Key_Up);
    QCOMPARE(status->partText(3), QStringLiteral("2"));
    QTest::keyClick(w.editor(), Qt::Key_Home);
    // Columns count from 1, so Home gives column 1.
    QCOMPARE(status->partText(5), QStringLiteral("1"));
    QTest::keyClick(w.editor(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(status->partText(3), QStringLiteral("3"));
    // Ctrl+End goes to the end of "three", after its five characters, which is column 6.
    QCOMPARE(status->partText(5), QStringLiteral("6"));
}

QTEST_MAIN(TestRandomUse)
#include "tst_randomuse.moc"
