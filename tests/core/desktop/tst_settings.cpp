/*
 * Tests Settings, a shared instance bound to an ini file by Settings::useFile, and RecentFiles,
 * which keeps lists of recent paths inside those settings. init binds the settings to a fresh
 * temporary file before each test, and cleanup unbinds them with an empty path before the folder
 * is deleted. Binding the same path again is how these tests model a new start: written and synced
 * values must come back from the file. Unusable files must fall back to the given defaults, and
 * RecentFiles objects on the same settings share and persist their lists.
 */
#include "core/desktop/recentfiles.h"
#include "core/desktop/settings.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void roundTrip();
    void testModeStaysOutOfTheUsersFolder();
    void unusableFile_data();
    void unusableFile();
    void outOfRangeValuesOneByOne();
    void recentOrderAndLimit();
    void recentIgnoresBadEntries();
    void recentSharedAndKept();
    void recentSitesApartAndHoldingFiles();

private:
    void writeFile(const QByteArray &bytes);
    // Path of zantry.ini inside the current test's temporary folder.
    QString m_path;
    // Held by pointer so each test gets a new folder, and reset removes it after the settings are
    // unbound.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath("zantry.ini");
    Settings::useFile(m_path);
}

void TestSettings::cleanup()
{
    Settings::useFile(QString());
    m_dir.reset();
}

// Settings are unbound while the raw bytes are written and rebound afterwards, so later reads see
// exactly this content.
void TestSettings::writeFile(const QByteArray &bytes)
{
    Settings::useFile(QString());
    QFile file(m_path);
    // On failure QVERIFY returns only from this helper; the calling test goes on running with the
    // failure recorded.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    Settings::useFile(m_path);
}

void TestSettings::roundTrip()
{
    Settings &settings = Settings::instance();
    settings.setFlag("view/lineNumbers", true);
    settings.setInteger("font/choice", 3);
    settings.setText("dialogs/open", QStringLiteral("/home/用户/站点"));
    settings.setList("recent/files", {"/a b/1.html", "/c/2.asp"});
    // The explicit length keeps the embedded NUL, which checks that binary values survive the
    // file.
    settings.setBytes("window/geometry", QByteArray("\x00\x01\xFF", 3));
    settings.sync();

    // Binding the same file again reads what sync wrote, as the next start would.
    Settings::useFile(m_path); // as the next start reads it
    Settings &again = Settings::instance();
    QCOMPARE(again.flag("view/lineNumbers", false), true);
    QCOMPARE(again.integer("font/choice", 0, 0, 10), 3);
    QCOMPARE(again.text("dialogs/open"), QStringLiteral("/home/用户/站点"));
    QCOMPARE(again.list("recent/files"), (QStringList{"/a b/1.html", "/c/2.asp"}));
    QCOMPARE(again.bytes("window/geometry"), QByteArray("\x00\x01\xFF", 3));
    // A missing key yields the fallback passed in.
    QCOMPARE(again.text("missing/key", "fallback"), QStringLiteral("fallback"));
}

void TestSettings::testModeStaysOutOfTheUsersFolder()
{
    // Test mode points QStandardPaths at test locations; it is switched off at once so later tests
    // use normal paths.
    QStandardPaths::setTestModeEnabled(true);
    const QString path = Settings::defaultPath();
    QStandardPaths::setTestModeEnabled(false);
    QVERIFY2(path.contains(QLatin1String("qttest")), qPrintable(path));
    QVERIFY(path.endsWith(QLatin1String("/zantry/zantry.ini")));
}

void TestSettings::unusableFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file; "folder": a folder in its place
    QTest::newRow("missing") << QByteArray();
    // The length is given because the bytes contain a NUL.
    QTest::newRow("garbled") << QByteArray("\xFF\xFE\x00[[[view\n=lineNumbers=\x01\x02\n[font\nchoice", 34);
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("a folder") << QByteArray("folder");
}

// Any file the editor cannot use gives the defaults; the first change then writes a good one.
void TestSettings::unusableFile()
{
    QFETCH(QByteArray, content);
    // A folder where the file should be can be neither read nor written, so the reread at the end
    // is skipped for it.
    if (content == "folder") {
        Settings::useFile(QString());
        QVERIFY(QDir(m_dir->path()).mkdir("zantry.ini"));
        Settings::useFile(m_path);
    } else if (!content.isNull()) {
        writeFile(content);
    }
    Settings &settings = Settings::instance();
    // Each getter must return its own default when the file gives nothing.
    QCOMPARE(settings.flag("view/lineNumbers", true), true);
    QCOMPARE(settings.integer("font/choice", 2, 0, 10), 2);
    QCOMPARE(settings.text("dialogs/open", "x"), QStringLiteral("x"));
    QCOMPARE(settings.list("recent/files"), QStringList());

    // A change is visible in memory even when the file cannot take it.
    settings.setInteger("font/choice", 5);
    QCOMPARE(settings.integer("font/choice", 2, 0, 10), 5);
    settings.sync();
    if (content != "folder") {
        Settings::useFile(m_path);
        QCOMPARE(Settings::instance().integer("font/choice", 2, 0, 10), 5);
    }
}

// integer(key, default, min, max) returns the default when the stored value is not a number or
// lies outside min..max. Each key is judged alone: choice=42 exceeds 10 and gives 1, size=abc
// gives 9, points=12 is kept within 6..72 but gives 9 once the minimum is 20.
void TestSettings::outOfRangeValuesOneByOne()
{
    writeFile("[font]\nchoice=42\nsize=abc\npoints=12\n[view]\nlineNumbers=maybe\nwrap=true\n");
    Settings &settings = Settings::instance();
    QCOMPARE(settings.integer("font/choice", 1, 0, 10), 1);
    QCOMPARE(settings.integer("font/size", 9, 6, 72), 9);
    QCOMPARE(settings.integer("font/points", 9, 6, 72), 12);
    QCOMPARE(settings.integer("font/points", 9, 20, 72), 9);
    // "maybe" is not a flag, so the default false comes back, while wrap=true is still read.
    QCOMPARE(settings.flag("view/lineNumbers", false), false);
    QCOMPARE(settings.flag("view/wrap", false), true);
}

void TestSettings::recentOrderAndLimit()
{
    RecentFiles recent(Settings::instance());
    // Twelve additions leave ten paths, newest first (page12 down to page3), and the later size
    // check requires ten to equal RecentFiles::Limit.
    for (int i = 1; i <= 12; ++i)
        recent.add(QStringLiteral("/site/page%1.html").arg(i));
    QStringList expected;
    for (int i = 12; i > 2; --i)
        expected.append(QStringLiteral("/site/page%1.html").arg(i));
    QCOMPARE(recent.paths(), expected);

    recent.add("/site/page7.html"); // again: moves to the top, no repeat
    QCOMPARE(recent.paths().first(), QStringLiteral("/site/page7.html"));
    QCOMPARE(recent.paths().count(QStringLiteral("/site/page7.html")), 1);
    QCOMPARE(recent.paths().size(), RecentFiles::Limit);

    // Paths are normalised before comparison, so this spelling and the plain one count as one
    // entry.
    recent.add("/site/./sub/../page3.html"); // the same file by another spelling
    recent.add("/site/page3.html");
    QCOMPARE(recent.paths().count(QStringLiteral("/site/page3.html")), 1);

    recent.remove("/site/page3.html");
    QVERIFY(!recent.paths().contains(QStringLiteral("/site/page3.html")));
    recent.clear();
    QCOMPARE(recent.paths(), QStringList());
    // The caption keeps only the last folder and the file name.
    QCOMPARE(RecentFiles::caption("/home/u/site/index.html"), QStringLiteral("site/index.html"));
}

void TestSettings::recentIgnoresBadEntries()
{
    // Only absolute, non-empty paths are kept, each once; the spaces after the commas do not reach
    // the stored paths.
    writeFile("[recent]\nfiles=/a.html, relative.html, , /a.html, /b.html\n");
    RecentFiles recent(Settings::instance());
    QCOMPARE(recent.paths(), (QStringList{"/a.html", "/b.html"}));
}

void TestSettings::recentSharedAndKept()
{
    {
        // Two RecentFiles on one settings share the list: an add through either emits changed on
        // the other and shows up there.
        RecentFiles first(Settings::instance());
        RecentFiles second(Settings::instance());
        QSignalSpy spy(&second, &RecentFiles::changed);
        first.add("/site/a.html");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(second.paths(), QStringList{"/site/a.html"});
        second.add("/site/b.html");
        QCOMPARE(first.paths(), (QStringList{"/site/b.html", "/site/a.html"}));
        Settings::instance().sync();
    }
    // After sync and a rebind, the list comes back in the same order.
    Settings::useFile(m_path);
    RecentFiles restarted(Settings::instance());
    QCOMPARE(restarted.paths(), (QStringList{"/site/b.html", "/site/a.html"}));
}

void TestSettings::recentSitesApartAndHoldingFiles()
{
    RecentFiles files(Settings::instance());
    // The sites list lives under its own key, so adding sites neither changes the file list nor
    // signals it.
    RecentFiles sites(Settings::instance(), RecentFiles::SitesKey);
    QSignalSpy fileChanges(&files, &RecentFiles::changed);
    sites.add("/www/shop");
    sites.add("/www/shop/news");
    // The trailing slash is dropped from the stored path.
    sites.add("/www/shopping/");
    QCOMPARE(fileChanges.count(), 0);
    QCOMPARE(files.paths(), QStringList());
    QCOMPARE(sites.paths(), (QStringList{"/www/shopping", "/www/shop/news", "/www/shop"}));
    // The innermost site that holds the file; a name that only starts alike is not inside.
    QCOMPARE(sites.folderHolding("/www/shop/news/2024/a.html"), QStringLiteral("/www/shop/news"));
    QCOMPARE(sites.folderHolding("/www/shop/index.html"), QStringLiteral("/www/shop"));
    QCOMPARE(sites.folderHolding("/www/shopping/a.html"), QStringLiteral("/www/shopping"));
    QCOMPARE(sites.folderHolding("/www/shop2/a.html"), QString());
    // The site folder does not hold itself.
    QCOMPARE(sites.folderHolding("/www/shop"), QString());
    // The file path is normalised before it is matched against the sites.
    QCOMPARE(sites.folderHolding("/www/shop/../shopping/b.html"), QStringLiteral("/www/shopping"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
