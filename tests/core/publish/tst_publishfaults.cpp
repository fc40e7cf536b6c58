// Publishing when things go wrong: logins, host keys, certificates, permissions, dropped servers, full disks, secrets.
#include "publishfixture.h"
#include "core/desktop/statefolder.h"
#include "support/localserver.h"
#include <QSaveFile>

// Uses the same server fixture as the upload tests; each test gets a fresh site, and some tests
// stop, restart or rekey the test servers themselves.
class TestPublishFaults : public PublishFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { startServers(); }
    void cleanupTestCase() { stopServers(); }
    void init() { freshSite(); }
    void cleanup() { dropSite(); }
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
    void queueSavedAgainWhileSending();
    void queueTakesOnlyItsOwnResult();
    void queueKeptAcrossRestart();
};

// Each protocol must map a refused login to the same error kind and message.
void TestPublishFaults::wrongPassword_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::newRow("ftp") << Protocol::Ftp;
    QTest::newRow("ftps") << Protocol::Ftps;
    QTest::newRow("sftp") << Protocol::Sftp;
}

void TestPublishFaults::wrongPassword()
{
    QFETCH(Protocol, protocol);
    ServerSettings s = settingsFor(protocol);
    // Forces password login, so the wrong secret set below is what the server checks.
    s.auth = ServerSettings::Auth::Password;
    auto p = publisher(s, &m_yes);
    p->setSecret(QStringLiteral("not-the-password"));
    QSignalSpy tested(p.get(), &Publisher::connectionTested);
    p->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested.size() == 1, 60000);
    const PublishError e = tested.at(0).at(0).value<PublishError>();
    QCOMPARE(e.kind, ErrorKind::WrongPassword);
    // Exact user-facing text, so any change to the wording fails this test.
    QCOMPARE(e.message, QStringLiteral("用户名或密码错误，服务器拒绝登录"));
}

void TestPublishFaults::hostKeyUnknownThenChanged()
{
    const ServerSettings s = settingsFor(Protocol::Sftp);
    QDir().mkpath(serverFolder(s));
    // The editor's own known-hosts file under the test root; removing it makes the server's key
    // unknown at the start.
    const QString editorFile = m_root.filePath(QStringLiteral("editor_known_hosts"));
    QFile::remove(editorFile);
    // ScriptedTrust answers every question with its fixed value and records each question in
    // asked.
    ScriptedTrust no(false);
    auto p = publisher(s, &no);
    QSignalSpy tested(p.get(), &Publisher::connectionTested);
    p->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested.size() == 1, 60000);
    // Declining gives HostKeyUnknown after exactly one question carrying the server's ed25519
    // fingerprint, and nothing is written to the known-hosts file.
    QCOMPARE(tested.at(0).at(0).value<PublishError>().kind, ErrorKind::HostKeyUnknown);
    QCOMPARE(no.asked.size(), 1);
    QCOMPARE(no.asked[0].kind, TrustQuestion::Kind::UnknownHostKey);
    QCOMPARE(no.asked[0].fingerprint, m_sshd->hostKeyFingerprint());
    QCOMPARE(no.asked[0].keyType, QStringLiteral("ssh-ed25519"));
    QVERIFY(!QFile::exists(editorFile));

    ScriptedTrust yes(true);
    // Swaps the prompt on the same publisher; accepting makes the test succeed and writes the key
    // to the file.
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
    // A new publisher carries nothing over in memory; the mismatch with the file must be refused
    // outright, so the accepting prompt's count stays at one.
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

void TestPublishFaults::untrustedCertificate()
{
    ServerSettings s = settingsFor(Protocol::Ftps);
    QDir().mkpath(serverFolder(s));
    ScriptedTrust no(false);
    auto p = publisher(s, &no);
    QSignalSpy tested(p.get(), &Publisher::connectionTested);
    // settingsChanged is how pinning is observed: it must not fire after a refusal and must fire
    // once after acceptance.
    QSignalSpy pinned(p.get(), &Publisher::settingsChanged);
    p->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested.size() == 1, 60000);
    const PublishError e = tested.at(0).at(0).value<PublishError>();
    QCOMPARE(e.kind, ErrorKind::CertificateUntrusted);
    QCOMPARE(no.asked.size(), 1);
    QCOMPARE(no.asked[0].kind, TrustQuestion::Kind::UntrustedCertificate);
    // The question shows a SHA256 fingerprint and names the server address in its detail.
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
    // A prompt that would refuse is never consulted, because the pinned certificate matches.
    auto again = publisher(saved, &never);
    QSignalSpy tested2(again.get(), &Publisher::connectionTested);
    again->testConnection();
    QTRY_VERIFY_WITH_TIMEOUT(tested2.size() == 1, 60000);
    QVERIFY(tested2.at(0).at(0).value<PublishError>().ok());
    QVERIFY(never.asked.isEmpty());
}

void TestPublishFaults::folderWithoutWritePermission()
{
    ServerSettings s = settingsFor(Protocol::Ftp);
    s.user = QStringLiteral("reader"); // may list and read, never write
    QDir().mkpath(serverFolder(s));
    auto p = publisher(s, &m_yes);
    SyncPlan plan;
    SyncResult result;
    compare(*p, &plan);
    // The run fails, and its first failed file reports PermissionDenied with the expected message
    // prefix.
    run(*p, plan, &result);
    QVERIFY(!result.ok());
    QVERIFY(!result.failed.isEmpty());
    QCOMPARE(result.failed[0].error.kind, ErrorKind::PermissionDenied);
    QVERIFY(result.failed[0].error.message.startsWith(QStringLiteral("没有权限写入")));
    QList<QByteArray> onServer;
    // A raw listing of the server folder shows that no file was created, not even a partial one.
    listRaw(serverFolder(s).toUtf8() + '/', QByteArray(), &onServer);
    QVERIFY(onServer.isEmpty());
    // Nothing was recorded: the next comparison offers every file again.
    compare(*p, &plan);
    // Five uploads are offered again: files that failed are not remembered as sent.
    QCOMPARE(plan.count(SyncAction::Kind::Upload), 5);
}

void TestPublishFaults::serverKilledMidTransfer()
{
    // A big file, so that the server dies while it is being sent.
    QByteArray big(8 << 20, Qt::Uninitialized);
    // A fixed seed keeps the content reproducible; fillRange writes size/4 words, 8 MiB / 4 =
    // 2097152, which covers every byte.
    QRandomGenerator random(25);
    random.fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
    writeSiteFile(QStringLiteral("video.bin"), big);
    const ServerSettings s = settingsFor(Protocol::Sftp);
    auto p = publisher(s, &m_yes);
    // The throttle keeps the transfer going long enough for the kill to land mid-file.
    p->setSpeedLimit(2 << 20);
    SyncPlan plan;
    compare(*p, &plan);
    // A copy of the plan with only video.bin ticked, so the other five files stay out of this run.
    SyncPlan onlyBig = plan;
    for (SyncAction &a : onlyBig.actions)
        a.ticked = a.path == QStringLiteral("video.bin");
    QSignalSpy finished(p.get(), &Publisher::finished);
    bool killed = false;
    // Kills the server on the first progress report that has some but not all bytes sent; the flag
    // limits this to one kill.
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
    // The run ends with ConnectionLost and counts nothing as uploaded.
    QCOMPARE(result.error.kind, ErrorKind::ConnectionLost);
    QCOMPARE(result.uploaded, 0);
    QVERIFY(!QFile::exists(serverFolder(s) + QStringLiteral("/video.bin"))); // no half file under its name

    // After the restart and with the limit reset to 0, six uploads are offered: the five site
    // files never sent, plus video.bin, whose partial transfer was not recorded.
    QVERIFY2(m_sshd->start(), qPrintable(m_sshd->error()));
    p->setSpeedLimit(0);
    compare(*p, &plan);
    QCOMPARE(plan.count(SyncAction::Kind::Upload), 6);
    SyncResult second;
    run(*p, plan, &second);
    QVERIFY2(second.ok(), qPrintable(second.error.message));
    verifyServerHasSite(s);
}

void TestPublishFaults::stopMidTransfer()
{
    // 4 MiB of a single byte value, throttled so that the stop arrives mid-file.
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
        // Calls stop from inside the progress handler; it can fire on several reports before the
        // run ends.
        if (bytes > 0 && bytes < total)
            p->stop();
    });
    p->start(plan);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 60000);
    const SyncResult result = finished.at(0).at(0).value<SyncResult>();
    // A user stop is not an error: stopped is set, error is ok, no file failed, and no partial
    // file sits under the final name.
    QVERIFY(result.stopped);
    QVERIFY(result.error.ok());
    QVERIFY(result.failed.isEmpty());
    QCOMPARE(result.uploaded, 0);
    QVERIFY(!QFile::exists(serverFolder(s) + QStringLiteral("/video.bin")));
    compare(*p, &plan);
    // The stopped file is still offered next time, as an upload.
    QVERIFY(plan.setTicked(QStringLiteral("video.bin"), true));
    QCOMPARE(int(plan.actions.last().kind), int(SyncAction::Kind::Upload));
}

void TestPublishFaults::diskFull_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::newRow("sftp") << Protocol::Sftp;
    QTest::newRow("ftps") << Protocol::Ftps;
}

void TestPublishFaults::diskFull()
{
    QFETCH(Protocol, protocol);
    // Outside private mounts, the row runs again in a child process that has them, and this run
    // reports that run's skip or result; inside, the body below runs.
    if (!inPrivateMounts()) {
        const PrivateMountsRun run = runRowInPrivateMounts(QStringLiteral("TestPublishFaults"));
        if (!run.skipped.isEmpty())
            QSKIP(qPrintable(run.skipped));
        QVERIFY2(run.passed, qPrintable(run.output));
        return;
    }
    const ServerSettings s = settingsFor(protocol);
    QDir().mkpath(serverFolder(s));
    // Mounts a small filesystem over the server folder, so the writes run into a full disk.
    SmallDisk disk(serverFolder(s), 256);
    QVERIFY2(disk.mounted(), qPrintable(disk.error()));
    if (protocol == Protocol::Ftps)
        QVERIFY(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("nobody:nogroup"), serverFolder(s)}) == 0);
    // Added to the five site files, this makes six planned uploads.
    writeSiteFile(QStringLiteral("zz/big.bin"), QByteArray(1 << 20, 'b'));
    // A snapshot of the local site shows that the failure changes nothing there.
    const QStringList before = folderSnapshot(m_site->path());
    auto p = publisher(s, &m_yes);
    SyncPlan plan;
    SyncResult result;
    compare(*p, &plan);
    run(*p, plan, &result);
    // Of six uploads, four succeed and zz/big.bin fails with DiskFull; the run stops before the
    // last path, and no partial big.bin remains.
    QCOMPARE(result.error.kind, ErrorKind::DiskFull);
    QVERIFY2(result.error.message.contains(QStringLiteral("磁盘")), qPrintable(result.error.message));
    QCOMPARE(result.failed.size(), 1);
    QCOMPARE(result.failed[0].path, QStringLiteral("zz/big.bin"));
    // The run ends there: "新闻/" sorts after "zz/" and waits for the next one.
    QCOMPARE(result.uploaded, 4);
    QVERIFY(!QFile::exists(serverFolder(s) + QStringLiteral("/zz/big.bin")));
    QCOMPARE(folderSnapshot(m_site->path()), before);
    compare(*p, &plan);
    // The next comparison offers exactly the failed file and the one never tried, in that order
    // and both ticked.
    QCOMPARE(plan.actions.size(), 2);
    QCOMPARE(plan.actions[0].path, QStringLiteral("zz/big.bin"));
    QCOMPARE(plan.actions[1].path, QStringLiteral("新闻/首页.htm"));
    QVERIFY(plan.actions[0].ticked && plan.actions[1].ticked);
}

void TestPublishFaults::noSecretLeftBehind()
{
    // A session that logs in with a password, including a wrong one.
    static QStringList messages;
    messages.clear();
    // messages is static because the handler is a captureless lambda turned into a function
    // pointer, which reaches only static storage; every log line from the run and the failed login
    // lands there.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; });
    ServerSettings s = settingsFor(Protocol::Ftp);
    // Saved into the site, so the settings files on disk are among those searched.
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
    // Restores the previous handler before any check runs.
    qInstallMessageHandler(previous);
    // Flushes application settings to disk, so the files read below are current.
    Settings::instance().sync();
    // The real password and the wrong one must both be absent from the error message, every
    // captured log line, every .ini file under the test root and every file under the state
    // folder.
    for (const QString &secret : {m_ftp->password(), QStringLiteral("wrong-Pa55-word")}) {
        QVERIFY(!e.message.contains(secret));
        for (const QString &m : std::as_const(messages))
            QVERIFY(!m.contains(secret));
        // The iterators are built anew for each secret, because a QDirIterator can be walked only
        // once.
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

QTEST_MAIN(TestPublishFaults)
void TestPublishFaults::queueSavedAgainWhileSending()
{
    // Saved again (atomically, as the editor saves) while the older bytes are on their way: the
    // first run does not count the page as sent, and the newest bytes follow.
    const QString page = QStringLiteral("长页.htm");
    // 600 KiB under a 300<<10 limit keeps the first transfer running while the page is saved
    // again.
    const QByteArray older(600 << 10, 'a');
    const QByteArray newer = "<p>newer</p>\r\n" + QByteArray(100 << 10, 'b');
    writeSiteFile(page, older);
    const ServerSettings s = settingsFor(Protocol::Sftp);
    auto p = publisher(s, &m_yes);
    p->setSpeedLimit(300 << 10);
    UploadQueue queue(p.get());
    QSignalSpy sent(&queue, &UploadQueue::sent);
    QSignalSpy failed(&queue, &UploadQueue::failed);
    QSignalSpy finished(p.get(), &Publisher::finished);
    bool savedAgain = false;
    // On the first mid-transfer progress report, saves the page atomically through QSaveFile and
    // adds it to the queue again; the flag makes this happen only once.
    connect(p.get(), &Publisher::progress, this, [&](int, int, qint64 bytes, qint64 total) {
        if (savedAgain || bytes <= 0 || bytes >= total)
            return;
        savedAgain = true;
        QSaveFile file(m_site->filePath(page));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(newer);
        QVERIFY(file.commit());
        queue.add(page);
    });
    queue.add(page);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 60000);
    QVERIFY(savedAgain);
    // The first run itself succeeds, yet the queue counts nothing as sent and still holds the
    // page, because the file changed while it was being sent.
    QVERIFY(finished.at(0).at(0).value<SyncResult>().ok());
    QCOMPARE(sent.size(), 0);
    QCOMPARE(queue.pending(), QStringList{page});
    // A second run follows without another add; it sends the newer bytes and empties the queue.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 2, 60000);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(failed.size(), 0);
    QVERIFY(queue.pending().isEmpty());
    // The server holds exactly the newer bytes.
    QCOMPARE(readRaw((serverFolder(s) + QLatin1Char('/') + page).toUtf8()), newer);
}

void TestPublishFaults::queueTakesOnlyItsOwnResult()
{
    // Somebody else's call, refused while the queue's run is going, answers only them.
    writeSiteFile(QStringLiteral("index.htm"), QByteArray(300 << 10, 'i'));
    const ServerSettings s = settingsFor(Protocol::Sftp);
    auto p = publisher(s, &m_yes);
    p->setSpeedLimit(300 << 10);
    UploadQueue queue(p.get());
    QSignalSpy sent(&queue, &UploadQueue::sent);
    QSignalSpy failed(&queue, &UploadQueue::failed);
    QSignalSpy finished(p.get(), &Publisher::finished);
    queue.add(QStringLiteral("index.htm"));
    // Adding to the queue starts its run at once, so the publisher is already busy here.
    QVERIFY(p->isBusy());
    // start returns a job id; the refused run is reported through finished with that id and a busy
    // message.
    const quint64 other = p->start(SyncPlan());
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 10000);
    const SyncResult refused = finished.at(0).at(0).value<SyncResult>();
    QCOMPARE(refused.job, other);
    QCOMPARE(refused.error.message, QStringLiteral("上一项传输尚未结束"));
    // The queue ignores a result that carries another job's id: nothing fails, and the page stays
    // pending until the queue's own run ends.
    QCOMPARE(failed.size(), 0);
    QCOMPARE(queue.pending(), QStringList{QStringLiteral("index.htm")});
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() == 1, 60000);
    QCOMPARE(failed.size(), 0);
    QVERIFY(queue.pending().isEmpty());
    // The second finished belongs to the queue's job, not to the refused one.
    QVERIFY(finished.at(1).at(0).value<SyncResult>().job != other);
    QCOMPARE(readRaw((serverFolder(s) + QStringLiteral("/index.htm")).toUtf8()), QByteArray(300 << 10, 'i'));
}

void TestPublishFaults::queueKeptAcrossRestart()
{
    // A page that failed survives the queue (and the editor): kept in the state folder, not in
    // the site, without the password; a queue made again for the site holds it and sends it.
    const QString stateFile = UploadQueue::stateFileFor(m_site->path());
    // The state file sits in the editor's state folder and not inside the site.
    QVERIFY(stateFile.startsWith(editorStateFolder() + QLatin1Char('/')));
    QVERIFY(!stateFile.startsWith(m_site->path()));
    QFile::remove(stateFile);
    ServerSettings s = settingsFor(Protocol::Ftp);
    ServerSettings nobody = s;
    // A free local port with no listener, so every connection is refused.
    nobody.port = freeLocalPort();
    {
        auto p = publisher(nobody, &m_yes);
        // Built without a publisher; paths added now are only held until setPublisher and retry
        // start sending them.
        UploadQueue queue(nullptr, stateFile);
        QSignalSpy failed(&queue, &UploadQueue::failed);
        queue.add(QStringLiteral("新闻/首页.htm"));
        queue.add(QStringLiteral("index.htm"));
        queue.setPublisher(p.get());
        queue.retry();
        // Both paths fail with Refused; the end of the inner scope then destroys the queue and its
        // publisher.
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() == 2, 30000);
        QCOMPARE(queue.lastError(QStringLiteral("index.htm")).kind, ErrorKind::Refused);
    }
    QFile file(stateFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The saved state does not contain the password.
    QVERIFY(!file.readAll().contains(m_ftp->password().toUtf8()));
    file.close();

    UploadQueue again(nullptr, stateFile);
    // A new queue built from the same file restores both paths in the order they were added, along
    // with the last error, whose message names the refused port.
    QCOMPARE(again.pending(), (QStringList{QStringLiteral("新闻/首页.htm"), QStringLiteral("index.htm")}));
    QCOMPARE(again.lastError(QStringLiteral("index.htm")).kind, ErrorKind::Refused);
    QVERIFY(again.lastError(QStringLiteral("index.htm")).message.contains(QString::number(nobody.port)));
    // Sent when asked to, and then gone from the state folder.
    auto p = publisher(s, &m_yes);
    again.setPublisher(p.get());
    QSignalSpy sent(&again, &UploadQueue::sent);
    // retry with a reachable publisher sends both paths; once nothing is pending, the state file
    // is deleted and a queue built from it is empty.
    again.retry();
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() == 2, 30000);
    QVERIFY(again.pending().isEmpty());
    QVERIFY(!QFile::exists(stateFile));
    QCOMPARE(readRaw((serverFolder(s) + QStringLiteral("/index.htm")).toUtf8()), readRaw(m_site->filePath(QStringLiteral("index.htm")).toUtf8()));
    QCOMPARE(UploadQueue(nullptr, stateFile).pending(), QStringList());
}

#include "tst_publishfaults.moc"
