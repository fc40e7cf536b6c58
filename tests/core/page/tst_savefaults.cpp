// Saving a page where the disk says no: each failure is shown with the file's name and the
// system's reason, the page stays as it was and still counts as modified, and nothing on
// disk changes. Saves that succeed keep the file's permissions and its symbolic links.
//
// A root user writes through any permission, so read-only folders and full disks are
// real mounts: those rows run again in a child process with a private mount namespace
// (unshare), where the test mounts a small tmpfs of its own.
#include "core/page/maincommondialog.h"
#include "core/page/pagebuffer.h"
#include "core/page/pagedocument.h"
#include "core/pagefile/pagefile.h"
#include "support/foldersnapshot.h"
#include "support/privatemounts.h"
#include "support/scripteddialogs.h"
#include <Qsci/qsciscintilla.h>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray OldPage = "<p>old page</p>\r\n";

enum class Disk {
    Ordinary,
    ReadOnly, // a tmpfs remounted read-only once the old page is on it
    Full,     // a small tmpfs filled up after the old page was written
};

enum class Target {
    ExistingPage, // page.html on the disk holds the old page
    NewFile,      // new.html on the disk does not exist yet
    LinkOnDisk,   // link.html beside the disk points to page.html on it
};

struct PartWayProbe
{
    PartWayProbe() { pagefile::setWriteProbe([](qint64 offset) { return offset < 2 * pagefile::kWriteBlockSize; }); }
    ~PartWayProbe() { pagefile::setWriteProbe(nullptr); }
};

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Everything a save goes through, on a page larger than several write blocks.
struct Fixture
{
    QsciScintilla editor;
    PageBuffer page{&editor};
    ScriptedDialogs seam;
    MainCommonDialog common{seam};
    PageDocument document{page, common, seam};

    Fixture()
    {
        document.insertTemplate(templates::Kind::Html);
        QString body;
        for (int i = 0; i < 6000; ++i)
            body += QStringLiteral("<p>第%1段：中文与 ASCII &amp; \"引号\"</p>\r\n").arg(i);
        page.InsertAtCaret(body);
    }

    QByteArray savedBytes() const
    {
        QByteArray bytes;
        pagefile::encode(page.GetText(), page.format(), &bytes, nullptr);
        return bytes;
    }
};

} // namespace

Q_DECLARE_METATYPE(Disk)
Q_DECLARE_METATYPE(Target)

class TestSaveFaults : public QObject
{
    Q_OBJECT
private slots:
    void failedSave_data();
    void failedSave();
    void savedFileKeepsItsKind_data();
    void savedFileKeepsItsKind();

private:
    void runInPrivateMounts();
};

void TestSaveFaults::failedSave_data()
{
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("partWay"); // the write fails after two blocks went to disk
    QTest::addColumn<QString>("reason"); // what the warning says beside the name

    // An existing file is refused before anything is written, in Qt's own words.
    const QString notWritable = QStringLiteral("is not writable");
    const QString readOnly = qt_error_string(EROFS);
    const QString full = qt_error_string(ENOSPC);
    QTest::newRow("read-only folder, page exists") << Disk::ReadOnly << Target::ExistingPage << false << notWritable;
    QTest::newRow("read-only folder, new file") << Disk::ReadOnly << Target::NewFile << false << readOnly;
    QTest::newRow("link into a read-only folder") << Disk::ReadOnly << Target::LinkOnDisk << false << notWritable;
    QTest::newRow("full disk, page exists") << Disk::Full << Target::ExistingPage << false << full;
    QTest::newRow("full disk, new file") << Disk::Full << Target::NewFile << false << full;
    QTest::newRow("fails part-way, page exists") << Disk::Ordinary << Target::ExistingPage << true << full;
    QTest::newRow("fails part-way, through a link") << Disk::Ordinary << Target::LinkOnDisk << true << full;
}

void TestSaveFaults::failedSave()
{
    QFETCH(Disk, disk);
    QFETCH(Target, target);
    QFETCH(bool, partWay);
    QFETCH(QString, reason);
    if (disk != Disk::Ordinary && !inPrivateMounts()) {
        runInPrivateMounts();
        return;
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString diskPath = dir.filePath("disk");
    QVERIFY(QDir(dir.path()).mkdir("disk"));
    std::optional<SmallDisk> mount;
    if (disk != Disk::Ordinary) {
        mount.emplace(diskPath, disk == Disk::Full ? 128 : 512);
        QVERIFY2(mount->mounted(), qPrintable("cannot mount a tmpfs: " + mount->error()));
    }

    const QString pagePath = diskPath + "/page.html";
    QVERIFY(writeAll(pagePath, OldPage));
    QCOMPARE(::chmod(QFile::encodeName(pagePath).constData(), 0640), 0);
    QString path = pagePath;
    if (target == Target::NewFile)
        path = diskPath + "/new.html";
    else if (target == Target::LinkOnDisk) {
        path = dir.filePath("link.html");
        QVERIFY(QFile::link("disk/page.html", path));
    }
    if (disk == Disk::Full)
        fillDisk(diskPath + "/filler");
    if (disk == Disk::ReadOnly)
        QVERIFY2(mount->makeReadOnly(), qPrintable(qt_error_string(errno)));

    Fixture f;
    QVERIFY(f.savedBytes().size() > 3 * pagefile::kWriteBlockSize);
    const QByteArray page = f.page.GetText();
    const QStringList before = folderSnapshot(dir.path());
    f.seam.expectSaveFile(path).expectWarning();
    bool saved = true;
    if (partWay) {
        const PartWayProbe probe;
        saved = f.document.SavePage();
    } else {
        saved = f.document.SavePage();
    }
    QVERIFY(!saved);
    QVERIFY(f.seam.verifyDone());

    const ScriptedDialogs::Call &warning = f.seam.lastCall();
    QVERIFY2(warning.text.contains(path), qPrintable(warning.text));
    QVERIFY2(warning.text.contains(reason), qPrintable(warning.text));
    QVERIFY(!warning.title.isEmpty());
    QCOMPARE(f.page.GetText(), page);
    QCOMPARE(f.page.Modified(), 1);
    QCOMPARE(f.common.fileName(), QString());
    // Not a byte, mode or link changed, and no temporary file was left behind.
    QCOMPARE(folderSnapshot(dir.path()), before);
}

// Runs the current row again in a child process that has a mount namespace of its own.
void TestSaveFaults::runInPrivateMounts()
{
    const PrivateMountsRun run = runRowInPrivateMounts(QStringLiteral("TestSaveFaults"));
    if (!run.skipped.isEmpty())
        QSKIP(qPrintable(run.skipped));
    QVERIFY2(run.passed, qPrintable(run.output));
}

void TestSaveFaults::savedFileKeepsItsKind_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("owner only, 0600") << 0600 << false;
    QTest::newRow("executable, 0755") << 0755 << false;
    QTest::newRow("through a relative symbolic link") << 0640 << true;
}

void TestSaveFaults::savedFileKeepsItsKind()
{
    QFETCH(int, mode);
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString pagePath = dir.filePath("real/page.html");
    QVERIFY(writeAll(pagePath, OldPage));
    QCOMPARE(::chmod(QFile::encodeName(pagePath).constData(), mode_t(mode)), 0);
    const QString linkPath = dir.filePath("link.html");
    if (throughLink)
        QVERIFY(QFile::link("real/page.html", linkPath));

    Fixture f;
    f.seam.expectSaveFile(throughLink ? linkPath : pagePath);
    QVERIFY(f.document.SavePage());
    QVERIFY(f.seam.verifyDone());
    QCOMPARE(f.page.Modified(), 0);
    QCOMPARE(readAll(pagePath), f.savedBytes());
    QCOMPARE(int(modeOf(pagePath)), mode);
    QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"page.html"});
    if (throughLink) {
        QVERIFY(QFileInfo(linkPath).isSymLink());
        QCOMPARE(QFile::symLinkTarget(linkPath), pagePath);
    }
}

QTEST_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
