// The kept copy of a page: what is written replays to the page byte for byte, a journal cut
// short or damaged anywhere gives an earlier state of the page or nothing (never anything
// else), copies of live editors are never taken, and a full disk is reported once while the
// page goes on being kept in memory until the disk has room again.
//
// A snapshot due at the timer is written by a thread of its own: edits made meanwhile follow
// it exactly once, a discard or the end of the journal while it is written leaves things as
// they would be without that thread, and one snapshot is written at a time.
//
// The full-disk rows run again in a child process with a private mount namespace (unshare)
// and a small tmpfs of its own, as the save-fault tests do.
#include "core/recovery/filewatch.h"
#include "core/recovery/recoveryjournal.h"
#include "core/recovery/recoveryoffer.h"
#include "core/recovery/recoverystore.h"
#include "support/privatemounts.h"
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A page held as plain bytes, feeding its changes to a journal as the page session would.
struct Page
{
    QByteArray text;
    qint64 anchor = 0;
    qint64 caret = 0;
    QList<QByteArray> states; // every text the page went through
    bool keepStates = true;   // off for large pages

    RecoveryJournal::Source source()
    {
        return {[this] { return text; }, [this] { return anchor; }, [this] { return caret; }};
    }

    void replace(RecoveryJournal &journal, qint64 position, qint64 removed, const QByteArray &inserted)
    {
        PageChange change;
        change.position = position;
        change.removed = text.mid(position, removed);
        change.inserted = inserted;
        text.replace(position, removed, inserted);
        caret = anchor = position + inserted.size();
        if (keepStates)
            states.append(text);
        journal.recordChange(change);
    }

    // One edit of the kinds a user makes: typing runs, backspace, deleting a selection,
    // pasting a block, NULs and bytes that are not UTF-8.
    void randomEdit(RecoveryJournal &journal, QRandomGenerator &random)
    {
        const qint64 length = text.size();
        const qint64 at = length ? random.bounded(length + 1) : 0;
        switch (random.bounded(6)) {
        case 0: // type a few characters one at a time
            for (int i = 0, n = random.bounded(1, 8); i < n; ++i)
                replace(journal, at + i, 0, QByteArray(1, char('a' + random.bounded(26))));
            break;
        case 1: // backspace
            if (at > 0)
                replace(journal, at - 1, 1, {});
            break;
        case 2: // delete a selection
            replace(journal, at, qMin<qint64>(random.bounded(40), length - at), {});
            break;
        case 3:
            replace(journal, at, 0, QByteArray("中文\r\n<p>") + QByteArray(1, '\0') + "\xff\xfe");
            break;
        case 4: // replace a selection with a pasted block
            replace(journal, at, qMin<qint64>(random.bounded(10), length - at), QByteArray(random.bounded(200, 3000), 'x'));
            break;
        default: // type and take back what was typed
            replace(journal, at, 0, "ab");
            replace(journal, at + 1, 1, {});
            replace(journal, at, 1, {});
            break;
        }
    }
};

quint64 inodeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RecoveryHeader someHeader()
{
    RecoveryHeader h;
    h.path = QStringLiteral("/站点/index.html");
    h.format.encoding = "UTF-8";
    h.format.utf8Bom = true;
    h.fileSize = 1234;
    h.fileMtimeNs = 1'700'000'000'123'456'789;
    h.fileHash = QByteArray(20, '\x5a');
    return h;
}

// A journal written in several flushes, with the page's state and the journal's size after each.
struct WrittenJournal
{
    QByteArray bytes;
    QList<qint64> flushEnds;
    QList<QByteArray> flushStates;
    QList<QByteArray> allStates;
};

WrittenJournal writeJournal(const QString &folder, quint32 seed, int flushes, const QByteArray &start)
{
    WrittenJournal w;
    Page page;
    page.text = start;
    page.states.append(start);
    RecoveryJournal journal(folder, page.source());
    journal.setHeader(someHeader());
    journal.keep();
    QRandomGenerator random(seed);
    for (int f = 0; f < flushes; ++f) {
        for (int i = 0, n = random.bounded(1, 6); i < n; ++i)
            page.randomEdit(journal, random);
        if (!journal.flush())
            return w;
        w.flushEnds.append(QFileInfo(journal.journalPath()).size());
        w.flushStates.append(page.text);
    }
    w.bytes = readAll(journal.journalPath());
    w.allStates = page.states;
    journal.discard();
    return w;
}

// A page large enough that writing it takes a while: Chinese, CR LF, NULs, bytes that are not UTF-8.
QByteArray bigPage()
{
    const QByteArray piece = QByteArray("<p>中文段落 some text</p>\r\n") + QByteArray(1, '\0') + "\xff\xfe\n";
    return piece.repeated(6 * 1024 * 1024 / piece.size());
}

// Holds the journal's writer thread at its start until released, and counts the writers.
struct WriterGate
{
    QSemaphore entered;
    QSemaphore go;
    std::atomic<bool> hold{true};
    std::atomic<int> runs{0};
    std::atomic<int> inside{0};
    std::atomic<int> most{0}; // writers at once

    std::function<void()> hook()
    {
        return [this] {
            ++runs;
            const int now = ++inside;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            entered.release();
            if (hold)
                go.acquire();
            --inside;
        };
    }
    // Until a writer has come to the gate, turning the event loop so that the timer comes.
    bool waitForWriter()
    {
        return QTest::qWaitFor([this] { return entered.tryAcquire(); }, 10000);
    }
    // Lets the held writer and every later one go.
    void open()
    {
        hold = false;
        go.release();
    }
};

// Whether a second writer starts within the time the timer needs to come again (it must not
// while one is held).
bool secondWriterStarts(const WriterGate &gate)
{
    return QTest::qWaitFor([&] { return gate.runs > 1; }, RecoveryJournal::FlushDelay * 3 / 2);
}

// A recovery folder on a small tmpfs of its own (in a private mount namespace).
struct SmallRecoveryFolder
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("recovery");
    const bool made = QDir().mkpath(folder);
    SmallDisk disk{folder, 256};
};

// A large page whose journal's first snapshot, due at the timer, is held on its writer thread.
struct HeldSnapshot
{
    QTemporaryDir dir;
    Page page;
    WriterGate gate;
    std::unique_ptr<RecoveryJournal> journal;

    HeldSnapshot()
    {
        page.keepStates = false;
        page.text = bigPage();
        journal = std::make_unique<RecoveryJournal>(dir.path(), page.source());
        journal->setWriterHook(gate.hook());
    }
    // A test that stops early must not leave the journal's end waiting on a held writer.
    ~HeldSnapshot()
    {
        gate.open();
        journal.reset();
    }
    bool start()
    {
        page.replace(*journal, 0, 0, "<!-- first -->");
        return gate.waitForWriter();
    }
};

} // namespace

class TestRecoveryJournal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void replayEqualsPage_data();
    void replayEqualsPage();
    void headerAndCaretComeBack();
    void truncatedAtEveryByte();
    void corruptedAnywhere();
    void discardRemovesTheCopy();
    void writesWaitForAWholePage();
    void liveEditorsKeepTheirCopies();
    void firstCopyCutShortIsCleared();
    void damagedCopiesAreListed();
    void rowsSayWhatHappened_data();
    void rowsSayWhatHappened();
    void fullDisk_data();
    void fullDisk();
    void editsWhileWriting_data();
    void editsWhileWriting();
    void discardWhileWriting_data();
    void discardWhileWriting();
    void destroyedWhileWriting_data();
    void destroyedWhileWriting();
    void fullDiskWhileWriting_data();
    void fullDiskWhileWriting();

private:
    void runInPrivateMounts();
};

void TestRecoveryJournal::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestRecoveryJournal::replayEqualsPage_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("flushes");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<qint64>("growth"); // edits that make the next write a snapshot
    const qint64 usual = RecoveryJournal::MinSnapshotGrowth;
    QTest::newRow("empty page, one flush") << 1u << 1 << QByteArray() << usual;
    QTest::newRow("small page, many flushes") << 2u << 40 << QByteArray("<html>\r\n<body>\r\n</body>\r\n</html>\r\n") << usual;
    QTest::newRow("raw bytes and NULs in the snapshot") << 3u << 10 << QByteArray("a\0b\xff\xfe\r\n中", 10) << usual;
    // Edits outgrow the page many times over, so fresh snapshots replace the journal.
    QTest::newRow("snapshots along the way") << 4u << 60 << QByteArray("<p>x</p>") << qint64(4096);
}

void TestRecoveryJournal::replayEqualsPage()
{
    QFETCH(quint32, seed);
    QFETCH(int, flushes);
    QFETCH(QByteArray, start);
    QFETCH(qint64, growth);
    QTemporaryDir dir;
    Page page;
    page.text = start;
    RecoveryJournal journal(dir.path(), page.source());
    journal.setMinSnapshotGrowth(growth);
    QVERIFY(!journal.locked()); // nothing on disk until there is something to keep
    QVERIFY(!QFileInfo::exists(dir.filePath(journal.id() + recovery::LockSuffix)));
    journal.setHeader(someHeader());
    journal.keep();
    QRandomGenerator random(seed);
    qint64 largest = 0;
    int snapshots = 0;
    for (int f = 0; f < flushes; ++f) {
        const quint64 before = inodeOf(journal.journalPath());
        for (int i = 0, n = random.bounded(1, 6); i < n; ++i)
            page.randomEdit(journal, random);
        QVERIFY(journal.flush());
        QVERIFY(journal.locked());
        const RecoveredPage back = recovery::readJournalFile(journal.journalPath());
        QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
        QVERIFY(back.usable);
        QCOMPARE(back.text, page.text);
        QCOMPARE(back.caret, page.caret);
        snapshots += inodeOf(journal.journalPath()) != before; // a snapshot is renamed over the journal
        largest = qMax(largest, QFileInfo(journal.journalPath()).size());
    }
    if (growth < RecoveryJournal::MinSnapshotGrowth)
        QVERIFY(snapshots >= 2);
    // The journal stays within a few times the page and one megabyte of edits.
    QVERIFY2(largest < 3 * (page.text.size() + growth) + 8192, qPrintable(QString::number(largest)));
    QVERIFY(!QFile::exists(journal.journalPath() + ".new"));
}

void TestRecoveryJournal::headerAndCaretComeBack()
{
    QTemporaryDir dir;
    Page page;
    page.text = "<p>abc</p>";
    RecoveryJournal journal(dir.path(), page.source());
    journal.setHeader(someHeader());
    journal.keep();
    QVERIFY(journal.flush());
    QCOMPARE(recovery::readJournalFile(journal.journalPath()).header, someHeader());
    // A format chosen later, and a selection, are in the next write.
    RecoveryHeader later = someHeader();
    later.format = PageFormat{};
    later.path.clear();
    journal.setHeader(later);
    page.anchor = 3;
    page.caret = 6;
    journal.caretMoved();
    QVERIFY(journal.flush());
    const RecoveredPage back = recovery::readJournalFile(journal.journalPath());
    QCOMPARE(back.header, later);
    QCOMPARE(back.anchor, 3);
    QCOMPARE(back.caret, 6);
    QCOMPARE(back.text, page.text);
}

// Whatever length of the journal survived, the reader gives a state the page went through,
// the state of every flush that fully reached the disk, and says when something was left.
void TestRecoveryJournal::truncatedAtEveryByte()
{
    QTemporaryDir dir;
    const WrittenJournal w = writeJournal(dir.path(), 7, 12, "<html>\r\n中文</html>");
    QVERIFY(!w.bytes.isEmpty());
    for (qint64 length = 0; length <= w.bytes.size(); ++length) {
        const RecoveredPage back = recovery::readJournal(QByteArrayView(w.bytes).first(length));
        const qint64 flushed = std::upper_bound(w.flushEnds.begin(), w.flushEnds.end(), length) - w.flushEnds.begin();
        if (flushed > 0) {
            QVERIFY2(back.usable, qPrintable(QStringLiteral("length %1").arg(length)));
            // At least as new as the last complete flush, and never a state that did not exist.
            const qsizetype index = w.allStates.lastIndexOf(back.text);
            QVERIFY2(index >= 0, qPrintable(QStringLiteral("length %1").arg(length)));
            QVERIFY(index >= w.allStates.lastIndexOf(w.flushStates[flushed - 1]) || back.text == w.flushStates[flushed - 1]);
        }
        if (back.usable && w.allStates.indexOf(back.text) < 0)
            QFAIL(qPrintable(QStringLiteral("length %1 gives a text the page never had").arg(length)));
        if (w.flushEnds.contains(length))
            QCOMPARE(back.text, w.flushStates[w.flushEnds.indexOf(length)]);
        // What was left is said, unless the cut fell between two records.
        QVERIFY2(back.problem.isEmpty() == (back.readBytes == length) || !back.usable, qPrintable(QString::number(length)));
        QVERIFY(back.readBytes <= length);
    }
}

void TestRecoveryJournal::corruptedAnywhere()
{
    QTemporaryDir dir;
    const WrittenJournal w = writeJournal(dir.path(), 11, 8, "<p>一二三</p>\r\n");
    QVERIFY(!w.bytes.isEmpty());
    for (qint64 at = 0; at < w.bytes.size(); ++at) {
        for (const char flip : {char(0x01), char(0x80)}) {
            QByteArray bad = w.bytes;
            bad[at] = char(bad[at] ^ flip);
            const RecoveredPage back = recovery::readJournal(bad);
            const QString where = QStringLiteral("byte %1").arg(at);
            QVERIFY2(!back.problem.isEmpty(), qPrintable(where));
            QVERIFY2(back.readBytes <= at, qPrintable(where));
            if (back.usable)
                QVERIFY2(w.allStates.contains(back.text), qPrintable(where));
        }
    }
}

void TestRecoveryJournal::discardRemovesTheCopy()
{
    QTemporaryDir dir;
    Page page;
    page.text = "x";
    RecoveryJournal journal(dir.path(), page.source());
    page.replace(journal, 1, 0, "y");
    QVERIFY(journal.flush());
    QVERIFY(QFile::exists(journal.journalPath()));
    journal.discard();
    QVERIFY(!QFile::exists(journal.journalPath()));
    QVERIFY(!journal.keeping());
    // Unchanged from here on, nothing is written again.
    QVERIFY(journal.flush());
    QVERIFY(!QFile::exists(journal.journalPath()));
    // The next change keeps the page again, as a whole.
    page.replace(journal, 0, 1, "z");
    QVERIFY(journal.flush());
    QCOMPARE(recovery::readJournalFile(journal.journalPath()).text, QByteArray("zy"));
}

// While the page is half through a long edit nothing is written; once it is whole the timer
// writes it.
void TestRecoveryJournal::writesWaitForAWholePage()
{
    QTemporaryDir dir;
    Page page;
    page.text = "ab";
    bool busy = false;
    RecoveryJournal::Source source = page.source();
    source.busy = [&busy] { return busy; };
    RecoveryJournal journal(dir.path(), source);
    page.replace(journal, 0, 1, "A");
    QVERIFY(journal.flush());
    busy = true;
    page.replace(journal, 1, 1, "B");
    QVERIFY(journal.flush());
    QCOMPARE(recovery::readJournalFile(journal.journalPath()).text, QByteArray("Ab"));
    busy = false;
    QTRY_COMPARE(recovery::readJournalFile(journal.journalPath()).text, QByteArray("AB"));
}

void TestRecoveryJournal::liveEditorsKeepTheirCopies()
{
    QTemporaryDir dir;
    Page first, second;
    first.text = "first";
    second.text = "second";
    auto a = std::make_unique<RecoveryJournal>(dir.path(), first.source());
    RecoveryJournal b(dir.path(), second.source());
    first.replace(*a, 0, 0, "1");
    second.replace(b, 0, 0, "2");
    QVERIFY(a->flush());
    QVERIFY(b.flush());
    QVERIFY(a->id() != b.id());

    RecoveryStore store(dir.path());
    QVERIFY(store.takeOrphans().isEmpty());

    // The first editor goes without a clean close: its lock goes with it, its copy stays.
    const QString journalOfA = a->journalPath();
    const QString idOfA = a->id();
    a.reset();
    QVERIFY(QFile::exists(journalOfA));
    const QList<RecoveryStore::Copy> copies = store.takeOrphans();
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies[0].id, idOfA);
    QCOMPARE(copies[0].page.text, QByteArray("1first"));

    // Another starting editor does not get the copy this one is offering.
    RecoveryStore other(dir.path());
    QVERIFY(other.takeOrphans().isEmpty());
    store.release(idOfA);
    QCOMPARE(other.takeOrphans().size(), 1);
    other.discard(idOfA);
    QVERIFY(!QFile::exists(journalOfA));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(idOfA), QStringList());
}

// An editor killed while it wrote its first copy leaves its lock and the half-written copy
// beside where the journal would be; the next start clears both and offers nothing.
void TestRecoveryJournal::firstCopyCutShortIsCleared()
{
    QTemporaryDir dir;
    const QString id = QStringLiteral("999999-deadbeef");
    const QString lockPath = dir.filePath(id + recovery::LockSuffix);
    const pid_t child = ::fork();
    if (child == 0) {
        QLockFile lock(lockPath);
        _exit(lock.tryLock(0) ? 0 : 1); // dies holding it
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFile::exists(lockPath));
    const QString half = dir.filePath(id + recovery::JournalSuffix + QStringLiteral(".new"));
    QFile file(half);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("ZANTRYJ1") == 8);
    file.close();

    RecoveryStore store(dir.path());
    QVERIFY(store.takeOrphans().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestRecoveryJournal::damagedCopiesAreListed()
{
    QTemporaryDir dir;
    const WrittenJournal w = writeJournal(dir.path(), 5, 3, "<p>page</p>");
    QVERIFY(!w.bytes.isEmpty());
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("torn.journal", w.bytes.first(w.bytes.size() - 3));
    put("garbage.journal", "not a journal at all");
    put("empty.journal", {});
    QByteArray bad = w.bytes;
    bad[bad.size() - 6] = char(bad[bad.size() - 6] ^ 0x20);
    put("badsum.journal", bad);

    RecoveryStore store(dir.path());
    const QList<RecoveryStore::Copy> copies = store.takeOrphans();
    QCOMPARE(copies.size(), 4);
    for (const RecoveryStore::Copy &copy : copies) {
        QVERIFY2(!copy.page.problem.isEmpty(), qPrintable(copy.id));
        const bool readable = copy.id == "torn" || copy.id == "badsum";
        QCOMPARE(copy.page.usable, readable);
        if (readable)
            QVERIFY(w.allStates.contains(copy.page.text));
    }
}

enum class FileLater { NewPage, Unchanged, Changed, Removed, CopyTorn, CopyUnreadable };

void TestRecoveryJournal::rowsSayWhatHappened_data()
{
    QTest::addColumn<int>("later");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("recoverable");
    QTest::newRow("new page") << int(FileLater::NewPage) << "新网页" << "" << true;
    QTest::newRow("file as it was") << int(FileLater::Unchanged) << "index.html" << "" << true;
    QTest::newRow("file changed since") << int(FileLater::Changed) << "index.html" << "文件在此之后已被其他程序修改" << true;
    QTest::newRow("file gone") << int(FileLater::Removed) << "index.html" << "文件已不在原处" << true;
    QTest::newRow("copy torn at the end") << int(FileLater::CopyTorn) << "index.html" << "字节无法读取（最后一条记录不完整）" << true;
    QTest::newRow("copy unreadable") << int(FileLater::CopyUnreadable) << "新网页" << "副本无法读取：不是恢复副本" << false;
}

void TestRecoveryJournal::rowsSayWhatHappened()
{
    QFETCH(int, later);
    QFETCH(QString, name);
    QFETCH(QString, note);
    QFETCH(bool, recoverable);
    QTemporaryDir dir;
    const QString file = dir.filePath("site/index.html");
    QVERIFY(QDir().mkpath(dir.filePath("site")));
    const QByteArray fileBytes = "<p>file</p>";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(fileBytes) == fileBytes.size());
    f.close();
    Page page;
    page.text = fileBytes;
    RecoveryJournal journal(dir.filePath("recovery"), page.source());
    RecoveryHeader header;
    if (FileLater(later) != FileLater::NewPage) {
        header.path = file;
        header.fileSize = fileBytes.size();
        header.fileHash = FileStamp::hashOf(fileBytes);
    }
    journal.setHeader(header);
    page.replace(journal, 0, 0, "<!-- mine -->");
    QVERIFY(journal.flush());
    page.replace(journal, 0, 0, "x");
    QVERIFY(journal.flush());
    const QString journalPath = journal.journalPath();
    switch (FileLater(later)) {
    case FileLater::Changed:
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("<p>other</p>") > 0);
        f.close();
        break;
    case FileLater::Removed: QVERIFY(QFile::remove(file)); break;
    case FileLater::CopyTorn: QVERIFY(QFile::resize(journalPath, QFileInfo(journalPath).size() - 2)); break;
    case FileLater::CopyUnreadable: QVERIFY(QFile::resize(journalPath, 0)); QVERIFY(QFile::resize(journalPath, 40)); break;
    default: break;
    }
    RecoveryStore::Copy copy;
    copy.page = recovery::readJournalFile(journalPath);
    copy.lastChange = QFileInfo(journalPath).lastModified();
    journal.discard();
    const RecoveryRow row = recovery::describe(copy);
    QCOMPARE(row.name, name);
    QCOMPARE(row.where.isEmpty(), name == "新网页");
    if (!row.where.isEmpty())
        QCOMPARE(row.where, QDir::toNativeSeparators(dir.filePath("site")));
    QVERIFY2(note.isEmpty() ? row.note.isEmpty() : row.note.contains(note), qPrintable(row.note));
    QCOMPARE(row.recoverable, recoverable);
    QCOMPARE(row.fileChanged, FileLater(later) == FileLater::Changed);
    QCOMPARE(row.size.isEmpty(), !recoverable);
    QVERIFY(!row.when.isEmpty());
}

void TestRecoveryJournal::fullDisk_data()
{
    QTest::addColumn<bool>("fullBeforeFirstWrite");
    QTest::newRow("fills up while typing") << false;
    QTest::newRow("full before anything was kept") << true;
}

// The disk fills up: one report, typing goes on, what is on disk is a state the page had;
// once there is room again everything pending is written.
void TestRecoveryJournal::fullDisk()
{
    QFETCH(bool, fullBeforeFirstWrite);
    if (!inPrivateMounts()) {
        runInPrivateMounts();
        return;
    }
    SmallRecoveryFolder small;
    QVERIFY2(small.disk.mounted(), qPrintable("cannot mount a tmpfs: " + small.disk.error()));
    const QString &folder = small.folder;

    Page page;
    page.text = QByteArray(60 * 1024, 'p');
    RecoveryJournal journal(folder, page.source());
    QSignalSpy failedSpy(&journal, &RecoveryJournal::writeFailed);
    QSignalSpy resumedSpy(&journal, &RecoveryJournal::writeResumed);
    QRandomGenerator random(21);
    QByteArray onDisk;
    if (!fullBeforeFirstWrite) {
        page.randomEdit(journal, random);
        QVERIFY(journal.flush());
        onDisk = page.text;
    }
    fillDisk(folder + "/filler");
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 20; ++i)
            page.randomEdit(journal, random);
        // The last page of the journal on the tmpfs may still take a few small writes.
        if (journal.flush())
            onDisk = page.text;
        const RecoveredPage back = recovery::readJournalFile(journal.journalPath());
        if (onDisk.isNull())
            QVERIFY(!back.usable);
        else
            QCOMPARE(back.text, onDisk);
    }
    QCOMPARE(failedSpy.size(), 1);
    QVERIFY2(failedSpy[0][0].toString().contains(qt_error_string(ENOSPC)), qPrintable(failedSpy[0][0].toString()));
    QVERIFY(journal.failing());
    QCOMPARE(QDir(folder).entryList({"*.new"}, QDir::Files), QStringList());

    QVERIFY(QFile::remove(folder + "/filler"));
    QVERIFY(journal.flush());
    QCOMPARE(resumedSpy.size(), 1);
    QCOMPARE(recovery::readJournalFile(journal.journalPath()).text, page.text);
    page.randomEdit(journal, random);
    QVERIFY(journal.flush());
    QCOMPARE(recovery::readJournalFile(journal.journalPath()).text, page.text);
    QCOMPARE(failedSpy.size(), 1);
}

void TestRecoveryJournal::editsWhileWriting_data()
{
    QTest::addColumn<bool>("snapshotAgain");
    QTest::newRow("edits, caret and header") << false;
    QTest::newRow("a snapshot asked for again") << true;
}

// The timer's snapshot is held on its thread while the page goes on changing: afterwards the
// journal replays to the page exactly, with every change once.
void TestRecoveryJournal::editsWhileWriting()
{
    QFETCH(bool, snapshotAgain);
    HeldSnapshot held;
    RecoveryJournal &journal = *held.journal;
    Page &page = held.page;
    QSignalSpy failedSpy(&journal, &RecoveryJournal::writeFailed);
    journal.setHeader(someHeader());
    QVERIFY(held.start());
    QVERIFY(journal.writing());

    QRandomGenerator random(31);
    for (int i = 0; i < 40; ++i)
        page.randomEdit(journal, random);
    if (snapshotAgain) {
        journal.requestSnapshot();
        for (int i = 0; i < 10; ++i)
            page.randomEdit(journal, random);
    }
    page.anchor = 3;
    page.caret = 9;
    journal.caretMoved();
    RecoveryHeader later = someHeader();
    later.fileSize = 99;
    journal.setHeader(later);
    // The timer comes again meanwhile; it must wait for the snapshot being written.
    QVERIFY(!secondWriterStarts(held.gate));
    QVERIFY(journal.writing());
    held.gate.open();

    QTRY_VERIFY(!journal.writing() && recovery::readJournalFile(journal.journalPath()).text == page.text);
    const RecoveredPage back = recovery::readJournalFile(journal.journalPath());
    QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
    QCOMPARE(back.header, later);
    QCOMPARE(back.anchor, 3);
    QCOMPARE(back.caret, 9);
    QCOMPARE(held.gate.most.load(), 1);
    QCOMPARE(held.gate.runs.load(), snapshotAgain ? 2 : 1);
    QCOMPARE(failedSpy.size(), 0);
    QVERIFY(!QFile::exists(journal.journalPath() + ".new"));

    // Appending goes on from the journal the thread wrote.
    page.randomEdit(journal, random);
    QVERIFY(journal.flush());
    QCOMPARE(recovery::readJournalFile(journal.journalPath()).text, page.text);
}

enum class DiscardWhen { BeforeTheDisk, AfterTheRename, ThenKeptAgain };

void TestRecoveryJournal::discardWhileWriting_data()
{
    QTest::addColumn<int>("when");
    QTest::newRow("before it reaches the disk") << int(DiscardWhen::BeforeTheDisk);
    QTest::newRow("after its rename, before it is taken over") << int(DiscardWhen::AfterTheRename);
    QTest::newRow("then changed again") << int(DiscardWhen::ThenKeptAgain);
}

// The page is saved while its snapshot is being written: no copy may come back afterwards.
void TestRecoveryJournal::discardWhileWriting()
{
    QFETCH(int, when);
    HeldSnapshot held;
    RecoveryJournal &journal = *held.journal;
    QSignalSpy failedSpy(&journal, &RecoveryJournal::writeFailed);
    QVERIFY(held.start());
    const QString path = journal.journalPath();

    switch (DiscardWhen(when)) {
    case DiscardWhen::BeforeTheDisk:
        journal.discard();
        held.gate.open();
        break;
    case DiscardWhen::AfterTheRename: {
        held.gate.open();
        // Without turning the event loop, so that the window has not taken the journal over.
        QDeadlineTimer deadline(30000);
        while (!QFile::exists(path) && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QVERIFY(QFile::exists(path));
        journal.discard();
        break;
    }
    case DiscardWhen::ThenKeptAgain:
        journal.discard();
        held.page.replace(journal, 0, 1, "again ");
        QVERIFY(!secondWriterStarts(held.gate));
        held.gate.open();
        QTRY_VERIFY(!journal.writing() && recovery::readJournalFile(path).text == held.page.text);
        QCOMPARE(held.gate.most.load(), 1);
        QCOMPARE(held.gate.runs.load(), 2);
        break;
    }
    QVERIFY(journal.flush()); // waits for the writer
    QCoreApplication::processEvents(); // its late word changes nothing
    QVERIFY(!journal.writing());
    QVERIFY(!QFile::exists(path + ".new"));
    QCOMPARE(QFile::exists(path), DiscardWhen(when) == DiscardWhen::ThenKeptAgain);
    QCOMPARE(failedSpy.size(), 0);
}

void TestRecoveryJournal::destroyedWhileWriting_data()
{
    QTest::addColumn<bool>("discarded");
    QTest::newRow("keeping") << false;
    QTest::newRow("discarded") << true;
}

// The window closes while the snapshot is on its way: the journal waits for it and writes the
// edits made meanwhile, or leaves nothing when the page was discarded.
void TestRecoveryJournal::destroyedWhileWriting()
{
    QFETCH(bool, discarded);
    HeldSnapshot held;
    QVERIFY(held.start());
    QRandomGenerator random(41);
    for (int i = 0; i < 20; ++i)
        held.page.randomEdit(*held.journal, random);
    if (discarded)
        held.journal->discard();
    const QString path = held.journal->journalPath();
    held.gate.open();
    held.journal.reset(); // the writer has the whole page still to write
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(path + ".new"));
    if (discarded) {
        QVERIFY(!QFile::exists(path));
    } else {
        const RecoveredPage back = recovery::readJournalFile(path);
        QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
        QCOMPARE(back.text, held.page.text);
    }
}

void TestRecoveryJournal::fullDiskWhileWriting_data()
{
    QTest::addColumn<int>("pageKiB");
    QTest::newRow("a later snapshot") << 60;
}

// The disk is full when the timer's snapshot is written on its thread: reported once, the
// journal on disk stays the earlier one, and the writer tries again until it has room.
void TestRecoveryJournal::fullDiskWhileWriting()
{
    QFETCH(int, pageKiB);
    if (!inPrivateMounts()) {
        runInPrivateMounts();
        return;
    }
    SmallRecoveryFolder small;
    QVERIFY2(small.disk.mounted(), qPrintable("cannot mount a tmpfs: " + small.disk.error()));
    const QString &folder = small.folder;

    Page page;
    page.text = QByteArray(pageKiB * 1024, 'p');
    WriterGate gate;
    gate.hold = false;
    RecoveryJournal journal(folder, page.source());
    journal.setWriterHook(gate.hook());
    QSignalSpy failedSpy(&journal, &RecoveryJournal::writeFailed);
    QSignalSpy resumedSpy(&journal, &RecoveryJournal::writeResumed);
    QRandomGenerator random(51);
    page.randomEdit(journal, random);
    QTRY_VERIFY(!journal.writing() && recovery::readJournalFile(journal.journalPath()).text == page.text);
    const QByteArray onDisk = page.text;

    fillDisk(folder + "/filler");
    journal.requestSnapshot();
    page.randomEdit(journal, random);
    QTRY_COMPARE(failedSpy.size(), 1);
    QVERIFY2(failedSpy[0][0].toString().contains(qt_error_string(ENOSPC)), qPrintable(failedSpy[0][0].toString()));
    QVERIFY(journal.failing());
    QCOMPARE(recovery::readJournalFile(journal.journalPath()).text, onDisk);
    QCOMPARE(QDir(folder).entryList({"*.new"}, QDir::Files), QStringList());

    // Typing goes on; an attempt in between fails without a second report.
    for (int i = 0; i < 20; ++i)
        page.randomEdit(journal, random);
    QVERIFY(!journal.flush());
    QCOMPARE(failedSpy.size(), 1);

    QVERIFY(QFile::remove(folder + "/filler"));
    const int runsBefore = gate.runs;
    QTRY_COMPARE_WITH_TIMEOUT(resumedSpy.size(), 1, 3 * RecoveryJournal::RetryDelay);
    QVERIFY(gate.runs > runsBefore); // the retry came on the writer's thread
    QTRY_VERIFY(!journal.writing());
    QCOMPARE(recovery::readJournalFile(journal.journalPath()).text, page.text);
    QCOMPARE(failedSpy.size(), 1);
}

void TestRecoveryJournal::runInPrivateMounts()
{
    const PrivateMountsRun run = runRowInPrivateMounts(QStringLiteral("TestRecoveryJournal"));
    if (!run.skipped.isEmpty())
        QSKIP(qPrintable(run.skipped));
    QVERIFY2(run.passed, qPrintable(run.output));
}

QTEST_MAIN(TestRecoveryJournal)
#include "tst_recoveryjournal.moc"
