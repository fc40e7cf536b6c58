/*
 * Drives the main window's preview controller against a preview program set through setProgram,
 * which echoes each message it receives back as a Status message and can be told to answer as the
 * preview would. Each test gets a fresh window with scripted dialogs, a spy on the client's
 * received messages, and a URL opener that records each URL and reports failure, so the status
 * always shows that no browser opened. The tests check which messages go out and when, how the
 * preview's answers and the death of its process come back, and the copy written for a browser.
 */
#include "core/page/pagesession.h"
#include "core/preview/previewservers.h"
#include "support/scripteddialogs.h"
#include "ui/mainwindow.h"
#include "ui/preview/previewcontroller.h"
#include "ui/statusbar.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

using Kind = PreviewMessage::Kind;

namespace {

// The messages the stand-in preview echoed, of one kind.
QList<PreviewMessage> echoed(const QSignalSpy &spy, Kind kind)
{
    QList<PreviewMessage> found;
    for (const auto &args : spy) {
        // An echo is a Status message whose first list item is the kind of the message that was
        // sent, so the filter matches on that item.
        const auto m = args[0].value<PreviewMessage>();
        if (m.kind == Kind::Status && m.list.value(0).toInt() == int(kind))
            found.append(m);
    }
    return found;
}

// The permission bits of `path`.
int modeOf(const QString &path)
{
    struct stat info {};
    // Masking with 07777 keeps the permission bits plus setuid, setgid and sticky; a failed stat
    // gives -1, which matches no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestPreviewController : public QObject
{
    Q_OBJECT
private:
    // The dialogs are made before the window that uses them and reset after it in cleanup.
    std::unique_ptr<ScriptedDialogs> m_seam;
    std::unique_ptr<MainWindow> m_window;
    // Watches the client owned by m_window, so it must be destroyed before the window.
    std::unique_ptr<QSignalSpy> m_echoes;
    // URLs handed to the opener set in init, in order.
    QList<QUrl> m_opened;

    PreviewController &preview() { return *m_window->preview(); }
    QAction *previewAction() { return m_window->commandAction(QStringLiteral("tools.preview")); }
    QString statusMessage() { return m_window->statusBarParts()->currentMessage(); }

    // Opens the preview on the stand-in and waits for the page to arrive.
    bool open()
    {
        previewAction()->trigger();
        // Waits up to 10 seconds for the Show echo.
        return QTest::qWaitFor([&] { return !echoed(*m_echoes, Kind::Show).isEmpty(); }, 10000);
    }
    // Has the stand-in send `kind` back as the preview would.
    void reply(Kind kind, const QString &text, qint64 number = 0)
    {
        PreviewMessage m;
        // A Settings message whose list is "reply" and the kind as a number asks the program to
        // send that kind back with this text and number.
        m.kind = Kind::Settings;
        m.list = {QStringLiteral("reply"), QString::number(int(kind))};
        m.text = text;
        m.number = number;
        preview().client().send(m);
    }

private slots:
    // Test mode keeps QStandardPaths away from the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_seam = std::make_unique<ScriptedDialogs>();
        m_window = std::make_unique<MainWindow>(m_seam.get());
        preview().client().setProgram(QStringLiteral(ZANTRY_FAKE_PREVIEW));
        preview().setUrlOpener([this](const QUrl &url) {
            m_opened.append(url);
            // Reports failure, so every open ends with the status about the browser not opening.
            return false;
        });
        m_opened.clear();
        // Made last, after setProgram and the opener, on the client of this test's window.
        m_echoes = std::make_unique<QSignalSpy>(&preview().client(), &PreviewClient::received);
    }
    void cleanup()
    {
        // The spy goes first since it watches the window's client, then the window, then the
        // dialogs it was given.
        m_echoes.reset();
        m_window.reset();
        m_seam.reset();
    }

    void commandsSitAfterTheToolsItems()
    {
        QMenu *tools = m_window->menu(QStringLiteral("  工具"));
        QVERIFY(tools);
        const QList<QAction *> actions = tools->actions();
        // The preview's two commands close the menu, after a separator of their own.
        const qsizetype at = actions.indexOf(previewAction());
        // Preview is second to last and opening in a browser last.
        QCOMPARE(at, actions.size() - 2);
        QVERIFY(actions[at - 1]->isSeparator());
        QCOMPARE(actions[at]->text(), QStringLiteral("预览"));
        QCOMPARE(actions[at]->shortcut(), QKeySequence(Qt::Key_F12));
        QVERIFY(actions[at]->isCheckable());
        QCOMPARE(actions[at + 1]->text(), QStringLiteral("在浏览器中打开"));
    }

    void notInstalled()
    {
        QTemporaryDir dir;
        // A path in an empty temporary folder, so no program is there to start.
        preview().client().setProgram(dir.filePath(QStringLiteral("zantry-preview")));
        previewAction()->trigger();
        QVERIFY(statusMessage().startsWith(QStringLiteral("预览没有安装")));
        QVERIFY(!previewAction()->isChecked());
        QVERIFY(!preview().isOpen());
    }

    // The page goes out once when the preview opens, then once after each burst of edits.
    void pageSentAfterEdits()
    {
        PageSession &session = m_window->session();
        QVERIFY(open());
        QVERIFY(previewAction()->isChecked());
        const PreviewMessage shown = echoed(*m_echoes, Kind::Show).value(0);
        // The Show message carries the page, and the caret in number.
        QCOMPARE(shown.page, session.text());
        QCOMPARE(shown.number, session.caret());

        session.setCaret(0);
        QTest::keyClicks(m_window->editor(), QStringLiteral("<b>x</b>"));
        // Checked straight after typing: the update waits for the burst to end, then one update
        // covers all eight keys.
        QVERIFY(echoed(*m_echoes, Kind::Update).isEmpty());
        QTRY_COMPARE(echoed(*m_echoes, Kind::Update).size(), 1);
        const PreviewMessage update = echoed(*m_echoes, Kind::Update)[0];
        QVERIFY(update.page.startsWith("<b>x</b>"));
        QCOMPARE(update.page, session.text());
        QVERIFY(!update.saved);
        // Typing moved the caret, but no caret message went out while the update waited.
        QVERIFY(echoed(*m_echoes, Kind::Caret).isEmpty());
    }

    // A style sheet open in another window goes to the preview as it stands, on every edit, and
    // as its file says once that window is closed.
    void styleSheetsOfOtherWindows()
    {
        QTemporaryDir site;
        const QString path = site.filePath(QStringLiteral("look.css"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("p { color: red }");
        }
        auto other = std::make_unique<MainWindow>(m_seam.get());
        QString error;
        QVERIFY2(other->session().load(path, &error), qPrintable(error));
        QVERIFY(open());
        QTRY_COMPARE(echoed(*m_echoes, Kind::Sheet).size(), 1);
        QCOMPARE(echoed(*m_echoes, Kind::Sheet)[0].path, path);
        QCOMPARE(echoed(*m_echoes, Kind::Sheet)[0].page, QByteArray("p { color: red }"));

        // Bytes 11 to 14 of "p { color: red }" are "red", so the sheet becomes "p { color: blue
        // }".
        other->session().replace(11, 14, "blue");
        QTRY_COMPARE(echoed(*m_echoes, Kind::Sheet).size(), 2);
        QCOMPARE(echoed(*m_echoes, Kind::Sheet)[1].page, QByteArray("p { color: blue }"));

        // Closing the window without saving sends the sheet again as its file has it, with red.
        other.reset();
        QTRY_COMPARE(echoed(*m_echoes, Kind::Sheet).size(), 3);
        QCOMPARE(echoed(*m_echoes, Kind::Sheet)[2].page, QByteArray("p { color: red }"));
    }

    void caretMovesAreSent()
    {
        QVERIFY(open());
        PageSession &session = m_window->session();
        session.setCaret(12);
        QTRY_COMPARE(echoed(*m_echoes, Kind::Caret).size(), 1);
        QCOMPARE(echoed(*m_echoes, Kind::Caret)[0].number, 12);

        // A Ctrl+click in the preview puts the caret on that element's start tag.
        reply(Kind::Jump, {}, 3);
        QTRY_COMPARE(session.caret(), 3);
    }

    void answersFromThePreview()
    {
        QVERIFY(open());
        reply(Kind::OpenLink, QStringLiteral("https://example.com/a"));
        // The opener receives the link; as it returns false, the status reports that the browser
        // did not open.
        QTRY_COMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened[0], QUrl(QStringLiteral("https://example.com/a")));
        QVERIFY(statusMessage().startsWith(QStringLiteral("无法打开浏览器")));

        // A Closed answer unchecks the action and closes the preview.
        reply(Kind::Closed, {});
        QTRY_VERIFY(!previewAction()->isChecked());
        QVERIFY(!preview().isOpen());
    }

    void killedPreviewIsReportedAndRestarted()
    {
        QVERIFY(open());
        const qint64 first = preview().client().processId();
        ::kill(pid_t(first), SIGKILL);
        QTRY_VERIFY(statusMessage().startsWith(QStringLiteral("预览进程意外结束")));
        QVERIFY(!previewAction()->isChecked());

        // Clearing the echoes makes open wait for a Show from the new process.
        m_echoes->clear();
        QVERIFY(open());
        QVERIFY(preview().client().processId() != first);
        QVERIFY(previewAction()->isChecked());
    }

    // An ASP page previewed from its folder's server is shown as saved: the user is asked first.
    void serverPageAsksToSave_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QByteArray>("onDisk");
        // Yes saves the edited page, No opens it unsaved, Cancel opens nothing; only Yes changes
        // the file.
        QTest::newRow("save") << int(DialogSeam::Answer::Yes) << true << QByteArray("x<%=1%>");
        QTest::newRow("do not save") << int(DialogSeam::Answer::No) << true << QByteArray("<%=1%>");
        QTest::newRow("cancel") << int(DialogSeam::Answer::Cancel) << false << QByteArray("<%=1%>");
    }
    void serverPageAsksToSave()
    {
        QFETCH(int, answer);
        QFETCH(bool, opens);
        QFETCH(QByteArray, onDisk);
        QTemporaryDir site;
        const QString path = site.filePath(QStringLiteral("a.asp"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<%=1%>");
        }
        QString error;
        QVERIFY2(m_window->session().load(path, &error), qPrintable(error));
        // Gives the site folder a server address, so previewing a.asp goes through it.
        previewservers::setAddress(site.path(), QStringLiteral("http://localhost/site"));
        // The edit makes the page differ from its file, which is what brings the question.
        m_window->session().replace(0, 0, "x");

        m_seam->expectQuestion(DialogSeam::Answer(answer));
        if (answer == int(DialogSeam::Answer::Yes))
            m_seam->expectSaveFile(path); // 保存 asks where, as it always does
        previewAction()->trigger();
        QVERIFY(m_seam->verifyDone());
        // The question names the page's address, the folder's address joined to the file name.
        QVERIFY(m_seam->calls().value(0).text.contains(QStringLiteral("http://localhost/site/a.asp")));
        QCOMPARE(preview().isOpen(), opens);
        QCOMPARE(previewAction()->isChecked(), opens);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), onDisk);
        if (opens) {
            QTRY_COMPARE(echoed(*m_echoes, Kind::Show).size(), 1);
            QCOMPARE(echoed(*m_echoes, Kind::Settings).value(0).list.value(0).toInt(), int(Kind::Settings));
            // The page is shown as saved only when the user chose to save.
            QCOMPARE(echoed(*m_echoes, Kind::Show)[0].saved, answer == int(DialogSeam::Answer::Yes));
            // The preview may serve the page's folder and nothing above it.
            QCOMPARE(echoed(*m_echoes, Kind::Show)[0].text, site.path());
        }
        // Clears the server addresses so later tests see none.
        previewservers::setRows({});
    }

    // The copy goes to a folder only the user can read, with a base address; the page's folder
    // gets nothing.
    void openInBrowserWritesACopy()
    {
        QTemporaryDir runtime;
        // The copy's folder is made under XDG_RUNTIME_DIR, pointed here at a temporary folder.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        QTemporaryDir site;
        const QString path = site.filePath(QStringLiteral("页.html"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<html><head></head><body>x</body></html>");
        }
        QString error;
        QVERIFY2(m_window->session().load(path, &error), qPrintable(error));
        m_window->commandAction(QStringLiteral("tools.openInBrowser"))->trigger();
        QCOMPARE(m_opened.size(), 1);
        QFile copy(m_opened[0].toLocalFile());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        const QByteArray base = QUrl::fromLocalFile(site.path() + QLatin1Char('/')).toEncoded();
        // The copy gains a UTF-8 byte order mark and a base tag in the head pointing at the page's
        // folder with a trailing slash, so relative links resolve against that folder.
        QCOMPARE(copy.readAll(), "\xEF\xBB\xBF<html><head><base href=\"" + base + "\"></head><body>x</body></html>");
        QCOMPARE(copy.fileName(), runtime.filePath(QStringLiteral("zantry/zantry-页.html")));
        // The folder is open only to its owner, and the file readable and writable only by its
        // owner.
        QCOMPARE(modeOf(runtime.filePath(QStringLiteral("zantry"))), 0700);
        QCOMPARE(modeOf(copy.fileName()), 0600);
        QCOMPARE(QDir(site.path()).entryList(QDir::Files), QStringList{QStringLiteral("页.html")});
        QVERIFY(statusMessage().startsWith(QStringLiteral("无法打开浏览器")));
        copy.remove();
        // Unset so the variable does not reach later tests.
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // A copy left readable by others, in a folder open to them, is closed when written again.
    void openInBrowserClosesAnOldCopy()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const QString folder = runtime.filePath(QStringLiteral("zantry"));
        const QString old = folder + QStringLiteral("/zantry-page.html");
        // The folder is made open to others first, and the old copy below readable by them.
        QVERIFY(QDir().mkdir(folder) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        {
            QFile file(old);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
        }
        QVERIFY(::chmod(QFile::encodeName(old).constData(), 0644) == 0);
        // The window's page was never loaded, and its copy takes the old file's name.
        m_window->commandAction(QStringLiteral("tools.openInBrowser"))->trigger();
        QCOMPARE(m_opened.value(0), QUrl::fromLocalFile(old));
        // Writing the copy again tightens both the folder and the file.
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(old), 0600);
        qunsetenv("XDG_RUNTIME_DIR");
    }
};

QTEST_MAIN(TestPreviewController)
#include "tst_previewcontroller.moc"
