// Measures the live preview through the editor's own window and the real preview process, and
// prints "key=value" lines:
//
//   zantry_bench_preview PREVIEW_PROGRAM [RUNS]
//
//   keystroke_to_frame_ms_*  a key typed in a 200 KiB page until the preview has painted the
//                            page with it (the 250 ms wait for typing to stop included); a
//                            letter in a paragraph is put in place
//   keystroke_to_frame_reload_ms_*  the same for a '<', which makes the preview load the page again
//   scroll_jump_px_max       how far the preview's scroll position moved across those updates
//   caret_to_outline_ms_*    the caret put in another paragraph until the preview has scrolled
//                            to it and outlined it
//   preview_pss_kib          proportional memory of the preview process and its helpers with a
//                            1 MiB page shown
//   typing_1mib_*_us         time per typed character in a 1 MiB page with the preview open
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

    // Waits for the preview's next message of `kind`.
    PreviewMessage await(Kind kind, int timeoutMs = 60000)
    {
        m_arrived.clear();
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
    bench.session().setCaret(text.indexOf("<p id=p400>") + 12);
    bench.await(Kind::Followed);

    QsciScintilla *editor = bench.window().editor();
    editor->setFocus();
    std::vector<double> frames;
    std::optional<int> firstScroll;
    int jump = 0;
    for (int i = 0; i < runs; ++i) {
        bench.clear();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(editor, Qt::Key(Qt::Key_A + i % 26));
        const PreviewMessage loaded = bench.await(Kind::Loaded);
        if (qEnvironmentVariableIsSet("ZANTRY_BENCH_VERBOSE"))
            std::fprintf(stderr, "in the preview: %lld ms\n", loaded.number);
        frames.push_back(timer.nsecsElapsed() / 1e6);
        const int y = loaded.text.toInt();
        if (!firstScroll)
            firstScroll = y;
        jump = std::max(jump, std::abs(y - *firstScroll));
    }
    printStats("keystroke_to_frame_ms", frames);

    // A '<' typed is markup: the page is loaded again instead of changed in place.
    std::vector<double> reloads;
    for (int i = 0; i < runs; ++i) {
        bench.clear();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(editor, '<');
        bench.await(Kind::Loaded);
        reloads.push_back(timer.nsecsElapsed() / 1e6);
    }
    printStats("keystroke_to_frame_reload_ms", reloads);
    std::printf("scroll_y=%d\nscroll_jump_px_max=%d\n", *firstScroll, jump);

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

    if (!bench.session().load(large, &error))
        fail(error);
    bench.await(Kind::Loaded);
    settle();
    std::printf("preview_pss_kib=%lld\n", treePssKiB(bench.window().preview()->client().processId()));

    // Typing with the preview open: each key until the editor is idle again; a pause now and
    // then lets the page go to the preview as it would between bursts of typing.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT) / 2);
    settle();
    std::vector<double> keys;
    for (int i = 0; i < 20 * runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(editor, Qt::Key(Qt::Key_A + i % 26));
        settle();
        keys.push_back(timer.nsecsElapsed() / 1e3);
        if (i % 20 == 19)
            QTest::qWait(PreviewClient::QuietMs + 50);
    }
    printStats("typing_1mib_us", keys);
    return 0;
}
