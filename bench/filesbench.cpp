// 在文件中查找 on a generated site, side by side with ripgrep and grep in one run, and a
// replacement across 2,000 files. Prints key=value lines; see bench/README.md.
//
//   zantry_bench_files FOLDER [pages] [MiB]
//
// Writes the site into FOLDER (kept between runs when it is complete): site/ half GB18030 half
// UTF-8, utf8/ the same pages all in UTF-8, gb/ the GB18030 half alone.
#include "core/search/filereplace.h"
#include "core/search/filesearch.h"
#include "ui/findinfiles/findinfilescontroller.h"
#include "ui/findinfiles/findinfilespanel.h"
#include "ui/mainwindow.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringEncoder>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <sys/resource.h>

namespace {

const QString Word = QStringLiteral("电话号码");
const QString Expression = QStringLiteral("电话\\d{4}");

void say(const QString &key, const QVariant &value)
{
    std::printf("%s=%s\n", qPrintable(key), qPrintable(value.toString()));
    std::fflush(stdout);
}

// A page of about `bytes` of UTF-8: a table of records, much of it Chinese, the word now and then.
QString pageText(int index, qint64 bytes)
{
    static const QString common = QStringLiteral(
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理府研质");
    QString text;
    text.reserve(bytes / 2);
    text += QStringLiteral("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\r\n<title>第 %2 页</title>\r\n</head>\r\n<body>\r\n<table>\r\n")
                .arg(index % 2 ? QStringLiteral("gb2312") : QStringLiteral("utf-8"))
                .arg(index);
    quint32 seed = quint32(index) * 2654435761u + 1;
    int row = 0;
    while (text.size() * 2 < bytes) {
        text += QStringLiteral("<tr><td class=\"c%1\">").arg(row % 7);
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += common.at(int((seed >> 8) % quint32(common.size())));
        }
        if (row % 13 == 5)
            text += QStringLiteral(" 电话%1 ").arg(1000 + (seed >> 20) % 9000);
        if (row % 29 == 3)
            text += Word;
        text += QStringLiteral("</td><td>item %1 phone</td></tr>\r\n").arg(row);
        ++row;
    }
    text += QStringLiteral("</table>\r\n</body>\r\n</html>\r\n");
    return text;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void makeSite(const QString &root, int pages, qint64 bytesPerPage)
{
    const QString done = root + QStringLiteral("/complete-%1-%2").arg(pages).arg(bytesPerPage);
    if (QFileInfo::exists(done))
        return;
    QDir(root).removeRecursively();
    QStringEncoder gb("GB18030");
    for (int i = 0; i < pages; ++i) {
        const QString folder = QStringLiteral("/d%1/").arg(i % 100, 3, 10, QLatin1Char('0'));
        for (const char *part : {"site", "utf8", "gb"})
            QDir().mkpath(root + u'/' + QLatin1String(part) + folder);
        const QString text = pageText(i, bytesPerPage);
        const QString name = QStringLiteral("p%1.html").arg(i, 5, 10, QLatin1Char('0'));
        const QByteArray utf8 = text.toUtf8();
        writeBytes(root + QStringLiteral("/utf8") + folder + name, utf8);
        if (i % 2) {
            const QByteArray bytes = gb.encode(text);
            writeBytes(root + QStringLiteral("/site") + folder + name, bytes);
            writeBytes(root + QStringLiteral("/gb") + folder + name, bytes);
        } else {
            writeBytes(root + QStringLiteral("/site") + folder + name, utf8);
        }
    }
    writeBytes(done, "");
}

// Runs a command line through the shell; its output (a count) and the time it took.
std::pair<qint64, double> timed(const QString &command)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return {QString::fromUtf8(p.readAllStandardOutput()).trimmed().toLongLong(), ms};
}

// Processor time the calling thread has used, in milliseconds.
double threadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

qint64 residentKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The panel's search in the editor's window: time to the first listed result and to the final
// count, and the longest the event loop did not answer meanwhile.
void panelSearch(MainWindow &w, const QString &folder, const QString &text, bool regex, const QString &key)
{
    w.commandAction(QStringLiteral("findInFiles.find"))->trigger();
    FindInFilesPanel *panel = w.findChild<FindInFilesPanel *>();
    panel->setScope(FindInFilesPanel::Scope::Folder);
    panel->setFolder(folder);
    panel->findEdit()->setText(text);
    panel->regexBox()->setChecked(regex);
    panel->caseBox()->setChecked(true);
    // The panel is on the screen before its 查找 can be pressed: its first showing is not the search's.
    QTest::qWait(300);
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(qEnvironmentVariableIntValue("ZANTRY_BENCH_TICK_MS") > 0 ? qEnvironmentVariableIntValue("ZANTRY_BENCH_TICK_MS") : 1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    double first = -1;
    double final = -1;
    search::SearchSummary summary;
    FindInFilesController *controller = w.findChild<FindInFilesController *>();
    qint64 batchMax = 0;
    const auto a = QObject::connect(&controller->search(), &search::FileSearch::resultsReady, [&] {
        // Runs after the panel took the batch: the gap since the last tick is the panel's share.
        batchMax = std::max(batchMax, clock.nsecsElapsed() - lastTick);
        if (first < 0)
            first = double(clock.nsecsElapsed()) / 1e6;
    });
    const auto b = QObject::connect(&controller->search(), &search::FileSearch::finished, [&](const search::SearchSummary &s) {
        summary = s;
        // The panel has its rows once this returns to the event loop.
        QTimer::singleShot(0, [&] { final = double(clock.nsecsElapsed()) / 1e6; });
    });
    const double cpuBefore = threadCpuMs();
    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    clock.start();
    ticker.start();
    panel->findButton()->click();
    const double clickMs = double(clock.nsecsElapsed()) / 1e6;
    while (final < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    const double windowCpu = threadCpuMs() - cpuBefore;
    rusage usageAfter{};
    getrusage(RUSAGE_SELF, &usageAfter);
    QObject::disconnect(a);
    QObject::disconnect(b);
    say(key + QStringLiteral("_matches"), summary.matches);
    say(key + QStringLiteral("_files"), summary.files);
    say(key + QStringLiteral("_first_result_ms"), QString::number(first, 'f', 1));
    say(key + QStringLiteral("_final_count_ms"), QString::number(final, 'f', 1));
    say(key + QStringLiteral("_longest_stall_ms"), QString::number(double(longest) / 1e6, 'f', 1));
    say(key + QStringLiteral("_click_returned_ms"), QString::number(clickMs, 'f', 1));
    say(key + QStringLiteral("_longest_batch_in_panel_ms"), QString::number(double(batchMax) / 1e6, 'f', 1));
    // What the window's thread took of the processors meanwhile, the 1 ms ticker included.
    say(key + QStringLiteral("_window_thread_cpu_ms"), QString::number(windowCpu, 'f', 1));
    // New memory touched meanwhile, by every thread: each page is a fault the processor pays for.
    say(key + QStringLiteral("_page_faults"), qint64(usageAfter.ru_minflt - usageBefore.ru_minflt));
    say(key + QStringLiteral("_status"), panel->statusText());
}

void compareTools(const QString &root, const QString &text, bool regex, const QString &key)
{
    const QString q = QStringLiteral("'%1'").arg(text);
    const QString fixed = regex ? QString() : QStringLiteral("-F ");
    const auto [rgCount, rgMs] = timed(QStringLiteral("rg --no-config --count-matches -j2 %1%2 %3/utf8 | awk -F: '{s+=$NF} END {print s+0}'")
                                           .arg(fixed, q, root));
    const auto [rgGbCount, rgGbMs] = timed(QStringLiteral("rg --no-config --count-matches -j2 -E gb18030 %1%2 %3/gb | awk -F: '{s+=$NF} END {print s+0}'")
                                               .arg(fixed, q, root));
    // grep counts lines, not matches; the time is what is compared.
    const auto [grepLines, grepMs] = timed(QStringLiteral("LC_ALL=C.UTF-8 grep -r -c %1%2 %3/utf8 | awk -F: '{s+=$NF} END {print s+0}'")
                                               .arg(regex ? QStringLiteral("-P ") : fixed, q, root));
    say(key + QStringLiteral("_rg_utf8_matches"), rgCount);
    say(key + QStringLiteral("_rg_utf8_ms"), QString::number(rgMs, 'f', 1));
    say(key + QStringLiteral("_rg_gb18030_half_matches"), rgGbCount);
    say(key + QStringLiteral("_rg_gb18030_half_ms"), QString::number(rgGbMs, 'f', 1));
    say(key + QStringLiteral("_grep_r_utf8_lines"), grepLines);
    say(key + QStringLiteral("_grep_r_utf8_ms"), QString::number(grepMs, 'f', 1));
}

// 2,000 files with 10 matches each, replaced through the replace engine as the panel does.
void replaceBench(const QString &root)
{
    const QString folder = root + QStringLiteral("/replace");
    QDir(folder).removeRecursively();
    QDir(root + QStringLiteral("/site")).mkpath(QStringLiteral("."));
    QStringEncoder gb("GB18030");
    for (int i = 0; i < 2000; ++i) {
        QString text = pageText(i, 30 * 1024);
        text.remove(Word);
        for (int k = 0; k < 10; ++k)
            text.insert(int(text.size() * k / 10), QStringLiteral("旧的电话号码"));
        const QString path = folder + QStringLiteral("/d%1/p%2.html").arg(i % 20).arg(i);
        QDir().mkpath(QFileInfo(path).path());
        writeBytes(path, i % 2 ? gb.encode(text) : text.toUtf8());
    }
    const search::SearchPattern pattern(QStringLiteral("旧的电话号码"), {.caseSensitive = true});
    search::FileSearch finder;
    QList<search::FileResult> results;
    bool done = false;
    QObject::connect(&finder, &search::FileSearch::resultsReady, [&](const QList<search::FileResult> &b) { results += b; });
    QObject::connect(&finder, &search::FileSearch::finished, [&] { done = true; });
    // Peak memory is counted from here: the replacement's search and writes.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 idle = residentKiB("VmRSS:");
    QElapsedTimer t;
    t.start();
    finder.start({.text = pattern.text(), .options = pattern.options(), .folder = folder});
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double searchMs = double(t.nsecsElapsed()) / 1e6;
    QList<search::ReplaceItem> plan;
    for (const search::FileResult &r : std::as_const(results))
        plan.append({r.path, false, r.stamp, {}});
    QTemporaryDir originals;
    const search::ReplaceReport report =
        search::replaceInFiles(plan, pattern, search::ReplaceText(QStringLiteral("新的电话号码"), false), originals.path());
    const double totalMs = double(t.nsecsElapsed()) / 1e6;
    say(QStringLiteral("replace_matches"), report.replaced);
    say(QStringLiteral("replace_files"), report.written.size());
    say(QStringLiteral("replace_skipped"), report.skipped.size());
    say(QStringLiteral("replace_search_ms"), QString::number(searchMs, 'f', 1));
    say(QStringLiteral("replace_total_ms"), QString::number(totalMs, 'f', 1));
    say(QStringLiteral("replace_peak_above_idle_mib"), QString::number(double(residentKiB("VmHWM:") - idle) / 1024.0, 'f', 1));
}

// The engine alone, without the window: the time to the final count, best of `runs`.
double engineSearch(const QString &folder, const QString &text, bool regex, int runs)
{
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        search::FileSearch finder;
        bool done = false;
        QList<search::FileResult> kept;
        if (qEnvironmentVariableIsSet("ZANTRY_BENCH_KEEP"))
            QObject::connect(&finder, &search::FileSearch::resultsReady, [&](const QList<search::FileResult> &b) { kept += b; });
        QObject::connect(&finder, &search::FileSearch::finished, [&] { done = true; });
        QElapsedTimer t;
        t.start();
        finder.start({.text = text, .options = {.caseSensitive = true, .regex = regex}, .folder = folder});
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zantry_bench_files FOLDER [pages] [MiB]\n");
        return 2;
    }
    const QString root = QDir(args.at(1)).absolutePath();
    // ZANTRY_BENCH_ENGINE=N: only the engine's searches, N runs each, for profiling.
    if (const int runs = qEnvironmentVariableIntValue("ZANTRY_BENCH_ENGINE"); runs > 0) {
        for (const bool regex : {false, true})
            say(regex ? QStringLiteral("regex_engine_ms") : QStringLiteral("word_engine_ms"),
                QString::number(engineSearch(root + QStringLiteral("/site"), regex ? Expression : Word, regex, runs), 'f', 1));
        return 0;
    }
    const int pages = args.size() > 2 ? args.at(2).toInt() : 10000;
    const qint64 mib = args.size() > 3 ? args.at(3).toLongLong() : 300;
    const qint64 perPage = mib * 1024 * 1024 / pages;
    QElapsedTimer t;
    t.start();
    makeSite(root, pages, perPage);
    say(QStringLiteral("site_pages"), pages);
    say(QStringLiteral("site_written_s"), QString::number(double(t.elapsed()) / 1000.0, 'f', 1));
    // ZANTRY_BENCH_PANEL_ONLY=1: the panel's searches alone, for profiling the window's share.
    const bool panelOnly = qEnvironmentVariableIntValue("ZANTRY_BENCH_PANEL_ONLY") > 0;
    // Warm the page cache for every tool alike.
    timed(QStringLiteral("find %1/site %1/utf8 %1/gb -type f -exec cat {} + > /dev/null").arg(root));
    MainWindow w;
    if (!qEnvironmentVariableIsSet("ZANTRY_BENCH_HIDDEN"))
        w.show();
    {
        // The machine's own share: the longest gap between ticks of the idle window.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.nsecsElapsed() - last);
            last = clock.nsecsElapsed();
        });
        ticker.start();
        while (clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        say(QStringLiteral("idle_longest_stall_ms"), QString::number(double(longest) / 1e6, 'f', 1));
    }
    for (const bool regex : {false, true}) {
        const QString text = regex ? Expression : Word;
        const QString key = regex ? QStringLiteral("regex") : QStringLiteral("word");
        panelSearch(w, root + QStringLiteral("/site"), text, regex, key);
        if (!panelOnly)
            compareTools(root, text, regex, key);
    }
    if (!panelOnly)
        replaceBench(root);
    return 0;
}
