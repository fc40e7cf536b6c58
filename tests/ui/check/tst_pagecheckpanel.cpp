#include "core/check/pagechecker.h"
#include "core/page/pagesession.h"
#include "core/desktop/settings.h"
#include "support/scripteddialogs.h"
#include "ui/check/checkcontroller.h"
#include "ui/mainwindow.h"
#include "ui/check/problemspanel.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

namespace {

// The checker process starts slowly under sanitizers; a check itself takes milliseconds.
constexpr int Patience = 60000;

const QByteArray SimplePage = "<html><head><title>t</title></head><body>\n<p>a<b>b</p>\n<img src=\"a.gif\">\n</body></html>\n";

QStringList rowTexts(const ProblemsPanel *panel)
{
    QStringList rows;
    const QAbstractItemModel *model = panel->view()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

bool tidyLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libtidy");
}

} // namespace

class TestPageCheckPanel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nothingBeforeTheFirstCheck();
    void commandsInTools();
    void checkListsAndMarks();
    void clickPutsCaretOnProblem_data();
    void clickPutsCaretOnProblem();
    void rulesChosenAndRemembered();
    void checkWhileTyping();
    void checkWhileTypingOffIsRemembered();
    void staleResultNeverShown();
    void hangingCheckEndsWhileEditorWorks();
    void styleSheetAndFragment();
    void closeGivesBackTheSpace();

private:
    // Runs 检查网页 and waits until the panel shows its outcome.
    bool check();
    void setPage(const QByteArray &page, const QString &path = QString());

    QTemporaryDir m_dir;
    ScriptedDialogs m_seam;
    std::unique_ptr<MainWindow> m_window;
    CheckController *m_controller = nullptr;
};

void TestPageCheckPanel::init()
{
    QStandardPaths::setTestModeEnabled(true);
    Settings::useFile(m_dir.filePath(QStringLiteral("zantry-%1.ini").arg(QTest::currentTestFunction())));
    m_window = std::make_unique<MainWindow>(&m_seam);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_controller = m_window->findChild<CheckController *>();
    QVERIFY(m_controller);
}

void TestPageCheckPanel::cleanup()
{
    m_window.reset();
    Settings::useFile(QString());
}

bool TestPageCheckPanel::check()
{
    QSignalSpy updated(m_controller, &CheckController::panelUpdated);
    m_window->commandAction(QStringLiteral("tools.checkPage"))->trigger();
    return QTest::qWaitFor([&] { return !updated.isEmpty(); }, Patience);
}

void TestPageCheckPanel::setPage(const QByteArray &page, const QString &path)
{
    m_window->session().resetText(page, PageFormat{"UTF-8", false}, PageSession::ResetReason::Load);
    m_window->session().setPath(path);
}

// Start-up does not pay for checking: no panel, no process, no library.
void TestPageCheckPanel::nothingBeforeTheFirstCheck()
{
    QVERIFY(!m_controller->panel());
    QVERIFY(!m_controller->checker());
    setPage(SimplePage);
    QVERIFY(check());
    QVERIFY(m_controller->checker()->hasProcess());
    QVERIFY(!tidyLoaded()); // the checking itself happens in the checker process
}

void TestPageCheckPanel::commandsInTools()
{
    const QList<QAction *> actions = m_window->menu(QStringLiteral("  工具"))->actions();
    QVERIFY(actions.size() >= 7);
    QVERIFY(actions[4]->isSeparator());
    QCOMPARE(actions[5]->text(), QStringLiteral("检查网页"));
    QCOMPARE(actions[5]->shortcut(), QKeySequence(Qt::Key_F7));
    QCOMPARE(actions[6]->text(), QStringLiteral("输入时检查"));
    QVERIFY(actions[6]->isCheckable());
    QVERIFY(actions[6]->isChecked()); // on by default
}

void TestPageCheckPanel::checkListsAndMarks()
{
    setPage(SimplePage);
    QVERIFY(check());
    ProblemsPanel *panel = m_controller->panel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->header()->text(), QStringLiteral("0 个错误，4 个警告，0 个提示"));
    QCOMPARE(rowTexts(panel), (QStringList{
                                  "警告|1|1|缺少 <!DOCTYPE> 声明",
                                  "警告|2|5|</p> 之前缺少 </b>",
                                  "警告|3|1|此处隐含 <b>",
                                  "警告|3|1|<img> 缺少属性“alt”",
                              }));
    QVERIFY(!panel->view()->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

    // Below the editing area, which gave up the room.
    QsciScintilla *editor = m_window->editor();
    QCOMPARE(panel->geometry().top(), editor->geometry().bottom() + 1);
    QCOMPARE(panel->geometry().left(), editor->geometry().left());
    QCOMPARE(panel->width(), editor->width());

    // Marked in the text: the marks say what the rows say.
    QTRY_VERIFY(!m_controller->marking());
    const qint64 bTag = SimplePage.indexOf("<b>");
    const CheckProblem *mark = m_controller->markAt(bTag + 1);
    QVERIFY(mark);
    QCOMPARE(mark->key, QByteArray("MISSING_ENDTAG_BEFORE"));
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, CheckController::FirstIndicator + 1, bTag), 2L);
    QVERIFY(!m_controller->markAt(SimplePage.indexOf("a<b>")));

    // Resting the mouse on a mark shows its message.
    const long x = editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, long(bTag + 1));
    const long y = editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, long(bTag + 1));
    emit editor->SCN_DWELLSTART(int(bTag + 1), int(x), int(y));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("警告：</p> 之前缺少 </b>"));
}

void TestPageCheckPanel::clickPutsCaretOnProblem_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("at"); // the text the caret must be before

    QTest::newRow("Chinese, tab, outside the BMP")
        << QByteArray("<p>中文\t\xF0\x9D\x84\x9E\t<b>x</p>\n") << QByteArray("<b>x</p>");
    QTest::newRow("after CR LF lines") << QByteArray("<p>一\r\n<p>二\r\n\t\t<i>x</p>\r\n") << QByteArray("<i>x</p>");
    QTest::newRow("after lone CR lines") << QByteArray("<p>一\r<p>\xF0\x9F\x98\x80\r\t<u>x</p>\r") << QByteArray("<u>x</p>");
    static const char nulPage[] = "<p>a\0b <s>x</p>\n";
    QTest::newRow("NUL before") << QByteArray(nulPage, sizeof nulPage - 1) << QByteArray("<s>x</p>");
}

void TestPageCheckPanel::clickPutsCaretOnProblem()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, at);
    setPage(page);
    QVERIFY(check());
    ProblemsPanel *panel = m_controller->panel();
    QTreeView *view = panel->view();
    int row = -1;
    for (int r = 0; r < panel->problems().size(); ++r)
        if (panel->problems()[r].key == "MISSING_ENDTAG_BEFORE")
            row = r;
    QVERIFY2(row >= 0, qPrintable(rowTexts(panel).join('\n')));
    QsciScintilla *editor = m_window->editor();
    const qint64 expected = page.indexOf(at);

    // A click on the row.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0);
    const QRect rect = view->visualRect(view->model()->index(row, 3));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), long(expected));

    // Enter on the row.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), long(expected));
    QVERIFY(editor->hasFocus());
}

void TestPageCheckPanel::rulesChosenAndRemembered()
{
    const QByteArray old = "<html><head><title>t</title></head><body bgcolor=\"#ffffff\">\n<center><font color=\"red\">x</font></center>\n</body></html>\n";
    setPage(old);
    QVERIFY(check());
    ProblemsPanel *panel = m_controller->panel();
    QCOMPARE(panel->rulesChooser()->currentText(), QStringLiteral("传统网页"));
    QCOMPARE(rowTexts(panel), QStringList{"警告|1|1|缺少 <!DOCTYPE> 声明"});

    // Choosing HTML5 checks again by its rules and is remembered.
    QSignalSpy updated(m_controller, &CheckController::panelUpdated);
    panel->rulesChooser()->setCurrentIndex(1);
    emit panel->rulesChooser()->activated(1);
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), Patience);
    QVERIFY(rowTexts(panel).contains("警告|2|1|<center> 元素在 HTML5 中已删除"));
    QCOMPARE(Settings::instance().text("check/rules"), QStringLiteral("html5"));

    m_window.reset();
    m_window = std::make_unique<MainWindow>(&m_seam);
    m_controller = m_window->findChild<CheckController *>();
    QCOMPARE(m_controller->rulesFor(old), CheckRules::Html5);
}

void TestPageCheckPanel::checkWhileTyping()
{
    setPage(SimplePage);
    QVERIFY(check());
    QsciScintilla *editor = m_window->editor();
    // Typing </b> where it is missing: the check after the pause no longer reports it.
    editor->setFocus();
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(SimplePage.indexOf("</p>")));
    QSignalSpy updated(m_controller, &CheckController::panelUpdated);
    QTest::keyClicks(editor, "</b>");
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), Patience);
    QCOMPARE(rowTexts(m_controller->panel()), (QStringList{"警告|1|1|缺少 <!DOCTYPE> 声明", "警告|3|1|<img> 缺少属性“alt”"}));
    QTRY_VERIFY(!m_controller->marking());
    QVERIFY(m_controller->markAt(m_window->session().text().indexOf("<img")));
}

void TestPageCheckPanel::checkWhileTypingOffIsRemembered()
{
    QAction *whileTyping = m_window->commandAction(QStringLiteral("tools.checkWhileTyping"));
    whileTyping->trigger();
    QVERIFY(!whileTyping->isChecked());
    QVERIFY(!m_controller->checksWhileTyping());
    QVERIFY(!Settings::instance().flag("check/whileTyping", true));

    m_window.reset();
    m_window = std::make_unique<MainWindow>(&m_seam);
    QVERIFY(!m_window->commandAction(QStringLiteral("tools.checkWhileTyping"))->isChecked());
}

// The page changes while its check runs: that result is never shown, the next one is.
void TestPageCheckPanel::staleResultNeverShown()
{
    setPage("<html><head><title>t</title></head><body><p>a<b>b</p></body></html>");
    QStringList headers;
    QStringList rows;
    connect(m_controller, &CheckController::panelUpdated, this, [&] {
        headers << m_controller->panel()->header()->text();
        rows << rowTexts(m_controller->panel());
    });
    m_window->commandAction(QStringLiteral("tools.checkPage"))->trigger();
    m_window->session().replace(0, m_window->session().length(), "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>x</p></body></html>");
    QTRY_VERIFY_WITH_TIMEOUT(!headers.isEmpty(), Patience);
    QCOMPARE(headers, QStringList{"没有发现问题"});
    QCOMPARE(rows, QStringList());
}

void TestPageCheckPanel::hangingCheckEndsWhileEditorWorks()
{
    QByteArray attributes = "<html><head><title>t</title></head><body><p";
    for (int i = 0; i < 200000; ++i)
        attributes += " a" + QByteArray::number(i) + "=1";
    attributes += "></body></html>";
    setPage(attributes);
    m_controller->setTimeLimit(300);
    m_window->commandAction(QStringLiteral("tools.checkWhileTyping"))->trigger(); // one check only
    QSignalSpy updated(m_controller, &CheckController::panelUpdated);
    m_window->commandAction(QStringLiteral("tools.checkPage"))->trigger();
    QVERIFY(m_controller->checker()->isBusy());
    // The editor takes edits while the checker is stuck.
    m_window->session().replace(0, 0, "x");
    QCOMPARE(m_window->session().textRange(0, 7), QByteArray("x<html>"));
    updated.clear();
    m_window->commandAction(QStringLiteral("tools.checkPage"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), Patience);
    const QString header = m_controller->panel()->header()->text();
    QVERIFY2(header.startsWith("检查未完成："), qPrintable(header));
    QVERIFY(rowTexts(m_controller->panel()).isEmpty());

    // The next check gets a new checker process.
    m_controller->setTimeLimit(Patience);
    setPage(SimplePage);
    QVERIFY(check());
    QCOMPARE(m_controller->panel()->problems().size(), 4);
}

void TestPageCheckPanel::styleSheetAndFragment()
{
    setPage("body { color: red }\n");
    QVERIFY(check());
    QCOMPARE(m_controller->panel()->header()->text(), QStringLiteral("只检查 HTML 和 ASP 网页，CSS 网页不检查"));
    QVERIFY(rowTexts(m_controller->panel()).isEmpty());
    QVERIFY(!m_controller->checker()->hasProcess());

    setPage("<p>x</p>\n", m_dir.filePath("site.css"));
    QVERIFY(check());
    QCOMPARE(m_controller->panel()->header()->text(), QStringLiteral("只检查 HTML 和 ASP 网页，CSS 网页不检查"));

    // A fragment: no missing doctype, body or title.
    setPage("<td <%=c%>>a<b>b</td>\n", m_dir.filePath("part.asp"));
    QVERIFY(check());
    QCOMPARE(rowTexts(m_controller->panel()), (QStringList{
                                                  "警告|1|1|<td> 不能放在 <body> 元素中",
                                                  "警告|1|1|此处隐含 <table>",
                                                  "警告|1|1|缺少 <tr>",
                                                  "警告|1|1|缺少 </table>",
                                                  "警告|1|13|</td> 之前缺少 </b>",
                                              }));
}

void TestPageCheckPanel::closeGivesBackTheSpace()
{
    QsciScintilla *editor = m_window->editor();
    const int fullHeight = editor->height();
    setPage(SimplePage);
    QVERIFY(check());
    QVERIFY(editor->height() < fullHeight);
    QTest::mouseClick(m_controller->panel()->findChild<QToolButton *>("problemsClose"), Qt::LeftButton);
    QVERIFY(!m_controller->panel()->isVisible());
    QCOMPARE(editor->height(), fullHeight);
    QTRY_VERIFY(!m_controller->marking());
    QVERIFY(!m_controller->markAt(SimplePage.indexOf("<b>")));

    // F7 opens it again.
    QVERIFY(check());
    QVERIFY(m_controller->panel()->isVisible());
}

QTEST_MAIN(TestPageCheckPanel)
#include "tst_pagecheckpanel.moc"
