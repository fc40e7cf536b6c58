// The find bar, go to line, the line-number margin, tag marks and the shortcut keys, in the
// real window: what the page holds after each replacement, what is selected, what the bar says.
#include "core/page/pagesession.h"
#include "core/desktop/settings.h"
#include "ui/find/findbar.h"
#include "ui/find/findcontroller.h"
#include "ui/mainwindow.h"
#include "ui/referencepanel.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

using Sci = QsciScintillaBase;

namespace {

// Bits combined with |. Fixture::open tests each one to fill the bar's options.
enum Flag { Plain = 0, Case = 1, Word = 2, Regex = 4 };

// A window showing `page` with the caret at `caret` (and the selection from `anchor`).
struct Fixture
{
    MainWindow window;
    // Looked up after construction: the controller exists from start-up even though the bar itself
    // is made only on first use.
    FindController *find = nullptr;

    // A negative caret means no selection: the caret is put at the anchor. The window is shown and
    // exposed so that focus and geometry checks behave as on screen.
    explicit Fixture(const QByteArray &page, qint64 anchor = 0, qint64 caret = -1)
    {
        window.session().resetText(page, PageFormat{}, PageSession::ResetReason::NewPage);
        window.session().setSelection(anchor, caret < 0 ? anchor : caret);
        find = window.findChild<FindController *>();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    PageSession &session() { return window.session(); }
    FindBar *bar() { return find->bar(); }
    QByteArray text() { return session().text(); }
    QByteArray selected()
    {
        // Anchor may lie after the caret, so the range is ordered before reading it.
        const qint64 a = session().anchor(), c = session().caret();
        return session().textRange(std::min(a, c), std::max(a, c));
    }
    void open(bool replace, int flags = 0)
    {
        window.commandAction(replace ? QStringLiteral("find.replace") : QStringLiteral("find.open"))->trigger();
        // Set after the command so that the bar already exists. find->bar() is only reliable once
        // find.open or find.replace has run.
        bar()->setOptions({.caseSensitive = bool(flags & Case), .wholeWord = bool(flags & Word), .regex = bool(flags & Regex)});
    }
    void type(const QString &text)
    {
        bar()->searchField()->clear();
        // One key event per character, Chinese ones too (keyClicks takes Latin-1 only).
        for (const QChar c : text) {
            // Key_unknown with the character as text makes the line edit insert exactly that
            // character.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(bar()->searchField(), &press);
        }
        // Searching after typing is deferred. This runs it now so that the checks see the result.
        find->finishPendingWork();
    }
    bool markedAt(int indicator, qint64 position)
    {
        // Non-zero means the given indicator covers that byte position.
        return window.editor()->SendScintilla(Sci::SCI_INDICATORVALUEAT, indicator, position) != 0;
    }
};

} // namespace

class TestFindBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void barIsMadeWhenFirstUsed();
    void searchAsYouType_data();
    void searchAsYouType();
    void enterAndShiftEnterWrap();
    void invalidRegexMovesNothing();
    void escClosesWithLastMatchSelected();
    void replaceAll_data();
    void replaceAll();
    void replaceAllInPiecesIsOneStep();
    void editsWaitForReplaceAll();
    void countAndMarksFollowTypingOncePaused();
    void markAllMarksTheWholePage();
    void replaceOneMovesOn();
    void openingWithSelection();
    void barSitsUnderTheEditor();
    void goToLine_data();
    void goToLine();
    void lineNumberMargin();
    void tagPairIsMarked();
    void shortcutsTriggerOnce_data();
    void shortcutsTriggerOnce();
    void ctrlZUndoesOneStep();
    void screenshot();

private:
    // One temporary settings file for the whole run, removed when the test object goes.
    QTemporaryFile m_settings;
};

void TestFindBar::initTestCase()
{
    // Test mode keeps standard paths away from the user's own, and useFile points Settings at the
    // temporary file, so options.lineNumbers writes there.
    QStandardPaths::setTestModeEnabled(true);
    m_settings.setAutoRemove(true);
    QVERIFY(m_settings.open());
    Settings::useFile(m_settings.fileName());
}

// Start-up builds no bar: typing, loading and scrolling leave it unmade; 查找... makes it.
void TestFindBar::barIsMadeWhenFirstUsed()
{
    Fixture f("<p>a</p>\r\n");
    f.session().replace(0, 0, "<b>x</b>");
    f.session().resetText("<i>y</i>", PageFormat{}, PageSession::ResetReason::Load);
    QTest::keyClick(f.window.editor(), Qt::Key_PageDown);
    // The edit, the load and the page-down each had their chance to build the bar. None did.
    QCOMPARE(f.window.findChild<FindBar *>(), nullptr);
    f.window.commandAction(QStringLiteral("find.open"))->trigger();
    QVERIFY(f.window.findChild<FindBar *>());
    QVERIFY(f.bar()->isVisible());
}

void TestFindBar::searchAsYouType_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("flags");
    QTest::addColumn<qint64>("selectedFrom");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("red");

    // The search starts at the caret: from 1 in "ab ab ab" the first match at or after it is at 3,
    // the second of three.
    QTest::newRow("from the caret on") << QByteArray("ab ab ab") << qint64(1) << "ab" << int(Plain) << qint64(3) << "第 2 个，共 3 个" << false;
    // From 6 there is no later match, so the search wraps to the one at 0.
    QTest::newRow("wraps to the start") << QByteArray("ab ab x") << qint64(6) << "ab" << int(Plain) << qint64(0) << "第 1 个，共 2 个" << false;
    QTest::newRow("case") << QByteArray("AB ab") << qint64(0) << "ab" << int(Case) << qint64(3) << "第 1 个，共 1 个" << false;
    // With whole word set, "ab" inside "abc" is skipped, leaving only the match at 4.
    QTest::newRow("whole word") << QByteArray("abc ab") << qint64(0) << "ab" << int(Word) << qint64(4) << "第 1 个，共 1 个" << false;
    // Byte positions: each character here is 3 bytes, so the second "网页" starts at 6+3 = 9. Caret
    // 1 sits inside the first one, so that match does not count as at or after it.
    QTest::newRow("Chinese") << QByteArray("网页和网页") << qint64(1) << "网页" << int(Plain) << qint64(9) << "第 2 个，共 2 个" << false;
    // \d+ matches "1" at 1 and "22" at 4, so the count is 2 and the first is selected.
    QTest::newRow("regex") << QByteArray("a1 b22") << qint64(0) << "\\d+" << int(Regex) << qint64(1) << "第 1 个，共 2 个" << false;
    // Without a match the caret stays at 2 and the label shows only the total.
    QTest::newRow("no match turns red, caret stays") << QByteArray("abc") << qint64(2) << "zz" << int(Plain) << qint64(2) << "共 0 个" << true;
}

void TestFindBar::searchAsYouType()
{
    QFETCH(QByteArray, page);
    QFETCH(qint64, caret);
    QFETCH(QString, typed);
    QFETCH(int, flags);
    QFETCH(qint64, selectedFrom);
    QFETCH(QString, count);
    QFETCH(bool, red);
    Fixture f(page, caret);
    f.open(false, flags);
    QVERIFY(f.bar()->isVisible());
    QVERIFY(f.bar()->searchField()->hasFocus());
    f.type(typed);
    // The lower end of the selection is where the selected match starts.
    QCOMPARE(std::min(f.session().anchor(), f.session().caret()), selectedFrom);
    QCOMPARE(f.bar()->countLabel()->text(), count);
    QCOMPARE(f.bar()->noMatch(), red);
    if (!red)
        QVERIFY(f.markedAt(FindController::MatchIndicator, selectedFrom));
}

void TestFindBar::enterAndShiftEnterWrap()
{
    // Matches at 2 and 5. Typing selects 2..5, so the caret is at 4. Return goes to 5..7, and a
    // second Return wraps back with the note. Shift+Return runs backwards and wraps from the first
    // match to the last.
    Fixture f("x ab ab");
    f.open(false);
    f.type(QStringLiteral("ab"));
    QCOMPARE(f.session().caret(), 4);
    QCOMPARE(f.bar()->noteLabel()->text(), QString());
    QTest::keyClick(f.bar()->searchField(), Qt::Key_Return);
    QCOMPARE(f.session().caret(), 7);
    QTest::keyClick(f.bar()->searchField(), Qt::Key_Return);
    QCOMPARE(f.session().caret(), 4);
    QCOMPARE(f.bar()->noteLabel()->text(), QStringLiteral("已从头开始"));
    QCOMPARE(f.bar()->countLabel()->text(), QStringLiteral("第 1 个，共 2 个"));
    QTest::keyClick(f.bar()->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(f.session().caret(), 7);
    QTest::keyClick(f.bar()->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(f.session().caret(), 4);
    // Moving without wrapping clears the wrap note again.
    QCOMPARE(f.bar()->noteLabel()->text(), QString());
    // F3 and Shift+F3 work from the editing area too.
    f.window.editor()->setFocus();
    // With the editor focused, find.next still moves on from the match ending at 4 to the one
    // ending at 7.
    f.window.commandAction(QStringLiteral("find.next"))->trigger();
    QCOMPARE(f.selected(), QByteArray("ab"));
    QCOMPARE(f.session().caret(), 7);
}

void TestFindBar::invalidRegexMovesNothing()
{
    // "(b" is an unbalanced regex. The caret stays at 1, the note gives the error with some detail
    // after its prefix, and 全部替换 changes nothing.
    Fixture f("a(b", 1);
    f.open(false, Regex);
    f.type(QStringLiteral("(b"));
    QCOMPARE(f.session().caret(), 1);
    QVERIFY2(f.bar()->noteLabel()->text().startsWith(QStringLiteral("正则表达式有误：")), qPrintable(f.bar()->noteLabel()->text()));
    QVERIFY(f.bar()->noteLabel()->text().size() > 10);
    f.bar()->replacementField()->setText(QStringLiteral("x"));
    f.find->replaceAll();
    f.find->finishPendingWork();
    QCOMPARE(f.text(), QByteArray("a(b"));
}

void TestFindBar::escClosesWithLastMatchSelected()
{
    Fixture f("one two one");
    f.open(false);
    f.type(QStringLiteral("one"));
    // Return moves from 0..3 to the second "one" at 8..11, which then carries the match mark.
    QTest::keyClick(f.bar()->searchField(), Qt::Key_Return);
    QVERIFY(f.markedAt(FindController::MatchIndicator, 8));
    // Escape hides the bar, returns focus to the editor and keeps the last match selected, but
    // removes every match mark.
    QTest::keyClick(f.bar()->searchField(), Qt::Key_Escape);
    QVERIFY(!f.bar()->isVisible());
    QTRY_VERIFY(f.window.editor()->hasFocus());
    QCOMPARE(f.session().anchor(), 8);
    QCOMPARE(f.session().caret(), 11);
    QVERIFY(!f.markedAt(FindController::MatchIndicator, 8));
    QVERIFY(!f.markedAt(FindController::MatchIndicator, 0));
}

void TestFindBar::replaceAll_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("note");

    // Without the Case flag, <B>, </B> and <b> all match. \1 carries the optional slash into the
    // replacement.
    QTest::newRow("everywhere") << QByteArray("<B>a</B>\r\n<b>") << qint64(0) << qint64(0) << "<(/?)b>" << int(Regex)
                                << "<\\1strong>" << QByteArray("<strong>a</strong>\r\n<strong>") << "已替换 3 处";
    // Anchor 3 and caret 7 pin a range that holds only the "a"s at 3 and 6. Those at 0 and 9 stay.
    QTest::newRow("pinned range only") << QByteArray("a\r\na\r\na\r\na") << qint64(3) << qint64(7) << "a" << int(Plain)
                                       << "b" << QByteArray("a\r\nb\r\nb\r\na") << "已替换 2 处";
    // "$" matches before each CR LF and once at the very end, giving 3 matches and a final ";".
    QTest::newRow("line ends") << QByteArray("x\r\ny\r\n") << qint64(0) << qint64(0) << "$" << int(Regex) << ";"
                               << QByteArray("x;\r\ny;\r\n;") << "已替换 3 处";
    // The raw bytes around the matches must come back unchanged while the UTF-8 replacement goes
    // in between them.
    QTest::newRow("raw bytes kept") << QByteArray("\xFF" "ab\x80" "ab\xE4") << qint64(0) << qint64(0) << "ab" << int(Plain)
                                    << "中" << QByteArray("\xFF" "中\x80" "中\xE4") << "已替换 2 处";
    // The zero-length x* matches at 0, 1 and 2, giving "-a-b-".
    QTest::newRow("zero length") << QByteArray("ab") << qint64(0) << qint64(0) << "x*" << int(Regex) << "-"
                                 << QByteArray("-a-b-") << "已替换 3 处";
    // No match: the page stays as it was, so the change and undo checks below are skipped.
    QTest::newRow("none") << QByteArray("ab") << qint64(0) << qint64(0) << "z" << int(Plain) << "-" << QByteArray("ab")
                          << "已替换 0 处";
}

void TestFindBar::replaceAll()
{
    QFETCH(QByteArray, page);
    QFETCH(qint64, anchor);
    QFETCH(qint64, caret);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, expected);
    QFETCH(QString, note);
    Fixture f(page, anchor, caret);
    f.open(true, flags);
    // The bar reports a pinned range exactly when the fixture made a real selection.
    QCOMPARE(f.bar()->inSelection(), anchor != caret);
    f.type(pattern);
    f.bar()->replacementField()->setText(replacement);
    // Made after typing, so it counts only the changes that 全部替换 makes.
    QSignalSpy changes(&f.session(), &PageSession::changed);
    f.bar()->findChild<QPushButton *>(QStringLiteral("replaceAll"))->click();
    f.find->finishPendingWork();
    QTRY_COMPARE(f.bar()->noteLabel()->text(), note);
    QCOMPARE(f.text(), expected);
    if (expected == page)
        return;
    // The span from the first match to the last is replaced at once (a removal and an insertion
    // at most), never match by match.
    QTRY_VERIFY(!changes.isEmpty());
    QVERIFY(changes.size() <= 2);
    // One undo step gives back the exact bytes.
    f.session().undo();
    QCOMPARE(f.text(), page);
}

namespace {
// A page of several of 全部替换's pieces, Chinese, raw bytes and CR LF in each line.
QByteArray largePage()
{
    // Each line is 22 bytes with two 't's, both in "text", so 40000 lines give 880000 bytes and
    // 80000 matches.
    return QByteArray("<p>网页 \xFF text</p>\r\n").repeated(40000);
}

QByteArray doubledTs(QByteArray page)
{
    // The page is taken by value, so only the copy is changed and returned.
    return page.replace("t", "tt");
}
} // namespace

// A page larger than a piece: the replacement goes in over turns of the event loop, reported
// piece by piece, and is still one undo step that gives the page back byte for byte.
void TestFindBar::replaceAllInPiecesIsOneStep()
{
    const QByteArray page = largePage();
    Fixture f(page);
    f.open(true, Regex);
    f.type("t");
    // \0 is the whole match, so every "t" becomes "tt".
    f.bar()->replacementField()->setText(QStringLiteral("\\0\\0"));
    QSignalSpy changes(&f.session(), &PageSession::changed);
    QSignalSpy groups(&f.session(), &PageSession::editGroupEnded);
    QSignalSpy done(f.find, &FindController::replacedAll);
    f.bar()->findChild<QPushButton *>(QStringLiteral("replaceAll"))->click();
    // Checked straight after the click: the replacement has started but not finished, so it runs
    // over later turns of the event loop.
    QVERIFY(f.session().inLongEdit());
    QVERIFY(f.bar()->noteLabel()->text().startsWith(QStringLiteral("正在替换")));
    QVERIFY(done.wait(60000));
    QVERIFY(!f.session().inLongEdit());
    // The first argument of replacedAll is the number of replacements.
    QCOMPARE(done.first().first().toLongLong(), 80000);
    QCOMPARE(f.bar()->noteLabel()->text(), QStringLiteral("已替换 80000 处"));
    QCOMPARE(f.text(), doubledTs(page));
    // More than two changes shows it went in pieces. Each piece removed less than 300 KiB.
    QVERIFY(changes.size() > 2);
    for (const QList<QVariant> &c : std::as_const(changes))
        QVERIFY(c.first().value<PageChange>().removed.size() < 300 * 1024);
    // One edit group, one undo step: after a single undo nothing is left to undo, and redo brings
    // back the whole replacement.
    QCOMPARE(groups.size(), 1);
    // The caret ends just after the last inserted "tt".
    QCOMPARE(f.session().caret(), f.text().lastIndexOf("tt") + 2);
    f.session().undo();
    QCOMPARE(f.text(), page);
    QVERIFY(!f.session().canUndo());
    f.session().redo();
    QCOMPARE(f.text(), doubledTs(page));
}

// While 全部替换 goes in, keys in the editing area change nothing, and an edit made through the
// page (by a command, or by a part told of a piece) waits until the whole replacement is in.
void TestFindBar::editsWaitForReplaceAll()
{
    const QByteArray page = largePage();
    Fixture f(page, 5);
    f.open(true, Regex);
    f.type("t");
    f.bar()->replacementField()->setText(QStringLiteral("\\0\\0"));
    QSignalSpy done(f.find, &FindController::replacedAll);
    bool edited = false;
    // Edits the page once, on the first change it is told of, which is a piece of the replacement.
    // std::exchange makes later signals skip it.
    QMetaObject::Connection told = connect(&f.session(), &PageSession::changed, this, [&] {
        if (!std::exchange(edited, true))
            f.session().replace(0, 0, "X");
    });
    f.bar()->findChild<QPushButton *>(QStringLiteral("replaceAll"))->click();
    QVERIFY(f.session().inLongEdit());
    f.window.editor()->setFocus();
    // Typed while the long edit runs. The final text shows that neither the letters nor the Delete
    // reached the page.
    QTest::keyClicks(f.window.editor(), "Zz");
    QTest::keyClick(f.window.editor(), Qt::Key_Delete);
    // Accepts either the signal arriving during the wait or its having already come while the keys
    // were being sent.
    QVERIFY(done.wait(60000) || done.size() == 1);
    disconnect(told);
    QVERIFY(edited);
    QCOMPARE(done.size(), 1);
    // The delayed "X" went in after the whole replacement, as a separate undo step: the first undo
    // removes it, the second removes the replacement.
    QCOMPARE(f.text(), "X" + doubledTs(page));
    f.session().undo();
    QCOMPARE(f.text(), doubledTs(page));
    f.session().undo();
    QCOMPARE(f.text(), page);

    // A load while it goes in comes after it too: the page loaded is the file's, whole.
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("<p>t</p>");
    file.close();
    // A second 全部替换 on the doubled page. The load is asked for while it runs.
    f.bar()->findChild<QPushButton *>(QStringLiteral("replaceAll"))->click();
    QVERIFY(f.session().inLongEdit());
    QString error;
    QVERIFY(f.session().load(file.fileName(), &error));
    // The replacement finished before the load, and then the load replaced the page with the
    // file's bytes and made the editor writable again.
    QCOMPARE(done.size(), 2);
    QCOMPARE(f.text(), QByteArray("<p>t</p>"));
    QVERIFY(!f.session().inLongEdit());
    QVERIFY(!f.window.editor()->isReadOnly());
}

// Typing in the page with the bar open leaves the count and the marks alone key by key; once
// typing pauses they are right again.
void TestFindBar::countAndMarksFollowTypingOncePaused()
{
    // Matches at 0 and 8.
    Fixture f("cat dog cat\r\n");
    f.open(false);
    f.type("cat");
    QCOMPARE(f.bar()->countLabel()->text(), QStringLiteral("第 1 个，共 2 个"));
    QVERIFY(f.markedAt(FindController::MatchIndicator, 8));
    QsciScintilla *editor = f.window.editor();
    editor->setFocus();
    f.session().setCaret(10); // "ca|t": the second match is broken
    // Typing at 10 gives "caxt", breaking the match at 8.
    QTest::keyClick(editor, Qt::Key_X);
    f.session().setCaret(f.session().length());
    // The first line is now 14 bytes with its CR LF, so the new "cat"s start at 14 and 18, for 3
    // matches in all.
    QTest::keyClicks(editor, "cat cat");
    QCOMPARE(f.text(), QByteArray("cat dog caxt\r\ncat cat"));
    // Retried: the count and the marks catch up only once typing pauses.
    QTRY_COMPARE(f.bar()->countLabel()->text(), QStringLiteral("第 1 个，共 3 个"));
    QTRY_VERIFY(f.markedAt(FindController::MatchIndicator, 14));
    QVERIFY(f.markedAt(FindController::MatchIndicator, 18));
    QVERIFY(f.markedAt(FindController::MatchIndicator, 0));
    QVERIFY(!f.markedAt(FindController::MatchIndicator, 8));
    QVERIFY(!f.markedAt(FindController::MatchIndicator, 10));
}

// 全部标记 marks every match of a long page, a slice at a time; an edit meanwhile starts it over.
void TestFindBar::markAllMarksTheWholePage()
{
    // Each line is 8 bytes. Until 全部标记 runs, the match near the end is not marked.
    const QByteArray page = QByteArray("ab 中\r\n").repeated(20000);
    Fixture f(page);
    f.open(false);
    f.type("ab");
    const qint64 last = page.lastIndexOf("ab");
    QVERIFY(!f.markedAt(FindController::MatchIndicator, last));
    f.bar()->findChild<QPushButton *>(QStringLiteral("markAll"))->click();
    // Made while marking runs. The replacement is the same length, so the other offsets stay put
    // and the count drops to 19999.
    f.session().replace(0, 2, "xy"); // the first match goes
    QTRY_VERIFY_WITH_TIMEOUT(f.markedAt(FindController::MatchIndicator, last), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(f.bar()->countLabel()->text(), QStringLiteral("共 19999 个"), 60000);
    QVERIFY(!f.markedAt(FindController::MatchIndicator, 0));
    // page.size()/2 is 80000, the start of a line, so +1 is inside its "ab" and +3 falls on the
    // "中" after the space.
    QVERIFY(f.markedAt(FindController::MatchIndicator, page.size() / 2 + 1));
    QVERIFY(!f.markedAt(FindController::MatchIndicator, page.size() / 2 + 3));
}

void TestFindBar::replaceOneMovesOn()
{
    Fixture f("cat cat cat");
    f.open(true);
    f.type(QStringLiteral("cat"));
    f.bar()->replacementField()->setText(QStringLiteral("dog"));
    // Return in the replacement field replaces the current match at 0..3 and selects the next at
    // 4..7. The replace button then does the same for that one.
    QTest::keyClick(f.bar()->replacementField(), Qt::Key_Return);
    QCOMPARE(f.text(), QByteArray("dog cat cat"));
    QCOMPARE(f.session().anchor(), 4);
    QCOMPARE(f.session().caret(), 7);
    f.bar()->findChild<QPushButton *>(QStringLiteral("replace"))->click();
    QCOMPARE(f.text(), QByteArray("dog dog cat"));
    QCOMPARE(f.selected(), QByteArray("cat"));
}

void TestFindBar::openingWithSelection()
{
    {
        // A selection within one line, here the 6 bytes of "中文", becomes the search text and pins
        // no range.
        Fixture f("<p>中文</p>", 3, 9);
        f.open(false);
        QCOMPARE(f.bar()->searchText(), QStringLiteral("中文"));
        QVERIFY(!f.bar()->inSelection());
        QCOMPARE(f.find->rangeFrom(), -1);
    }
    {
        // A selection across a line break pins the range 2..8 instead and marks it. Of the three
        // "ab"s, only the one at 4 lies wholly inside.
        Fixture f("ab\r\nab\r\nab", 2, 8);
        f.open(false);
        QVERIFY(f.bar()->inSelection());
        QCOMPARE(f.find->rangeFrom(), 2);
        QCOMPARE(f.find->rangeTo(), 8);
        QVERIFY(f.markedAt(FindController::RangeIndicator, 5));
        f.type(QStringLiteral("ab"));
        QCOMPARE(f.session().anchor(), 4);
        QTest::keyClick(f.bar()->searchField(), Qt::Key_Return);
        // Only one match lies in the range: the next wraps to it.
        QCOMPARE(f.session().anchor(), 4);
        QCOMPARE(f.bar()->countLabel()->text(), QStringLiteral("第 1 个，共 1 个"));
        QTest::keyClick(f.bar()->searchField(), Qt::Key_Escape);
        // Escape drops the pinned range and its mark.
        QCOMPARE(f.find->rangeFrom(), -1);
        QVERIFY(!f.markedAt(FindController::RangeIndicator, 5));
    }
}

void TestFindBar::barSitsUnderTheEditor()
{
    Fixture f("a");
    const QRect before = f.window.editor()->geometry();
    f.open(true);
    const QRect editor = f.window.editor()->geometry();
    const QRect bar = f.bar()->geometry();
    // The bar takes its height from the bottom of the editor, at the same left edge and width.
    // Closing the bar gives the space back exactly.
    QCOMPARE(editor.top(), before.top());
    QCOMPARE(bar.top(), editor.bottom() + 1);
    QCOMPARE(bar.bottom(), before.bottom());
    QCOMPARE(bar.left(), editor.left());
    QCOMPARE(bar.width(), editor.width());
    f.find->closeBar();
    QCOMPARE(f.window.editor()->geometry(), before);
}

void TestFindBar::goToLine_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<qint64>("caret");
    // Page "a\r\nbb\r\nc\nd" has lines starting at 0, 3, 7 and 9, and the lone LF ends a line too,
    // so there are 4 lines.
    QTest::newRow("first") << 1 << qint64(0);
    QTest::newRow("middle") << 2 << qint64(3);
    QTest::newRow("last") << 4 << qint64(9);
    // QSpinBox clamps setValue to its range, so 99 becomes 4 and 0 becomes 1.
    QTest::newRow("beyond is held at the last") << 99 << qint64(9);
    QTest::newRow("below is held at the first") << 0 << qint64(0);
}

void TestFindBar::goToLine()
{
    QFETCH(int, asked);
    QFETCH(qint64, caret);
    Fixture f("a\r\nbb\r\nc\nd", 5);
    QString label;
    int minimum = -1, maximum = -1;
    // Runs in the go-to-line dialog's modal loop, recording its label and limits before accepting
    // the asked line.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        label = dialog->findChild<QLabel *>()->text();
        auto *spin = dialog->findChild<QSpinBox *>();
        minimum = spin->minimum();
        maximum = spin->maximum();
        spin->setValue(asked);
        static_cast<QDialog *>(dialog)->accept();
    });
    f.window.commandAction(QStringLiteral("edit.goToLine"))->trigger();
    QCOMPARE(label, QStringLiteral("行号（1 - 4）："));
    QCOMPARE(minimum, 1);
    QCOMPARE(maximum, 4);
    QCOMPARE(f.session().caret(), caret);
    // Going to a line leaves no selection.
    QCOMPARE(f.session().anchor(), caret);
}

void TestFindBar::lineNumberMargin()
{
    Fixture f("a");
    QAction *option = f.window.commandAction(QStringLiteral("options.lineNumbers"));
    QVERIFY(option->isCheckable());
    QVERIFY(option->isChecked());
    QsciScintilla *e = f.window.editor();
    // Builds a page of n lines from n-1 CR LF pairs, e.g. widthFor(1) is the empty page. The
    // margin widens with the digit count: 1–9, 10–99, 999 against 1000.
    const auto widthFor = [&](int lines) {
        QByteArray page;
        for (int i = 1; i < lines; ++i)
            page += "x\r\n";
        f.session().resetText(page, PageFormat{}, PageSession::ResetReason::NewPage);
        f.find->finishPendingWork();
        return e->marginWidth(0);
    };
    const int one = widthFor(9);
    QVERIFY(one > 0);
    QCOMPARE(widthFor(1), one);
    const int two = widthFor(10);
    QVERIFY(two > one);
    QCOMPARE(widthFor(99), two);
    QVERIFY(widthFor(1000) > widthFor(999));
    // Typed lines widen it too.
    widthFor(99);
    // The 99-line page becomes 100 lines, three digits. The margin updates later, hence the retry.
    f.session().replace(0, 0, "\r\n");
    QTRY_VERIFY(e->marginWidth(0) > two);

    option->trigger();
    QCOMPARE(e->marginWidth(0), 0);
    // Read with default true, so false here can only come from the stored choice. The later read
    // uses default false for the same reason.
    QVERIFY(!Settings::instance().flag(QStringLiteral("view/lineNumbers"), true));
    {
        // The choice is remembered for the next window.
        Fixture next("a");
        QCOMPARE(next.window.editor()->marginWidth(0), 0);
        QVERIFY(!next.window.commandAction(QStringLiteral("options.lineNumbers"))->isChecked());
    }
    option->trigger();
    QVERIFY(e->marginWidth(0) > 0);
    QVERIFY(Settings::instance().flag(QStringLiteral("view/lineNumbers"), false));
}

void TestFindBar::tagPairIsMarked()
{
    // "<div>" is 0..4, the commented "</div>" 10..15, "<p>" 20..22, "</p>" 24..27 and the last
    // "</div>" 28..33. From caret 2 the pair mark lands on the last </div>, not the commented one.
    Fixture f("<div><!-- </div> --><p>x</p></div>", 2);
    f.find->finishPendingWork();
    QVERIFY(f.markedAt(FindController::PairIndicator, 30));
    QVERIFY(!f.markedAt(FindController::PairIndicator, 12));
    f.session().setCaret(21);
    f.find->finishPendingWork();
    // From caret 21, inside "<p>", the mark moves to "</p>" and leaves the </div>.
    QVERIFY(f.markedAt(FindController::PairIndicator, 26));
    QVERIFY(!f.markedAt(FindController::PairIndicator, 30));
    f.session().setCaret(25);
    f.find->finishPendingWork();
    // With the caret at 25 the indicator no longer covers 26.
    QVERIFY(!f.markedAt(FindController::PairIndicator, 26));
}

void TestFindBar::shortcutsTriggerOnce_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("inEditor");
    const QList<QPair<QString, QString>> rows{
        {"file.newHtml", "Ctrl+N"}, {"file.open", "Ctrl+O"}, {"file.save", "Ctrl+S"}, {"file.saveAs", "Ctrl+Shift+S"},
        {"file.quit", "Ctrl+Q"}, {"edit.undo", "Ctrl+Z"}, {"edit.cut", "Ctrl+X"}, {"edit.copy", "Ctrl+C"},
        {"edit.paste", "Ctrl+V"}, {"edit.selectAll", "Ctrl+A"}, {"find.open", "Ctrl+F"}, {"find.replace", "Ctrl+H"},
        {"find.next", "F3"}, {"find.previous", "Shift+F3"}, {"edit.goToLine", "Ctrl+G"}};
    // Each shortcut is tried with focus in the editor and in the reference panel.
    for (const auto &[id, keys] : rows) {
        QTest::addRow("%s in the editor", qPrintable(id)) << id << QKeySequence(keys) << true;
        QTest::addRow("%s elsewhere", qPrintable(id)) << id << QKeySequence(keys) << false;
    }
}

void TestFindBar::shortcutsTriggerOnce()
{
    QFETCH(QString, id);
    QFETCH(QKeySequence, keys);
    QFETCH(bool, inEditor);
    Fixture f("abc");
    QAction *action = f.window.commandAction(id);
    QVERIFY(action);
    QVERIFY(action->shortcuts().contains(keys));
    // Only the edit.* commands may be disabled at this point. Enabling the action lets its key
    // fire in every row.
    QVERIFY(action->isEnabled() || id.startsWith(QLatin1String("edit.")));
    action->setEnabled(true);
    // Counted, not run: what each command does is tested where it is made.
    QSignalSpy triggered(action, &QAction::triggered);
    // Disconnecting the window's handlers keeps the command from running, so the spy only counts
    // the trigger.
    action->disconnect(&f.window);
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QWidget *target = inEditor ? static_cast<QWidget *>(f.window.editor()) : f.window.referencePanel();
    target->setFocus();
    QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
    // Clipboard text and a selection are set up so that a cut, paste or select-all done by the
    // editor itself would show in the text or the selection.
    QApplication::clipboard()->setText(QStringLiteral("zz"));
    f.session().setSelection(1, 2);
    const QByteArray before = f.text();
    QTest::keySequence(QApplication::focusWidget(), keys);
    // Exactly once: neither the editor nor a second shortcut handled the same keys again.
    QCOMPARE(triggered.size(), 1);
    // The editing area did not act on the key as well.
    QCOMPARE(f.text(), before);
    QCOMPARE(f.session().anchor(), 1);
    QCOMPARE(f.session().caret(), 2);
}

void TestFindBar::ctrlZUndoesOneStep()
{
    Fixture f("");
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.window.editor()->setFocus();
    // Two separate replacements are two undo steps, so Ctrl+Z takes back only the "b".
    f.session().replace(0, 0, "a");
    f.session().replace(0, 0, "b");
    QCOMPARE(f.text(), QByteArray("ba"));
    QTest::keySequence(f.window.editor(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(f.text(), QByteArray("a"));
}

// The README's picture: ZANTRY_SCREENSHOT=file.png writes it (run on a real display for fonts).
void TestFindBar::screenshot()
{
    const QString path = qEnvironmentVariable("ZANTRY_SCREENSHOT");
    // Skipped unless a path is given in the environment.
    if (path.isEmpty())
        QSKIP("ZANTRY_SCREENSHOT is not set");
    Fixture f("");
    f.window.activateWindow();
    f.session().replace(0, 0, "<html>\r\n<head>\r\n<title>网页制作</title>\r\n</head>\r\n<body>\r\n"
                              "<h1>欢迎光临</h1>\r\n<p>这是一个<b>简单</b>的网页。</p>\r\n"
                              "<p><a href=\"news.asp?id=<%=id%>\">新闻</a></p>\r\n</body>\r\n</html>\r\n");
    f.session().setCaret(0);
    f.open(true);
    f.type(QStringLiteral("<p>"));
    f.bar()->replacementField()->setText(QStringLiteral("<p class=\"text\">"));
    f.find->finishPendingWork();
    // Lets pending layout and painting finish so that the grab shows the typed search and the
    // replacement.
    QCoreApplication::processEvents();
    QVERIFY(f.window.grab().save(path));
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
