// Runs one measurement inside one process, on the editor's own main window or on the baseline
// window, and prints its results as "key=value" lines for the bench driver.
//
//   zantry_bench_probe open  editor|baseline FILE ENCODING
//       Shows the window, waits until it is idle, then times opening FILE until the page is
//       shown and the window is idle again. The editor opens it through its 打开 command with
//       scripted answers to its dialogs; the baseline decodes it with ENCODING. Also reports
//       resident memory before the open and its peak.
//   zantry_bench_probe type  editor|baseline FILE ENCODING end|middle KEYS
//       Opens FILE, puts the caret at the end or at a line in the middle, then types KEYS
//       characters as key events, each followed by waiting until the window is idle again
//       (the change notification, status bar and repaint included), and reports the median
//       and the 90th percentile of the time per character. One key typed before the timing
//       starts makes the recovery journal write its first snapshot of the page; the longest
//       the window went without turning its event loop until that snapshot was on disk, the
//       time of one such snapshot written and synced at once, its size and the bytes the
//       journal wrote while the keys were typed are reported too.
//       Subject editor-norecovery is the editor with its recovery journal switched off.
//   zantry_bench_probe complete  editor FILE ENCODING end|middle KEYS
//       Opens FILE, puts the caret at the end or at a line in the middle, then KEYS times types
//       "<" and times it until the completion list is shown and the window is idle; the list
//       is closed and the "<" taken back before the next one, untimed.
#include "baselinewindow.h"
#include "core/page/dialogseam.h"
#include "ui/appearance.h"
#include "ui/mainwindow.h"
#include "ui/recovery/recoverycontroller.h"
#include "ui/statusbar.h"
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "probe: %s\n", qPrintable(message));
    std::exit(1);
}

// Answers the editor's dialogs the way a user opening a page would: do not save the
// current page, open this file.
class OpenSeam : public DialogSeam
{
public:
    QString file;

    Answer askYesNoCancel(const QString &, const QString &) override { return Answer::No; }
    std::optional<QString> chooseOpenFile(const QString &, const QString &) override { return file; }
    std::optional<QString> chooseSaveFile(const QString &, const QString &) override
    {
        fail(QStringLiteral("unexpected save dialog"));
    }
    void warn(const QString &title, const QString &text) override { fail(title + QStringLiteral(": ") + text); }
    void inform(const QString &title, const QString &text) override { fail(title + QStringLiteral(": ") + text); }
    std::optional<FontChoice> chooseFont(const FontChoice &) override { fail(QStringLiteral("unexpected font dialog")); }
    std::optional<QString> chooseFolder(const QString &, const QString &) override
    {
        fail(QStringLiteral("unexpected folder dialog"));
    }
    std::optional<QString> askText(const QString &, const QString &, const QString &) override
    {
        fail(QStringLiteral("unexpected text prompt"));
    }
};

class EventCounter : public QObject
{
public:
    qint64 count = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
};

// Idle: the window system is in step and several rounds of event processing delivered nothing.
void waitIdle()
{
    static EventCounter *counter = [] {
        auto *c = new EventCounter;
        qApp->installEventFilter(c);
        return c;
    }();
    for (int round = 0; round < 2; ++round) {
        for (int quiet = 0; quiet < 3;) {
            counter->count = 0;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            quiet = counter->count == 0 ? quiet + 1 : 0;
        }
        QGuiApplication::sync();
    }
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The window under test, whichever it is.
class Subject
{
public:
    explicit Subject(const QString &kind)
    {
        if (kind == QLatin1String("editor") || kind == QLatin1String("editor-norecovery")) {
            m_editor = std::make_unique<MainWindow>(&m_seam);
            m_window = m_editor.get();
            m_keeping = kind == QLatin1String("editor");
            m_editor->recovery()->keeper().setKeeping(m_keeping);
        } else if (kind == QLatin1String("baseline")) {
            m_baseline = std::make_unique<BaselineWindow>();
            m_window = m_baseline.get();
        } else {
            fail(QStringLiteral("unknown subject ") + kind);
        }
    }

    QWidget *window() const { return m_window; }
    QsciScintilla *editor() const { return m_editor ? m_editor->editor() : m_baseline->editor(); }

    void open(const QString &path, const QByteArray &encoding)
    {
        if (m_editor) {
            m_seam.file = path;
            QAction *open = m_editor->menuAction(QStringLiteral("  文件  /打开"));
            if (!open)
                fail(QStringLiteral("no 打开 command"));
            open->trigger();
        } else if (!m_baseline->load(path, encoding)) {
            fail(QStringLiteral("cannot read ") + path);
        }
    }

    // What the page looks like to its user, to check that the run did what it claims.
    QString statusSize() const { return m_editor ? m_editor->statusBarParts()->partText(7) : QString(); }
    QByteArray format() const { return m_editor ? m_editor->page().format().encoding : QByteArray(); }
    // The editor's recovery journal; null for the baseline and when it is switched off.
    RecoveryJournal *journal() const { return m_keeping ? &m_editor->recovery()->keeper().journal() : nullptr; }

private:
    OpenSeam m_seam;
    std::unique_ptr<MainWindow> m_editor;
    std::unique_ptr<BaselineWindow> m_baseline;
    QWidget *m_window = nullptr;
    bool m_keeping = false;
};

void showAndSettle(Subject &subject)
{
    subject.window()->show();
    if (!QTest::qWaitForWindowExposed(subject.window()))
        fail(QStringLiteral("the window was never exposed"));
    subject.window()->activateWindow();
    subject.editor()->setFocus();
    waitIdle();
}

int measureOpen(Subject &subject, const QString &path, const QByteArray &encoding)
{
    const qint64 fileBytes = QFile(path).size();
    showAndSettle(subject);
    const qint64 idleRss = statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    subject.open(path, encoding);
    waitIdle();
    const qint64 elapsed = timer.nsecsElapsed();
    const qint64 documentBytes = subject.editor()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (documentBytes < fileBytes / 2)
        fail(QStringLiteral("the page was not opened"));
    std::printf("open_ns=%lld\nidle_rss_kib=%lld\npeak_rss_kib=%lld\nend_rss_kib=%lld\nfile_bytes=%lld\n"
                "document_bytes=%lld\nformat=%s\nstatus_size=%s\n",
                elapsed, idleRss, statusKiB("VmHWM"), statusKiB("VmRSS"), fileBytes,
                documentBytes, subject.format().constData(), qPrintable(subject.statusSize()));
    return 0;
}

// The caret at the page's end or at the start of its middle line, in sight.
void placeCaret(QsciScintilla *editor, const QString &where)
{
    if (where == QLatin1String("end")) {
        editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    } else {
        const long middleLine = editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT) / 2;
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, middleLine);
    }
    editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    waitIdle();
}

// The longest gap between ticks of a 1 ms timer until `done` holds: how long the window
// did not answer meanwhile.
template<typename Done>
qint64 longestStallUntil(Done done)
{
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer since;
    qint64 longest = 0;
    QElapsedTimer total;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, since.nsecsElapsed());
        since.start();
        if (done())
            loop.quit();
        else if (total.hasExpired(60000))
            fail(QStringLiteral("the recovery snapshot never reached the disk"));
    });
    total.start();
    since.start();
    tick.start();
    loop.exec();
    return longest;
}

int measureTyping(Subject &subject, const QString &path, const QByteArray &encoding, const QString &where, int keys)
{
    showAndSettle(subject);
    subject.open(path, encoding);
    waitIdle();
    QsciScintilla *editor = subject.editor();
    placeCaret(editor, where);
    QTest::keyClick(editor, Qt::Key_Z);
    waitIdle();
    RecoveryJournal *journal = subject.journal();
    qint64 stallNs = 0;
    qint64 snapshotNs = 0;
    qint64 snapshotBytes = 0;
    if (journal) {
        // The journal's timer takes the page and hands it to its writer thread.
        stallNs = longestStallUntil([journal] { return journal->bytesWritten() > 0 && !journal->writing(); });
        // The same snapshot again, written and synced here, for its time and size.
        const qint64 before = journal->bytesWritten();
        journal->requestSnapshot();
        QElapsedTimer snapshot;
        snapshot.start();
        journal->flush();
        snapshotNs = snapshot.nsecsElapsed();
        snapshotBytes = journal->bytesWritten() - before;
        waitIdle();
    }
    const qint64 journalBefore = journal ? journal->bytesWritten() : 0;
    const QString sizeBefore = subject.statusSize();
    const long lengthBefore = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    std::vector<qint64> samples;
    QElapsedTimer timer;
    for (int i = 0; i < keys; ++i) {
        const Qt::Key key = Qt::Key(Qt::Key_A + i % 26);
        timer.start();
        QTest::keyClick(editor, key);
        waitIdle();
        samples.push_back(timer.nsecsElapsed());
    }
    if (editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) != lengthBefore + keys)
        fail(QStringLiteral("the key events did not type into the page"));
    if (journal) {
        journal->flush();
        std::printf("recovery_stall_ns=%lld\nrecovery_snapshot_ns=%lld\nrecovery_snapshot_bytes=%lld\nrecovery_bytes=%lld\n",
                    stallNs, snapshotNs, snapshotBytes, journal->bytesWritten() - journalBefore);
    }
    std::sort(samples.begin(), samples.end());
    std::printf("key_median_ns=%lld\nkey_p90_ns=%lld\nstatus_before=%s\nstatus_after=%s\n", samples[samples.size() / 2],
                samples[samples.size() * 9 / 10], qPrintable(sizeBefore), qPrintable(subject.statusSize()));
    return 0;
}

int measureCompletion(Subject &subject, const QString &path, const QByteArray &encoding, const QString &where, int keys)
{
    showAndSettle(subject);
    subject.open(path, encoding);
    waitIdle();
    QsciScintilla *editor = subject.editor();
    placeCaret(editor, where);
    const long lengthBefore = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    std::vector<qint64> samples;
    QElapsedTimer timer;
    for (int i = 0; i < keys; ++i) {
        timer.start();
        QTest::keyClick(editor, '<');
        waitIdle();
        samples.push_back(timer.nsecsElapsed());
        if (!editor->isListActive())
            fail(QStringLiteral("no completion list after <"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTest::keyClick(editor, Qt::Key_Backspace);
        waitIdle();
    }
    if (editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) != lengthBefore)
        fail(QStringLiteral("the page was not given back as it was"));
    std::sort(samples.begin(), samples.end());
    std::printf("list_median_ns=%lld\nlist_p90_ns=%lld\n", samples[samples.size() / 2], samples[samples.size() * 9 / 10]);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 5)
        fail(QStringLiteral("usage: open|type editor|baseline FILE ENCODING [end|middle KEYS]"));
    if (args.at(2) == QLatin1String("editor")) {
        // As the program's entry sets itself up.
        QApplication::setFont(appearance::uiFont());
    }
    Subject subject(args.at(2));
    if (args.at(1) == QLatin1String("open"))
        return measureOpen(subject, args.at(3), args.at(4).toLatin1());
    if (args.at(1) == QLatin1String("type") && args.size() == 7)
        return measureTyping(subject, args.at(3), args.at(4).toLatin1(), args.at(5), args.at(6).toInt());
    if (args.at(1) == QLatin1String("complete") && args.size() == 7 && args.at(2) == QLatin1String("editor"))
        return measureCompletion(subject, args.at(3), args.at(4).toLatin1(), args.at(5), args.at(6).toInt());
    fail(QStringLiteral("unknown measurement"));
}
