#include "core/publish/knownhosts.h"
#include "core/publish/remotelisting.h"
#include "core/publish/serversettings.h"
#include "core/publish/syncplan.h"
#include "core/publish/uploadrecord.h"
#include "core/desktop/settings.h"
#include <QTemporaryDir>
#include <QtTest>

using Kind = SyncAction::Kind;
using Reason = SyncAction::Reason;
// Checks publishing logic that needs no server. makeSyncPlan joins local files, the upload record
// and a server listing by path into sorted actions, paths to forget and tickable totals. Other
// cases cover stamp comparison, exclusion rules, listings in several server styles, remote name
// encoding and known_hosts matching, plus saving and reloading records and server settings. The
// planner and parser take every input as an argument, today's date included, so each case is a
// table row.
Q_DECLARE_METATYPE(QList<LocalFile>)
Q_DECLARE_METATYPE(QList<RemoteFile>)
Q_DECLARE_METATYPE(UploadRecordEntries)
Q_DECLARE_METATYPE(QList<SyncAction>)
Q_DECLARE_METATYPE(QList<RemoteEntry>)
Q_DECLARE_METATYPE(knownhosts::Match)

class TestSyncPlan : public QObject
{
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void tickedTotals();
    void stamps_data();
    void stamps();
    void excluded_data();
    void excluded();
    void listing_data();
    void listing();
    void gbkNames();
    void knownHosts_data();
    void knownHosts();
    void recordRoundTripOutsideTheSite();
    void scanReusesRecordedHashes();
    void settingsRoundTrip();
};

namespace {

LocalFile local(const QString &path, qint64 size, const QByteArray &hash)
{
    return {.path = path, .size = size, .mtime = 1000, .hash = hash};
}

RecordEntry recorded(qint64 size, const QByteArray &hash, qint64 remoteSize, const QString &stamp)
{
    return {.size = size, .mtime = 1000, .hash = hash, .remoteSize = remoteSize, .remoteStamp = stamp};
}

// An ed25519 key blob as a server sends it: its type and its 32 bytes, each length-prefixed.
QByteArray hostKey(char fill)
{
    return QByteArray("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + QByteArray(32, fill);
}

SyncAction action(Kind kind, Reason reason, const QString &path, qint64 size, qint64 remoteSize)
{
    return {.kind = kind, .reason = reason, .path = path, .size = size, .remoteSize = remoteSize, .ticked = kind == Kind::Upload};
}

}

void TestSyncPlan::plan_data()
{
    QTest::addColumn<QList<LocalFile>>("localFiles");
    QTest::addColumn<UploadRecordEntries>("record");
    QTest::addColumn<QList<RemoteFile>>("remote");
    QTest::addColumn<QList<SyncAction>>("expected");
    QTest::addColumn<QStringList>("forgotten");

    const QString page = QStringLiteral("新闻/首页.htm");
    QTest::newRow("new file goes up") << QList<LocalFile>{local(page, 10, "a")} << UploadRecordEntries{} << QList<RemoteFile>{}
                                      << QList<SyncAction>{action(Kind::Upload, Reason::New, page, 10, -1)} << QStringList();
    QTest::newRow("unchanged sends nothing")
        << QList<LocalFile>{local(page, 10, "a")} << UploadRecordEntries{{page, recorded(10, "a", 10, "202612141000")}}
        << QList<RemoteFile>{{page, 10, QStringLiteral("202612141000")}} << QList<SyncAction>{} << QStringList();
    QTest::newRow("unchanged, listed less precisely later")
        << QList<LocalFile>{local(page, 10, "a")} << UploadRecordEntries{{page, recorded(10, "a", 10, "20260514100059")}}
        << QList<RemoteFile>{{page, 10, QStringLiteral("20260514")}} << QList<SyncAction>{} << QStringList();
    QTest::newRow("changed here goes up")
        << QList<LocalFile>{local(page, 10, "b")} << UploadRecordEntries{{page, recorded(10, "a", 10, "202612141000")}}
        << QList<RemoteFile>{{page, 10, QStringLiteral("202612141000")}}
        << QList<SyncAction>{action(Kind::Upload, Reason::Changed, page, 10, 10)} << QStringList();
    QTest::newRow("changed on server is a conflict")
        << QList<LocalFile>{local(page, 10, "a")} << UploadRecordEntries{{page, recorded(10, "a", 10, "202612141000")}}
        << QList<RemoteFile>{{page, 12, QStringLiteral("202612141000")}}
        << QList<SyncAction>{action(Kind::Conflict, Reason::ChangedOnServer, page, 10, 12)} << QStringList();
    QTest::newRow("server time moved, same size: conflict")
        << QList<LocalFile>{local(page, 10, "a")} << UploadRecordEntries{{page, recorded(10, "a", 10, "202612141000")}}
        << QList<RemoteFile>{{page, 10, QStringLiteral("202612141205")}}
        << QList<SyncAction>{action(Kind::Conflict, Reason::ChangedOnServer, page, 10, 10)} << QStringList();
    QTest::newRow("changed on both sides: conflict")
        << QList<LocalFile>{local(page, 11, "b")} << UploadRecordEntries{{page, recorded(10, "a", 10, "202612141000")}}
        << QList<RemoteFile>{{page, 12, QStringLiteral("202612141100")}}
        << QList<SyncAction>{action(Kind::Conflict, Reason::ChangedOnServer, page, 11, 12)} << QStringList();
    QTest::newRow("on server but never uploaded: conflict")
        << QList<LocalFile>{local(page, 10, "a")} << UploadRecordEntries{} << QList<RemoteFile>{{page, 10, QString()}}
        << QList<SyncAction>{action(Kind::Conflict, Reason::UnknownOnServer, page, 10, 10)} << QStringList();
    QTest::newRow("gone from server goes up again")
        << QList<LocalFile>{local(page, 10, "a")} << UploadRecordEntries{{page, recorded(10, "a", 10, "202612141000")}}
        << QList<RemoteFile>{} << QList<SyncAction>{action(Kind::Upload, Reason::MissingOnServer, page, 10, -1)} << QStringList();
    QTest::newRow("deleted here: deletion offered, unticked")
        << QList<LocalFile>{} << UploadRecordEntries{{page, recorded(10, "a", 10, "202612141000")}}
        << QList<RemoteFile>{{page, 10, QStringLiteral("202612141000")}}
        << QList<SyncAction>{action(Kind::DeleteRemote, Reason::DeletedLocally, page, 0, 10)} << QStringList();
    QTest::newRow("deleted on both sides: forgotten")
        << QList<LocalFile>{} << UploadRecordEntries{{page, recorded(10, "a", 10, "202612141000")}} << QList<RemoteFile>{}
        << QList<SyncAction>{} << QStringList{page};
    QTest::newRow("server's own files are left alone")
        << QList<LocalFile>{} << UploadRecordEntries{} << QList<RemoteFile>{{QStringLiteral("logs/access.log"), 500, QString()}}
        << QList<SyncAction>{} << QStringList();
    QTest::newRow("sorted by path")
        << QList<LocalFile>{local(QStringLiteral("b.htm"), 1, "x"), local(QStringLiteral("a.htm"), 2, "y")} << UploadRecordEntries{}
        << QList<RemoteFile>{}
        << QList<SyncAction>{action(Kind::Upload, Reason::New, QStringLiteral("a.htm"), 2, -1), action(Kind::Upload, Reason::New, QStringLiteral("b.htm"), 1, -1)}
        << QStringList();
}

void TestSyncPlan::plan()
{
    QFETCH(QList<LocalFile>, localFiles);
    QFETCH(UploadRecordEntries, record);
    QFETCH(QList<RemoteFile>, remote);
    QFETCH(QList<SyncAction>, expected);
    QFETCH(QStringList, forgotten);
    const SyncPlan plan = makeSyncPlan(localFiles, record, remote);
    // Counts are compared first, so a missing or extra action fails before the loop indexes past
    // the end.
    QCOMPARE(plan.actions.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(plan.actions[i].path, expected[i].path);
        QCOMPARE(int(plan.actions[i].kind), int(expected[i].kind));
        QCOMPARE(int(plan.actions[i].reason), int(expected[i].reason));
        QCOMPARE(plan.actions[i].size, expected[i].size);
        QCOMPARE(plan.actions[i].remoteSize, expected[i].remoteSize);
        QCOMPARE(plan.actions[i].ticked, expected[i].ticked);
    }
    QCOMPARE(plan.forgotten, forgotten);
}

void TestSyncPlan::tickedTotals()
{
    // Worked through: a has no record and no remote copy, so Upload New, ticked, 5 bytes. b
    // matches its record locally, but the server shows 8 bytes against the recorded 7, so
    // Conflict. c is recorded and listed but not local, so DeleteRemote.
    SyncPlan plan = makeSyncPlan({local(QStringLiteral("a"), 5, "1"), local(QStringLiteral("b"), 7, "2")},
                                 {{QStringLiteral("b"), recorded(7, "2", 7, QString())}, {QStringLiteral("c"), recorded(1, "3", 1, QString())}},
                                 {{QStringLiteral("b"), 8, QString()}, {QStringLiteral("c"), 1, QString()}});
    QCOMPARE(plan.count(Kind::Upload), 1);
    QCOMPARE(plan.count(Kind::Conflict), 1);
    QCOMPARE(plan.count(Kind::DeleteRemote), 1);
    QCOMPARE(plan.tickedCount(), 1);
    // Only a's upload starts ticked, giving one action and 5 bytes.
    QCOMPARE(plan.tickedBytes(), 5);
    QVERIFY(plan.setTicked(QStringLiteral("b"), true));
    QVERIFY(plan.setTicked(QStringLiteral("c"), true));
    QVERIFY(!plan.setTicked(QStringLiteral("zzz"), true));
    QCOMPARE(plan.tickedCount(), 3);
    // Ticking b and c makes 3 actions, and the bytes are 5 from a plus 7 from b's local size.
    QCOMPARE(plan.tickedBytes(), 12); // a deletion sends nothing
}

// The rows require that stamps agree wherever both give a digit. Seconds against minutes and a
// bare date still match, another minute or day does not, and an empty stamp matches anything.
void TestSyncPlan::stamps_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << "202612141000" << "202612141000" << true;
    QTest::newRow("seconds against minutes") << "20261214100059" << "202612141000" << true;
    QTest::newRow("date only") << "20261214" << "202612141000" << true;
    QTest::newRow("unknown") << "" << "202612141000" << true;
    QTest::newRow("other minute") << "202612141001" << "202612141000" << false;
    QTest::newRow("other day") << "20261215" << "202612141000" << false;
}

void TestSyncPlan::stamps()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(sameStamp(a, b), same);
    // Both argument orders are checked, so the answer must not depend on which stamp is shorter.
    QCOMPARE(sameStamp(b, a), same);
}

// These use the default patterns. A glob must match a whole name, so backup.htm escapes *.bak.
// Case is ignored, as thumbs.db shows, and a folder pattern applies at any depth.
void TestSyncPlan::excluded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("excluded");
    QTest::newRow("backup") << "index.htm.bak" << true;
    QTest::newRow("editor backup") << "css/main.css~" << true;
    QTest::newRow("thumbs any case") << "images/thumbs.db" << true;
    QTest::newRow("git folder") << ".git/config" << true;
    QTest::newRow("svn below") << "a/.svn/entries" << true;
    QTest::newRow("page") << "index.htm" << false;
    QTest::newRow("bak inside a name") << "backup.htm" << false;
    QTest::newRow("chinese") << "新闻/首页.htm" << false;
}

void TestSyncPlan::excluded()
{
    QFETCH(QString, path);
    QFETCH(bool, excluded);
    QCOMPARE(isExcluded(path, ServerSettings().excludeList()), excluded);
}

void TestSyncPlan::listing_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<RemoteEntry>>("entries");
    const QDate today(2026, 12, 14);
    Q_UNUSED(today);
    QTest::newRow("sftp file this year")
        << QByteArray("-rw-r--r--    1 root     root         1234 Dec 14 10:05 index.htm\n")
        << QList<RemoteEntry>{{QStringLiteral("index.htm"), false, 1234, QStringLiteral("202612141005")}};
    // December 20 falls after the given today, December 14, so the yearless date goes to the year
    // before: 2025.
    QTest::newRow("last year's month")
        << QByteArray("-rw-r--r--    1 root     root         12 Dec 20 10:05 a.htm\n")
        << QList<RemoteEntry>{{QStringLiteral("a.htm"), false, 12, QStringLiteral("202512201005")}};
    // A year in place of the time yields a date-only stamp, 20190303; the CRLF ending is dropped
    // and the name keeps its space.
    QTest::newRow("old file with year")
        << QByteArray("-rw-r--r--    1 0 0 99 Mar  3  2019 old page.htm\r\n")
        << QList<RemoteEntry>{{QStringLiteral("old page.htm"), false, 99, QStringLiteral("20190303")}};
    // With the group column missing, size and date are still found; folders report size -1.
    QTest::newRow("folder, no group column, utf-8 name")
        << QByteArray("drwxr-xr-x 2 www 4096 Dec 01 09:00 \xe6\x96\xb0\xe9\x97\xbb\n")
        << QList<RemoteEntry>{{QStringLiteral("新闻"), true, -1, QStringLiteral("202612010900")}};
    // The . and .. entries are dropped, and the link is listed as cur with its own size 7, the
    // arrow and target cut away.
    QTest::newRow("dots and link")
        << QByteArray("drwxr-xr-x 2 a a 4096 Dec 01 09:00 .\ndrwxr-xr-x 2 a a 4096 Dec 01 09:00 ..\nlrwxrwxrwx 1 a a 7 Dec 01 09:00 cur -> current\n")
        << QList<RemoteEntry>{{QStringLiteral("cur"), false, 7, QStringLiteral("202612010900")}};
    // In MLSD the cdir entry is dropped, the name is the rest of the line after the facts, spaces
    // included, and the stamp keeps its seconds.
    QTest::newRow("mlsd")
        << QByteArray("type=cdir;modify=20261214100000; .\r\ntype=file;size=10;modify=20261214100512;perm=r; a b.htm\r\ntype=dir;modify=20261214100000; img\r\n")
        << QList<RemoteEntry>{{QStringLiteral("a b.htm"), false, 10, QStringLiteral("20261214100512")}, {QStringLiteral("img"), true, -1, QStringLiteral("20261214100000")}};
    // DOS style uses a two-digit year and a 12-hour clock: 10:05PM becomes 2205, and <DIR> marks a
    // folder with size -1.
    QTest::newRow("dos")
        << QByteArray("12-14-26  10:05PM               1234 index.htm\r\n12-01-26  09:00AM       <DIR>          images\r\n")
        << QList<RemoteEntry>{{QStringLiteral("index.htm"), false, 1234, QStringLiteral("202612142205")}, {QStringLiteral("images"), true, -1, QStringLiteral("202612010900")}};
    QTest::newRow("garbage skipped") << QByteArray("total 12\nhello\n") << QList<RemoteEntry>{};
}

void TestSyncPlan::listing()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<RemoteEntry>, entries);
    // Today is passed in, so yearless dates resolve the same way on every run.
    const QList<RemoteEntry> parsed = parseListing(line, ServerSettings::NameEncoding::Utf8, QDate(2026, 12, 14));
    QCOMPARE(parsed.size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(parsed[i].name, entries[i].name);
        QCOMPARE(parsed[i].isFolder, entries[i].isFolder);
        QCOMPARE(parsed[i].size, entries[i].size);
        QCOMPARE(parsed[i].stamp, entries[i].stamp);
    }
}

// For Gbk, encodeRemoteName and decodeRemoteName must be inverses, and parseListing must decode a
// raw name with the encoding it is given.
void TestSyncPlan::gbkNames()
{
    const QString name = QStringLiteral("新闻 首页.htm");
    const QByteArray gbk = encodeRemoteName(name, ServerSettings::NameEncoding::Gbk);
    QCOMPARE(gbk, QByteArray("\xd0\xc2\xce\xc5 \xca\xd7\xd2\xb3.htm"));
    QCOMPARE(decodeRemoteName(gbk, ServerSettings::NameEncoding::Gbk), name);
    const QList<RemoteEntry> parsed = parseListing("-rw-r--r-- 1 a a 5 Dec 14 10:05 " + gbk + "\n", ServerSettings::NameEncoding::Gbk, QDate(2026, 12, 14));
    QCOMPARE(parsed.size(), 1);
    QCOMPARE(parsed[0].name, name);
}

void TestSyncPlan::knownHosts_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("port");
    QTest::addColumn<knownhosts::Match>("match");
    const QByteArray key = hostKey('k');
    const QByteArray other = hostKey('o');
    const QByteArray b64 = key.toBase64();
    // A hashed name, as HashKnownHosts writes it: HMAC-SHA1 of the name keyed by the salt.
    const QByteArray salt(20, 's');
    const QByteArray hashed = "|1|" + salt.toBase64() + '|'
        + QMessageAuthenticationCode::hash("[127.0.0.1]:2222", salt, QCryptographicHash::Sha1).toBase64();
    // A bare host name stands for port 22 only; any other port needs the bracketed form.
    QTest::newRow("plain, port 22") << QByteArray("127.0.0.1 ssh-ed25519 " + b64 + "\n") << 22 << knownhosts::Match::Found;
    QTest::newRow("other port is another host") << QByteArray("127.0.0.1 ssh-ed25519 " + b64 + "\n") << 2222 << knownhosts::Match::Missing;
    QTest::newRow("bracketed port") << QByteArray("[127.0.0.1]:2222 ssh-ed25519 " + b64 + "\n") << 2222 << knownhosts::Match::Found;
    // The hashed name is matched by recomputing the HMAC with the entry's salt over the bracketed
    // host and port.
    QTest::newRow("hashed") << QByteArray(hashed + " ssh-ed25519 " + b64 + "\n") << 2222 << knownhosts::Match::Found;
    // A known host offering a different key of the same type is Changed, not Missing.
    QTest::newRow("hashed, other key") << QByteArray(hashed + " ssh-ed25519 " + other.toBase64() + "\n") << 2222 << knownhosts::Match::Changed;
    QTest::newRow("list and wildcard") << QByteArray("example.org,127.0.0.* ssh-ed25519 " + b64 + "\n") << 22 << knownhosts::Match::Found;
    QTest::newRow("negated") << QByteArray("*,!127.0.0.1 ssh-ed25519 " + b64 + "\n") << 22 << knownhosts::Match::Missing;
    QTest::newRow("other type only") << QByteArray("127.0.0.1 ssh-rsa AAAAB3NzaC1yc2E=\n") << 22 << knownhosts::Match::Missing;
    // A @revoked line for the offered key gives Changed, even though a later plain line accepts
    // the same key.
    QTest::newRow("revoked") << QByteArray("@revoked * ssh-ed25519 " + b64 + "\n127.0.0.1 ssh-ed25519 " + b64 + "\n") << 22 << knownhosts::Match::Changed;
    // Comment, blank and whitespace-only lines are skipped, and text after the key is ignored.
    QTest::newRow("comments and blanks") << QByteArray("# note\n\n   \n127.0.0.1 ssh-ed25519 " + b64 + " comment\n") << 22 << knownhosts::Match::Found;
}

void TestSyncPlan::knownHosts()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, port);
    QFETCH(knownhosts::Match, match);
    QCOMPARE(knownhosts::check(contents, QStringLiteral("127.0.0.1"), port, "ssh-ed25519", hostKey('k')), match);
}

void TestSyncPlan::recordRoundTripOutsideTheSite()
{
    QTemporaryDir site;
    ServerSettings server;
    server.host = QStringLiteral("example.org");
    server.user = QStringLiteral("web");
    const QString path = uploadrecord::pathFor(site.path(), server);
    // The record lives apart from the site, under XDG_STATE_HOME, and its path depends on the
    // server: changing only the host gives another file.
    QVERIFY(!path.startsWith(site.path()));
    QVERIFY(path.startsWith(qEnvironmentVariable("XDG_STATE_HOME")));
    ServerSettings other = server;
    other.host = QStringLiteral("example.net");
    QVERIFY(uploadrecord::pathFor(site.path(), other) != path);
    const UploadRecordEntries entries{{QStringLiteral("新闻/首页.htm"), recorded(10, "abc", 10, QStringLiteral("202612141000"))},
                                      {QStringLiteral("a b.gif"), recorded(1 << 20, "def", -1, QString())}};
    QString error;
    QVERIFY2(uploadrecord::save(path, entries, &error), qPrintable(error));
    QCOMPARE(uploadrecord::load(path), entries);
    QFile garbled(path);
    QVERIFY(garbled.open(QIODevice::WriteOnly));
    garbled.write("{not json");
    garbled.close();
    // Unparseable contents load as an empty record with the reason in error, rather than failing.
    QVERIFY(uploadrecord::load(path, &error).isEmpty());
    QVERIFY(error.contains(QStringLiteral("已损坏")));
}

void TestSyncPlan::scanReusesRecordedHashes()
{
    QTemporaryDir site;
    QDir(site.path()).mkpath(QStringLiteral("新闻"));
    QDir(site.path()).mkpath(QStringLiteral(".git"));
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(site.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(QStringLiteral("新闻/首页.htm"), "<p>\r\n");
    write(QStringLiteral("index.htm.bak"), "old");
    write(QStringLiteral(".git/HEAD"), "ref");
    // With the default patterns, the backup file and everything under .git are skipped, leaving
    // one page with a path relative to the site.
    QList<LocalFile> files = scanSite(site.path(), ServerSettings().excludeList(), {});
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0].path, QStringLiteral("新闻/首页.htm"));
    QCOMPARE(files[0].hash, hashFile(site.filePath(QStringLiteral("新闻/首页.htm"))));
    // Same size and time as recorded: the recorded hash stands, the file is not read.
    const UploadRecordEntries record{{files[0].path, {.size = files[0].size, .mtime = files[0].mtime, .hash = "recorded"}}};
    // The word recorded could never come out of hashFile, so finding it proves the file was not
    // read again.
    QCOMPARE(scanSite(site.path(), ServerSettings().excludeList(), record)[0].hash, QByteArray("recorded"));
}

void TestSyncPlan::settingsRoundTrip()
{
    QTemporaryDir dir;
    // Settings are redirected to a file in the temporary folder, so the saves below write only
    // there.
    Settings::useFile(dir.filePath(QStringLiteral("zantry.ini")));
    ServerSettings s;
    s.protocol = ServerSettings::Protocol::Ftps;
    s.host = QStringLiteral("ftp.example.org");
    s.port = 990;
    s.user = QStringLiteral("web");
    s.remoteFolder = QStringLiteral("/站点");
    s.nameEncoding = ServerSettings::NameEncoding::Gbk;
    s.passiveMode = false;
    s.pinnedPublicKey = "sha256//abc=";
    s.save(QStringLiteral("/srv/site"));
    // Loading with a trailing slash finds what was saved without one.
    QCOMPARE(ServerSettings::load(QStringLiteral("/srv/site/")), s);
    const ServerSettings fresh = ServerSettings::load(QStringLiteral("/srv/other"));
    // A site never saved loads as the default settings, with uploadOnSave off and the default
    // exclude list.
    QCOMPARE(fresh, ServerSettings());
    QVERIFY(!fresh.uploadOnSave);
    QCOMPARE(fresh.excludePatterns, QStringLiteral("*.bak;*~;Thumbs.db;.git;.svn"));
    Settings::useFile(QString());
}

QTEST_GUILESS_MAIN(TestSyncPlan)
#include "tst_syncplan.moc"
