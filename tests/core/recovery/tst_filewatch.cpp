// Telling a page file changed by another program from one left alone: the bytes decide, a
// file replaced by a rename keeps being watched, a burst of writes is reported once, and what
// the editor does follows from the change and whether the page has unsaved edits.
#include "core/recovery/filewatch.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <utime.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Moves the file's time on, as a rewrite a moment later would.
bool touchLater(const QString &path, int seconds)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    utimbuf times{st.st_atime, st.st_mtime + seconds};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

enum class Outside { Nothing, SameBytes, SameSizeOtherBytes, Longer, Removed, ReplacedByRename, MovedAway };

} // namespace

Q_DECLARE_METATYPE(Outside)
Q_DECLARE_METATYPE(filewatch::Reaction)

class TestFileWatch : public QObject
{
    Q_OBJECT
private slots:
    void compare_data();
    void compare();
    void react_data();
    void react();
    void reportsEachNewStateOnce();
    void followsAFileReplacedByRename();
    void sameBytesAreNoChange();
};

void TestFileWatch::compare_data()
{
    QTest::addColumn<Outside>("outside");
    QTest::addColumn<filewatch::DiskChange>("expected");
    using filewatch::DiskChange;
    QTest::newRow("left alone") << Outside::Nothing << DiskChange::None;
    QTest::newRow("same bytes written again") << Outside::SameBytes << DiskChange::None;
    QTest::newRow("other bytes of the same size") << Outside::SameSizeOtherBytes << DiskChange::Changed;
    QTest::newRow("longer") << Outside::Longer << DiskChange::Changed;
    QTest::newRow("deleted") << Outside::Removed << DiskChange::Removed;
    QTest::newRow("replaced by a rename") << Outside::ReplacedByRename << DiskChange::Changed;
    QTest::newRow("moved away") << Outside::MovedAway << DiskChange::Removed;
}

void TestFileWatch::compare()
{
    QFETCH(Outside, outside);
    QFETCH(filewatch::DiskChange, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    const QByteArray original = "<p>原来的</p>\r\n";
    QVERIFY(writeFile(path, original));
    const FileStamp known = FileStamp::of(path);
    QVERIFY(known.exists);
    QCOMPARE(known.size, original.size());
    QCOMPARE(known.hash, FileStamp::hashOf(original));

    QByteArray after = original;
    switch (outside) {
    case Outside::Nothing: break;
    case Outside::SameBytes: QVERIFY(writeFile(path, original)); QVERIFY(touchLater(path, 5)); break;
    case Outside::SameSizeOtherBytes:
        after[3] = 'P';
        QVERIFY(writeFile(path, after));
        QVERIFY(touchLater(path, 5));
        break;
    case Outside::Longer: after += "more"; QVERIFY(writeFile(path, after)); break;
    case Outside::Removed: QVERIFY(QFile::remove(path)); break;
    case Outside::ReplacedByRename:
        after = "<p>新的</p>";
        QVERIFY(writeFile(path + ".tmp", after));
        QVERIFY(::rename(QFile::encodeName(path + ".tmp").constData(), QFile::encodeName(path).constData()) == 0);
        break;
    case Outside::MovedAway: QVERIFY(QFile::rename(path, dir.filePath("elsewhere.html"))); break;
    }
    FileStamp now;
    QCOMPARE(filewatch::compare(known, path, &now), expected);
    QCOMPARE(now.exists, expected != filewatch::DiskChange::Removed);
    if (now.exists)
        QCOMPARE(now.hash, FileStamp::hashOf(after));
}

void TestFileWatch::react_data()
{
    using filewatch::DiskChange;
    using filewatch::Reaction;
    QTest::addColumn<filewatch::DiskChange>("change");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<filewatch::Reaction>("expected");
    QTest::newRow("no change") << DiskChange::None << true << Reaction::Ignore;
    QTest::newRow("changed, nothing unsaved: reload") << DiskChange::Changed << false << Reaction::Reload;
    QTest::newRow("changed, unsaved edits: ask") << DiskChange::Changed << true << Reaction::Ask;
    QTest::newRow("deleted, nothing unsaved") << DiskChange::Removed << false << Reaction::TellRemoved;
    QTest::newRow("deleted, unsaved edits") << DiskChange::Removed << true << Reaction::TellRemoved;
}

void TestFileWatch::react()
{
    QFETCH(filewatch::DiskChange, change);
    QFETCH(bool, modified);
    QFETCH(filewatch::Reaction, expected);
    QCOMPARE(filewatch::react(change, modified), expected);
}

// Several writes in a row are one report; looking again without a new change reports nothing.
void TestFileWatch::reportsEachNewStateOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    QVERIFY(writeFile(path, "one"));
    FileWatch watch;
    watch.watch(path);
    QSignalSpy spy(&watch, &FileWatch::changedOnDisk);
    for (const QByteArray bytes : {"two", "three", "four!"})
        QVERIFY(writeFile(path, bytes));
    QTRY_VERIFY(!spy.isEmpty());
    QCOMPARE(spy.last()[1].value<FileStamp>().hash, FileStamp::hashOf("four!"));
    const qsizetype reports = spy.size();
    QCOMPARE(watch.check(), filewatch::DiskChange::Changed);
    QCOMPARE(watch.check(), filewatch::DiskChange::Changed);
    QCOMPARE(spy.size(), reports);
    // Taking the file's state as the page's own (a reload) ends the reports.
    watch.watch(path);
    QCOMPARE(watch.check(), filewatch::DiskChange::None);
    QCOMPARE(spy.size(), reports);
}

// A program that writes a new file and renames it over the page takes the watch with the old
// file; the next change is still seen.
void TestFileWatch::followsAFileReplacedByRename()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    QVERIFY(writeFile(path, "first"));
    FileWatch watch;
    watch.watch(path);
    QSignalSpy spy(&watch, &FileWatch::changedOnDisk);
    QVERIFY(writeFile(path + ".new", "second"));
    QVERIFY(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0);
    QTRY_VERIFY(!spy.isEmpty());
    QCOMPARE(spy.last()[0].value<filewatch::DiskChange>(), filewatch::DiskChange::Changed);
    watch.watch(path);
    spy.clear();
    QVERIFY(writeFile(path, "third, in place"));
    QTRY_VERIFY(!spy.isEmpty());
    QCOMPARE(spy.last()[1].value<FileStamp>().hash, FileStamp::hashOf("third, in place"));
    watch.watch(path);
    spy.clear();
    QVERIFY(QFile::remove(path));
    QTRY_VERIFY(!spy.isEmpty());
    QCOMPARE(spy.last()[0].value<filewatch::DiskChange>(), filewatch::DiskChange::Removed);
}

// The same bytes written again are never reported: the first report is the real change after.
void TestFileWatch::sameBytesAreNoChange()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    QVERIFY(writeFile(path, "same"));
    FileWatch watch;
    watch.watch(path);
    QSignalSpy spy(&watch, &FileWatch::changedOnDisk);
    QVERIFY(writeFile(path, "same"));
    QVERIFY(touchLater(path, 3));
    QCOMPARE(watch.check(), filewatch::DiskChange::None);
    QVERIFY(writeFile(path, "different"));
    QTRY_VERIFY(!spy.isEmpty());
    QCOMPARE(spy.first()[1].value<FileStamp>().hash, FileStamp::hashOf("different"));
}

QTEST_MAIN(TestFileWatch)
#include "tst_filewatch.moc"
