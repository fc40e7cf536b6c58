// The site engine on a generated site: the link graph, the link report beside linkchecker, and
// renaming a page linked from 5,000 pages. Prints key=value lines.
//
//   zantry_bench_site [FOLDER]   (a new folder under /tmp when none is given)
#include "core/site/linkreport.h"
#include "core/site/siteoperation.h"
#include "core/site/sitescanner.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#include <ctime>

namespace {

// 1,000 folders of 10 pages each give 10,000 pages, numbered n = f * 10 + p.
constexpr int Folders = 1000;
constexpr int PagesPerFolder = 10;
// Pictures p0.gif to p199.gif; each page shows one picked at random, so some pictures may be
// linked from no page.
constexpr int Pictures = 200;

// The error from encode is not looked at: the page is written with whatever bytes encode left.
QByteArray toGb18030(const QByteArray &utf8)
{
    QByteArray bytes;
    pagefile::Error error;
    pagefile::encode(utf8, PageFormat{"GB18030"}, &bytes, &error);
    return bytes;
}

// An open that fails or a short write stops the whole benchmark through qFatal.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// 10,000 pages in 1,000 folders, half GB18030 and half UTF-8, about five links each; every other
// page links to hot.htm, every 50th to a page that does not exist.
void generate(const QString &root)
{
    QDir().mkpath(root + "/img");
    QDir().mkpath(root + "/css");
    // The stylesheet links a picture and imports another stylesheet, so the site holds links in
    // CSS as well as in pages.
    writeFile(root + "/css/site.css", "body { background: url(../img/p0.gif) }\n@import \"print.css\";\n");
    writeFile(root + "/css/print.css", "body { color: black }\n");
    for (int i = 0; i < Pictures; ++i)
        writeFile(root + QStringLiteral("/img/p%1.gif").arg(i), "GIF89a" + QByteArray(200, char(i)));
    // hot.htm is the page renamed to popular.htm in main; it links back to the index.
    writeFile(root + "/hot.htm", "<html><head><title>hot</title></head><body><a href=\"index.htm\">home</a></body></html>\n");
    QByteArray index = "<html><head><meta charset=\"utf-8\"><title>站点</title></head><body>\n";
    // With a fixed seed every run builds the same site, so numbers from different runs compare.
    QRandomGenerator random(23);
    const QByteArray filler = QByteArray("<p>这是一段用来充实网页的文字，讲述站点里的内容。Some English words as well.</p>\n").repeated(12);
    for (int f = 0; f < Folders; ++f) {
        // Folders are d000 to d999.
        const QString folder = QStringLiteral("d%1").arg(f, 3, 10, QLatin1Char('0'));
        QDir().mkpath(root + '/' + folder);
        index += "<a href=\"" + folder.toUtf8() + "/p0.htm\">" + folder.toUtf8() + "</a>\n";
        for (int p = 0; p < PagesPerFolder; ++p) {
            const int n = f * PagesPerFolder + p;
            // Odd pages are GB18030: n = 7 is, n = 8 stays UTF-8. Their meta names gb2312 while
            // toGb18030 encodes the bytes.
            const bool gb = n % 2 == 1;
            QByteArray page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset="
                    + QByteArray(gb ? "gb2312" : "utf-8") + "\">\n<title>第" + QByteArray::number(n)
                    + "页</title>\n<link rel=\"stylesheet\" href=\"../css/site.css\">\n</head><body>\n";
            page += "<img src=\"../img/p" + QByteArray::number(random.bounded(Pictures)) + ".gif\" alt=\"\">\n";
            page += filler;
            // A link to a random page in a random folder: other = 7 and page 3 give
            // "../d007/p3.htm".
            const int other = random.bounded(Folders);
            page += "<a href=\"../d" + QByteArray::number(other).rightJustified(3, '0') + "/p"
                    + QByteArray::number(random.bounded(PagesPerFolder)) + ".htm\">下一页</a>\n";
            // The next page wraps inside the folder, so p9 links to p0.
            page += "<a href=\"p" + QByteArray::number((p + 1) % PagesPerFolder) + ".htm\">next</a>\n";
            // Each even page links to hot.htm, 5,000 links in all, in two spellings: n = 4 writes
            // "../hot.htm" and n = 6 writes "/hot.htm#top".
            if (n % 2 == 0)
                page += n % 4 == 0 ? "<a href=\"../hot.htm\">热门</a>\n" : "<a href=\"/hot.htm#top\">热门</a>\n";
            // 200 broken links; n = 50 puts missing50.htm in d005/p0.htm.
            if (n % 50 == 0)
                page += "<a href=\"missing" + QByteArray::number(n) + ".htm\">断</a>\n";
            page += "<a href=\"/index.htm\">首页</a></body></html>\n";
            // A page is built as UTF-8 and converted only when written.
            writeFile(root + '/' + folder + QStringLiteral("/p%1.htm").arg(p), gb ? toGb18030(page) : page);
        }
    }
    index += "</body></html>\n";
    writeFile(root + "/index.htm", index);
}

// User plus system time of the whole process, all its threads included: 1 s user and 0.5 s system
// give 1500.
qint64 cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// ru_maxrss is the peak resident size in KiB and never falls, so a difference of two readings
// shows only growth beyond the earlier peak.
long peakKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Only the calling thread's processor time, in microseconds.
qint64 threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Runs the event loop until `done`, and gives the longest gap between two turns of a 1 ms timer
// and the most processor time this thread itself spent within one gap: on a loaded machine the
// gaps also hold time the thread waited for a processor, the work does not.
template<typename Done>
std::pair<qint64, qint64> runMeasuringStalls(Done done)
{
    QElapsedTimer clock;
    clock.start();
    // The first gap is counted from the moment before the timer starts.
    qint64 last = 0;
    qint64 longest = 0;
    qint64 lastCpu = threadCpuUs();
    qint64 longestWork = 0;
    QTimer ticks;
    ticks.setInterval(1);
    // Each tick keeps the largest gap and the largest processor time seen: ticks at 10 and 35 ms
    // make a gap of 25.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 cpu = threadCpuUs();
        longest = std::max(longest, now - last);
        longestWork = std::max(longestWork, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    });
    ticks.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The gap is in milliseconds; the thread's processor time is converted from microseconds.
    return {longest, longestWork / 1000};
}

// The broken links linkchecker lists, as "page link" in site paths.
QStringList linkcheckerBroken(const QString &root, qint64 *ms)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start("linkchecker", {"--no-warnings", "--no-status", "--no-robots", "-o", "csv", "file://" + root + "/index.htm"});
    // No time limit: the benchmark waits for linkchecker however long it runs.
    process.waitForFinished(-1);
    *ms = clock.elapsed();
    QStringList broken;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    int urlColumn = -1, parentColumn = -1, validColumn = -1;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(';');
        // Columns are found by name in the header row; rows before it are skipped because
        // validColumn is still -1.
        if (fields.value(0) == "urlname") {
            urlColumn = int(fields.indexOf("urlname"));
            parentColumn = int(fields.indexOf("parentname"));
            validColumn = int(fields.indexOf("valid"));
            continue;
        }
        // Only rows whose valid field is "False" count; rows too short to have that field are
        // skipped.
        if (validColumn < 0 || fields.size() <= validColumn || fields[validColumn] != "False")
            continue;
        QString parent = QString::fromUtf8(fields[parentColumn]);
        // Removing the site prefix leaves a path such as "d005/p0.htm", the same form as the keys
        // of the report's set in main.
        parent.remove(QStringLiteral("file://") + root + '/');
        broken << parent + ' ' + QString::fromUtf8(fields[urlColumn]);
    }
    // Sorted, so the five names printed in main are the same on every run.
    broken.sort();
    return broken;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString root = app.arguments().value(1);
    if (root.isEmpty())
        root = QDir::tempPath() + "/zantry-bench-site-" + QString::number(QCoreApplication::applicationPid());
    root = QDir(root).absolutePath();
    // The folder is emptied first, a folder given on the command line included.
    QDir(root).removeRecursively();
    QElapsedTimer clock;
    clock.start();
    generate(root);
    // linkchecker drops a root user's rights; the site must be readable by anyone.
    QFile::setPermissions(root, QFile::permissions(root) | QFile::ReadOther | QFile::ExeOther);
    std::printf("site=%s\ngenerate_ms=%lld\n", qPrintable(root), clock.elapsed());

    site::SiteScanner scanner(root);
    bool ready = false;
    // graphReady only sets a flag; runMeasuringStalls turns the event loop until the flag is set.
    QObject::connect(&scanner, &site::SiteScanner::graphReady, [&] { ready = true; });
    clock.restart();
    // Process-wide processor time, so work the scanner does on other threads counts in
    // graph_cpu_ms.
    const qint64 cpuBefore = cpuMs();
    scanner.start();
    const auto [stall, work] = runMeasuringStalls([&] { return ready; });
    const qint64 graphMs = clock.elapsed();
    const site::LinkGraph graph = scanner.graph();
    std::printf("pages=%lld files=%lld\ngraph_ms=%lld\ngraph_cpu_ms=%lld\ngraph_longest_stall_ms=%lld\ngraph_longest_window_work_ms=%lld\n",
                qint64(graph.pages().size()), qint64(graph.files().size()), graphMs, cpuMs() - cpuBefore, stall, work);

    clock.restart();
    // The report is made on this thread and timed alone.
    const QList<site::LinkProblem> problems = site::LinkReport::make(graph);
    const qint64 reportMs = clock.elapsed();
    // Only missing links are kept, as "page link" strings, so they compare directly with
    // linkchecker's list.
    QSet<QString> ours;
    for (const site::LinkProblem &p : problems) {
        if (p.kind == site::LinkProblem::Kind::Missing)
            ours.insert(p.page + ' ' + QString::fromUtf8(p.link));
    }
    std::printf("report_ms=%lld\ngraph_and_report_ms=%lld\nreport_missing=%lld\n", reportMs, graphMs + reportMs,
                qint64(ours.size()));

    qint64 linkcheckerMs = 0;
    // ZANTRY_BENCH_NO_LINKCHECKER=1 leaves linkchecker out (it takes half a minute).
    const QStringList theirs =
        qEnvironmentVariableIsSet("ZANTRY_BENCH_NO_LINKCHECKER") ? QStringList() : linkcheckerBroken(root, &linkcheckerMs);
    // Only one direction is compared: broken links linkchecker lists that the report lacks. All
    // are counted, but only the first five are printed.
    int notListed = 0;
    for (const QString &b : theirs) {
        if (!ours.contains(b)) {
            if (++notListed <= 5)
                std::printf("linkchecker_only=%s\n", qPrintable(b));
        }
    }
    // The max with 1 avoids a division by zero when linkchecker is left out: its time then stays
    // 0. With 900 + 100 ms against 30000 ms the ratio is 0.033.
    std::printf("linkchecker_ms=%lld\nlinkchecker_broken=%lld\nlinkchecker_broken_not_in_report=%d\nratio_report_to_linkchecker=%.3f\n",
                linkcheckerMs, qint64(theirs.size()), notListed, double(graphMs + reportMs) / std::max<qint64>(1, linkcheckerMs));

    // What a rename does first: every file's size and time compared with the graph.
    clock.restart();
    const site::SiteChanges changes = site::changesOnDisk(graph);
    // The count adds the changed, added and removed files.
    std::printf("rename_catch_up_ms=%lld changed=%lld\n", clock.elapsed(), qint64(changes.pages.size() + changes.added.size() + changes.removed.size()));
    // Read before the plan, so the growth covers both making and applying the rename.
    const long rssBefore = peakKib();
    clock.restart();
    const site::RenamePlan plan = site::RenamePlan::make(graph, "hot.htm", "popular.htm");
    const qint64 planMs = clock.elapsed();
    std::printf("rename_pages=%lld rename_links=%d\nrename_plan_ms=%lld\n", qint64(plan.pages.size()), plan.rewrittenCount(), planMs);
    // Undo data goes to a folder beside the site; it is deleted with the site at the end.
    site::SiteOperation operation(root + "-undo");
    clock.restart();
    const site::OperationResult result = operation.apply(plan);
    std::printf("rename_apply_ms=%lld ok=%d\nrename_peak_rss_growth_kib=%ld\n", clock.elapsed(), int(result.ok()),
                peakKib() - rssBefore);
    clock.restart();
    const site::OperationResult undone = operation.undoLast();
    std::printf("undo_ms=%lld ok=%d\n", clock.elapsed(), int(undone.ok()));
    // A temporary site is removed; a folder given on the command line is kept.
    if (app.arguments().size() < 2) {
        QDir(root).removeRecursively();
        QDir(root + "-undo").removeRecursively();
    }
    return 0;
}
