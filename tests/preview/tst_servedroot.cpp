#include "preview/servedroot.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using Verdict = ServedRoot::Verdict;
Q_DECLARE_METATYPE(ServedRoot::Verdict)

namespace {

bool writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    return QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/')))) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

} // namespace

// base/site is the root; base/outside and base/site-other lie beside it.
class TestServedRoot : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_base;
    QString m_encodedBase;

    QString at(const QString &relative) const { return m_base + QLatin1Char('/') + relative; }
    bool link(const QString &target, const QString &name) const { return QFile::link(target, at(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_base = QDir(m_dir.path()).canonicalPath();
        m_encodedBase = QString::fromLatin1(QUrl::toPercentEncoding(m_base, "/"));
        for (const char *name : {"outside/secret.txt", "site-other/x.txt", "site/pic.png", "site/css/site.css",
                                 "site/sub/page.html", "site/.secret.txt", "site/.hidden/x.txt",
                                 "site/sub/.git/config", "site/名字 空格.txt", "site/a\\b.txt", "site/own/r.txt",
                                 "site/%2e%2e"})
            QVERIFY(writeFile(at(QString::fromUtf8(name))));
        QVERIFY(QDir().mkpath(at(QStringLiteral("site/folder"))));
        QVERIFY(link(QStringLiteral("../../outside"), QStringLiteral("site/sub/out")));
        QVERIFY(link(QStringLiteral("../../outside/secret.txt"), QStringLiteral("site/sub/secret.txt")));
        QVERIFY(link(QStringLiteral("../css/site.css"), QStringLiteral("site/sub/site.css")));
        QVERIFY(link(QStringLiteral("../.secret.txt"), QStringLiteral("site/sub/plain.txt")));
        QVERIFY(link(QStringLiteral("pic.png"), QStringLiteral("site/.pic.png")));
        QVERIFY(link(QStringLiteral("loop"), QStringLiteral("site/loop")));
        QVERIFY(link(QStringLiteral("site"), QStringLiteral("sitelink")));
    }

    // `path` is a request's percent-encoded path; "@" stands for the base folder.
    void resolve_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("file"); // the real file, for Served

        const QString site = QStringLiteral("site");
        auto row = [&](const char *tag, const QString &root, const char *path, Verdict verdict, const char *file = "") {
            QTest::newRow(tag) << root << QString::fromUtf8(path) << verdict << QString::fromUtf8(file);
        };
        row("file in the root", site, "@/site/pic.png", Verdict::Served, "site/pic.png");
        row("file in a subfolder", site, "@/site/css/site.css", Verdict::Served, "site/css/site.css");
        row("up and down inside", site, "@/site/sub/../css/site.css", Verdict::Served, "site/css/site.css");
        row("encoded dots inside", site, "@/site/sub/%2e%2e/css/site.css", Verdict::Served, "site/css/site.css");
        row("doubled slashes", site, "@/site//css///site.css", Verdict::Served, "site/css/site.css");
        row("backslashes", site, "@/site%5Ccss%5Csite.css", Verdict::Served, "site/css/site.css");
        row("encoded name", site, "@/site/%E5%90%8D%E5%AD%97%20%E7%A9%BA%E6%A0%BC.txt", Verdict::Served, "site/名字 空格.txt");
        row("symlink inside the root", site, "@/site/sub/site.css", Verdict::Served, "site/css/site.css");
        row("root reached through a symlink", QStringLiteral("sitelink"), "@/sitelink/pic.png", Verdict::Served,
            "site/pic.png");
        row("real path of a symlinked root", QStringLiteral("sitelink"), "@/site/pic.png", Verdict::Served,
            "site/pic.png");
        row("root with a trailing slash", QStringLiteral("site/"), "@/site/pic.png", Verdict::Served, "site/pic.png");
        row("literal percent name", site, "@/site/%252e%252e", Verdict::Served, "site/%2e%2e");

        row("absolute path outside", site, "/etc/passwd", Verdict::Outside);
        row("beside the root", site, "@/outside/secret.txt", Verdict::Outside);
        row("name that starts like the root", site, "@/site-other/x.txt", Verdict::Outside);
        row("dots up", site, "@/site/sub/../../outside/secret.txt", Verdict::Outside);
        row("encoded dots up", site, "@/site/sub/%2e%2e/%2E%2E/outside/secret.txt", Verdict::Outside);
        row("encoded slashes up", site, "@/site/sub/..%2f..%2foutside/secret.txt", Verdict::Outside);
        row("backslashes up", site, "@/site/sub/..%5C..%5Coutside%5Csecret.txt", Verdict::Outside);
        row("dots above the top", site, "/../../../../etc/passwd", Verdict::Outside);
        row("symlinked folder leading out", site, "@/site/sub/out/secret.txt", Verdict::Outside);
        row("symlinked file leading out", site, "@/site/sub/secret.txt", Verdict::Outside);
        row("missing file outside", site, "@/outside/none.txt", Verdict::Outside);
        row("the root's parent", site, "@", Verdict::Outside);

        row("hidden file", site, "@/site/.secret.txt", Verdict::Hidden);
        row("hidden folder", site, "@/site/.hidden/x.txt", Verdict::Hidden);
        row("hidden folder deeper", site, "@/site/sub/.git/config", Verdict::Hidden);
        row("encoded hidden name", site, "@/site/%2Esecret.txt", Verdict::Hidden);
        row("symlink to a hidden file", site, "@/site/sub/plain.txt", Verdict::Hidden);
        row("hidden symlink", site, "@/site/.pic.png", Verdict::Hidden);
        row("hidden names above the root count not", QStringLiteral("site/sub/.git"), "@/site/sub/.git/config",
            Verdict::Served, "site/sub/.git/config");

        row("editor's folder", site, "@/site/own/r.txt", Verdict::Private);
        row("editor's folder itself", site, "@/site/own", Verdict::Private);

        row("missing file inside", site, "@/site/none.png", Verdict::Missing);
        row("folder", site, "@/site/folder", Verdict::Missing);
        row("the root itself", site, "@/site/", Verdict::Missing);
        row("backslash in a real name", site, "@/site/a%5Cb.txt", Verdict::Missing);
        row("symlink loop", site, "@/site/loop", Verdict::Missing);
        row("nul byte", site, "@/site/pic.png%00.txt", Verdict::Missing);
        row("broken UTF-8", site, "@/site/%FF.png", Verdict::Missing);
        row("no root", QString(), "@/site/pic.png", Verdict::Missing);
    }
    void resolve()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(Verdict, verdict);
        QFETCH(QString, file);
        const ServedRoot served(root.isEmpty() ? QString() : at(root), {at(QStringLiteral("site/own"))});
        const ServedRoot::Answer answer = served.resolve(path.replace(QLatin1Char('@'), m_encodedBase));
        QCOMPARE(answer.verdict, verdict);
        QCOMPARE(answer.filePath, file.isEmpty() ? QString() : at(file));
    }

    // The recovery, settings and browser-copy folders are refused wherever they are.
    void editorFoldersAreNeverServed()
    {
        const QString site = at(QStringLiteral("mine"));
        qputenv("XDG_STATE_HOME", (site + QStringLiteral("/state")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (site + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (site + QStringLiteral("/cache")).toUtf8());
        qunsetenv("XDG_RUNTIME_DIR");
        for (const char *name : {"mine/state/zantry/recovery/a.journal", "mine/config/zantry/zantry.ini",
                                 "mine/cache/zantry/browser/zantry-page.html", "mine/state/other.txt"})
            QVERIFY(writeFile(at(QString::fromLatin1(name))));
        const ServedRoot root(site);
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(site, "/"));
        QCOMPARE(root.resolve(encoded + QStringLiteral("/state/zantry/recovery/a.journal")).verdict, Verdict::Private);
        QCOMPARE(root.resolve(encoded + QStringLiteral("/config/zantry/zantry.ini")).verdict, Verdict::Private);
        QCOMPARE(root.resolve(encoded + QStringLiteral("/cache/zantry/browser/zantry-page.html")).verdict,
                 Verdict::Private);
        QCOMPARE(root.resolve(encoded + QStringLiteral("/state/other.txt")).verdict, Verdict::Served);
    }

    void holds()
    {
        const ServedRoot root(at(QStringLiteral("site")));
        QVERIFY(root.holds(at(QStringLiteral("site"))));
        QVERIFY(root.holds(at(QStringLiteral("site/sub"))));
        QVERIFY(root.holds(at(QStringLiteral("sitelink/sub"))));
        QVERIFY(!root.holds(at(QStringLiteral("site/sub/out"))));
        QVERIFY(!root.holds(at(QStringLiteral("site-other"))));
        QVERIFY(!root.holds(QStringLiteral("relative/site")));
        QVERIFY(!ServedRoot().holds(at(QStringLiteral("site"))));
    }
};

QTEST_GUILESS_MAIN(TestServedRoot)
#include "tst_servedroot.moc"
