// The publishing module is loaded on first use only, and a module that cannot be loaded is
// reported with the reason instead of failing the editor.
#include "core/publish/credentials.h"
#include "core/publish/publisher.h"
#include "core/publish/publishmodule.h"
#include "core/publish/uploadqueue.h"
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The names of the shared objects mapped into this process.
QStringList mapped()
{
    // Each maps line describes one mapping, and a path, when there is one, ends the line, so the
    // text after the last slash is the file name.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // An unreadable maps file gives an empty list, the same result as nothing mapped.
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.lastIndexOf('/');
        // Anonymous mappings such as heap and stack have no slash and are skipped; a versioned
        // name such as libssl.so.3 is kept whole.
        if (slash >= 0)
            names << QString::fromUtf8(line.mid(slash + 1));
    }
    // A library is mapped in several segments, so its name would otherwise appear more than once.
    names.removeDuplicates();
    return names;
}

QStringList heavyMapped()
{
    // Anchored at the start only, so versioned names still match: libssl.so.3 passes, and so does
    // libcurl-gnutls.so.4 through curl[^.]*.
    static const QRegularExpression heavy(QStringLiteral("^(zantry-publish\\.so|lib(curl[^.]*|ssl|crypto|ssh2|qt6keychain)\\.so)"));
    return mapped().filter(heavy);
}

}

// Slots run in declaration order, and loadedOnFirstUse, which maps the module into the process, is
// declared after every check that it is absent.
class TestPublishModule : public QObject
{
    Q_OBJECT
private slots:
    void nothingLoadedBeforeUse();
    void missingModule();
    void unloadableModule_data();
    void unloadableModule();
    void loadedOnFirstUse();
};

void TestPublishModule::nothingLoadedBeforeUse()
{
    // On failure the message lists the heavy libraries already mapped, so an early load names
    // itself.
    QVERIFY2(heavyMapped().isEmpty(), qPrintable(heavyMapped().join(QLatin1Char(' '))));
    // Settings, a publisher before its first job, a queue that waits for one and the memory
    // of secrets need none of it.
    QTemporaryDir state;
    Publisher publisher(state.path(), ServerSettings());
    publisher.setSecret(QStringLiteral("pa55"));
    UploadQueue queue(nullptr, state.filePath(QStringLiteral("queue.json")));
    queue.add(QStringLiteral("index.htm"));
    Credentials credentials;
    // With the keyring off, store and fetch keep the secret in memory, so found can be answered
    // without the module.
    credentials.setKeyringEnabled(false);
    credentials.store(QStringLiteral("sftp://web@127.0.0.1:22"), QStringLiteral("pa55"), true);
    QSignalSpy found(&credentials, &Credentials::found);
    credentials.fetch(QStringLiteral("sftp://web@127.0.0.1:22"));
    // found arrives through the event loop, so QTRY_COMPARE spins it until the one answer comes.
    QTRY_COMPARE(found.size(), 1);
    // Both the loader's own flag and the process mappings must show that nothing was loaded.
    QVERIFY(!publishmodule::isLoaded());
    QVERIFY2(heavyMapped().isEmpty(), qPrintable(heavyMapped().join(QLatin1Char(' '))));
}

void TestPublishModule::missingModule()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("zantry-publish.so"));
    // Pointing ZANTRY_PUBLISH_MODULE at a file in an empty temporary folder makes instance fail,
    // and the error must name the file and its full path.
    qputenv("ZANTRY_PUBLISH_MODULE", missing.toLocal8Bit());
    QString error;
    QVERIFY(!publishmodule::instance(&error));
    QVERIFY2(error.startsWith(QStringLiteral("发布模块无法载入：找不到 zantry-publish.so")), qPrintable(error));
    QVERIFY2(error.contains(missing), qPrintable(error));

    // Every job says so through its own signal and leaves the publisher free for the next.
    Publisher publisher(dir.path(), ServerSettings());
    QSignalSpy tested(&publisher, &Publisher::connectionTested);
    publisher.testConnection();
    QTRY_COMPARE(tested.size(), 1);
    // Argument 0 of each failure signal carries a PublishError whose message starts with the same
    // load-failure prefix.
    QVERIFY(tested.at(0).at(0).value<PublishError>().message.startsWith(QStringLiteral("发布模块无法载入：")));
    QSignalSpy compareFailed(&publisher, &Publisher::compareFailed);
    // isBusy is false after each failed job, so the next job starts instead of being refused.
    QVERIFY(!publisher.isBusy());
    publisher.compare();
    QTRY_COMPARE(compareFailed.size(), 1);
    QVERIFY(compareFailed.at(0).at(0).value<PublishError>().message.startsWith(QStringLiteral("发布模块无法载入：")));
    QSignalSpy finished(&publisher, &Publisher::finished);
    QVERIFY(!publisher.isBusy());
    const quint64 job = publisher.uploadFiles({QStringLiteral("index.htm")});
    QTRY_COMPARE(finished.size(), 1);
    const SyncResult result = finished.at(0).at(0).value<SyncResult>();
    // uploadFiles returns a job number, and the SyncResult passed to finished carries the same
    // number, tying the failure to this upload.
    QCOMPARE(result.job, job);
    QVERIFY(result.error.message.startsWith(QStringLiteral("发布模块无法载入：")));

    // A queued page stays queued with the reason.
    UploadQueue queue(&publisher);
    QSignalSpy failed(&queue, &UploadQueue::failed);
    queue.add(QStringLiteral("index.htm"));
    QTRY_COMPARE(failed.size(), 1);
    // The failed upload leaves the page in pending, and lastError keeps the reason for each path.
    QCOMPARE(queue.pending(), QStringList{QStringLiteral("index.htm")});
    QVERIFY(queue.lastError(QStringLiteral("index.htm")).message.startsWith(QStringLiteral("发布模块无法载入：")));

    // The keyring cannot be reached either: the secret is asked for and kept in memory.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath(QStringLiteral("no-bus")).toLocal8Bit());
    Credentials credentials;
    // keyringAvailable still answers true; the failure shows only when fetch tries the keyring.
    QVERIFY(credentials.keyringAvailable());
    QSignalSpy keyringFailed(&credentials, &Credentials::keyringFailed);
    QSignalSpy found(&credentials, &Credentials::found);
    credentials.fetch(QStringLiteral("sftp://web@127.0.0.1:22"));
    QTRY_COMPARE(found.size(), 1);
    // Argument 1 of found is the secret, empty here, and keyringFailed fired exactly once with the
    // load failure in its argument 1.
    QCOMPARE(found.at(0).at(1).toString(), QString());
    QCOMPARE(keyringFailed.size(), 1);
    QVERIFY(keyringFailed.at(0).at(1).toString().startsWith(QStringLiteral("发布模块无法载入：")));
    credentials.store(QStringLiteral("sftp://web@127.0.0.1:22"), QStringLiteral("pa55"), true);
    // After the store, cached returns the secret from memory although the keyring never took it.
    QCOMPARE(credentials.cached(QStringLiteral("sftp://web@127.0.0.1:22")), QStringLiteral("pa55"));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("ZANTRY_PUBLISH_MODULE");
    // Both variables are cleared for later tests, and a failed load must not leave isLoaded true.
    QVERIFY(!publishmodule::isLoaded());
}

void TestPublishModule::unloadableModule_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a library") << QByteArray("not a shared object\n") << QStringLiteral("发布模块无法载入：");
    QTest::newRow("cut short") << QByteArray("\x7f" "ELF\x02\x01\x01", 7) << QStringLiteral("发布模块无法载入：");
    // An empty byte array selects the branch that loads a real system library instead of writing a
    // file.
    QTest::newRow("another library") << QByteArray() << QStringLiteral("不是本编辑器这一版的发布模块");
}

void TestPublishModule::unloadableModule()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("zantry-publish.so"));
    if (contents.isEmpty()) {
        // A real shared object without the module's entry point.
        path = QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1");
        if (!QFile::exists(path))
            QSKIP("no libz.so.1 where Debian keeps it");
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed when it leaves this block, before load opens it.
        file.write(contents);
    }
    QString error;
    // load takes the path directly, without the environment variable, and must fail for every row.
    QVERIFY(!publishmodule::load(path, &error));
    // The reason depends on the row: a file that cannot be loaded carries the load-failure prefix,
    // while a library without the entry point gets its own message.
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error)); // and which file
}

void TestPublishModule::loadedOnFirstUse()
{
    QVERIFY(!publishmodule::isLoaded());
    QString error;
    PublishModule *module = publishmodule::instance(&error);
    QVERIFY2(module, qPrintable(error));
    QVERIFY(publishmodule::isLoaded());
    // A second instance call returns the same pointer, so the module is loaded once per process.
    QCOMPARE(publishmodule::instance(&error), module);
    const QStringList heavy = heavyMapped();
    QVERIFY2(heavy.contains(QStringLiteral("zantry-publish.so")), qPrintable(heavy.join(QLatin1Char(' '))));
    // libcurl shows up only now, so the heavy libraries come in with the module.
    QVERIFY2(!heavy.filter(QStringLiteral("libcurl")).isEmpty(), qPrintable(heavy.join(QLatin1Char(' '))));
}

// A core application without a GUI still gives the event loop that QTRY_COMPARE and the queued
// signals need.
QTEST_GUILESS_MAIN(TestPublishModule)
#include "tst_publishmodule.moc"
