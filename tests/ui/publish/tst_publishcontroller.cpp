// 站点 › 服务器设置..., 上传当前网页, 同步站点... and 保存时上传 in a window, against OpenSSH's
// sshd on 127.0.0.1 started by the test.
#include "core/desktop/settings.h"
#include "core/page/pagesession.h"
#include "core/publish/credentials.h"
#include "core/publish/knownhosts.h"
#include "core/publish/publishmodule.h"
#include "core/publish/serversettings.h"
#include "support/ftpserver.h"
#include "support/scripteddialogs.h"
#include "support/scriptedprompts.h"
#include "support/sshdserver.h"
#include "ui/mainwindow.h"
#include "ui/publish/publishcontroller.h"
#include "ui/publish/publishprompts.h"
#include "ui/publish/serversettingsdialog.h"
#include "ui/publish/syncdialog.h"
#include "ui/site/sitecontroller.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>


namespace {

// Creates any missing parent folders first, so nested site paths such as the page in the news
// subfolder can be written in one call. A failed QVERIFY or QCOMPARE in this void helper returns
// only from the helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Compares the count of bytes written with the array's size, so a short write fails as well as
    // a failed open.
    QCOMPARE(file.write(bytes), bytes.size());
}

// Returns the text "(missing)" instead of an empty array. A remote file that was never sent then
// cannot compare equal to an empty or unreadable local file.
QByteArray readBack(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The CRLF line ends and the multi-byte UTF-8 text make any line-end or encoding change during a
// transfer show up when the server copy is compared byte for byte.
const QByteArray IndexPage = "<html>\r\n<p>\xe6\xac\xa2\xe8\xbf\x8e</p>\r\n</html>\r\n"; // 欢迎

}

// Qt Test runs each private slot as one case. It calls init and cleanup around every case, and
// initTestCase and cleanupTestCase once. One shared sshd serves most cases, while each case gets a
// fresh site folder and its own remote folder.
class TestPublishController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void menuAndNothingMade();
    void settingsRoundTrip();
    // Supplies the rows; testConnection then runs once for each row, with the two columns fetched
    // by name.
    void testConnection_data();
    void testConnection();
    void hostKeyPrompt();
    void uploadCurrentPage();
    void syncWithTicks();
    void failedFilesStayListed();
    void uploadOnSaveQueued();
    void closingWithQueuedPages();
    void plainFtpPassword();
    void keyPassphrase();
    void certificatePrompt();

private:
    // Names may contain subfolders, for example "新闻/第一篇.html", because the parts are simply joined
    // with '/'.
    QString sitePath(const QString &name) const { return m_site + QLatin1Char('/') + name; }
    QString serverPath(const QString &name) const { return m_remote + QLatin1Char('/') + name; }
    // Key-file login to the shared server, aimed at the current case's remote folder. Callers
    // change single fields before saving.
    ServerSettings sshdSettings() const;
    // A window on the test's site with the scripted prompts.
    std::unique_ptr<MainWindow> window();
    PublishController *controller(MainWindow &w) const { return w.findChild<PublishController *>(); }
    // Opens the sync dialog, lets tick inspect or change the plan, and starts the sync. After
    // waiting for the publisher to finish, it copies the progress line and result list into
    // m_progress and m_results, then closes the dialog.
    void sync(MainWindow &w, const std::function<void(SyncDialog &)> &tick);

    // Lives for the whole run and holds the fake home and config folders, the settings file and
    // the shared server's folder.
    QTemporaryDir m_root;
    // Created in initTestCase and destroyed in cleanupTestCase. uploadOnSaveQueued kills and
    // restarts it, so it must be running again by the end of that case.
    std::unique_ptr<SshdServer> m_sshd;
    // Recreated in init and deleted in cleanup, so each case's site, keys and private servers'
    // folders are gone before the next case.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_site;
    QString m_remote;
    // Holds the dialogs a case expects. cleanup fails the case if any expected dialog was not
    // consumed, then replaces the object so no expectation carries over.
    ScriptedDialogs m_seam;
    // Scripted answers to trust and secret questions, which also records what was asked and how
    // often. init replaces it so counts start at zero in every case.
    ScriptedPrompts m_prompts;
    // Incremented in init before use, so the first case's remote folder ends in 1, the next in 2,
    // and so on. A case never sees files left by another case on the shared server.
    int m_count = 0;
    QString m_progress;   // the last sync's progress line
    QStringList m_results; // and its result list
};

// Everything here must happen before the server starts and before any window exists, because later
// code reads these locations.
void TestPublishController::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Known hosts of the test's own, never the user's.
    qputenv("HOME", m_root.filePath(QStringLiteral("home")).toLocal8Bit());
    // Settings::useFile sends the application's settings to an ini file under the temporary root,
    // which later cases read raw to prove no password was written. With the keyring off, secrets
    // can only sit in the in-process cache that Credentials::cached exposes.
    qputenv("XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toLocal8Bit());
    Settings::useFile(m_root.filePath(QStringLiteral("zantry.ini")));
    Credentials::instance().setKeyringEnabled(false);
    m_sshd = std::make_unique<SshdServer>(m_root.filePath(QStringLiteral("sshd")));
    // A failure here aborts the whole run, since every case except the plain FTP and FTPS ones
    // depends on this server.
    QVERIFY2(m_sshd->start(), qPrintable(m_sshd->error()));
}

void TestPublishController::cleanupTestCase()
{
    // The server is stopped before m_root, which holds its folder, is destroyed along with the
    // test object.
    m_sshd.reset();
    Settings::useFile(QString());
}

void TestPublishController::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_site = QDir::cleanPath(m_dir->filePath(QStringLiteral("site")));
    // The remote folder is created empty up front. The first sync therefore sees every site file
    // as new, and the folder-missing case can point at a subfolder of it that was never made.
    m_remote = m_sshd->files() + QStringLiteral("/站点%1").arg(++m_count);
    QDir().mkpath(m_remote);
    // Each case starts from three site files: a page at the root, a page in a non-ASCII subfolder,
    // and a binary file in images.
    writeFile(sitePath("index.html"), IndexPage);
    writeFile(sitePath("新闻/第一篇.html"), "<p>one</p>\n");
    // The size 11 is passed because the bytes contain a zero; the plain char* constructor would
    // stop there and keep only the first 6 bytes. The CR, LF and zero bytes then have to reach the
    // server unchanged for the later byte comparisons to pass.
    writeFile(sitePath("images/a.gif"), QByteArray("GIF89a\x00\x01\r\n\x1a", 11));
    m_prompts = ScriptedPrompts();
}

void TestPublishController::cleanup()
{
    QVERIFY(m_seam.verifyDone());
    m_seam = ScriptedDialogs();
    m_dir.reset();
}

// The protocol is left at the ServerSettings default; only the connection and key-file login
// fields are filled in.
ServerSettings TestPublishController::sshdSettings() const
{
    ServerSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_sshd->port();
    s.user = m_sshd->user();
    s.auth = ServerSettings::Auth::KeyFile;
    s.keyFile = m_sshd->clientKey();
    s.remoteFolder = m_remote;
    return s;
}

std::unique_ptr<MainWindow> TestPublishController::window()
{
    // The window gets the scripted dialog seam, and the site is opened before the controller is
    // looked up.
    auto w = std::make_unique<MainWindow>(&m_seam);
    w->site().openSite(m_site);
    PublishController *publish = controller(*w);
    // Trust and secret questions go to m_prompts instead of real dialogs, so cases can script
    // answers and count questions.
    publish->setPrompts(&m_prompts);
    publish->setRetryPolicy(1, 20);
    return w;
}

// Builds the window directly instead of through window(), so no site is open and every publishing
// command must start disabled.
void TestPublishController::menuAndNothingMade()
{
    MainWindow w(&m_seam);
    PublishController *publish = controller(w);
    QVERIFY(publish);
    for (const char *id : {"publish.settings", "publish.uploadPage", "publish.sync"})
        QVERIFY2(!w.commandAction(QLatin1String(id))->isEnabled(), id);
    // No Publisher object may exist until something is actually published.
    QVERIFY(!w.findChild<Publisher *>());
    // A saved page outside any site makes nothing either.
    writeFile(sitePath("index.html"), IndexPage);
    QVERIFY(w.document().loadFile(sitePath("index.html")));
    QVERIFY(!publish->publisher());

    // Opening the site enables the commands but must still create no publisher.
    w.site().openSite(m_site);
    for (const char *id : {"publish.settings", "publish.uploadPage", "publish.sync"})
        QVERIFY2(w.commandAction(QLatin1String(id))->isEnabled(), id);
    QVERIFY(!publish->publisher());
    // Nor is any of publishing's libraries loaded: they come with the first upload.
    QVERIFY(!publishmodule::isLoaded());
    // Reads the process's Linux memory map. The leading '/' in most names ties the match to the
    // start of a mapped file's name; for example "/libssl.so" matches a path ending in
    // "/libssl.so.3".
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char *library : {"zantry-publish.so", "/libcurl", "/libssl.so", "/libcrypto.so", "/libssh2.so", "/libqt6keychain.so"})
        QVERIFY2(!mapped.contains(library), library);
}

void TestPublishController::settingsRoundTrip()
{
    const QString secret = QStringLiteral("Pa55-w0rd-秘密");
    auto w = window();
    PublishController *publish = controller(*w);
    w->commandAction(QStringLiteral("publish.settings"))->trigger();
    ServerSettingsDialog *dialog = publish->settingsDialog();
    QVERIFY(dialog);
    // The defaults of a new site.
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("exclude"))->text(), QStringLiteral("*.bak;*~;Thumbs.db;.git;.svn"));
    QVERIFY(!dialog->findChild<QCheckBox *>(QStringLiteral("uploadOnSave"))->isChecked());

    // Relies on the combo's items being in the enum's order. Choosing FTPS must disable the
    // key-file login option.
    dialog->findChild<QComboBox *>(QStringLiteral("protocol"))->setCurrentIndex(int(ServerSettings::Protocol::Ftps));
    QVERIFY(!dialog->findChild<QRadioButton *>(QStringLiteral("byKeyFile"))->isEnabled());
    dialog->findChild<QLineEdit *>(QStringLiteral("host"))->setText(QStringLiteral("ftp.example.net"));
    dialog->findChild<QSpinBox *>(QStringLiteral("port"))->setValue(2121);
    dialog->findChild<QLineEdit *>(QStringLiteral("user"))->setText(QStringLiteral("网站"));
    dialog->findChild<QLineEdit *>(QStringLiteral("remoteFolder"))->setText(QStringLiteral("/htdocs/站点"));
    dialog->findChild<QLineEdit *>(QStringLiteral("password"))->setText(secret);
    dialog->findChild<QCheckBox *>(QStringLiteral("passive"))->setChecked(false);
    dialog->findChild<QComboBox *>(QStringLiteral("encoding"))->setCurrentIndex(int(ServerSettings::NameEncoding::Gbk));
    dialog->findChild<QLineEdit *>(QStringLiteral("exclude"))->setText(QStringLiteral("*.bak;私人"));
    dialog->findChild<QCheckBox *>(QStringLiteral("uploadOnSave"))->setChecked(true);
    // Accepting saves the settings for the site and puts the typed password in the session cache.
    dialog->accept();

    // Fields left unset keep ServerSettings' defaults, so the comparison also checks that the
    // dialog wrote nothing into fields the case never touched.
    ServerSettings expected;
    expected.protocol = ServerSettings::Protocol::Ftps;
    expected.host = QStringLiteral("ftp.example.net");
    expected.port = 2121;
    expected.user = QStringLiteral("网站");
    expected.remoteFolder = QStringLiteral("/htdocs/站点");
    expected.passiveMode = false;
    expected.nameEncoding = ServerSettings::NameEncoding::Gbk;
    expected.excludePatterns = QStringLiteral("*.bak;私人");
    expected.uploadOnSave = true;
    QCOMPARE(ServerSettings::load(m_site), expected);
    // The password is held for the session, never written.
    QCOMPARE(Credentials::instance().cached(expected.credentialKey()), secret);
    // Flushes the settings so the raw ini file read next reflects what was just saved.
    Settings::instance().sync();
    const QByteArray ini = readBack(m_root.filePath(QStringLiteral("zantry.ini")));
    QVERIFY(ini.contains("ftp.example.net"));
    // Three checks: a prefix of the secret, the whole secret in UTF-8, and any key whose name
    // contains "password" in any letter case.
    QVERIFY(!ini.contains("Pa55"));
    QVERIFY(!ini.contains(secret.toUtf8()));
    QVERIFY(!QSettings(m_root.filePath(QStringLiteral("zantry.ini")), QSettings::IniFormat).allKeys().join(' ').contains(QLatin1String("password"), Qt::CaseInsensitive));

    // Opened again: what was saved, and an empty password field.
    QTRY_VERIFY(!publish->settingsDialog());
    w->commandAction(QStringLiteral("publish.settings"))->trigger();
    dialog = publish->settingsDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->settings(), expected);
    QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("password"))->text().isEmpty());
    // Rejecting must leave the saved settings exactly as they were.
    dialog->reject();
    QCOMPARE(ServerSettings::load(m_site), expected);
    // Clears both the cached password and the saved settings, so no later case starts with this
    // site's FTPS setup.
    Credentials::instance().forget(expected.credentialKey());
    ServerSettings::forget(m_site);
}

void TestPublishController::testConnection_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("connects") << QString() << QStringLiteral("连接成功。");
    // %1 is filled with the closed port in the test body. Every expected text is compared only as
    // a prefix of the result label.
    QTest::newRow("nothing listens") << QStringLiteral("port") << QStringLiteral("主机 127.0.0.1 拒绝连接（端口 %1）");
    QTest::newRow("folder missing") << QStringLiteral("folder") << QStringLiteral("服务器上没有文件夹 ");
    QTest::newRow("key not accepted") << QStringLiteral("key") << QStringLiteral("服务器不接受这个用户的密钥，拒绝登录");
}

void TestPublishController::testConnection()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    ServerSettings s = sshdSettings();
    int closedPort = 0;
    if (change == QLatin1String("port")) {
        // freeLocalPort gives a port with nothing listening. If it returned 40123, the row's %1
        // would become 40123.
        closedPort = freeLocalPort();
        s.port = closedPort;
        expected = expected.arg(closedPort);
    } else if (change == QLatin1String("folder")) {
        // A subfolder of this case's remote folder that was never created.
        s.remoteFolder = m_remote + QStringLiteral("/没有");
    } else if (change == QLatin1String("key")) {
        // A key of its own that the server does not know.
        const QString key = m_dir->filePath(QStringLiteral("stranger"));
        // -N with an empty passphrase makes an unlocked key. The failure therefore comes from the
        // server not knowing the key, not from a passphrase question.
        QCOMPARE(QProcess::execute(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", key}), 0);
        s.keyFile = key;
    }
    // Saved before the window opens, so the dialog starts from these settings.
    s.save(m_site);
    auto w = window();
    PublishController *publish = controller(*w);
    w->commandAction(QStringLiteral("publish.settings"))->trigger();
    ServerSettingsDialog *dialog = publish->settingsDialog();
    QVERIFY(dialog);
    auto *result = dialog->findChild<QLabel *>(QStringLiteral("result"));
    dialog->findChild<QPushButton *>(QStringLiteral("test"))->click();
    // The test button stays disabled while a test runs. Waiting for it to be enabled again, up to
    // 30 seconds, means the result label holds the final answer.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QPushButton *>(QStringLiteral("test"))->isEnabled(), 30000);
    QVERIFY2(result->text().startsWith(expected), qPrintable(result->text()));
    dialog->reject();
    ServerSettings::forget(m_site);
}

void TestPublishController::hostKeyPrompt()
{
    // A server of its own, so that its keys touch no other test.
    SshdServer sshd(m_dir->filePath(QStringLiteral("sshd")));
    QVERIFY2(sshd.start(), qPrintable(sshd.error()));
    ServerSettings s = sshdSettings();
    s.port = sshd.port();
    s.remoteFolder = sshd.files();
    s.keyFile = sshd.clientKey();
    s.save(m_site);
    auto w = window();
    PublishController *publish = controller(*w);
    // Returns the result text, or a bracketed marker when there is no dialog or no answer, so a
    // failure shows as a compare mismatch. It waits for the dialog to be gone, so each call opens
    // a new one.
    const auto test = [&]() -> QString {
        w->commandAction(QStringLiteral("publish.settings"))->trigger();
        ServerSettingsDialog *dialog = publish->settingsDialog();
        if (!dialog)
            return QStringLiteral("(no dialog)");
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("test"));
        button->click();
        if (!QTest::qWaitFor([&] { return button->isEnabled(); }, 30000))
            return QStringLiteral("(no answer)");
        const QString text = dialog->findChild<QLabel *>(QStringLiteral("result"))->text();
        dialog->reject();
        QTest::qWaitFor([&] { return !publish->settingsDialog(); });
        return text;
    };
    const QString hostName = QStringLiteral("[127.0.0.1]:%1").arg(sshd.port());

    // Answers are used in order, one per question, so exactly one trust question is expected here.
    m_prompts.trustAnswers = {Trust::Refuse};
    QCOMPARE(test(), QStringLiteral("主机 127.0.0.1 的密钥未经确认，未连接"));
    QCOMPARE(m_prompts.asked.size(), 1);
    QCOMPARE(m_prompts.asked[0].kind, TrustQuestion::Kind::UnknownHostKey);
    QCOMPARE(m_prompts.asked[0].fingerprint, sshd.hostKeyFingerprint());
    QCOMPARE(m_prompts.asked[0].port, sshd.port());
    QVERIFY(WidgetPublishPrompts::trustText(m_prompts.asked[0]).contains(sshd.hostKeyFingerprint()));
    // Refusing must write nothing to the editor's known-hosts file.
    QVERIFY(!readBack(knownhosts::editorFile()).contains(hostName.toUtf8()));

    // Always: kept in the editor's known hosts, and not asked again.
    m_prompts.trustAnswers = {Trust::Always};
    QCOMPARE(test(), QStringLiteral("连接成功。"));
    QCOMPARE(m_prompts.asked.size(), 2);
    // Polled instead of checked once, so the entry only has to appear within the timeout.
    QTRY_VERIFY(readBack(knownhosts::editorFile()).contains(hostName.toUtf8()));
    QCOMPARE(test(), QStringLiteral("连接成功。"));
    // The count is still 2 after the third test, so a stored key raised no question.
    QCOMPARE(m_prompts.asked.size(), 2);

    // Another key on the same host and port: refused without a question.
    QVERIFY(sshd.replaceHostKey());
    QVERIFY2(sshd.start(), qPrintable(sshd.error()));
    QCOMPARE(test(), QStringLiteral("主机密钥已改变，拒绝连接"));
    QCOMPARE(m_prompts.asked.size(), 2);
    ServerSettings::forget(m_site);
}

void TestPublishController::uploadCurrentPage()
{
    sshdSettings().save(m_site);
    auto w = window();
    PublishController *publish = controller(*w);
    QVERIFY(w->document().loadFile(sitePath("新闻/第一篇.html")));
    // queueChanged serves as the completion signal; one emission is expected per finished upload.
    QSignalSpy done(publish, &PublishController::queueChanged);
    w->commandAction(QStringLiteral("publish.uploadPage"))->trigger();
    QVERIFY(done.wait(30000));
    QVERIFY(publish->queued().isEmpty());
    QCOMPARE(readBack(serverPath("新闻/第一篇.html")), QByteArray("<p>one</p>\n"));
    // Only the current page is sent, not the rest of the site.
    QVERIFY(!QFileInfo::exists(serverPath("index.html")));
    QVERIFY(w->statusBar()->currentMessage().startsWith(QStringLiteral("已上传：新闻/第一篇.html")));

    // Modified: asked to save first; 否 sends the file as it is on disk.
    w->editor()->insertAt(QStringLiteral("<!-- new -->"), 0, 0);
    m_seam.expectQuestion(DialogSeam::Answer::Cancel);
    w->commandAction(QStringLiteral("publish.uploadPage"))->trigger();
    QCOMPARE(m_seam.lastCall().text, QStringLiteral("网页已修改。先保存再上传吗？"));
    // Cancel sends nothing, so the signal count stays at one.
    QCOMPARE(done.size(), 1);
    // The file on disk is changed behind the editor. Answering No must send these disk bytes, not
    // the editor text with the inserted comment.
    writeFile(sitePath("新闻/第一篇.html"), "<p>one, edited elsewhere</p>\n");
    m_seam.expectQuestion(DialogSeam::Answer::No);
    w->commandAction(QStringLiteral("publish.uploadPage"))->trigger();
    QVERIFY(done.wait(30000));
    QCOMPARE(readBack(serverPath("新闻/第一篇.html")), QByteArray("<p>one, edited elsewhere</p>\n"));

    // A page outside the site is refused with its name.
    writeFile(m_dir->filePath(QStringLiteral("outside.html")), "x");
    QVERIFY(w->document().loadFile(m_dir->filePath(QStringLiteral("outside.html"))));
    // A page outside the site raises a warning instead of an upload.
    m_seam.expectWarning();
    w->commandAction(QStringLiteral("publish.uploadPage"))->trigger();
    QVERIFY(m_seam.lastCall().text.contains(QStringLiteral("outside.html")));
    ServerSettings::forget(m_site);
}

void TestPublishController::sync(MainWindow &w, const std::function<void(SyncDialog &)> &tick)
{
    PublishController *publish = controller(w);
    w.commandAction(QStringLiteral("publish.sync"))->trigger();
    // The dialog appears only after the server has been compared with the site, which can take
    // time, hence the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(publish->syncDialog(), 30000);
    SyncDialog *dialog = publish->syncDialog();
    tick(*dialog);
    // The spy is made only after the dialog exists. Before any publishing, the controller reports
    // no publisher, as menuAndNothingMade checks.
    QSignalSpy finished(publish->publisher(), &Publisher::finished);
    dialog->findChild<QPushButton *>(QStringLiteral("start"))->click();
    QVERIFY(finished.wait(30000));
    m_progress = dialog->findChild<QLabel *>(QStringLiteral("progressText"))->text();
    // The lines are copied before reject, because the dialog and its widgets go away after it.
    m_results.clear();
    for (int i = 0; i < dialog->findChild<QListWidget *>(QStringLiteral("results"))->count(); ++i)
        m_results << dialog->findChild<QListWidget *>(QStringLiteral("results"))->item(i)->text();
    dialog->reject();
    QTRY_VERIFY(!publish->syncDialog());
}

void TestPublishController::syncWithTicks()
{
    sshdSettings().save(m_site);
    writeFile(sitePath("old.html"), "old\n");
    // Matches the default exclude pattern *.bak, so it must never appear in a plan.
    writeFile(sitePath("draft.html.bak"), "never sent\n");
    auto w = window();
    PublishController *publish = controller(*w);

    // Everything new, ticked; the backup left out.
    sync(*w, [](SyncDialog &dialog) {
        const SyncPlan plan = dialog.plan();
        // Four actions: the two pages, the picture and old.html. The backup is excluded.
        QCOMPARE(plan.actions.size(), 4);
        QCOMPARE(plan.tickedCount(), 4);
        QVERIFY(!dialog.item(QStringLiteral("draft.html.bak")));
    });
    for (const char *name : {"index.html", "新闻/第一篇.html", "images/a.gif", "old.html"})
        QCOMPARE(readBack(serverPath(QString::fromUtf8(name))), readBack(sitePath(QString::fromUtf8(name))));
    QVERIFY(!QFileInfo::exists(serverPath("draft.html.bak")));
    QVERIFY2(m_progress.startsWith(QStringLiteral("文件 4 / 4，")), qPrintable(m_progress));
    // Five lines, of which the last is the summary that counts uploads, deletions and failures.
    QCOMPARE(m_results.size(), 5);
    QCOMPARE(m_results.last(), QStringLiteral("上传 4 个文件，删除 0 个，失败 0 个。"));

    // Deleted here, changed here, changed on the server.
    QVERIFY(QFile::remove(sitePath("old.html")));
    writeFile(sitePath("index.html"), IndexPage + "<!-- 2 -->\r\n");
    // The server copy and the local copy have both changed since the last sync, which the plan
    // treats as a conflict.
    writeFile(serverPath("新闻/第一篇.html"), "<p>changed on the server, longer</p>\n");
    writeFile(sitePath("新闻/第一篇.html"), "<p>one, edited here too</p>\n");
    sync(*w, [](SyncDialog &dialog) {
        QCOMPARE(dialog.item(QStringLiteral("old.html"))->checkState(0), Qt::Unchecked);
        QCOMPARE(dialog.item(QStringLiteral("old.html"))->text(1), QStringLiteral("删除服务器上的文件（本地已删除）"));
        QTreeWidgetItem *conflict = dialog.item(QStringLiteral("新闻/第一篇.html"));
        QCOMPARE(conflict->checkState(0), Qt::Unchecked);
        QVERIFY(conflict->text(1).startsWith(QStringLiteral("冲突：")));
        QCOMPARE(dialog.item(QStringLiteral("index.html"))->checkState(0), Qt::Checked);
        // The deletion and the conflict start unticked, leaving only the changed index page
        // ticked: a count of 1.
        QCOMPARE(dialog.plan().tickedCount(), 1);
    });
    QCOMPARE(readBack(serverPath("index.html")), readBack(sitePath("index.html")));
    // Unticked actions did nothing: old.html is still on the server, and the server's version of
    // the conflicting page is kept.
    QCOMPARE(readBack(serverPath("old.html")), QByteArray("old\n"));
    QCOMPARE(readBack(serverPath("新闻/第一篇.html")), QByteArray("<p>changed on the server, longer</p>\n"));

    // Listed again; ticked, both happen.
    sync(*w, [](SyncDialog &dialog) {
        // Only the two untouched actions are planned again: the deletion and the conflict.
        QCOMPARE(dialog.plan().actions.size(), 2);
        dialog.item(QStringLiteral("old.html"))->setCheckState(0, Qt::Checked);
        dialog.item(QStringLiteral("新闻/第一篇.html"))->setCheckState(0, Qt::Checked);
    });
    QVERIFY(!QFileInfo::exists(serverPath("old.html")));
    // Ticking the conflict sends the local copy over the server's.
    QCOMPARE(readBack(serverPath("新闻/第一篇.html")), QByteArray("<p>one, edited here too</p>\n"));
    QVERIFY(m_results.contains(QStringLiteral("已删除：old.html")));
    QCOMPARE(m_results.last(), QStringLiteral("上传 1 个文件，删除 1 个，失败 0 个。"));

    // Nothing left to do.
    m_seam.expectInformation();
    w->commandAction(QStringLiteral("publish.sync"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_seam.pending() == 0, 30000);
    QCOMPARE(m_seam.lastCall().text, QStringLiteral("站点与服务器一致，没有要传送的文件。"));
    QVERIFY(!publish->syncDialog());
    ServerSettings::forget(m_site);
}

void TestPublishController::failedFilesStayListed()
{
    sshdSettings().save(m_site);
    // A file where the pictures' folder should be: that folder cannot be made.
    writeFile(serverPath("images"), "in the way\n");
    auto w = window();
    PublishController *publish = controller(*w);
    w->commandAction(QStringLiteral("publish.sync"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(publish->syncDialog(), 30000);
    SyncDialog *dialog = publish->syncDialog();
    QSignalSpy finished(publish->publisher(), &Publisher::finished);
    dialog->findChild<QPushButton *>(QStringLiteral("start"))->click();
    QVERIFY(finished.wait(30000));
    QCOMPARE(readBack(serverPath("index.html")), IndexPage);
    // The first signal argument is a SyncResult; ok() must be false because one file failed.
    QVERIFY(!finished.at(0).at(0).value<SyncResult>().ok());
    // Sent ones leave the list; the failed one stays, ticked, with its reason.
    QVERIFY(!dialog->item(QStringLiteral("index.html")));
    QTreeWidgetItem *failed = dialog->item(QStringLiteral("images/a.gif"));
    QVERIFY(failed);
    // The failed item stays ticked, so the next start would try it again.
    QCOMPARE(failed->checkState(0), Qt::Checked);
    QVERIFY2(failed->text(1).startsWith(QStringLiteral("失败：")), qPrintable(failed->text(1)));
    auto *results = dialog->findChild<QListWidget *>(QStringLiteral("results"));
    QVERIFY(!results->findItems(QStringLiteral("失败：images/a.gif："), Qt::MatchStartsWith).isEmpty());
    dialog->reject();
    QTRY_VERIFY(!publish->syncDialog());

    // Out of the way: the next sync lists it again and sends it.
    QVERIFY(QFile::remove(serverPath("images")));
    // Once the blocker is gone, a new sync plans only the picture, ticked by default.
    sync(*w, [](SyncDialog &dialog) {
        QVERIFY(dialog.item(QStringLiteral("images/a.gif")));
        QCOMPARE(dialog.plan().tickedCount(), 1);
    });
    QCOMPARE(readBack(serverPath("images/a.gif")), readBack(sitePath("images/a.gif")));
    ServerSettings::forget(m_site);
}

void TestPublishController::uploadOnSaveQueued()
{
    ServerSettings s = sshdSettings();
    s.uploadOnSave = true;
    s.save(m_site);
    auto w = window();
    PublishController *publish = controller(*w);
    QVERIFY(w->document().loadFile(sitePath("index.html")));
    // Each save expects the scripted save-file dialog for the index page before triggering the
    // save command.
    const auto save = [&] {
        m_seam.expectSaveFile(sitePath("index.html"));
        w->commandAction(QStringLiteral("file.save"))->trigger();
    };

    // The server is gone: the save is kept, the failure said, the page queued.
    m_sshd->kill();
    QSignalSpy changed(publish, &PublishController::queueChanged);
    w->editor()->insertAt(QStringLiteral("<!-- 1 -->"), 0, 0);
    save();
    QVERIFY(changed.wait(30000));
    QCOMPARE(publish->queued(), QStringList{QStringLiteral("index.html")});
    QVERIFY2(w->statusBar()->currentMessage().startsWith(QStringLiteral("上传失败：index.html：")), qPrintable(w->statusBar()->currentMessage()));
    // Nothing reached the server while it was down.
    QVERIFY(!QFileInfo::exists(serverPath("index.html")));

    // Back again: sent on the next try, the newest bytes.
    QVERIFY2(m_sshd->start(), qPrintable(m_sshd->error()));
    w->editor()->insertAt(QStringLiteral("<!-- 2 -->"), 0, 0);
    publish->setRetryInterval(50);
    save();
    QTRY_VERIFY_WITH_TIMEOUT(publish->queued().isEmpty(), 30000);
    // Each insert goes to the very start, so the newer marker comes first. Both markers are
    // present, which shows that the bytes sent are the latest save's, not the failed one's.
    QCOMPARE(readBack(serverPath("index.html")), "<!-- 2 --><!-- 1 -->" + IndexPage);
    QVERIFY(w->statusBar()->currentMessage().startsWith(QStringLiteral("已上传：index.html")));
    ServerSettings::forget(m_site);
}

void TestPublishController::closingWithQueuedPages()
{
    ServerSettings s = sshdSettings();
    // freeLocalPort gives a port where every upload attempt fails.
    s.port = freeLocalPort(); // nothing listens
    s.uploadOnSave = true;
    s.save(m_site);
    auto w = window();
    PublishController *publish = controller(*w);
    QVERIFY(w->document().loadFile(sitePath("index.html")));
    QSignalSpy done(publish, &PublishController::queueChanged);
    m_seam.expectSaveFile(sitePath("index.html"));
    w->commandAction(QStringLiteral("file.save"))->trigger();
    QVERIFY(done.wait(30000));
    QCOMPARE(publish->queued(), QStringList{QStringLiteral("index.html")});
    // Closing says what was not sent.
    m_seam.expectWarning();
    QVERIFY(w->close());
    // The warning lists each unsent page on its own line.
    QVERIFY(m_seam.lastCall().text.contains(QStringLiteral("\nindex.html\n")));
    // Destroying the window ends the session. The queue must survive through the site's state
    // file.
    w.reset();

    // Kept for the next session: the site opened again says so and sends it, once the server answers.
    s.port = m_sshd->port();
    s.save(m_site);
    w = window();
    publish = controller(*w);
    QCOMPARE(publish->queued(), QStringList{QStringLiteral("index.html")});
    // The reopened site reports the earlier failure before retrying.
    QVERIFY2(w->statusBar()->currentMessage().startsWith(QStringLiteral("上传失败：index.html：")), qPrintable(w->statusBar()->currentMessage()));
    QTRY_VERIFY_WITH_TIMEOUT(publish->queued().isEmpty(), 30000);
    QCOMPARE(readBack(serverPath("index.html")), IndexPage);
    QVERIFY(w->statusBar()->currentMessage().startsWith(QStringLiteral("已上传：index.html")));
    // The state file is deleted once the queue is empty.
    QVERIFY(!QFile::exists(UploadQueue::stateFileFor(m_site)));
    ServerSettings::forget(m_site);
}

void TestPublishController::plainFtpPassword()
{
    // The second argument is false here and true for the FTPS server in certificatePrompt.
    FtpServer ftp(m_dir->filePath(QStringLiteral("ftp")), false);
    QVERIFY2(ftp.start(), qPrintable(ftp.error()));
    ServerSettings s;
    s.protocol = ServerSettings::Protocol::Ftp;
    s.host = QStringLiteral("127.0.0.1");
    s.port = ftp.port();
    s.user = ftp.user();
    // No password is saved, so the first upload has to ask for a secret through m_prompts.
    s.save(m_site);
    auto w = window();
    PublishController *publish = controller(*w);
    QVERIFY(w->document().loadFile(sitePath("index.html")));
    QSignalSpy done(publish, &PublishController::queueChanged);

    // Said once that FTP is not encrypted; a wrong password is reported, forgotten, the page kept queued.
    m_prompts.secretAnswers = {PublishPrompts::Secret{QStringLiteral("wrong-Pa55"), false}};
    // Two warnings are expected: the first says plain FTP is not encrypted, the last reports the
    // login failure.
    m_seam.expectWarning().expectWarning();
    w->commandAction(QStringLiteral("publish.uploadPage"))->trigger();
    QVERIFY(done.wait(30000));
    QVERIFY(m_seam.calls().at(0).text.startsWith(QStringLiteral("FTP 不加密")));
    QVERIFY2(m_seam.lastCall().text.startsWith(QStringLiteral("index.html：用户名或密码错误")), qPrintable(m_seam.lastCall().text));
    QCOMPARE(publish->queued(), QStringList{QStringLiteral("index.html")});
    // A wrong password must not stay in the session cache.
    QVERIFY(Credentials::instance().cached(s.credentialKey()).isEmpty());

    // Asked again, then kept for the session: the next upload asks nothing.
    m_prompts.secretAnswers = {PublishPrompts::Secret{ftp.password(), false}};
    // Retries the queued pages at once.
    publish->retryQueued();
    QVERIFY(done.wait(30000));
    QVERIFY(publish->queued().isEmpty());
    QCOMPARE(readBack(ftp.files() + QStringLiteral("/index.html")), IndexPage);
    w->commandAction(QStringLiteral("publish.uploadPage"))->trigger();
    QVERIFY(done.wait(30000));
    QVERIFY(publish->queued().isEmpty());
    // Two questions in all: the wrong answer and the right one. The third upload uses the cached
    // password.
    QCOMPARE(m_prompts.secretsAsked, 2);

    Settings::instance().sync();
    QVERIFY(!readBack(m_root.filePath(QStringLiteral("zantry.ini"))).contains(ftp.password().toUtf8()));
    QVERIFY(!readBack(m_root.filePath(QStringLiteral("zantry.ini"))).contains("wrong-Pa55"));
    Credentials::instance().forget(s.credentialKey());
    ServerSettings::forget(m_site);
}

void TestPublishController::keyPassphrase()
{
    // The test's client key under a passphrase.
    const QString key = m_dir->filePath(QStringLiteral("locked"));
    // The public key is copied too, under the same name plus .pub.
    QVERIFY(QFile::copy(m_sshd->clientKey(), key));
    QVERIFY(QFile::copy(m_sshd->clientKey() + QStringLiteral(".pub"), key + QStringLiteral(".pub")));
    // -P "" is the key's current empty passphrase and -N sets the new one. The server still
    // accepts the key, but it can no longer be read without the passphrase.
    QCOMPARE(QProcess::execute(QStringLiteral("ssh-keygen"), {"-q", "-p", "-P", "", "-N", "open-Sesame-1", "-f", key}), 0);
    ServerSettings s = sshdSettings();
    s.keyFile = key;
    s.save(m_site);
    auto w = window();
    PublishController *publish = controller(*w);
    QVERIFY(w->document().loadFile(sitePath("index.html")));
    QSignalSpy done(publish, &PublishController::queueChanged);

    // Tried without one first: the key does not open, the page stays queued.
    m_seam.expectWarning();
    // The first attempt tries the key without a passphrase and fails with a warning, without
    // asking a secret question.
    w->commandAction(QStringLiteral("publish.uploadPage"))->trigger();
    QVERIFY(done.wait(30000));
    QCOMPARE(publish->queued(), QStringList{QStringLiteral("index.html")});
    QCOMPARE(m_prompts.secretsAsked, 0);

    // Then the passphrase is asked, and the page goes.
    m_prompts.secretAnswers = {PublishPrompts::Secret{QStringLiteral("open-Sesame-1"), false}};
    // The retry asks exactly once for the passphrase and sends the page with it.
    publish->retryQueued();
    QVERIFY(done.wait(30000));
    QVERIFY(publish->queued().isEmpty());
    QCOMPARE(m_prompts.secretsAsked, 1);
    QCOMPARE(readBack(serverPath("index.html")), IndexPage);
    Credentials::instance().forget(s.credentialKey());
    ServerSettings::forget(m_site);
}

void TestPublishController::certificatePrompt()
{
    FtpServer ftps(m_dir->filePath(QStringLiteral("ftps")), true);
    QVERIFY2(ftps.start(), qPrintable(ftps.error()));
    ServerSettings s;
    s.protocol = ServerSettings::Protocol::Ftps;
    s.host = QStringLiteral("127.0.0.1");
    s.port = ftps.port();
    s.user = ftps.user();
    s.save(m_site);
    auto w = window();
    PublishController *publish = controller(*w);
    // Unlike hostKeyPrompt, this accepts the dialog, so a fingerprint trusted during the test is
    // saved with the site settings.
    const auto test = [&](const QString &password) -> QString {
        w->commandAction(QStringLiteral("publish.settings"))->trigger();
        ServerSettingsDialog *dialog = publish->settingsDialog();
        if (!dialog)
            return QStringLiteral("(no dialog)");
        dialog->findChild<QLineEdit *>(QStringLiteral("password"))->setText(password);
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("test"));
        button->click();
        if (!QTest::qWaitFor([&] { return button->isEnabled(); }, 30000))
            return QStringLiteral("(no answer)");
        const QString text = dialog->findChild<QLabel *>(QStringLiteral("result"))->text();
        dialog->accept();
        QTest::qWaitFor([&] { return !publish->settingsDialog(); });
        return text;
    };

    m_prompts.trustAnswers = {Trust::Refuse};
    QCOMPARE(test(ftps.password()), QStringLiteral("服务器证书不受信任，未连接"));
    QCOMPARE(m_prompts.asked.size(), 1);
    QCOMPARE(m_prompts.asked[0].kind, TrustQuestion::Kind::UntrustedCertificate);
    QVERIFY(!m_prompts.asked[0].fingerprint.isEmpty());
    QVERIFY(WidgetPublishPrompts::trustText(m_prompts.asked[0]).contains(m_prompts.asked[0].fingerprint));
    // A refused certificate leaves no pinned fingerprint in the settings.
    QVERIFY(ServerSettings::load(m_site).pinnedFingerprint.isEmpty());

    // Accepted: remembered for the site, kept by 确定, not asked again (the password neither).
    m_prompts.trustAnswers = {Trust::Always};
    QCOMPARE(test(ftps.password()), QStringLiteral("连接成功。"));
    QCOMPARE(m_prompts.asked.size(), 2);
    // The pinned fingerprint is the one shown in the second question.
    QCOMPARE(ServerSettings::load(m_site).pinnedFingerprint, m_prompts.asked[1].fingerprint);
    // An empty password field still connects: the password comes from the session cache and the
    // certificate from the pinned fingerprint, so neither kind of question is asked.
    QCOMPARE(test(QString()), QStringLiteral("连接成功。"));
    QCOMPARE(m_prompts.asked.size(), 2);
    QCOMPARE(m_prompts.secretsAsked, 0);
    Credentials::instance().forget(s.credentialKey());
    ServerSettings::forget(m_site);
}

// The test class is declared in this .cpp file with Q_OBJECT, so the moc output included after
// this line provides its meta-object code.
QTEST_MAIN(TestPublishController)
#include "tst_publishcontroller.moc"
