// Killing the editor never loses more than the last second: a child process runs the real
// window and types and edits from its event loop, logging a hash of the page with the time
// after every change; the test kills it with SIGKILL at a random moment and recovers from the
// folder it leaves. The recovered page is the page as it stood at some moment within one
// second before the kill (or nothing, when the page then held nothing worth keeping), never
// anything else. Also with two editors alive at once, a full small disk, and a journal that
// was cut short or damaged after the kill.
//
// CI kills a few times per row; ZANTRY_KILL_COUNT sets the number of kills of the first rows
// (e.g. ZANTRY_KILL_COUNT=200 for a long run).
#include "core/page/pagesession.h"
#include "core/recovery/recoverystore.h"
#include "support/privatemounts.h"
#include "support/scripteddialogs.h"
#include "ui/recovery/filechangebar.h"
#include "ui/mainwindow.h"
#include "ui/recovery/recoverycontroller.h"
#include "ui/recovery/recoverydialog.h"
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

constexpr const char *ChildLogVariable = "ZANTRY_KILL_CHILD_LOG";
constexpr const char *ChildSeedVariable = "ZANTRY_KILL_CHILD_SEED";
constexpr const char *ChildPageVariable = "ZANTRY_KILL_CHILD_PAGE";
constexpr qint64 Second = 1'000'000'000;
constexpr qsizetype LongPage = 24 * 1024;

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * Second + ts.tv_nsec;
}

QByteArray pageHash(QByteArrayView text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Key events carrying the text, as a keyboard or input method delivers Chinese.
void typeText(QWidget *editor, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(editor, &release);
    }
}

// The child: the real window, edited from its event loop as a user would, logging
// "<time> <hash>" after each change. It runs until it is killed.
int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    ScriptedDialogs seam;
    MainWindow window(&seam);
    window.show();
    PageSession &session = window.session();
    if (const QString page = qEnvironmentVariable(ChildPageVariable); !page.isEmpty())
        window.document().loadFile(page);
    QFile log(qEnvironmentVariable(ChildLogVariable));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return 2;
    const auto logState = [&](QByteArrayView text) {
        log.write(QByteArray::number(monotonicNs()) + ' ' + pageHash(text) + '\n');
    };
    // One action can be several changes (a replace, an undo, typed characters), and a damaged
    // journal may stop between them: every state the change stream passes through is logged.
    QByteArray shadow = session.textView().toByteArray();
    QObject::connect(&session, &PageSession::changed, [&](const PageChange &change) {
        shadow.replace(change.position, change.removed.size(), change.inserted);
        logState(shadow);
    });
    const auto record = [&] {
        if (session.textView() != QByteArrayView(shadow))
            std::_Exit(3); // the change stream lost or garbled a change
        logState(shadow);
    };
    record();
    QRandomGenerator random(qEnvironmentVariableIntValue(ChildSeedVariable));
    QsciScintilla *editor = window.editor();
    editor->setFocus();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 length = session.length();
        switch (random.bounded(10)) {
        case 0: case 1: case 2: case 3:
            typeText(editor, QStringLiteral("ab<p>中文").mid(random.bounded(6)));
            break;
        case 4:
            QTest::keyClick(editor, Qt::Key_Backspace);
            break;
        case 5:
            QTest::keyClick(editor, Qt::Key_Return);
            break;
        case 6:
            session.setCaret(random.bounded(length + 1));
            break;
        case 7: {
            const qint64 from = random.bounded(length + 1);
            session.replace(from, qMin(length, from + random.bounded(30)), QByteArray(random.bounded(50, 400), 'x'));
            break;
        }
        case 8:
            if (session.canUndo())
                session.undo();
            break;
        default:
            if (length > LongPage)
                session.replace(0, length, "<p>short again</p>\r\n");
            else
                typeText(editor, QStringLiteral("<td>表格</td>"));
        }
        record();
    });
    timer.start(2);
    return app.exec();
}

struct LogEntry
{
    qint64 time = 0;
    QByteArray hash;
};

QList<LogEntry> readLog(const QString &path)
{
    QList<LogEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[1].size() == 32)
            entries.append({parts[0].toLongLong(), parts[1]});
    }
    return entries;
}

qsizetype logLines(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

// One editor process, started with its own log.
class Child
{
public:
    Child(const QString &stateFolder, const QString &logPath, quint32 seed, const QString &page)
        : m_log(logPath)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", stateFolder);
        environment.insert("ZANTRY_TEST_CHILD", "1");
        environment.insert(ChildLogVariable, logPath);
        environment.insert(ChildSeedVariable, QString::number(seed));
        environment.insert(ChildPageVariable, page);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {"-platform", "offscreen"});
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished();
        }
    }
    QString log() const { return m_log; }
    bool started() { return m_process.waitForStarted(); }
    qsizetype changes() const { return logLines(m_log); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Kills the process and returns the moment of the kill.
    qint64 kill()
    {
        const qint64 at = monotonicNs();
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
        return at;
    }

private:
    QString m_log;
    QProcess m_process;
};

// Whether `text` (nullopt: nothing was offered) is the page as it stood at some moment
// within one second before `killedAt`. The log's first entry is the page before any change;
// a page that held that text, or nothing, is not kept.
bool withinLastSecond(const QList<LogEntry> &log, const std::optional<QByteArray> &text, qint64 killedAt, QString *why)
{
    if (log.isEmpty()) {
        *why = QStringLiteral("the child logged nothing");
        return !text;
    }
    const QByteArray emptyHash = pageHash(QByteArrayView());
    QList<QByteArray> candidates;
    for (qsizetype i = 0; i < log.size(); ++i) {
        const qint64 until = i + 1 < log.size() ? log[i + 1].time : killedAt;
        if (until >= killedAt - Second)
            candidates.append(log[i].hash);
    }
    if (text) {
        if (candidates.contains(pageHash(*text)))
            return true;
        const bool ever = std::any_of(log.begin(), log.end(), [&](const LogEntry &e) { return e.hash == pageHash(*text); });
        *why = ever ? QStringLiteral("the recovered page is older than one second") : QStringLiteral("the recovered page never existed");
        return false;
    }
    if (candidates.contains(log.first().hash) || candidates.contains(emptyHash))
        return true;
    *why = QStringLiteral("nothing was offered, but the page had been changed for more than a second");
    return false;
}

enum class Damage { None, Truncated, Corrupted };

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestRecoveryKill : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killedEditor_data();
    void killedEditor();
    void twoLiveEditors();
    void fullSmallDisk();
    void recoveredWindow();

private:
    QTemporaryDir m_dir;
};

void TestRecoveryKill::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath("own-state")));
}

void TestRecoveryKill::killedEditor_data()
{
    QTest::addColumn<int>("kills");
    QTest::addColumn<bool>("namedPage");
    QTest::addColumn<Damage>("damage");
    const int many = qMax(1, qEnvironmentVariableIntValue("ZANTRY_KILL_COUNT"));
    QTest::newRow("new page") << qMax(2, many) << false << Damage::None;
    QTest::newRow("page opened from a UTF-8 file") << qMax(1, many / 4) << true << Damage::None;
    QTest::newRow("journal cut short after the kill") << 1 << false << Damage::Truncated;
    QTest::newRow("journal damaged after the kill") << 1 << true << Damage::Corrupted;
}

void TestRecoveryKill::killedEditor()
{
    QFETCH(int, kills);
    QFETCH(bool, namedPage);
    QFETCH(Damage, damage);
    QRandomGenerator random{quint32(QDateTime::currentMSecsSinceEpoch())};
    for (int k = 0; k < kills; ++k) {
        QTemporaryDir dir;
        QString page;
        QByteArray pageBytes;
        if (namedPage) {
            page = dir.filePath("页面.html");
            pageBytes = "\xEF\xBB\xBF<html>\r\n<body>\r\n<p>UTF-8 页面</p>\r\n</body>\r\n</html>\r\n";
            QVERIFY(writeFile(page, pageBytes));
        }
        const quint32 seed = random.generate();
        const qsizetype changes = random.bounded(20, 400);
        const QString context = QStringLiteral("kill %1, seed %2, after %3 changes").arg(k).arg(seed).arg(changes);
        Child child(dir.filePath("state"), dir.filePath("log"), seed, page);
        QVERIFY(child.started());
        QTRY_VERIFY2_WITH_TIMEOUT(child.changes() > changes || !child.running(), qPrintable(context), 120000);
        QVERIFY2(child.running(), qPrintable(context));
        const qint64 killedAt = child.kill();

        const QString folder = dir.filePath("state/zantry/recovery");
        QList<QString> journals = QDir(folder).entryList({"*.journal"}, QDir::Files);
        const auto damaged = [&](QByteArray bytes) {
            if (damage == Damage::Truncated)
                bytes.truncate(random.bounded(bytes.size() + 1));
            else if (!bytes.isEmpty())
                bytes[random.bounded(bytes.size())] ^= char(1 << random.bounded(8));
            return bytes;
        };
        if (damage != Damage::None && !journals.isEmpty()) {
            const QString path = folder + "/" + journals.first();
            const QByteArray bytes = readFile(path);
            // Many damages read in memory, one through the store below.
            const QList<LogEntry> log = readLog(child.log());
            for (int trial = 0; trial < 300; ++trial) {
                const RecoveredPage page = recovery::readJournal(damaged(bytes));
                if (!page.usable)
                    continue;
                const QByteArray hash = pageHash(page.text);
                QVERIFY2(std::any_of(log.begin(), log.end(), [&](const LogEntry &e) { return e.hash == hash; }),
                         qPrintable(context + QStringLiteral(": trial %1 gave a page that never existed").arg(trial)));
            }
            QVERIFY(writeFile(path, damaged(bytes)));
        }

        RecoveryStore store(folder);
        const QList<RecoveryStore::Copy> copies = store.takeOrphans();
        QVERIFY2(copies.size() <= 1, qPrintable(context));
        const QList<LogEntry> log = readLog(child.log());
        std::optional<QByteArray> recovered;
        if (!copies.isEmpty() && copies[0].page.usable)
            recovered = copies[0].page.text;
        QString why;
        if (damage == Damage::None) {
            QVERIFY2(withinLastSecond(log, recovered, killedAt, &why), qPrintable(context + ": " + why));
            if (!copies.isEmpty()) {
                QVERIFY2(copies[0].page.problem.isEmpty(), qPrintable(context + ": " + copies[0].page.problem));
                QCOMPARE(copies[0].page.header.path, page);
                if (namedPage) {
                    QCOMPARE(copies[0].page.header.format.isUtf8(), true);
                    QCOMPARE(copies[0].page.header.format.utf8Bom, true);
                    QCOMPARE(copies[0].page.header.fileHash, FileStamp::hashOf(pageBytes));
                }
            }
        } else if (recovered) {
            // A damaged copy gives an earlier state of the page, never another text.
            const QByteArray hash = pageHash(*recovered);
            QVERIFY2(std::any_of(log.begin(), log.end(), [&](const LogEntry &e) { return e.hash == hash; }),
                     qPrintable(context));
        } else if (!copies.isEmpty()) {
            QVERIFY(!copies[0].page.problem.isEmpty());
        }
    }
}

// Two editors at once: neither takes the other's copy, and the one killed leaves its own.
void TestRecoveryKill::twoLiveEditors()
{
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    Child first(state, dir.filePath("log1"), 11, QString());
    Child second(state, dir.filePath("log2"), 12, QString());
    QVERIFY(first.started());
    QVERIFY(second.started());
    QTRY_VERIFY_WITH_TIMEOUT(first.changes() > 150 && second.changes() > 150, 120000);
    const QString folder = state + "/zantry/recovery";
    QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList({"*.journal"}, QDir::Files).size(), 2, 10000);
    {
        RecoveryStore store(folder);
        QVERIFY(store.takeOrphans().isEmpty());
    }
    const qint64 killedAt = first.kill();
    RecoveryStore store(folder);
    const QList<RecoveryStore::Copy> copies = store.takeOrphans();
    QCOMPARE(copies.size(), 1);
    QString why;
    QVERIFY2(withinLastSecond(readLog(first.log()), copies[0].page.text, killedAt, &why), qPrintable(why));
    QVERIFY(second.running());
    // The copy being offered here is not offered by a third editor starting meanwhile.
    RecoveryStore third(folder);
    QVERIFY(third.takeOrphans().isEmpty());
}

// The recovery folder on a small disk that fills up: the editor goes on, and what is offered
// afterwards is nothing or a state the page had.
void TestRecoveryKill::fullSmallDisk()
{
    if (!inPrivateMounts()) {
        const PrivateMountsRun run = runRowInPrivateMounts(QStringLiteral("TestRecoveryKill"));
        if (!run.skipped.isEmpty())
            QSKIP(qPrintable(run.skipped));
        QVERIFY2(run.passed, qPrintable(run.output));
        return;
    }
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    QVERIFY(QDir().mkpath(state));
    SmallDisk disk(state, 96);
    QVERIFY2(disk.mounted(), qPrintable(disk.error()));
    QVERIFY(QDir().mkpath(state + "/zantry/recovery"));
    fillDisk(state + "/filler");
    QVERIFY(QFile::resize(state + "/filler", QFileInfo(state + "/filler").size() - 12 * 1024));
    Child child(state, dir.filePath("log"), 5, QString());
    QVERIFY(child.started());
    QTRY_VERIFY_WITH_TIMEOUT(child.changes() > 600 || !child.running(), 120000);
    QVERIFY2(child.running(), "the editor stopped on a full disk");
    child.kill();
    RecoveryStore store(state + "/zantry/recovery");
    const QList<RecoveryStore::Copy> copies = store.takeOrphans();
    QVERIFY(copies.size() <= 1);
    if (!copies.isEmpty() && copies[0].page.usable) {
        const QByteArray hash = pageHash(copies[0].page.text);
        const QList<LogEntry> log = readLog(child.log());
        QVERIFY(std::any_of(log.begin(), log.end(), [&](const LogEntry &e) { return e.hash == hash; }));
    }
    for (const RecoveryStore::Copy &copy : copies)
        store.release(copy.id);
    // A new editor starts on that disk and offers what there is.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    ScriptedDialogs seam;
    MainWindow window(&seam);
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<RecoveryDialog *>(QApplication::activeModalWidget()))
            dialog->chooseAll(RecoveryDialog::Choice::Later);
    });
    RecoveryController::offerRecovery(*window.recovery(), [] { return nullptr; }, state + "/zantry/recovery");
    QVERIFY(!QApplication::activeModalWidget());
}

// A new process recovers a killed editor's page through the dialog: the text, modified, its
// file and format, the caret where it was.
void TestRecoveryKill::recoveredWindow()
{
    QTemporaryDir dir;
    const QString page = dir.filePath("index.html");
    QVERIFY(writeFile(page, "\xEF\xBB\xBF<p>on disk</p>\r\n"));
    Child child(dir.filePath("state"), dir.filePath("log"), 99, page);
    QVERIFY(child.started());
    QTRY_VERIFY_WITH_TIMEOUT(child.changes() > 150, 120000);
    const QString folder = dir.filePath("state/zantry/recovery");
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(folder).entryList({"*.journal"}, QDir::Files).isEmpty(), 10000);
    child.kill();
    const QString journal = folder + "/" + QDir(folder).entryList({"*.journal"}, QDir::Files).first();
    const RecoveredPage expected = recovery::readJournalFile(journal);
    QVERIFY(expected.usable);

    ScriptedDialogs seam;
    MainWindow window(&seam);
    window.show();
    QString rowName;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<RecoveryDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        rowName = dialog->table()->item(0, 0)->text();
        dialog->table()->cellWidget(0, dialog->table()->columnCount() - 1)->findChild<QPushButton *>("recover")->click();
    });
    QList<MainWindow *> extra;
    RecoveryController::offerRecovery(*window.recovery(), [&] { extra.append(new MainWindow(&seam)); return extra.last()->recovery(); }, folder);
    QCOMPARE(rowName, QStringLiteral("index.html"));
    QVERIFY(extra.isEmpty());
    PageSession &session = window.session();
    QCOMPARE(session.text(), expected.text);
    QVERIFY(session.isModified());
    QCOMPARE(session.path(), page);
    QVERIFY(session.format().isUtf8());
    QVERIFY(session.format().utf8Bom);
    QCOMPARE(session.caret(), expected.caret);
    // The copy now belongs to the new window; the old one is gone.
    QVERIFY(!QFile::exists(journal));
    QVERIFY(RecoveryStore(folder).takeOrphans().isEmpty());
    // The file did not change since: no bar.
    QVERIFY(!window.recovery()->bar()->isVisible());
    // Undo gives back the file as it is on disk.
    session.undo();
    QCOMPARE(session.text(), QByteArray("<p>on disk</p>\r\n"));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(ChildLogVariable))
        return runChild(argc, argv);
    QApplication app(argc, argv);
    TestRecoveryKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recoverykill.moc"
