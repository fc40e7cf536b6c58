#include "core/desktop/launchplan.h"
#include <QtTest>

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
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<LaunchPlan::Kind>("kind");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputStart");

    using Kind = LaunchPlan::Kind;
    const QString usage = QStringLiteral("用法：zantry");
    QTest::newRow("nothing") << QStringList() << Kind::Open << QStringList() << 0 << 0 << QString();
    QTest::newRow("files in order") << QStringList{"a.html", "/tmp/b.asp", "c d.css"} << Kind::Open
                                    << QStringList{"a.html", "/tmp/b.asp", "c d.css"} << 0 << 0 << QString();
    QTest::newRow("line before file") << QStringList{"--line", "12", "a.html"} << Kind::Open << QStringList{"a.html"} << 12 << 0 << QString();
    QTest::newRow("line after files") << QStringList{"a.html", "b.html", "--line", "3"} << Kind::Open << QStringList{"a.html", "b.html"}
                                      << 3 << 0 << QString();
    QTest::newRow("line joined") << QStringList{"--line=7", "a.html"} << Kind::Open << QStringList{"a.html"} << 7 << 0 << QString();
    QTest::newRow("double dash ends options") << QStringList{"--", "--help", "-x"} << Kind::Open << QStringList{"--help", "-x"} << 0 << 0
                                              << QString();
    QTest::newRow("help") << QStringList{"a.html", "--help"} << Kind::Help << QStringList() << 0 << 0 << usage;
    QTest::newRow("short help") << QStringList{"-h"} << Kind::Help << QStringList() << 0 << 0 << usage;
    QTest::newRow("version") << QStringList{"--version"} << Kind::Version << QStringList() << 0 << 0 << QStringLiteral("zantry 2.0\n");
    QTest::newRow("unknown option") << QStringList{"--lines", "4"} << Kind::Misuse << QStringList() << 0 << 2
                                    << QStringLiteral("zantry: 未知选项 / unknown option: --lines\n用法：");
    QTest::newRow("unknown short option") << QStringList{"a.html", "-q"} << Kind::Misuse << QStringList() << 0 << 2
                                          << QStringLiteral("zantry: 未知选项 / unknown option: -q");
    QTest::newRow("line without number") << QStringList{"--line"} << Kind::Misuse << QStringList() << 0 << 2
                                         << QStringLiteral("zantry: --line 需要行号");
    QTest::newRow("line not a number") << QStringList{"--line", "a.html"} << Kind::Misuse << QStringList() << 0 << 2
                                       << QStringLiteral("zantry: 行号无效 / not a line number: a.html");
    QTest::newRow("line zero") << QStringList{"--line", "0", "a.html"} << Kind::Misuse << QStringList() << 0 << 2
                               << QStringLiteral("zantry: 行号无效");
    QTest::newRow("line negative") << QStringList{"--line=-3"} << Kind::Misuse << QStringList() << 0 << 2
                                   << QStringLiteral("zantry: 行号无效");
}

void TestLaunchPlan::plan()
{
    QFETCH(QStringList, arguments);
    QFETCH(LaunchPlan::Kind, kind);
    QFETCH(QStringList, files);
    QFETCH(int, line);
    QFETCH(int, exitCode);
    QFETCH(QString, outputStart);

    const LaunchPlan plan = planLaunch(arguments, QStringLiteral("2.0"));
    QCOMPARE(plan.kind, kind);
    QCOMPARE(plan.files, files);
    QCOMPARE(plan.line, line);
    QCOMPARE(plan.exitCode, exitCode);
    QVERIFY2(plan.output.startsWith(outputStart), qPrintable(plan.output));
    if (kind == LaunchPlan::Kind::Misuse)
        QVERIFY(plan.output.endsWith(launchUsage()));
}

void TestLaunchPlan::usageIsBilingual()
{
    const QString usage = launchUsage();
    QVERIFY(usage.contains(QStringLiteral("用法：zantry [--line N] [文件...]")));
    QVERIFY(usage.contains(QStringLiteral("Usage: zantry [--line N] [FILE...]")));
    for (const char *option : {"--line N", "--help", "--version"})
        QVERIFY(usage.contains(QLatin1String(option)));
}

QTEST_GUILESS_MAIN(TestLaunchPlan)
#include "tst_launchplan.moc"
