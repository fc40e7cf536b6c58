// 全部替换 as a job on a page session without the window: the exact bytes it leaves, one undo
// step, its progress, cancelling it, and having it finished by anything that needs the page whole.
#include "core/page/pagesession.h"
#include "core/search/replacealljob.h"
#include <Qsci/qsciscintilla.h>
#include <QSignalSpy>
#include <QtTest>

using namespace pagesearch;

namespace {

// Several of the job's pieces, Chinese, raw bytes and CR LF in each line.
QByteArray largePage()
{
    return QByteArray("<p>网页 \xFF text</p>\r\n").repeated(40000);
}

QByteArray doubledTs(QByteArray page)
{
    return page.replace("t", "tt");
}

struct Fixture
{
    QsciScintilla editor;
    PageSession session;
    ReplaceAllJob job{session};

    explicit Fixture(const QByteArray &page)
    {
        session.attach(&editor);
        session.resetText(page, PageFormat{}, PageSession::ResetReason::NewPage);
    }
    void start(const QString &pattern, bool regex, const QString &with, qint64 from = 0, qint64 to = -1)
    {
        job.start(Pattern(pattern, {.caseSensitive = true, .regex = regex}), Replacement(with, regex), from, to);
    }
};

} // namespace

class TestReplaceAllJob : public QObject
{
    Q_OBJECT
private slots:
    void replacesAsOneUndoStep_data();
    void replacesAsOneUndoStep();
    void progressRunsToTheEnd();
    void cancelLeavesThePageAlone();
    void finishedByWhatNeedsThePageWhole();
};

void TestReplaceAllJob::replacesAsOneUndoStep_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("with");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("end"); // where the last piece ends, and the caret goes afterwards

    QTest::newRow("plain") << QByteArray("a cat, a cat\r\n") << "cat" << false << "dog" << qint64(0) << qint64(-1)
                           << QByteArray("a dog, a dog\r\n") << qint64(2) << qint64(12);
    QTest::newRow("groups, raw bytes kept") << QByteArray("<b>\xFF\xFEx</b>\r\n<b>y</b>") << "<b>(.*?)</b>" << true
                                            << "<i>\\1</i>" << qint64(0) << qint64(-1)
                                            << QByteArray("<i>\xFF\xFEx</i>\r\n<i>y</i>") << qint64(2) << qint64(20);
    QTest::newRow("in a range only") << QByteArray("t t t t") << "t" << false << "网" << qint64(2) << qint64(5)
                                     << QByteArray("t 网 网 t") << qint64(2) << qint64(9);
    QTest::newRow("removed") << QByteArray("a--b--c") << "--" << false << "" << qint64(0) << qint64(-1)
                             << QByteArray("abc") << qint64(2) << qint64(2);
    QTest::newRow("in many pieces") << largePage() << "t" << true << "\\0\\0" << qint64(0) << qint64(-1)
                                    << doubledTs(largePage()) << qint64(80000)
                                    << qint64(doubledTs(largePage()).lastIndexOf("tt") + 2);
}

void TestReplaceAllJob::replacesAsOneUndoStep()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(QString, with);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QByteArray, expected);
    QFETCH(qint64, count);
    QFETCH(qint64, end);

    Fixture f(page);
    QSignalSpy finished(&f.job, &ReplaceAllJob::finished);
    QSignalSpy groups(&f.session, &PageSession::editGroupEnded);
    f.start(pattern, regex, with, from, to);
    QVERIFY(f.job.isRunning());
    QVERIFY(f.session.inLongEdit());
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().first().toLongLong(), count);
    QCOMPARE(f.job.count(), count);
    QVERIFY(!f.job.isRunning());
    QVERIFY(!f.session.inLongEdit());
    QVERIFY(!f.editor.isReadOnly());
    QCOMPARE(f.session.text(), expected);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(f.job.end(), end);
    f.session.undo();
    QCOMPARE(f.session.text(), page);
    QVERIFY(!f.session.canUndo());
    f.session.redo();
    QCOMPARE(f.session.text(), expected);
}

// The work is reported in slices and never goes back; its edits come piece by piece.
void TestReplaceAllJob::progressRunsToTheEnd()
{
    Fixture f(largePage());
    QList<int> progress;
    connect(&f.job, &ReplaceAllJob::progressed, this, [&](int percent) { progress << percent; });
    QSignalSpy changes(&f.session, &PageSession::changed);
    QSignalSpy finished(&f.job, &ReplaceAllJob::finished);
    f.start("t", true, "\\0\\0");
    QCOMPARE(progress, QList<int>{0});
    QVERIFY(finished.wait(60000));
    for (qsizetype i = 1; i < progress.size(); ++i)
        QVERIFY2(progress[i] >= progress[i - 1] && progress[i] <= 100, qPrintable(QString::number(progress[i])));
    QVERIFY(changes.size() > 2);
    for (const QList<QVariant> &c : std::as_const(changes))
        QVERIFY(c.first().value<PageChange>().removed.size() < 300 * 1024);
}

// Cancelled while it works the replacement out, it leaves the page as it was, with no undo step,
// and can be started again.
void TestReplaceAllJob::cancelLeavesThePageAlone()
{
    const QByteArray page = largePage();
    Fixture f(page);
    QSignalSpy finished(&f.job, &ReplaceAllJob::finished);
    f.start("t", true, "\\0\\0");
    QVERIFY(f.job.isWorkingOut());
    f.job.cancel();
    QVERIFY(!f.job.isRunning());
    QVERIFY(!f.session.inLongEdit());
    QVERIFY(!f.editor.isReadOnly());
    QCOMPARE(f.session.text(), page);
    QVERIFY(!f.session.canUndo());
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 0);

    f.start("t", true, "\\0\\0");
    QVERIFY(finished.wait(60000));
    QCOMPARE(f.session.text(), doubledTs(page));
}

// An edit through the session, a look at the whole text or finish() has the rest done first.
void TestReplaceAllJob::finishedByWhatNeedsThePageWhole()
{
    const QByteArray page = largePage();
    Fixture f(page);
    QSignalSpy finished(&f.job, &ReplaceAllJob::finished);
    f.start("t", true, "\\0\\0");
    f.session.replace(0, 0, "X");
    QCOMPARE(finished.size(), 1);
    QCOMPARE(f.session.text(), "X" + doubledTs(page));
    f.session.undo();
    f.session.undo();
    QCOMPARE(f.session.text(), page);

    f.start("t", true, "\\0\\0");
    QCOMPARE(f.session.textView(), QByteArrayView(doubledTs(page)));
    QCOMPARE(finished.size(), 2);

    // A listener told of a piece edits the page: the rest goes in before its edit.
    f.session.undo();
    bool edited = false;
    connect(&f.session, &PageSession::changed, this, [&] {
        if (!std::exchange(edited, true))
            f.session.replace(0, 0, "Y");
    });
    f.start("t", true, "\\0\\0");
    QVERIFY(finished.wait(60000) || finished.size() == 3);
    QCOMPARE(finished.size(), 3);
    QCOMPARE(f.session.text(), "Y" + doubledTs(page));

    f.start("t", true, "\\0\\0");
    f.job.finish();
    QCOMPARE(finished.size(), 4);
    QVERIFY(!f.job.isRunning());
}

QTEST_MAIN(TestReplaceAllJob)
#include "tst_replacealljob.moc"
