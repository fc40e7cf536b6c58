// The bench driver: measures the editor and the baseline side by side and prints a table.
//
//   zantry_bench --editor APP --baseline BASELINE --probe PROBE --pages DIR [--runs N] [--quick]
//                [--only startup|open|typing|recovery|completion]
//
// Start-up is measured from outside on the X display in $DISPLAY: the time from spawning the
// process until its top-level window is mapped (MapNotify on the root window, matched by the
// window's _NET_WM_PID). Everything else runs in zantry_bench_probe processes, one process per
// sample. Every figure is a median; runs of the two subjects are interleaved so that a noisy
// neighbour on the machine hurts both alike.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "zantry_bench: %s\n", qPrintable(message));
    std::exit(1);
}

qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// --- Start-up -------------------------------------------------------------------------------

class MapWatcher
{
public:
    MapWatcher()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            fail(QStringLiteral("cannot open the X display (is DISPLAY set?)"));
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        XSync(m_display, True);
    }
    ~MapWatcher() { XCloseDisplay(m_display); }

    // Nanoseconds from spawning argv until a top-level window of that process is mapped.
    qint64 timeToMap(const QStringList &argv)
    {
        std::vector<QByteArray> storage;
        std::vector<char *> args;
        for (const QString &a : argv)
            storage.push_back(a.toLocal8Bit());
        for (QByteArray &a : storage)
            args.push_back(a.data());
        args.push_back(nullptr);

        XSync(m_display, True); // forget windows of earlier runs
        pid_t pid = 0;
        const qint64 start = nowNs();
        if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
            fail(QStringLiteral("cannot start ") + argv.first());
        qint64 mapped = -1;
        const qint64 deadline = start + qint64(60) * 1000000000;
        while (mapped < 0 && nowNs() < deadline) {
            if (XPending(m_display) == 0) {
                pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
                poll(&fd, 1, 100);
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid)
                    fail(argv.first() + QStringLiteral(" exited before showing its window"));
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect && windowPid(event.xmap.window) == pid)
                mapped = nowNs();
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (mapped < 0)
            fail(argv.first() + QStringLiteral(" never mapped a window"));
        return mapped - start;
    }

private:
    long windowPid(Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data)
                == Success
            && data) {
            if (format == 32 && items == 1)
                pid = *reinterpret_cast<long *>(data);
            XFree(data);
        }
        return pid;
    }

    Display *m_display = nullptr;
    Atom m_pidAtom = None;
};

// --- Probes -----------------------------------------------------------------------------------

using Results = QHash<QString, QString>;

Results runProbe(const QString &probe, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(probe, args);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(QStringLiteral("probe %1 failed: %2").arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError())));
    Results results;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            results.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return results;
}

double number(const Results &results, const char *key)
{
    bool ok = false;
    const double value = results.value(QLatin1String(key)).toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("a probe did not report ") + QLatin1String(key));
    return value;
}

// --- Table ------------------------------------------------------------------------------------

struct Row
{
    QString measure;
    double editor;
    double baseline;
    QString unit;
    QString target;
    bool met;
    std::optional<double> ratio = std::nullopt; // when not editor / baseline
};

QString figure(double value, const QString &unit)
{
    if (unit == QLatin1String("ms"))
        return QString::number(value, 'f', value < 10 ? 2 : value < 100 ? 1 : 0) + QLatin1String(" ms");
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + unit;
}

void printTable(const std::vector<Row> &rows)
{
    int width = 0;
    for (const Row &row : rows)
        width = std::max(width, int(row.measure.size()));
    std::printf("\n%-*s  %12s  %12s  %6s  %s\n", width, "Measure", "Editor", "Baseline", "Ratio", "Target");
    std::printf("%s\n", QByteArray(width + 60, '-').constData());
    for (const Row &row : rows) {
        const QString ratio = row.ratio ? QString::number(*row.ratio, 'f', 2)
                              : row.baseline > 0 ? QString::number(row.editor / row.baseline, 'f', 2)
                                                 : QStringLiteral("-");
        std::printf("%-*s  %12s  %12s  %6s  %s%s\n", width, qPrintable(row.measure), qPrintable(figure(row.editor, row.unit)),
                    qPrintable(figure(row.baseline, row.unit)), qPrintable(ratio), qPrintable(row.target),
                    row.target.isEmpty() ? "" : row.met ? "  met" : "  MISSED");
    }
    std::fflush(stdout);
}

void progress(const QString &text)
{
    std::fprintf(stderr, "  %s\n", qPrintable(text));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QHash<QString, QString> options;
    bool quick = false;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quick"))
            quick = true;
        else if (args[i].startsWith(QLatin1String("--")) && i + 1 < args.size()) {
            options.insert(args[i].mid(2), args[i + 1]);
            ++i;
        }
        else
            fail(QStringLiteral("unknown argument ") + args[i]);
    }
    for (const char *required : {"editor", "baseline", "probe", "pages"}) {
        if (!options.contains(QLatin1String(required)))
            fail(QStringLiteral("usage: zantry_bench --editor APP --baseline BASELINE --probe PROBE --pages DIR [--runs N] [--quick]"));
    }
    const QString editorApp = QFileInfo(options.value(QStringLiteral("editor"))).absoluteFilePath();
    const QString baselineApp = QFileInfo(options.value(QStringLiteral("baseline"))).absoluteFilePath();
    const QString probe = QFileInfo(options.value(QStringLiteral("probe"))).absoluteFilePath();
    const QDir pages(options.value(QStringLiteral("pages")));
    const QString only = options.value(QStringLiteral("only"));
    auto wanted = [&](const char *part) { return only.isEmpty() || only == QLatin1String(part); };
    const int runs = options.value(QStringLiteral("runs"), quick ? QStringLiteral("3") : QStringLiteral("31")).toInt();
    const int fileRuns = quick ? 1 : 5;
    const int typingRuns = quick ? 1 : 3;
    const int keys = quick ? 15 : 41;
    auto page = [&](const char *size, const char *encoding) {
        const QString path = pages.filePath(QStringLiteral("page-%1-%2.html").arg(QLatin1String(size), QLatin1String(encoding)));
        if (!QFileInfo::exists(path))
            fail(QStringLiteral("missing page ") + path);
        return path;
    };
    std::vector<Row> rows;

    // Start-up: the editor as the user starts it, the baseline on the editor's new-page text.
    if (wanted("startup")) {
        progress(QStringLiteral("start-up, %1 runs each").arg(runs));
        MapWatcher watcher;
        const QStringList editorArgs{editorApp};
        const QStringList baselineArgs{baselineApp, pages.filePath(QStringLiteral("start.html"))};
        for (int warm = 0; warm < 2; ++warm) {
            watcher.timeToMap(editorArgs);
            watcher.timeToMap(baselineArgs);
        }
        std::vector<double> editor;
        std::vector<double> baseline;
        for (int i = 0; i < runs; ++i) {
            editor.push_back(watcher.timeToMap(editorArgs) / 1e6);
            baseline.push_back(watcher.timeToMap(baselineArgs) / 1e6);
        }
        // The machine's speed drifts over a run; the ratio of each editor run to the baseline
        // run beside it cancels most of that.
        std::vector<double> pairs;
        for (size_t i = 0; i < editor.size(); ++i)
            pairs.push_back(editor[i] / baseline[i]);
        const double ratio = median(pairs);
        rows.push_back({QStringLiteral("Start-up until the window is mapped"), median(editor), median(baseline),
                        QStringLiteral("ms"), QStringLiteral("<= 1.2x"), ratio <= 1.2, ratio});
    }

    // Opening the 20 MiB page, and the memory it takes.
    struct OpenFigures
    {
        double ms;
        double bytesPerByte;
    };
    std::vector<Row> memoryRows;
    for (const auto &[encoding, codec, label] : {std::tuple{"gb18030", "GB18030", "GB18030"}, std::tuple{"utf8", "UTF-8", "UTF-8"}}) {
        if (!wanted("open"))
            break;
        const QString path = page("20m", encoding);
        const double pageBytes = double(QFileInfo(path).size());
        progress(QStringLiteral("opening %1, %2 runs each").arg(QFileInfo(path).fileName()).arg(fileRuns));
        std::vector<double> times[2];
        std::vector<double> memory[2];
        for (int i = 0; i < fileRuns; ++i) {
            int s = 0;
            for (const char *subject : {"editor", "baseline"}) {
                const Results r = runProbe(probe, {QStringLiteral("open"), QLatin1String(subject), path, QLatin1String(codec)});
                if (s == 0 && r.value(QStringLiteral("format")).compare(QLatin1String(codec), Qt::CaseInsensitive) != 0)
                    fail(QStringLiteral("the editor opened %1 as %2").arg(path, r.value(QStringLiteral("format"))));
                times[s].push_back(number(r, "open_ns") / 1e6);
                memory[s].push_back((number(r, "peak_rss_kib") - number(r, "idle_rss_kib")) * 1024 / pageBytes);
                ++s;
            }
        }
        const OpenFigures e{median(times[0]), median(memory[0])};
        const OpenFigures b{median(times[1]), median(memory[1])};
        const QString size = QString::number(pageBytes / (1024 * 1024), 'f', 1);
        rows.push_back({QStringLiteral("Open %1 page (%2 MiB) until shown and idle").arg(QLatin1String(label), size), e.ms, b.ms,
                        QStringLiteral("ms"), QStringLiteral("<= 1.3x"), e.ms <= 1.3 * b.ms});
        memoryRows.push_back({QStringLiteral("Peak memory beyond idle, %1 page, per page byte").arg(QLatin1String(label)),
                              e.bytesPerByte, b.bytesPerByte, QStringLiteral("B"), QStringLiteral("<= 2.5 B"),
                              e.bytesPerByte <= 2.5});
    }

    // Typing: one character at the end and in the middle of GB18030 pages of three sizes, and
    // of a page in a declared charset that is neither GB18030 nor UTF-8.
    struct TypingPage
    {
        const char *size, *label, *kind, *encoding;
    };
    for (const TypingPage &t : {TypingPage{"1k", "1 KiB", "gb18030", "GB18030"}, TypingPage{"1m", "1 MiB", "gb18030", "GB18030"},
                                TypingPage{"20m", "20 MiB", "gb18030", "GB18030"}, TypingPage{"4m", "4 MiB Big5", "big5", "Big5"}}) {
        if (!wanted("typing"))
            break;
        const char *size = t.size;
        const char *label = t.label;
        for (const char *where : {"end", "middle"}) {
            const QString path = page(size, t.kind);
            progress(QStringLiteral("typing %1 characters at the %2 of %3, %4 runs each").arg(keys).arg(QLatin1String(where), QFileInfo(path).fileName()).arg(typingRuns));
            std::vector<double> samples[2];
            for (int i = 0; i < typingRuns; ++i) {
                int s = 0;
                for (const char *subject : {"editor", "baseline"}) {
                    const Results r = runProbe(probe, {QStringLiteral("type"), QLatin1String(subject), path, QLatin1String(t.encoding),
                                                       QLatin1String(where), QString::number(keys)});
                    if (s == 0 && r.value(QStringLiteral("status_before")) == r.value(QStringLiteral("status_after")))
                        fail(QStringLiteral("typing did not refresh the editor's status bar"));
                    samples[s].push_back(number(r, "key_median_ns") / 1e6);
                    ++s;
                }
            }
            const double e = median(samples[0]);
            const double b = median(samples[1]);
            const bool large = QLatin1String(size) == QLatin1String("20m");
            const bool big5 = QLatin1String(t.kind) == QLatin1String("big5");
            const double limit = big5 ? 2 : 16;
            rows.push_back({QStringLiteral("Type one character, %1 page, at the %2").arg(QLatin1String(label), QLatin1String(where)), e, b,
                            QStringLiteral("ms"), large ? QStringLiteral("<= 16 ms") : big5 ? QStringLiteral("<= 2 ms") : QString(), e <= limit});
        }
    }
    // Recovery: typing on the 20 MiB page with the recovery journal on (Editor column) and off
    // (Baseline column), and what the journal writes to the recovery folder.
    if (wanted("typing") || wanted("recovery")) {
        const QString path = page("20m", "gb18030");
        progress(QStringLiteral("typing %1 characters at the end of %2 with recovery on and off, %3 runs each")
                     .arg(keys).arg(QFileInfo(path).fileName()).arg(typingRuns));
        std::vector<double> samples[2];
        std::vector<double> perChar;
        std::vector<double> snapshotMs;
        std::vector<double> stallMs;
        double snapshotBytes = 0;
        for (int i = 0; i < typingRuns; ++i) {
            int s = 0;
            for (const char *subject : {"editor", "editor-norecovery"}) {
                const Results r = runProbe(probe, {QStringLiteral("type"), QLatin1String(subject), path, QStringLiteral("GB18030"),
                                                   QStringLiteral("end"), QString::number(keys)});
                samples[s].push_back(number(r, "key_median_ns") / 1e6);
                if (s == 0) {
                    perChar.push_back(number(r, "recovery_bytes") / keys);
                    snapshotMs.push_back(number(r, "recovery_snapshot_ns") / 1e6);
                    stallMs.push_back(number(r, "recovery_stall_ns") / 1e6);
                    snapshotBytes = number(r, "recovery_snapshot_bytes");
                }
                ++s;
            }
        }
        const double on = median(samples[0]);
        const double off = median(samples[1]);
        rows.push_back({QStringLiteral("Type one character, 20 MiB page, recovery on | off"), on, off, QStringLiteral("ms"),
                        QStringLiteral("<= 1 ms"), on <= 1});
        rows.push_back({QStringLiteral("Recovery folder bytes written per typed character"), median(perChar), 0, QStringLiteral("B"),
                        QString(), true});
        rows.push_back({QStringLiteral("Recovery snapshot of the 20 MiB page: longest window stall while written"), median(stallMs), 0,
                        QStringLiteral("ms"), QString(), true});
        rows.push_back({QStringLiteral("Recovery snapshot of the 20 MiB page: write and sync (%1 MiB, once)").arg(snapshotBytes / (1024 * 1024), 0, 'f', 1),
                        median(snapshotMs), 0, QStringLiteral("ms"), QString(), true});
    }
    // The completion list after "<" on the 20 MiB page; the baseline has no list.
    for (const char *where : {"end", "middle"}) {
        if (!wanted("completion"))
            break;
        const QString path = page("20m", "gb18030");
        progress(QStringLiteral("completion list after < at the %1 of %2, %3 runs").arg(QLatin1String(where), QFileInfo(path).fileName()).arg(typingRuns));
        std::vector<double> samples;
        for (int i = 0; i < typingRuns; ++i) {
            const Results r = runProbe(probe, {QStringLiteral("complete"), QStringLiteral("editor"), path, QStringLiteral("GB18030"),
                                               QLatin1String(where), QString::number(keys)});
            samples.push_back(number(r, "list_median_ns") / 1e6);
        }
        const double e = median(samples);
        rows.push_back({QStringLiteral("Completion list after <, 20 MiB page, at the %1").arg(QLatin1String(where)), e, 0,
                        QStringLiteral("ms"), QStringLiteral("<= 50 ms"), e <= 50});
    }
    rows.insert(rows.end(), memoryRows.begin(), memoryRows.end());
    printTable(rows);
    return 0;
}
