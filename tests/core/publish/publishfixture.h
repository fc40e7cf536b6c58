/*
 * Base class for the publishing tests. startServers runs once before a program's tests and
 * stopServers after them. Each test calls freshSite, which makes a new local site and a new remote
 * folder name, and dropSite at the end. settingsFor and serverFolder need the servers to be
 * running, and publisher, compare, run and verifyServerHasSite need a site. compare and run drive
 * a Publisher through its signals and hand back a plan or a result. verifyServerHasSite then reads
 * the server's files straight from disk by their raw, server-encoded names.
 */
#pragma once
// Publishing against real servers on 127.0.0.1: OpenSSH's sshd for SFTP, pyftpdlib for FTP and
// pure-ftpd for FTPS, each in a temporary folder, started once for the test program; a fixture
// site with Chinese names, GB2312 and UTF-8 pages, CR LF and a binary picture.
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
// Registered so these enums can serve as columns in data-driven tests.
Q_DECLARE_METATYPE(ServerSettings::Protocol)
Q_DECLARE_METATYPE(ServerSettings::NameEncoding)

namespace {

// Answers every question with the same word and keeps what was asked.
class ScriptedTrust : public TrustPrompt
{
public:
    explicit ScriptedTrust(bool trust) : m_trust(trust) {}
    // The answer is given inside askTrust, before it returns, and each question is added to asked
    // so a test can check what the publisher asked.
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
    // Opens by raw bytes with POSIX calls, so names in the server's encoding are found even when
    // they are not valid UTF-8. exists reports whether the open succeeded, and a failed open gives
    // an empty result.
    const int fd = ::open(path.constData(), O_RDONLY);
    if (exists)
        *exists = fd >= 0;
    QByteArray bytes;
    if (fd < 0)
        return bytes;
    char buffer[65536];
    // Reads until end of file or a read error.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// Every file below a folder, as raw relative paths.
void listRaw(const QByteArray &root, const QByteArray &relative, QList<QByteArray> *out)
{
    // Recurses into entries that readdir marks as folders and passes the relative path on with a
    // trailing '/'. root is joined without a separator, so it must end in '/' itself, as the root
    // from verifyServerHasSite does.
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
    // Uses the GB18030 codec, which covers every GB2312 character.
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

}

class PublishFixture : public QObject
{
protected:
    void startServers();
    void stopServers();
    void freshSite();
    void dropSite();
    ServerSettings settingsFor(Protocol protocol);
    QString serverFolder(const ServerSettings &s) const;
    std::unique_ptr<Publisher> publisher(const ServerSettings &s, TrustPrompt *prompt);
    void makeSite();
    void writeSiteFile(const QString &path, const QByteArray &bytes);
    void compare(Publisher &p, SyncPlan *plan);
    void run(Publisher &p, const SyncPlan &plan, SyncResult *result);
    void verifyServerHasSite(const ServerSettings &s);

    // Holds the server folders, both known-hosts files and the settings file for the whole test
    // program.
    QTemporaryDir m_root;
    std::unique_ptr<SshdServer> m_sshd;
    std::unique_ptr<FtpServer> m_ftp;
    std::unique_ptr<FtpServer> m_ftps;
    std::unique_ptr<QTemporaryDir> m_site;
    QString m_testFolder;
    // Trusts every host key. dropSite clears the questions it recorded.
    ScriptedTrust m_yes{true};
    // Numbers each fresh site's remote folder, so successive tests on the same servers never share
    // a folder.
    int m_count = 0;
};

inline void PublishFixture::startServers()
{
    QVERIFY(m_root.isValid());
    m_sshd = std::make_unique<SshdServer>(m_root.filePath(QStringLiteral("sshd")));
    QVERIFY2(m_sshd->start(), qPrintable(m_sshd->error()));
    m_ftp = std::make_unique<FtpServer>(m_root.filePath(QStringLiteral("ftp")), false);
    QVERIFY2(m_ftp->start(), qPrintable(m_ftp->error()));
    m_ftps = std::make_unique<FtpServer>(m_root.filePath(QStringLiteral("ftps")), true);
    QVERIFY2(m_ftps->start(), qPrintable(m_ftps->error()));
    // Points settings at a file inside m_root, so the tests never read or write the user's own
    // settings.
    Settings::useFile(m_root.filePath(QStringLiteral("zantry.ini")));
}

inline void PublishFixture::stopServers()
{
    m_sshd.reset();
    m_ftp.reset();
    m_ftps.reset();
    // The settings file is released before the folder holding it is removed.
    Settings::useFile(QString());
    // QTemporaryDir cannot remove names that are not UTF-8 (the GBK server's files).
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), m_root.path()});
}

inline void PublishFixture::freshSite()
{
    // A new temporary site and a new remote folder name each time, so nothing from an earlier test
    // remains on either side.
    m_site = std::make_unique<QTemporaryDir>();
    m_testFolder = QStringLiteral("站点%1").arg(++m_count);
    makeSite();
}

inline void PublishFixture::dropSite()
{
    m_site.reset();
    m_yes.asked.clear();
}

inline void PublishFixture::writeSiteFile(const QString &path, const QByteArray &bytes)
{
    QDir(m_site->path()).mkpath(QFileInfo(path).path());
    QFile f(m_site->filePath(path));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline void PublishFixture::makeSite()
{
    // The site has a UTF-8 page and a GB-encoded page in a Chinese-named folder, CR LF and LF line
    // ends, a name with a space, an empty file, and a .bak file that verifyServerHasSite expects
    // never to reach the server.
    writeSiteFile(QStringLiteral("index.htm"), QStringLiteral("<html>\r\n<meta charset=\"utf-8\">\r\n<p>欢迎光临</p>\r\n</html>\r\n").toUtf8());
    writeSiteFile(QStringLiteral("新闻/首页.htm"),
                  "<html>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n" + gb2312(QStringLiteral("<p>新闻</p>")) + "\r\n");
    writeSiteFile(QStringLiteral("css/main.css"), "body { color: #333; }\n");
    QByteArray picture;
    // For i from 0 to 255, i * 7 % 256 takes every byte value once, because 7 and 256 share no
    // factor. The line-end bytes appended after them would turn any text-mode conversion in
    // transfer into a changed hash.
    for (int i = 0; i < 3000; ++i)
        picture += char(i * 7 % 256);
    picture += "\r\n\n\r\x1a";
    writeSiteFile(QStringLiteral("images/图片 1.gif"), "GIF89a" + picture);
    writeSiteFile(QStringLiteral("empty.txt"), QByteArray());
    writeSiteFile(QStringLiteral("old.htm.bak"), "never sent");
}

inline ServerSettings PublishFixture::settingsFor(Protocol protocol)
{
    ServerSettings s;
    s.protocol = protocol;
    s.host = QStringLiteral("127.0.0.1");
    // The SFTP remote folder is a full path inside the sshd's files folder. FTP and FTPS folders
    // are given from the server's root, and serverFolder maps them back to disk by prefixing
    // files().
    if (protocol == Protocol::Sftp) {
        s.port = m_sshd->port();
        s.user = m_sshd->user();
        s.auth = ServerSettings::Auth::KeyFile;
        s.keyFile = m_sshd->clientKey();
        s.remoteFolder = m_sshd->files() + QLatin1Char('/') + m_testFolder;
    } else {
        // FTP and FTPS differ here only in which server object supplies the port and user.
        const FtpServer &server = protocol == Protocol::Ftp ? *m_ftp : *m_ftps;
        s.port = server.port();
        s.user = server.user();
        s.remoteFolder = QLatin1Char('/') + m_testFolder;
    }
    return s;
}

inline QString PublishFixture::serverFolder(const ServerSettings &s) const
{
    if (s.protocol == Protocol::Sftp)
        return s.remoteFolder;
    return (s.protocol == Protocol::Ftp ? m_ftp : m_ftps)->files() + s.remoteFolder;
}

inline std::unique_ptr<Publisher> PublishFixture::publisher(const ServerSettings &s, TrustPrompt *prompt)
{
    // Both known-hosts files live in m_root, apart from the user's own files.
    auto p = std::make_unique<Publisher>(m_site->path(), s);
    p->setKnownHostsFiles({m_root.filePath(QStringLiteral("user_known_hosts")), m_root.filePath(QStringLiteral("editor_known_hosts"))});
    p->setTrustPrompt(prompt);
    p->setRetryPolicy(2, 50);
    // FTP and FTPS log in with a password, while SFTP uses the key file that settingsFor set.
    if (s.protocol != Protocol::Sftp)
        p->setSecret(m_ftp->password());
    return p;
}

inline void PublishFixture::compare(Publisher &p, SyncPlan *plan)
{
    // The spies exist before compare() is called, so a signal emitted at once is not missed.
    // Exactly one of the two must arrive within 60 s.
    QSignalSpy done(&p, &Publisher::compared);
    QSignalSpy failed(&p, &Publisher::compareFailed);
    p.compare();
    QTRY_VERIFY_WITH_TIMEOUT(done.size() + failed.size() == 1, 60000);
    // A failed compare turns the PublishError's message into the test failure.
    if (!failed.isEmpty())
        QFAIL(qPrintable(failed.at(0).at(0).value<PublishError>().message));
    *plan = done.at(0).at(0).value<SyncPlan>();
    // Once the plan has arrived, the publisher must be idle again.
    QVERIFY(!p.isBusy());
}

inline void PublishFixture::run(Publisher &p, const SyncPlan &plan, SyncResult *result)
{
    // Waits up to 120 s for finished, then hands back the SyncResult it carried.
    QSignalSpy finished(&p, &Publisher::finished);
    p.start(plan);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 120000);
    *result = finished.at(0).at(0).value<SyncResult>();
}

inline void PublishFixture::verifyServerHasSite(const ServerSettings &s)
{
    // The server folder and each relative path are encoded with the server's name encoding, so
    // files are looked up by the exact bytes the publisher should have used.
    const QByteArray root = encodeRemoteName(serverFolder(s), s.nameEncoding) + '/';
    QList<QByteArray> expected;
    QDirIterator it(m_site->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(m_site->path()).relativeFilePath(it.next());
        // .bak files are left out of the expected list, so the final comparison fails if one
        // reached the server.
        if (path.endsWith(QLatin1String(".bak")))
            continue;
        const QByteArray raw = encodeRemoteName(path, s.nameEncoding);
        expected << raw;
        bool exists = false;
        const QByteArray bytes = readRaw(root + raw, &exists);
        QVERIFY2(exists, qPrintable(path));
        QFile local(it.filePath());
        QVERIFY(local.open(QIODevice::ReadOnly));
        // Files are compared by SHA-256 hash, so a mismatch shows two short values instead of
        // whole files.
        QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(local.readAll(), QCryptographicHash::Sha256));
    }
    // The server side is listed by raw names, and both lists are sorted so the order in which
    // readdir returns entries does not matter.
    QList<QByteArray> onServer;
    listRaw(root, QByteArray(), &onServer);
    std::sort(onServer.begin(), onServer.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(onServer, expected); // nothing excluded, no temporary names left
}
