/*
 * Checks planLaunch, which turns command-line arguments and a version string into a LaunchPlan,
 * and launchUsage, whose help text must carry both the Chinese and the English usage lines.
 * plan_data builds one row per argument list. plan feeds each row to planLaunch with version "2.0"
 * and compares the kind, files, line, site and exit code. Output is matched only by its start, and
 * for misuse rows also by its end, which must be the full usage, so the messages can grow without
 * breaking rows.
 */
#include "core/desktop/launchplan.h"
#include <QtTest>

// Lets the enum be stored in a QTest data column and read back by QFETCH.
Q_DECLARE_METATYPE(LaunchPlan::Kind)

class TestLaunchPlan : public QObject
{
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void usageIsBilingual();
};

void TestLaunchPlan::plan_data()
{
    // Every newRow must stream its values in this column order, or the fetches read the wrong
    // fields.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<LaunchPlan::Kind>("kind");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputStart");
    QTest::addColumn<QString>("site");

    using Kind = LaunchPlan::Kind;
    // Only the opening of the usage text; since plan checks prefixes, this is enough for the help
    // rows.
    const QString usage = QStringLiteral("用法：zantry");
    QTest::newRow("nothing") << QStringList() << Kind::Open << QStringList() << 0 << 0 << QString() << QString();
    // Files keep their given order, and a name containing a space stays one entry.
    QTest::newRow("files in order") << QStringList{"a.html", "/tmp/b.asp", "c d.css"} << Kind::Open
                                    << QStringList{"a.html", "/tmp/b.asp", "c d.css"} << 0 << 0 << QString() << QString();
    QTest::newRow("line before file") << QStringList{"--line", "12", "a.html"} << Kind::Open << QStringList{"a.html"} << 12 << 0 << QString() << QString();
    // --line may follow the files and still applies to them.
    QTest::newRow("line after files") << QStringList{"a.html", "b.html", "--line", "3"} << Kind::Open << QStringList{"a.html", "b.html"}
                                      << 3 << 0 << QString() << QString();
    QTest::newRow("line joined") << QStringList{"--line=7", "a.html"} << Kind::Open << QStringList{"a.html"} << 7 << 0 << QString() << QString();
    // After --, words that look like options are taken as file names.
    QTest::newRow("double dash ends options") << QStringList{"--", "--help", "-x"} << Kind::Open << QStringList{"--help", "-x"} << 0 << 0
                                              << QString() << QString();
    // --help wins over any files: they are dropped and the output begins with the usage.
    QTest::newRow("help") << QStringList{"a.html", "--help"} << Kind::Help << QStringList() << 0 << 0 << usage << QString();
    QTest::newRow("short help") << QStringList{"-h"} << Kind::Help << QStringList() << 0 << 0 << usage << QString();
    // The version in the output is the string passed to planLaunch.
    QTest::newRow("version") << QStringList{"--version"} << Kind::Version << QStringList() << 0 << 0 << QStringLiteral("zantry 2.0\n") << QString();
    // --lines is not accepted as --line; unknown options give exit code 2 and an error line
    // followed by the usage.
    QTest::newRow("unknown option") << QStringList{"--lines", "4"} << Kind::Misuse << QStringList() << 0 << 2
                                    << QStringLiteral("zantry: 未知选项 / unknown option: --lines\n用法：") << QString();
    QTest::newRow("unknown short option") << QStringList{"a.html", "-q"} << Kind::Misuse << QStringList() << 0 << 2
                                          << QStringLiteral("zantry: 未知选项 / unknown option: -q") << QString();
    QTest::newRow("line without number") << QStringList{"--line"} << Kind::Misuse << QStringList() << 0 << 2
                                         << QStringLiteral("zantry: --line 需要行号") << QString();
    // The word after --line is taken as the number even when it looks like a file, so a.html is
    // reported, not opened.
    QTest::newRow("line not a number") << QStringList{"--line", "a.html"} << Kind::Misuse << QStringList() << 0 << 2
                                       << QStringLiteral("zantry: 行号无效 / not a line number: a.html") << QString();
    // Line numbers start at 1, so zero and negatives are misuse, whether joined or separate.
    QTest::newRow("line zero") << QStringList{"--line", "0", "a.html"} << Kind::Misuse << QStringList() << 0 << 2
                               << QStringLiteral("zantry: 行号无效") << QString();
    QTest::newRow("line negative") << QStringList{"--line=-3"} << Kind::Misuse << QStringList() << 0 << 2
                                   << QStringLiteral("zantry: 行号无效") << QString();
    // --site consumes the next word as a folder, kept apart from the file list.
    QTest::newRow("site alone") << QStringList{"--site", "/srv/www"} << Kind::Open << QStringList() << 0 << 0 << QString()
                                << QStringLiteral("/srv/www");
    QTest::newRow("site with files") << QStringList{"a.html", "--site", "my site", "b.asp"} << Kind::Open
                                     << QStringList{"a.html", "b.asp"} << 0 << 0 << QString() << QStringLiteral("my site");
    QTest::newRow("site joined, line") << QStringList{"--site=www", "--line", "4", "www/a.html"} << Kind::Open
                                       << QStringList{"www/a.html"} << 4 << 0 << QString() << QStringLiteral("www");
    // With repeated --site only the last folder is kept.
    QTest::newRow("last site wins") << QStringList{"--site", "one", "--site", "two"} << Kind::Open << QStringList() << 0 << 0
                                    << QString() << QStringLiteral("two");
    QTest::newRow("site after double dash is a file") << QStringList{"--", "--site", "x"} << Kind::Open
                                                      << QStringList{"--site", "x"} << 0 << 0 << QString() << QString();
    QTest::newRow("site without folder") << QStringList{"--site"} << Kind::Misuse << QStringList() << 0 << 2
                                         << QStringLiteral("zantry: --site 需要文件夹 / --site needs a folder\n用法：") << QString();
    // An empty joined value counts as no folder at all.
    QTest::newRow("site joined empty") << QStringList{"--site="} << Kind::Misuse << QStringList() << 0 << 2
                                       << QStringLiteral("zantry: --site 需要文件夹") << QString();
    QTest::newRow("site misspelt") << QStringList{"--sites", "x"} << Kind::Misuse << QStringList() << 0 << 2
                                   << QStringLiteral("zantry: 未知选项 / unknown option: --sites") << QString();
}

void TestLaunchPlan::plan()
{
    QFETCH(QStringList, arguments);
    QFETCH(LaunchPlan::Kind, kind);
    QFETCH(QStringList, files);
    QFETCH(int, line);
    QFETCH(int, exitCode);
    QFETCH(QString, outputStart);
    QFETCH(QString, site);

    // The version "2.0" given here is what the version row expects to see in its output.
    const LaunchPlan plan = planLaunch(arguments, QStringLiteral("2.0"));
    QCOMPARE(plan.kind, kind);
    QCOMPARE(plan.files, files);
    QCOMPARE(plan.line, line);
    QCOMPARE(plan.exitCode, exitCode);
    QCOMPARE(plan.site, site);
    // On failure the real output is printed; rows with an empty outputStart place no demand here.
    QVERIFY2(plan.output.startsWith(outputStart), qPrintable(plan.output));
    // Every misuse message must end with the complete usage text.
    if (kind == LaunchPlan::Kind::Misuse)
        QVERIFY(plan.output.endsWith(launchUsage()));
}

void TestLaunchPlan::usageIsBilingual()
{
    const QString usage = launchUsage();
    QVERIFY(usage.contains(QStringLiteral("用法：zantry [--line N] [文件...]")));
    QVERIFY(usage.contains(QStringLiteral("Usage: zantry [--line N] [FILE...]")));
    QVERIFY(usage.contains(QStringLiteral("zantry --site 文件夹 [--line N] [文件...]")));
    QVERIFY(usage.contains(QStringLiteral("zantry --site DIR [--line N] [FILE...]")));
    // Each option must be named in the usage.
    for (const char *option : {"--site DIR", "--line N", "--help", "--version"})
        QVERIFY(usage.contains(QLatin1String(option)));
}

// Runs with a core application, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestLaunchPlan)
#include "tst_launchplan.moc"
