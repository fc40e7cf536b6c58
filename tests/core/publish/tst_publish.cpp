// Upload and sync against real servers: every byte arrives, nothing unasked is overwritten or deleted.
#include "publishfixture.h"

class TestPublish : public PublishFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { startServers(); }
    void cleanupTestCase() { stopServers(); }
    // Each test starts from a new local site and drops it afterwards, while the servers stay up
    // for the whole run.
    void init() { freshSite(); }
    void cleanup() { dropSite(); }
    void syncIsByteExact_data();
    void syncIsByteExact();
    void deletionOnlyWhenTicked();
    void conflictNotOverwritten();
    void uploadOneFile();
    void uploadOnSaveQueue();
};

void TestPublish::syncIsByteExact_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<Encoding>("encoding");
    QTest::newRow("sftp") << Protocol::Sftp << Encoding::Utf8;
    // Same protocol as the first row, but with remote names encoded in GBK instead of UTF-8; the
    // non-ASCII page names in the site exercise that path.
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
    // A fresh site holds five files and the server holds none, so the comparison plans five
    // uploads, all ticked by default.
    compare(*p, &plan);
    QCOMPARE(plan.count(SyncAction::Kind::Upload), 5);
    QCOMPARE(plan.tickedCount(), 5);
    SyncResult result;
    run(*p, plan, &result);
    // On failure, prints the run's error together with the first failed file's error.
    QVERIFY2(result.ok(), qPrintable(result.error.message + (result.failed.isEmpty() ? QString() : result.failed.first().error.message)));
    QCOMPARE(result.uploaded, 5);
    verifyServerHasSite(s);
    QVERIFY(!progress.isEmpty());
    // The last progress report gives five files and equal sent and total byte counts, so the run
    // reached its end.
    const QList<QVariant> last = progress.last();
    QCOMPARE(last.at(0).toInt(), 5);
    QCOMPARE(last.at(2).toLongLong(), last.at(3).toLongLong());

    // An unchanged site sends nothing, even after the files' times change.
    {
        // Moves only the modification time of index.htm a minute ahead and leaves its bytes alone;
        // the comparison must still find nothing, so it cannot rest on times alone.
        QFile touched(m_site->filePath(QStringLiteral("index.htm")));
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    compare(*p, &plan);
    // On failure, shows the first unexpected action's path followed by its reason number.
    QVERIFY2(plan.isEmpty(), qPrintable(plan.actions.isEmpty() ? QString() : plan.actions.first().path + QString::number(int(plan.actions.first().reason))));

    // A changed page goes up again, alone.
    writeSiteFile(QStringLiteral("新闻/首页.htm"), gb2312(QStringLiteral("<p>更新</p>\r\n")));
    // The page was rewritten with bytes from the gb2312 helper, so its content differs and it must
    // be the only action, with reason Changed.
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
    // Publishes the whole site first, so the server holds css/main.css.
    compare(*p, &plan);
    run(*p, plan, &result);
    QVERIFY(result.ok());
    const QString onServer = serverFolder(s) + QStringLiteral("/css/main.css");
    QVERIFY(QFile::exists(onServer));
    // Removing the local copy makes the comparison offer a remote delete, but unticked.
    QVERIFY(QFile::remove(m_site->filePath(QStringLiteral("css/main.css"))));
    compare(*p, &plan);
    QCOMPARE(plan.actions.size(), 1);
    QCOMPARE(int(plan.actions[0].kind), int(SyncAction::Kind::DeleteRemote));
    QVERIFY(!plan.actions[0].ticked);
    // Running the plan as offered deletes nothing and leaves the server file in place.
    run(*p, plan, &result);
    QCOMPARE(result.deleted, 0);
    QVERIFY(QFile::exists(onServer));
    compare(*p, &plan);
    QCOMPARE(plan.actions.size(), 1); // still offered
    // setTicked finds the action by path and returns true when one exists; only after this tick
    // does the run delete.
    QVERIFY(plan.setTicked(QStringLiteral("css/main.css"), true));
    run(*p, plan, &result);
    QVERIFY(result.ok());
    QCOMPARE(result.deleted, 1);
    QVERIFY(!QFile::exists(onServer));
    compare(*p, &plan);
    // With the file gone on both sides, nothing is left to plan.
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
        // Rewrites the server copy behind the publisher's back; the local copy is edited next, so
        // both sides changed since the last sync.
        QFile f(onServer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("edited on the server by someone else\n");
    }
    writeSiteFile(QStringLiteral("index.htm"), "<p>edited here</p>\r\n");
    compare(*p, &plan);
    QCOMPARE(plan.actions.size(), 1);
    // Changes on both sides give a Conflict action, unticked, and running it as offered uploads
    // nothing.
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
    // uploadFiles sends named files without a plan and reports through finished; it also refuses
    // the conflicting page, with a Conflict error.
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
    // Sends a single page with a non-ASCII path on a fresh site without any comparison, then
    // checks that the server bytes equal the local ones.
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
    // No action for the page means the single upload was recorded just as a synced one would be.
    QVERIFY(!std::any_of(plan.actions.begin(), plan.actions.end(), [](const SyncAction &a) { return a.path == QStringLiteral("新闻/首页.htm"); }));
}

void TestPublish::uploadOnSaveQueue()
{
    const ServerSettings s = settingsFor(Protocol::Ftp);
    auto p = publisher(s, &m_yes);
    // The queue drives the publisher: each added path is uploaded and reported through sent, or
    // through failed while it stays pending.
    UploadQueue queue(p.get());
    QSignalSpy sent(&queue, &UploadQueue::sent);
    QSignalSpy failed(&queue, &UploadQueue::failed);
    queue.add(QStringLiteral("index.htm"));
    queue.add(QStringLiteral("css/main.css"));
    // Two paths added give two sent signals and an empty pending list.
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, 60000);
    QVERIFY(queue.pending().isEmpty());
    QVERIFY(QFile::exists(serverFolder(s) + QStringLiteral("/css/main.css")));
    // Changed on the server meanwhile: it stays queued, with its reason, and is not overwritten.
    {
        // Same conflict setup as above, but through the queue: the path stays pending with a
        // Conflict error, the server keeps its bytes, and sent does not grow.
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

QTEST_MAIN(TestPublish)
#include "tst_publish.moc"
