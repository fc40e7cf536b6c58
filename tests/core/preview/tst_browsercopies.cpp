/*
 * Checks where the browser-copy folder goes and that it ends up private. The runtime folder is
 * chosen only when its mode shuts out others, and the cache folder otherwise. An existing folder
 * open to others is narrowed to 0700. A symlink put in the cache folder's place makes makeFolder
 * fail without touching the link's target. All tests share one temporary folder, and init resets
 * the environment before each.
 */
#include "core/preview/browsercopies.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// lstat reports a symlink itself rather than its target. Only the permission bits are kept, and -1
// means lstat failed, for example because the path is absent.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

class TestBrowserCopies : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString cache() const { return m_dir.filePath(QStringLiteral("cache/zantry/browser")); }

private slots:
    void init()
    {
        // Runs before each test, so the user's real cache and runtime folders are never used and
        // one test's runtime setting does not reach the next.
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toLocal8Bit());
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // The runtime folder only when nobody else can enter it; the user's cache otherwise.
    void folderChoice_data()
    {
        QTest::addColumn<QString>("runtime"); // under the temporary folder; empty: not set
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("usesRuntime");
        QTest::newRow("private runtime folder") << "run" << 0700 << true;
        QTest::newRow("runtime folder open to others") << "open" << 0755 << false;
        QTest::newRow("no runtime folder") << QString() << 0 << false;
        QTest::newRow("missing runtime folder") << "missing" << -1 << false;
    }
    void folderChoice()
    {
        QFETCH(QString, runtime);
        QFETCH(int, mode);
        QFETCH(bool, usesRuntime);
        const QString path = m_dir.filePath(runtime);
        // A mode of -1 leaves the runtime folder uncreated, and an empty name leaves
        // XDG_RUNTIME_DIR unset.
        if (mode >= 0 && !runtime.isEmpty())
            QVERIFY(QDir().mkpath(path) && setMode(path, mode));
        if (!runtime.isEmpty())
            qputenv("XDG_RUNTIME_DIR", path.toLocal8Bit());
        QCOMPARE(browsercopies::folder(), usesRuntime ? path + QStringLiteral("/zantry") : cache());
        QString error;
        QVERIFY2(browsercopies::makeFolder(&error), qPrintable(error));
        // Whichever folder was chosen ends up 0700, whether it was made new or narrowed from 0755.
        QCOMPARE(modeOf(browsercopies::folder()), 0700);
    }

    void folderOpenToOthersIsClosed()
    {
        // An existing cache folder that others can enter must be narrowed, not refused.
        QVERIFY(QDir().mkpath(cache()) && setMode(cache(), 0755));
        QString error;
        QVERIFY2(browsercopies::makeFolder(&error), qPrintable(error));
        QCOMPARE(modeOf(cache()), 0700);
    }

    // Someone else's symlink in its place is not followed.
    void symlinkInItsPlaceIsRefused()
    {
        QDir(cache()).removeRecursively();
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere) && setMode(elsewhere, 0755));
        QVERIFY(QFile::link(elsewhere, cache()));
        QString error;
        // makeFolder must fail, and its error message is compared exactly, path included.
        QVERIFY(!browsercopies::makeFolder(&error));
        QCOMPARE(error, cache() + QStringLiteral(" 不是你自己的文件夹"));
        // The target keeps 0755, so makeFolder did not chmod through the link. The link is then
        // removed so that later tests find the cache path free.
        QCOMPARE(modeOf(elsewhere), 0755);
        QFile::remove(cache());
    }
};

QTEST_GUILESS_MAIN(TestBrowserCopies)
#include "tst_browsercopies.moc"
