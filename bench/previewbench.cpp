// Measures the live preview through the editor's own window and the real preview process, and
// prints "key=value" lines:
//
//   zantry_bench_preview PREVIEW_PROGRAM [RUNS]
//
//   keystroke_to_frame_ms_*  a letter typed in a paragraph of a 200 KiB page until the preview
//                            has painted the page with it
//   keystroke_to_frame_lt_ms_*    the same for a '<' typed in that paragraph
//   keystroke_to_frame_attr_ms_*  the same for a letter typed in an attribute value
//   reloads_*                how many of those keys made the preview load the page again
//   scroll_jump_px_max       how far the preview's scroll position moved across those updates
//   markup_session_*         a table and a list typed tag by tag into the page (end tags added
//                            by the editor as the user types '>'): keys, and how many of them
//                            made the preview load the page again
//   caret_to_outline_ms_*    the caret put in another paragraph until the preview has scrolled
//                            to it and outlined it
//   preview_pss_kib          proportional memory of the preview process and its helpers with a
//                            1 MiB page shown
//   typing_1mib_*_us         time per typed character in a 1 MiB page with the preview open,
//                            and with it closed (typing_1mib_closed_*)
#include "core/page/pagesession.h"
#include "ui/mainwindow.h"
#include "ui/preview/previewcontroller.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

using Kind = PreviewMessage::Kind;

namespace {

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "preview bench: %s\n", qPrintable(message));
    std::exit(1);
}

QByteArray page(qint64 bytes)
{
    QByteArray out = "<html><head><title>bench</title><style>p{margin:0 0 8px}</style></head><body>\n";
    for (int i = 0; out.size() < bytes; ++i)
        out += "<p id=p" + QByteArray::number(i) + ">段落 " + QByteArray::number(i)
             + " some text in a paragraph of the page, <b>bold</b> and <i>slanted</i> words.</p>\n";
    return out + "</body></html>\n";
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write ") + path);
}

// Proportional memory of a process and every process below it.
qint64 treePssKiB(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields[1].toLongLong()].append(pid);
    }
    qint64 total = 0;
    QList<qint64> todo{root};
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeLast();
        todo += children.value(pid);
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return total;
}

class Bench
{
public:
    explicit Bench(const QString &program)
    {
        m_window.preview()->client().setProgram(program);
        QObject::connect(&m_window.preview()->client(), &PreviewClient::received,
                         [this](const PreviewMessage &m) { m_arrived.append(m); });
        m_window.show();
        if (!QTest::qWaitForWindowExposed(&m_window))
            fail(QStringLiteral("the editor was never exposed"));
    }

    MainWindow &window() { return m_window; }
    PageSession &session() { return m_window.session(); }

    // Waits for a message of `kind` from the preview since the last clear().
    PreviewMessage await(Kind kind, int timeoutMs = 60000)
    {
        std::optional<PreviewMessage> found;
        const bool ok = QTest::qWaitFor([&] {
            for (const auto &m : m_arrived)
                if (m.kind == kind)
                    found = m;
            return found.has_value();
        }, timeoutMs);
        if (!ok)
            fail(QStringLiteral("no answer of kind %1 from the preview").arg(int(kind)));
        return *found;
    }
    void clear() { m_arrived.clear(); }
    const QList<PreviewMessage> &arrived() const { return m_arrived; }
    // Waits until every edit has gone to the preview and been dealt with.
    void settle()
    {
        PreviewClient &client = m_window.preview()->client();
        if (!QTest::qWaitFor([&] { return !client.updateWaiting() && !client.updateInFlight(); }, 60000))
            fail(QStringLiteral("the preview never settled"));
    }
    // Whether the preview loaded the page again since the last clear().
    bool reloaded() const
    {
        return std::any_of(m_arrived.begin(), m_arrived.end(),
                           [](const PreviewMessage &m) { return m.kind == Kind::Loaded && m.flag; });
    }

private:
    MainWindow m_window;
    QList<PreviewMessage> m_arrived;
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void printStats(const char *name, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    std::printf("%s_median=%.1f\n%s_max=%.1f\n", name, samples[samples.size() / 2], name, samples.back());
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        fail(QStringLiteral("usage: zantry_bench_preview PREVIEW_PROGRAM [RUNS]"));
    const int runs = args.size() > 2 ? args[2].toInt() : 10;
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("page200k.html"));
    const QString large = dir.filePath(QStringLiteral("page1m.html"));
    writeFile(small, page(200 * 1024));
    writeFile(large, page(1024 * 1024));

    Bench bench(args[1]);
    QString error;
    if (!bench.session().load(small, &error))
        fail(error);
    bench.window().commandAction(QStringLiteral("tools.preview"))->trigger();
    bench.await(Kind::Loaded);

    // The caret in a paragraph far down, so that updates have a place to keep.
    const QByteArray text = bench.session().text();
    bench.clear();
    bench.session().setCaret(text.indexOf("<p id=p400>") + 17); // after "段落"
    const PreviewMessage followed = bench.await(Kind::Followed);
    if (qEnvironmentVariableIsSet("ZANTRY_BENCH_VERBOSE"))
        std::fprintf(stderr, "followed element %lld\n", followed.number);

    QsciScintilla *editor = bench.window().editor();
    editor->setFocus();
    std::optional<int> firstScroll;
    int jump = 0; // the largest of all phases
    // Types each key, until the preview has painted its change; then until it is idle again.
    const auto typeTimed = [&](const char *name, const std::function<void(int)> &key) {
        std::vector<double> frames;
        int reloads = 0;
        int phaseJump = 0;
        firstScroll.reset(); // moving the caret before may scroll
        for (int i = 0; i < runs; ++i) {
            bench.settle();
            bench.clear();
            QElapsedTimer timer;
            timer.start();
            key(i);
            const PreviewMessage loaded = bench.await(Kind::Loaded);
            frames.push_back(timer.nsecsElapsed() / 1e6);
            if (qEnvironmentVariableIsSet("ZANTRY_BENCH_VERBOSE"))
                std::fprintf(stderr, "%s: %lld ms in the preview, scrolled to %s\n", name, loaded.number,
                             qPrintable(loaded.text));
            const int y = loaded.text.toInt();
            if (!firstScroll)
                firstScroll = y;
            phaseJump = std::max(phaseJump, std::abs(y - *firstScroll));
            reloads += bench.reloaded() ? 1 : 0;
        }
        jump = std::max(jump, phaseJump);
        printStats(name, frames);
        std::printf("%s_reloads=%d\n%s_scroll_jump_px=%d\n", name, reloads, name, phaseJump);
    };
    typeTimed("keystroke_to_frame_ms", [&](int i) { QTest::keyClick(editor, Qt::Key(Qt::Key_A + i % 26)); });
    // A '<' before a blank is text; the completion list it opens is closed untimed.
    typeTimed("keystroke_to_frame_lt_ms", [&](int) { QTest::keyClicks(editor, QStringLiteral("< ")); });
    QTest::keyClick(editor, Qt::Key_Escape);
    bench.session().setCaret(bench.session().text().indexOf("<p id=p400>") + 10);
    bench.settle();
    typeTimed("keystroke_to_frame_attr_ms", [&](int i) { QTest::keyClick(editor, Qt::Key(Qt::Key_A + i % 26)); });
    std::printf("scroll_y=%d\nscroll_jump_px_max=%d\n", *firstScroll, jump);

    // A table and a list typed tag by tag after a paragraph far down, the way a user types them:
    // the editor adds each end tag as '>' is typed, and the arrow key steps over it.
    {
        QAction *completion = bench.window().commandAction(QStringLiteral("options.autoComplete"));
        const bool listOn = completion->isChecked();
        if (listOn)
            completion->trigger(); // the list would take the Return keys
        const QString typed = QStringLiteral(
            "\n<table>\n<tr><td>一→→→→→<td>二→→→→→→→→→→\n<tr><td>三→→→→→<td>四→→→→→→→→→→\n→→→→→→→→"
            "\n<ul>\n<li>甲→→→→→\n<li>乙→→→→→\n→→→→→"); // → : the arrow key
        const QByteArray expected = "\n<table>\n<tr><td>一</td><td>二</td></tr>\n<tr><td>三</td><td>四</td></tr>\n</table>"
                                    "\n<ul>\n<li>甲</li>\n<li>乙</li>\n</ul>";
        bench.session().setCaret(bench.session().text().indexOf("<p id=p401>") - 1);
        bench.settle();
        const qint64 at = bench.session().caret();
        if (qEnvironmentVariableIsSet("ZANTRY_BENCH_VERBOSE"))
            std::fprintf(stderr, "before the session: %s\n", bench.session().text().mid(at - 400, 420).constData());
        int keys = 0;
        int reloads = 0;
        int painted = 0;
        for (const QChar c : typed) {
            bench.clear();
            if (c == QChar(0x2192))
                QTest::keyClick(editor, Qt::Key_Right);
            else if (c == QLatin1Char('\n'))
                QTest::keyClick(editor, Qt::Key_Return);
            else if (c.unicode() < 0x80)
                QTest::keyClicks(editor, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
            ++keys;
            bench.settle();
            settle();
            if (bench.reloaded()) {
                ++reloads;
                if (qEnvironmentVariableIsSet("ZANTRY_BENCH_VERBOSE")) {
                    std::fprintf(stderr, "key %d reloaded:", keys);
                    for (const PreviewMessage &m : bench.arrived())
                        if (m.kind == Kind::Status)
                            std::fprintf(stderr, " %s", qPrintable(m.text));
                    std::fprintf(stderr, "\n%s\n", bench.session().text().mid(at, 200).constData());
                }
            }
            painted += std::any_of(bench.arrived().begin(), bench.arrived().end(),
                                   [](const PreviewMessage &m) { return m.kind == Kind::Loaded; }) ? 1 : 0;
        }
        const QByteArray result = bench.session().text().mid(at, expected.size() + expected.count('\n')).replace("\r\n", "\n");
        if (result != expected)
            std::fprintf(stderr, "preview bench: the session typed %s\n", result.toPercentEncoding("<>/").constData());
        std::printf("markup_session_keys=%d\nmarkup_session_frames=%d\nmarkup_session_reloads=%d\n", keys, painted, reloads);
        if (listOn)
            completion->trigger();
    }

    std::vector<double> follows;
    for (int i = 0; i < runs; ++i) {
        const int paragraph = 100 + (i * 137) % 900;
        const qint64 at = bench.session().text().indexOf("<p id=p" + QByteArray::number(paragraph) + ">");
        bench.clear();
        QElapsedTimer timer;
        timer.start();
        bench.session().setCaret(at + 5);
        bench.await(Kind::Followed);
        follows.push_back(timer.nsecsElapsed() / 1e6);
    }
    printStats("caret_to_outline_ms", follows);

    bench.settle();
    bench.clear();
    if (!bench.session().load(large, &error))
        fail(error);
    bench.await(Kind::Loaded);
    settle();
    std::printf("preview_pss_kib=%lld\n", treePssKiB(bench.window().preview()->client().processId()));

    // Typing with the preview open: each key until the editor is idle again; a pause now and
    // then lets the page go to the preview as it would between bursts of typing.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT) / 2);
    settle();
    const auto typeKeys = [&](const char *name) {
        std::vector<double> keys;
        for (int i = 0; i < 20 * runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(editor, Qt::Key(Qt::Key_A + i % 26));
            settle();
            keys.push_back(timer.nsecsElapsed() / 1e3);
            if (i % 20 == 19)
                bench.settle();
        }
        printStats(name, keys);
    };
    typeKeys("typing_1mib_us");
    bench.window().commandAction(QStringLiteral("tools.preview"))->trigger();
    settle();
    typeKeys("typing_1mib_closed_us");
    return 0;
}
