// Publishing over loopback SFTP (OpenSSH's sshd, started here), beside `lftp mirror -R` on the
// same tree in the same run, and prints "key=value" lines:
//   - sync of 2,000 files (40 MiB) to an empty server: the editor (compare + start) and lftp;
//   - the longest the GUI thread's event loop did not turn during the editor's sync;
//   - comparing an unchanged site of 10,000 files (after syncing it once).
//
//   zantry_bench_publish [FILES] [MIB] [UNCHANGED_FILES]
#include "core/publish/publisher.h"
#include "support/sshdserver.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

// Ends the process with status 1 after the message on stderr, so the driver sees a failed run; any
// "key=value" lines already printed stay on stdout.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "publishbench: %s\n", qPrintable(message));
    std::exit(1);
}

// Answers every trust question yes, at once and inside the call, so the freshly started sshd's
// host key is accepted with no one at the keyboard.
class Yes : public TrustPrompt
{
public:
    void askTrust(const TrustQuestion &, std::function<void(bool)> answer) override { answer(true); }
};

// `files` files of varied sizes adding up to `bytes`, in folders of 50, some with Chinese names.
void makeTree(const QString &root, int files, qint64 bytes)
{
    // A fixed seed makes every run build the same tree, file for file and byte for byte.
    QRandomGenerator random(2000);
    const qint64 average = bytes / files;
    qint64 left = bytes;
    for (int i = 0; i < files; ++i) {
        // Every third index goes to a "新闻" folder, the rest to "pages", numbered by i / 50: i = 3
        // lands in 新闻0, i = 52 in pages1.
        const QString folder = QStringLiteral("%1/%2%3").arg(root, i % 3 ? QStringLiteral("pages") : QStringLiteral("新闻"), QString::number(i / 50));
        QDir().mkpath(folder);
        // Sizes fall between half and one and a half times the average, so they average out near
        // `bytes / files` (40 MiB over 2000 files: about 10,485 to 31,456 bytes). The last file
        // takes whatever is left. `files` must be positive, since it divides `bytes`.
        qint64 size = i == files - 1 ? left : std::max<qint64>(0, average / 2 + qint64(random.bounded(quint32(average))));
        // The cap keeps the total at exactly `bytes`; once nothing is left, later files are empty.
        size = std::min(size, left);
        left -= size;
        QByteArray data(size, Qt::Uninitialized);
        for (qint64 j = 0; j < size; ++j)
            data[j] = char(random.bounded(256));
        // Odd indices get a "页" prefix and even ones "p", and the index itself keeps each name
        // unique.
        QFile f(QStringLiteral("%1/%2%3.htm").arg(folder, i % 2 ? QStringLiteral("页") : QStringLiteral("p")).arg(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != size)
            fail(QStringLiteral("cannot write %1").arg(f.fileName()));
    }
}

// `ms` is the wall time of one whole sync. `longestStall` is the largest gap in milliseconds
// between ticks of the watching timer.
struct Run
{
    qint64 ms = 0;
    qint64 longestStall = 0;
    SyncResult result;
};

// compare() then start() of everything, on the event loop, with a 1 ms timer watching it turn.
Run sync(Publisher &publisher, bool compareOnly = false)
{
    Run run;
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    // `restart()` returns the milliseconds since the previous tick and starts counting again, so
    // any gap longer than 1 ms is time the loop spent busy.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestStall = std::max(run.longestStall, sinceTick.restart());
    });
    // In a compare-only run, an unchanged site must produce an empty plan. Otherwise the plan is
    // handed straight to `start()`, and `finished` ends the loop.
    QObject::connect(&publisher, &Publisher::compared, &loop, [&](const SyncPlan &plan) {
        if (compareOnly) {
            if (!plan.isEmpty())
                fail(QStringLiteral("the unchanged site has %1 actions").arg(plan.actions.size()));
            loop.quit();
            return;
        }
        publisher.start(plan);
    });
    QObject::connect(&publisher, &Publisher::compareFailed, &loop, [](const PublishError &e) { fail(e.message); });
    QObject::connect(&publisher, &Publisher::finished, &loop, [&](const SyncResult &r) {
        run.result = r;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start();
    publisher.compare();
    loop.exec();
    run.ms = timer.elapsed();
    ticker.stop();
    // Removes this call's handlers from the publisher, so a later `sync()` on the same publisher
    // does not run them again.
    QObject::disconnect(&publisher, nullptr, &loop, nullptr);
    return run;
}

qint64 lftpMirror(const SshdServer &server, const QString &local, const QString &remote, bool temporaryNames = false)
{
    if (QStandardPaths::findExecutable(QStringLiteral("lftp")).isEmpty())
        fail(QStringLiteral("lftp is not installed"));
    // `arg()` fills the lowest placeholders first: the first call fills %1 and %2, the port fills
    // %3, and the last call fills %4, %5 and %6. A host-key check against /dev/null keeps lftp
    // from prompting.
    const QString connect = QStringLiteral("ssh -a -x -i %1 -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR").arg(server.clientKey());
    // xfer:use-temp-file: lftp's own upload under a temporary name and rename, as the editor does.
    const QString script = QStringLiteral("set sftp:connect-program \"%1\"; set xfer:use-temp-file %6; open -u %2, sftp://127.0.0.1:%3; mirror -R %4 %5")
                               .arg(connect, server.user())
                               .arg(server.port())
                               .arg(local, remote, temporaryNames ? QStringLiteral("yes") : QStringLiteral("no"));
    QProcess lftp;
    lftp.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    lftp.start(QStringLiteral("lftp"), {QStringLiteral("-c"), script});
    // After ten minutes, or on a nonzero exit, the run fails with lftp's merged output.
    if (!lftp.waitForFinished(600000) || lftp.exitCode() != 0)
        fail(QStringLiteral("lftp failed: ") + QString::fromLocal8Bit(lftp.readAll()));
    return timer.elapsed();
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = args.value(1, QStringLiteral("2000")).toInt();
    // Shifting by 20 turns MiB into bytes: 40 becomes 41,943,040.
    const qint64 bytes = args.value(2, QStringLiteral("40")).toLongLong() << 20;
    const int unchangedFiles = args.value(3, QStringLiteral("10000")).toInt();
    QTemporaryDir root;
    // Both locations point inside the temporary folder, so anything written there during the run
    // disappears with it.
    qputenv("XDG_STATE_HOME", root.filePath(QStringLiteral("state")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
    SshdServer server(root.filePath(QStringLiteral("sshd")));
    if (!server.start())
        fail(server.error());
    const QString site = root.filePath(QStringLiteral("site"));
    makeTree(site, files, bytes);

    ServerSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = server.port();
    settings.user = server.user();
    settings.auth = ServerSettings::Auth::KeyFile;
    settings.keyFile = server.clientKey();
    settings.remoteFolder = server.files() + QStringLiteral("/editor");
    Yes yes;
    Publisher publisher(site, settings);
    publisher.setTrustPrompt(&yes);
    publisher.setKnownHostsFiles({root.filePath(QStringLiteral("known_hosts"))});

    // lftp first and the editor second, then the other way round: the median of the ratios.
    server.output(); // what it said while starting
    const qint64 lftp1 = lftpMirror(server, site, server.files() + QStringLiteral("/lftp1"));
    (void)server.output();
    const Run editor1 = sync(publisher);
    // Each "Accepted publickey" in sshd's output is one login during the first sync.
    std::printf("editor_logins_in_first_sync=%lld\n", qint64(server.output().count("Accepted publickey")));
    if (!editor1.result.ok() || editor1.result.uploaded != files)
        fail(QStringLiteral("the sync sent %1 of %2 files").arg(editor1.result.uploaded).arg(files));
    ServerSettings second = settings;
    second.remoteFolder = server.files() + QStringLiteral("/editor2");
    // A fresh publisher aimed at another folder uploads to an empty destination again, this time
    // before the second lftp run.
    Publisher publisher2(site, second);
    publisher2.setTrustPrompt(&yes);
    publisher2.setKnownHostsFiles({root.filePath(QStringLiteral("known_hosts"))});
    const Run editor2 = sync(publisher2);
    const qint64 lftp2 = lftpMirror(server, site, server.files() + QStringLiteral("/lftp2"));
    // A third lftp run uses temporary names and renames, so it can be compared with the editor's
    // way of uploading.
    const qint64 lftpTemporary = lftpMirror(server, site, server.files() + QStringLiteral("/lftp3"), true);
    std::printf("sync_files=%d\nsync_mib=%lld\n", files, bytes >> 20);
    std::printf("editor_sync_ms=%lld %lld\nlftp_mirror_ms=%lld %lld\n", editor1.ms, editor2.ms, lftp1, lftp2);
    // The ratio uses the sums of both runs: 3000 + 3200 ms against 2000 + 2100 ms gives 1.51.
    std::printf("ratio=%.2f\n", double(editor1.ms + editor2.ms) / double(lftp1 + lftp2));
    std::printf("lftp_mirror_with_temporary_names_ms=%lld\n", lftpTemporary);
    std::printf("longest_event_loop_stall_ms=%lld\n", std::max(editor1.longestStall, editor2.longestStall));

    const QString big = root.filePath(QStringLiteral("big"));
    // Gives 1 KiB per file on average: 10,000 files make 10,240,000 bytes.
    makeTree(big, unchangedFiles, qint64(unchangedFiles) * 1024);
    ServerSettings third = settings;
    third.remoteFolder = server.files() + QStringLiteral("/unchanged");
    Publisher publisher3(big, third);
    publisher3.setTrustPrompt(&yes);
    publisher3.setKnownHostsFiles({root.filePath(QStringLiteral("known_hosts"))});
    // The site is uploaded once here, so each of the five compares below should find nothing to
    // do.
    const Run first = sync(publisher3);
    if (!first.result.ok())
        fail(first.result.error.message);
    std::printf("unchanged_files=%d\nfirst_sync_of_them_ms=%lld\n", unchangedFiles, first.ms);
    QList<qint64> compares;
    for (int i = 0; i < 5; ++i)
        compares << sync(publisher3, true).ms;
    std::sort(compares.begin(), compares.end());
    // After sorting five values, index 2 is the median.
    std::printf("compare_unchanged_ms_median=%lld (of 5: %lld..%lld)\n", compares[2], compares.first(), compares.last());
    return 0;
}
