// Publishing against real servers on 127.0.0.1: OpenSSH's sshd for SFTP, pyftpdlib for FTP and
// FTPS, each in a temporary folder, started once for the test program.
#include "core/desktop/settings.h"
#include "core/publish/knownhosts.h"
#include "core/publish/publisher.h"
#include "core/publish/remotelisting.h"
#include "core/publish/uploadqueue.h"
#include "core/publish/uploadrecord.h"
#include "support/foldersnapshot.h"
#include "support/ftpserver.h"
#include "support/privatemounts.h"
#include "support/sshdserver.h"
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using Protocol = ServerSettings::Protocol;
using Encoding = ServerSettings::NameEncoding;
using ErrorKind = PublishError::Kind;
Q_DECLARE_METATYPE(ServerSettings::Protocol)
Q_DECLARE_METATYPE(ServerSettings::NameEncoding)

namespace {

// Answers every question with the same word and keeps what was asked.
class ScriptedTrust : public TrustPrompt
{
public:
    explicit ScriptedTrust(bool trust) : m_trust(trust) {}
    void askTrust(const TrustQuestion &question, std::function<void(bool)> answer) override
    {
        asked << question;
        answer(m_trust);
    }
    QList<TrustQuestion> asked;

private:
    bool m_trust;
};

// The bytes of a file named by raw (server-encoded) bytes.
QByteArray readRaw(const QByteArray &path, bool *exists = nullptr)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (exists)
        *exists = fd >= 0;
    QByteArray bytes;
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// Every file below a folder, as raw relative paths.
void listRaw(const QByteArray &root, const QByteArray &relative, QList<QByteArray> *out)
{
    DIR *dir = ::opendir((root + relative).constData());
    if (!dir)
        return;
    while (dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (e->d_type == DT_DIR)
            listRaw(root, relative + name + '/', out);
        else
            out->append(relative + name);
    }
    ::closedir(dir);
}

QByteArray gb2312(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

}

class TestPublish : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void syncIsByteExact_data();
    void syncIsByteExact();
    void deletionOnlyWhenTicked();
    void conflictNotOverwritten();
    void uploadOneFile();
    void uploadOnSaveQueue();
    void wrongPassword_data();
    void wrongPassword();
    void hostKeyUnknownThenChanged();
    void untrustedCertificate();
    void folderWithoutWritePermission();
    void serverKilledMidTransfer();
    void stopMidTransfer();
    void diskFull_data();
    void diskFull();
    void noSecretLeftBehind();

private:
    ServerSettings settingsFor(Protocol protocol);
    QString serverFolder(const ServerSettings &s) const;
    std::unique_ptr<Publisher> publisher(const ServerSettings &s, TrustPrompt *prompt);
    void makeSite();
    void writeSiteFile(const QString &path, const QByteArray &bytes);
    void compare(Publisher &p, SyncPlan *plan);
    void run(Publisher &p, const SyncPlan &plan, SyncResult *result);
    void verifyServerHasSite(const ServerSettings &s);

    QTemporaryDir m_root;
    std::unique_ptr<SshdServer> m_sshd;
    std::unique_ptr<FtpServer> m_ftp;
    std::unique_ptr<FtpServer> m_ftps;
    std::unique_ptr<QTemporaryDir> m_site;
    QString m_testFolder;
    ScriptedTrust m_yes{true};
    int m_count = 0;
};

void TestPublish::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_sshd = std::make_unique<SshdServer>(m_root.filePath(QStringLiteral("sshd")));
    QVERIFY2(m_sshd->start(), qPrintable(m_sshd->error()));
    m_ftp = std::make_unique<FtpServer>(m_root.filePath(QStringLiteral("ftp")), false);
    QVERIFY2(m_ftp->start(), qPrintable(m_ftp->error()));
    m_ftps = std::make_unique<FtpServer>(m_root.filePath(QStringLiteral("ftps")), true);
    QVERIFY2(m_ftps->start(), qPrintable(m_ftps->error()));
    Settings::useFile(m_root.filePath(QStringLiteral("zantry.ini")));
}

void TestPublish::cleanupTestCase()
{
    m_sshd.reset();
    m_ftp.reset();
    m_ftps.reset();
    Settings::useFile(QString());
    // QTemporaryDir cannot remove names that are not UTF-8 (the GBK server's files).
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), m_root.path()});
}

void TestPublish::init()
{
    m_site = std::make_unique<QTemporaryDir>();
    m_testFolder = QStringLiteral("站点%1").arg(++m_count);
    makeSite();
}

void TestPublish::cleanup()
{
    m_site.reset();
    m_yes.asked.clear();
}

void TestPublish::writeSiteFile(const QString &path, const QByteArray &bytes)
{
    QDir(m_site->path()).mkpath(QFileInfo(path).path());
    QFile f(m_site->filePath(path));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

void TestPublish::makeSite()
{
    writeSiteFile(QStringLiteral("index.htm"), QStringLiteral("<html>\r\n<meta charset=\"utf-8\">\r\n<p>欢迎光临</p>\r\n</html>\r\n").toUtf8());
    writeSiteFile(QStringLiteral("新闻/首页.htm"),
                  "<html>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n" + gb2312(QStringLiteral("<p>新闻</p>")) + "\r\n");
    writeSiteFile(QStringLiteral("css/main.css"), "body { color: #333; }\n");
    QByteArray picture;
    for (int i = 0; i < 3000; ++i)
        picture += char(i * 7 % 256);
    picture += "\r\n\n\r\x1a";
    writeSiteFile(QStringLiteral("images/图片 1.gif"), "GIF89a" + picture);
    writeSiteFile(QStringLiteral("empty.txt"), QByteArray());
    writeSiteFile(QStringLiteral("old.htm.bak"), "never sent");
}

ServerSettings TestPublish::settingsFor(Protocol protocol)
{
    ServerSettings s;
    s.protocol = protocol;
    s.host = QStringLiteral("127.0.0.1");
    if (protocol == Protocol::Sftp) {
        s.port = m_sshd->port();
        s.user = m_sshd->user();
        s.auth = ServerSettings::Auth::KeyFile;
        s.keyFile = m_sshd->clientKey();
        s.remoteFolder = m_sshd->files() + QLatin1Char('/') + m_testFolder;
    } else {
        const FtpServer &server = protocol == Protocol::Ftp ? *m_ftp : *m_ftps;
        s.port = server.port();
        s.user = server.user();
        s.remoteFolder = QLatin1Char('/') + m_testFolder;
    }
    return s;
}

QString TestPublish::serverFolder(const ServerSettings &s) const
{
    if (s.protocol == Protocol::Sftp)
        return s.remoteFolder;
    return (s.protocol == Protocol::Ftp ? m_ftp : m_ftps)->files() + s.remoteFolder;
}

std::unique_ptr<Publisher> TestPublish::publisher(const ServerSettings &s, TrustPrompt *prompt)
{
    auto p = std::make_unique<Publisher>(m_site->path(), s);
    p->setKnownHostsFiles({m_root.filePath(QStringLiteral("user_known_hosts")), m_root.filePath(QStringLiteral("editor_known_hosts"))});
    p->setTrustPrompt(prompt);
    p->setRetryPolicy(2, 50);
    if (s.protocol != Protocol::Sftp)
        p->setSecret(m_ftp->password());
    return p;
}

void TestPublish::compare(Publisher &p, SyncPlan *plan)
{
    QSignalSpy done(&p, &Publisher::compared);
    QSignalSpy failed(&p, &Publisher::compareFailed);
    p.compare();
    QTRY_VERIFY_WITH_TIMEOUT(done.size() + failed.size() == 1, 60000);
    if (!failed.isEmpty())
        QFAIL(qPrintable(failed.at(0).at(0).value<PublishError>().message));
    *plan = done.at(0).at(0).value<SyncPlan>();
    QVERIFY(!p.isBusy());
}

void TestPublish::run(Publisher &p, const SyncPlan &plan, SyncResult *result)
{
    QSignalSpy finished(&p, &Publisher::finished);
    p.start(plan);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 120000);
    *result = finished.at(0).at(0).value<SyncResult>();
}

void TestPublish::verifyServerHasSite(const ServerSettings &s)
{
    const QByteArray root = encodeRemoteName(serverFolder(s), s.nameEncoding) + '/';
    QList<QByteArray> expected;
    QDirIterator it(m_site->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(m_site->path()).relativeFilePath(it.next());
        if (path.endsWith(QLatin1String(".bak")))
            continue;
        const QByteArray raw = encodeRemoteName(path, s.nameEncoding);
        expected << raw;
        bool exists = false;
        const QByteArray bytes = readRaw(root + raw, &exists);
        QVERIFY2(exists, qPrintable(path));
        QFile local(it.filePath());
        QVERIFY(local.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(local.readAll(), QCryptographicHash::Sha256));
    }
    QList<QByteArray> onServer;
    listRaw(root, QByteArray(), &onServer);
    std::sort(onServer.begin(), onServer.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(onServer, expected); // nothing excluded, no temporary names left
}

void TestPublish::syncIsByteExact_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<Encoding>("encoding");
    QTest::newRow("sftp") << Protocol::Sftp << Encoding::Utf8;
    QTest::newRow("sftp, gbk names") << Protocol::Sftp << Encoding::Gbk;
    QTest::newRow("ftp") << Protocol::Ftp << Encoding::Utf8;
    QTest::newRow("ftps") << Protocol::Ftps << Encoding::Utf8;
}

void TestPublish::syncIsByteExact()
{
    QFETCH(Protocol, protocol);
    QFETCH(Encoding, encoding);
    ServerSettings s = settingsFor(protocol);
    s.nameEncoding = encoding;
    auto p = publisher(s, &m_yes);
    QSignalSpy progress(p.get(), &Publisher::progress);
    SyncPlan plan;
    compare(*p, &plan);
    QCOMPARE(plan.count(SyncAction::Kind::Upload), 5);
    QCOMPARE(plan.tickedCount(), 5);
    SyncResult result;
    run(*p, plan, &result);
    QVERIFY2(result.ok(), qPrintable(result.error.message + (result.failed.isEmpty() ? QString() : result.failed.first().error.message)));
    QCOMPARE(result.uploaded, 5);
    verifyServerHasSite(s);
    QVERIFY(!progress.isEmpty());
    const QList<QVariant> last = progress.last();
    QCOMPARE(last.at(0).toInt(), 5);
    QCOMPARE(last.at(2).toLongLong(), last.at(3).toLongLong());

    // An unchanged site sends nothing, even after the files' times change.
    {
        QFile touched(m_site->filePath(QStringLiteral("index.htm")));
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    compare(*p, &plan);
    QVERIFY2(plan.isEmpty(), qPrintable(plan.actions.isEmpty() ? QString() : plan.actions.first().path + QString::number(int(plan.actions.first().reason))));

    // A changed page goes up again, alone.
    writeSiteFile(QStringLiteral("新闻/首页.htm"), gb2312(QStringLiteral("<p>更新</p>\r\n")));
    compare(*p, &plan);
    QCOMPARE(plan.actions.size(), 1);
    QCOMPARE(plan.actions[0].path, QStringLiteral("新闻/首页.htm"));
    QCOMPARE(int(plan.actions[0].reason), int(SyncAction::Reason::Changed));
    run(*p, plan, &result);
    QVERIFY(result.ok());
    QCOMPARE(result.uploaded, 1);
    verifyServerHasSite(s);
}

void TestPublish::deletionOnlyWhenTicked()
{
    const ServerSettings s = settingsFor(Protocol::Sftp);
    auto p = publisher(s, &m_yes);
    SyncPlan plan;
    SyncResult result;
    compare(*p, &plan);
    run(*p, plan, &result);
    QVERIFY(result.ok());
    const QString onServer = serverFolder(s) + QStringLiteral("/css/main.css");
    QVERIFY(QFile::exists(onServer));
    QVERIFY(QFile::remove(m_site->filePath(QStringLiteral("css/main.css"))));
    compare(*p, &plan);
    QCOMPARE(plan.actions.size(), 1);
    QCOMPARE(int(plan.actions[0].kind), int(SyncAction::Kind::DeleteRemote));
    QVERIFY(!plan.actions[0].ticked);
    run(*p, plan, &result);
    QCOMPARE(result.deleted, 0);
    QVERIFY(QFile::exists(onServer));
    compare(*p, &plan);
    QCOMPARE(plan.actions.size(), 1); // still offered
    QVERIFY(plan.setTicked(QStringLiteral("css/main.css"), true));
    run(*p, plan, &result);
    QVERIFY(result.ok());
    QCOMPARE(result.deleted, 1);
    QVERIFY(!QFile::exists(onServer));
    compare(*p, &plan);
    QVERIFY(plan.isEmpty());
}

void TestPublish::conflictNotOverwritten()
{
    const ServerSettings s = settingsFor(Protocol::Ftp);
    auto p = publisher(s, &m_yes);
    SyncPlan plan;
    SyncResult result;
    compare(*p, &plan);
    run(*p, plan, &result);
    QVERIFY(result.ok());
    const QString onServer = serverFolder(s) + QStringLiteral("/index.htm");
    {
        QFile f(onServer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("edited on the server by someone else\n");
    }
    writeSiteFile(QStringLiteral("index.htm"), "<p>edited here</p>\r\n");
    compare(*p, &plan);
    QCOMPARE(plan.actions.size(), 1);
    QCOMPARE(int(plan.actions[0].kind), int(SyncAction::Kind::Conflict));
    QVERIFY(!plan.actions[0].ticked);
    run(*p, plan, &result);
    QCOMPARE(result.uploaded, 0);
    auto serverBytes = [&] {
        QFile f(onServer);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QCOMPARE(serverBytes(), QByteArray("edited on the server by someone else\n"));
    // Uploading the page alone does not overwrite it either.
    QSignalSpy finished(p.get(), &Publisher::finished);
    p->uploadFiles({QStringLiteral("index.htm")});
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 60000);
    const SyncResult one = finished.at(0).at(0).value<SyncResult>();
    QCOMPARE(one.failed.size(), 1);
    QCOMPARE(one.failed[0].error.kind, ErrorKind::Conflict);
    QCOMPARE(serverBytes(), QByteArray("edited on the server by someone else\n"));
    // The user's tick overwrites it.
    QVERIFY(plan.setTicked(QStringLiteral("index.htm"), true));
    run(*p, plan, &result);
    QVERIFY(result.ok());
    QCOMPARE(serverBytes(), QByteArray("<p>edited here</p>\r\n"));
    compare(*p, &plan);
    QVERIFY(plan.isEmpty());
}

void TestPublish::uploadOneFile()
{
    const ServerSettings s = settingsFor(Protocol::Sftp);
    auto p = publisher(s, &m_yes);
    QSignalSpy finished(p.get(), &Publisher::finished);
    p->uploadFiles({QStringLiteral("新闻/首页.htm")});
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 60000);
    const SyncResult result = finished.at(0).at(0).value<SyncResult>();
    QVERIFY2(result.ok(), qPrintable(result.error.message));
    QCOMPARE(result.uploaded, 1);
    QFile f(serverFolder(s) + QStringLiteral("/新闻/首页.htm"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QFile local(m_site->filePath(QStringLiteral("新闻/首页.htm")));
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), local.readAll());
    // The sync that follows knows it was sent.
    SyncPlan plan;
    compare(*p, &plan);
    QVERIFY(!std::any_of(plan.actions.begin(), plan.actions.end(), [](const SyncAction &a) { return a.path == QStringLiteral("新闻/首页.htm"); }));
}

void TestPublish::uploadOnSaveQueue()
{
    const ServerSettings s = settingsFor(Protocol::Ftp);
    auto p = publisher(s, &m_yes);
    UploadQueue queue(p.get());
    QSignalSpy sent(&queue, &UploadQueue::sent);
    QSignalSpy failed(&queue, &UploadQueue::failed);
    queue.add(QStringLiteral("index.htm"));
    queue.add(QStringLiteral("css/main.css"));
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, 60000);
    QVERIFY(queue.pending().isEmpty());
    QVERIFY(QFile::exists(serverFolder(s) + QStringLiteral("/css/main.css")));
    // Changed on the server meanwhile: it stays queued, with its reason, and is not overwritten.
    {
        QFile f(serverFolder(s) + QStringLiteral("/index.htm"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("theirs\n");
    }
    writeSiteFile(QStringLiteral("index.htm"), "mine\r\n");
    queue.add(QStringLiteral("index.htm"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("index.htm"));
    QCOMPARE(queue.pending(), QStringList{QStringLiteral("index.htm")});
    QCOMPARE(queue.lastError(QStringLiteral("index.htm")).kind, ErrorKind::Conflict);
    QFile f(serverFolder(s) + QStringLiteral("/index.htm"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("theirs\n"));
    QCOMPARE(sent.size(), 2);
}

void TestPublish::wrongPassword_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::newRow("ftp") << Protocol::Ftp;
    QTest::newRow("ftps") << Protocol::Ftps;
    QTest::newRow("sftp") << Protocol::Sftp;
}

void TestPublish::wrongPassword()
{
    QFETCH(Protocol, protocol);
    ServerSettings s = settingsFor(protocol);
    s.auth = ServerSettings::Auth::Password;
    auto p = publisher(s, &m_yes);
    p->setSecret(QStringLiteral("not-the-password"));
    QSignalSpy tested(p.get(), &Publisher::connectionTested);
    p->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested.size() == 1, 60000);
    const PublishError e = tested.at(0).at(0).value<PublishError>();
    QCOMPARE(e.kind, ErrorKind::WrongPassword);
    QCOMPARE(e.message, QStringLiteral("用户名或密码错误，服务器拒绝登录"));
}

void TestPublish::hostKeyUnknownThenChanged()
{
    const ServerSettings s = settingsFor(Protocol::Sftp);
    QDir().mkpath(serverFolder(s));
    const QString editorFile = m_root.filePath(QStringLiteral("editor_known_hosts"));
    QFile::remove(editorFile);
    ScriptedTrust no(false);
    auto p = publisher(s, &no);
    QSignalSpy tested(p.get(), &Publisher::connectionTested);
    p->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested.size() == 1, 60000);
    QCOMPARE(tested.at(0).at(0).value<PublishError>().kind, ErrorKind::HostKeyUnknown);
    QCOMPARE(no.asked.size(), 1);
    QCOMPARE(no.asked[0].kind, TrustQuestion::Kind::UnknownHostKey);
    QCOMPARE(no.asked[0].fingerprint, m_sshd->hostKeyFingerprint());
    QCOMPARE(no.asked[0].keyType, QStringLiteral("ssh-ed25519"));
    QVERIFY(!QFile::exists(editorFile));

    ScriptedTrust yes(true);
    p->setTrustPrompt(&yes);
    p->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested.size() == 2, 60000);
    QVERIFY2(tested.at(1).at(0).value<PublishError>().ok(), qPrintable(tested.at(1).at(0).value<PublishError>().message));
    QCOMPARE(yes.asked.size(), 1);
    QVERIFY(QFile::exists(editorFile));
    // Known now: not asked again.
    p->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested.size() == 3, 60000);
    QVERIFY(tested.at(2).at(0).value<PublishError>().ok());
    QCOMPARE(yes.asked.size(), 1);

    // The same server comes back with another key: refused, and nobody is asked.
    m_sshd->kill();
    QVERIFY2(m_sshd->replaceHostKey(), qPrintable(m_sshd->error()));
    QVERIFY2(m_sshd->start(), qPrintable(m_sshd->error()));
    auto later = publisher(s, &yes);
    QSignalSpy testedLater(later.get(), &Publisher::connectionTested);
    later->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(testedLater.size() == 1, 60000);
    const PublishError changed = testedLater.at(0).at(0).value<PublishError>();
    QCOMPARE(changed.kind, ErrorKind::HostKeyChanged);
    QCOMPARE(changed.message, QStringLiteral("主机密钥已改变，拒绝连接"));
    QCOMPARE(yes.asked.size(), 1);
    // The other tests trust the new key again.
    QFile::remove(editorFile);
}

void TestPublish::untrustedCertificate()
{
    ServerSettings s = settingsFor(Protocol::Ftps);
    QDir().mkpath(serverFolder(s));
    ScriptedTrust no(false);
    auto p = publisher(s, &no);
    QSignalSpy tested(p.get(), &Publisher::connectionTested);
    QSignalSpy pinned(p.get(), &Publisher::settingsChanged);
    p->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested.size() == 1, 60000);
    const PublishError e = tested.at(0).at(0).value<PublishError>();
    QCOMPARE(e.kind, ErrorKind::CertificateUntrusted);
    QCOMPARE(no.asked.size(), 1);
    QCOMPARE(no.asked[0].kind, TrustQuestion::Kind::UntrustedCertificate);
    QVERIFY(no.asked[0].fingerprint.startsWith(QStringLiteral("SHA256:")));
    QVERIFY(no.asked[0].detail.contains(QStringLiteral("127.0.0.1")));
    QVERIFY(pinned.isEmpty());

    ScriptedTrust yes(true);
    p->setTrustPrompt(&yes);
    p->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested.size() == 2, 60000);
    QVERIFY2(tested.at(1).at(0).value<PublishError>().ok(), qPrintable(tested.at(1).at(0).value<PublishError>().message));
    QCOMPARE(pinned.size(), 1);
    // Remembered for the site: a new publisher from the saved settings needs no answer.
    const ServerSettings saved = ServerSettings::load(m_site->path());
    QVERIFY(!saved.pinnedPublicKey.isEmpty());
    QCOMPARE(saved.pinnedFingerprint, no.asked[0].fingerprint);
    ScriptedTrust never(false);
    auto again = publisher(saved, &never);
    QSignalSpy tested2(again.get(), &Publisher::connectionTested);
    again->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested2.size() == 1, 60000);
    QVERIFY(tested2.at(0).at(0).value<PublishError>().ok());
    QVERIFY(never.asked.isEmpty());
}

void TestPublish::folderWithoutWritePermission()
{
    ServerSettings s = settingsFor(Protocol::Ftp);
    s.user = QStringLiteral("reader"); // may list and read, never write
    QDir().mkpath(serverFolder(s));
    auto p = publisher(s, &m_yes);
    SyncPlan plan;
    SyncResult result;
    compare(*p, &plan);
    run(*p, plan, &result);
    QVERIFY(!result.ok());
    QVERIFY(!result.failed.isEmpty());
    QCOMPARE(result.failed[0].error.kind, ErrorKind::PermissionDenied);
    QVERIFY(result.failed[0].error.message.startsWith(QStringLiteral("没有权限写入")));
    QList<QByteArray> onServer;
    listRaw(serverFolder(s).toUtf8() + '/', QByteArray(), &onServer);
    QVERIFY(onServer.isEmpty());
    // Nothing was recorded: the next comparison offers every file again.
    compare(*p, &plan);
    QCOMPARE(plan.count(SyncAction::Kind::Upload), 5);
}

void TestPublish::serverKilledMidTransfer()
{
    // A big file, so that the server dies while it is being sent.
    QByteArray big(8 << 20, Qt::Uninitialized);
    QRandomGenerator random(25);
    random.fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
    writeSiteFile(QStringLiteral("video.bin"), big);
    const ServerSettings s = settingsFor(Protocol::Sftp);
    auto p = publisher(s, &m_yes);
    p->setSpeedLimit(2 << 20);
    SyncPlan plan;
    compare(*p, &plan);
    SyncPlan onlyBig = plan;
    for (SyncAction &a : onlyBig.actions)
        a.ticked = a.path == QStringLiteral("video.bin");
    QSignalSpy finished(p.get(), &Publisher::finished);
    bool killed = false;
    connect(p.get(), &Publisher::progress, this, [&](int, int, qint64 bytes, qint64 total) {
        if (!killed && bytes > 0 && bytes < total) {
            killed = true;
            m_sshd->kill();
        }
    });
    p->start(onlyBig);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 120000);
    QVERIFY(killed);
    const SyncResult result = finished.at(0).at(0).value<SyncResult>();
    QCOMPARE(result.error.kind, ErrorKind::ConnectionLost);
    QCOMPARE(result.uploaded, 0);
    QVERIFY(!QFile::exists(serverFolder(s) + QStringLiteral("/video.bin"))); // no half file under its name

    QVERIFY2(m_sshd->start(), qPrintable(m_sshd->error()));
    p->setSpeedLimit(0);
    compare(*p, &plan);
    QCOMPARE(plan.count(SyncAction::Kind::Upload), 6);
    SyncResult second;
    run(*p, plan, &second);
    QVERIFY2(second.ok(), qPrintable(second.error.message));
    verifyServerHasSite(s);
}

void TestPublish::stopMidTransfer()
{
    writeSiteFile(QStringLiteral("video.bin"), QByteArray(4 << 20, 'v'));
    const ServerSettings s = settingsFor(Protocol::Ftp);
    auto p = publisher(s, &m_yes);
    p->setSpeedLimit(1 << 20);
    SyncPlan plan;
    compare(*p, &plan);
    for (SyncAction &a : plan.actions)
        a.ticked = a.path == QStringLiteral("video.bin");
    QSignalSpy finished(p.get(), &Publisher::finished);
    connect(p.get(), &Publisher::progress, this, [&](int, int, qint64 bytes, qint64 total) {
        if (bytes > 0 && bytes < total)
            p->stop();
    });
    p->start(plan);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 60000);
    const SyncResult result = finished.at(0).at(0).value<SyncResult>();
    QVERIFY(result.stopped);
    QVERIFY(result.error.ok());
    QVERIFY(result.failed.isEmpty());
    QCOMPARE(result.uploaded, 0);
    QVERIFY(!QFile::exists(serverFolder(s) + QStringLiteral("/video.bin")));
    compare(*p, &plan);
    QVERIFY(plan.setTicked(QStringLiteral("video.bin"), true));
    QCOMPARE(int(plan.actions.last().kind), int(SyncAction::Kind::Upload));
}

void TestPublish::diskFull_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::newRow("sftp") << Protocol::Sftp;
    QTest::newRow("ftps") << Protocol::Ftps;
}

void TestPublish::diskFull()
{
    QFETCH(Protocol, protocol);
    if (!inPrivateMounts()) {
        const PrivateMountsRun run = runRowInPrivateMounts(QStringLiteral("TestPublish"));
        if (!run.skipped.isEmpty())
            QSKIP(qPrintable(run.skipped));
        QVERIFY2(run.passed, qPrintable(run.output));
        return;
    }
    const ServerSettings s = settingsFor(protocol);
    QDir().mkpath(serverFolder(s));
    SmallDisk disk(serverFolder(s), 256);
    QVERIFY2(disk.mounted(), qPrintable(disk.error()));
    if (protocol == Protocol::Ftps)
        QVERIFY(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("nobody:nogroup"), serverFolder(s)}) == 0);
    writeSiteFile(QStringLiteral("zz/big.bin"), QByteArray(1 << 20, 'b'));
    const QStringList before = folderSnapshot(m_site->path());
    auto p = publisher(s, &m_yes);
    SyncPlan plan;
    SyncResult result;
    compare(*p, &plan);
    run(*p, plan, &result);
    QCOMPARE(result.error.kind, ErrorKind::DiskFull);
    QVERIFY2(result.error.message.contains(QStringLiteral("磁盘")), qPrintable(result.error.message));
    QCOMPARE(result.failed.size(), 1);
    QCOMPARE(result.failed[0].path, QStringLiteral("zz/big.bin"));
    // The run ends there: "新闻/" sorts after "zz/" and waits for the next one.
    QCOMPARE(result.uploaded, 4);
    QVERIFY(!QFile::exists(serverFolder(s) + QStringLiteral("/zz/big.bin")));
    QCOMPARE(folderSnapshot(m_site->path()), before);
    compare(*p, &plan);
    QCOMPARE(plan.actions.size(), 2);
    QCOMPARE(plan.actions[0].path, QStringLiteral("zz/big.bin"));
    QCOMPARE(plan.actions[1].path, QStringLiteral("新闻/首页.htm"));
    QVERIFY(plan.actions[0].ticked && plan.actions[1].ticked);
}

void TestPublish::noSecretLeftBehind()
{
    // A session that logs in with a password, including a wrong one.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; });
    ServerSettings s = settingsFor(Protocol::Ftp);
    s.save(m_site->path());
    auto p = publisher(s, &m_yes);
    SyncPlan plan;
    SyncResult result;
    compare(*p, &plan);
    run(*p, plan, &result);
    QVERIFY(result.ok());
    p->setSecret(QStringLiteral("wrong-Pa55-word"));
    QSignalSpy tested(p.get(), &Publisher::connectionTested);
    p->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested.size() == 1, 60000);
    const PublishError e = tested.at(0).at(0).value<PublishError>();
    qInstallMessageHandler(previous);
    Settings::instance().sync();
    for (const QString &secret : {m_ftp->password(), QStringLiteral("wrong-Pa55-word")}) {
        QVERIFY(!e.message.contains(secret));
        for (const QString &m : std::as_const(messages))
            QVERIFY(!m.contains(secret));
        QDirIterator files(m_root.path(), {QStringLiteral("*.ini")}, QDir::Files, QDirIterator::Subdirectories);
        QDirIterator state(qEnvironmentVariable("XDG_STATE_HOME"), QDir::Files, QDirIterator::Subdirectories);
        for (QDirIterator *it : {&files, &state}) {
            while (it->hasNext()) {
                QFile f(it->next());
                QVERIFY(f.open(QIODevice::ReadOnly));
                QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
            }
        }
    }
}

QTEST_MAIN(TestPublish)
#include "tst_publish.moc"
