// The range a search is kept to and the match last found, carried over an edit of the page: where
// they move, when the range grows, and when the match is gone.
#include "core/search/followchange.h"
#include <QtTest>

using namespace pagesearch;

namespace {
PageChange change(qint64 position, const QByteArray &removed, const QByteArray &inserted)
{
    PageChange c;
    c.position = position;
    c.removed = removed;
    c.inserted = inserted;
    return c;
}
} // namespace

class TestFollowChange : public QObject
{
    Q_OBJECT
private slots:
    void range_data();
    void range();
    void match_data();
    void match();
};

void TestFollowChange::range_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QByteArray>("removed");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    // The range is [10, 20) before each change.
    QTest::newRow("typed before") << qint64(2) << QByteArray() << QByteArray("abc") << qint64(13) << qint64(23);
    // Typed at 15, strictly inside the range, the end moves by the two inserted bytes, giving [10,
    // 22).
    QTest::newRow("typed inside") << qint64(15) << QByteArray() << QByteArray("ab") << qint64(10) << qint64(22);
    // Text typed exactly at the end joins the range. The next row, typed at 21, leaves [10, 20) as
    // it was.
    QTest::newRow("typed at the end grows it") << qint64(20) << QByteArray() << QByteArray("ab") << qint64(10) << qint64(22);
    QTest::newRow("typed after") << qint64(21) << QByteArray() << QByteArray("ab") << qint64(10) << qint64(20);
    // Removing 8 bytes at 5 takes out 5..13. The start falls back to the change's position 5, and
    // the end drops by 8 to 12.
    QTest::newRow("removed across the start") << qint64(5) << QByteArray(8, 'x') << QByteArray() << qint64(5) << qint64(12);
    // Removing 5 bytes at 18 covers 18..23, past the end. The end becomes 18 plus the one inserted
    // byte, 19.
    QTest::newRow("removed across the end") << qint64(18) << QByteArray(5, 'x') << QByteArray("y") << qint64(10) << qint64(19);
    // Removing 8..23 takes the whole range with it, so it shrinks to the empty [8, 8).
    QTest::newRow("removed whole") << qint64(8) << QByteArray(15, 'x') << QByteArray() << qint64(8) << qint64(8);
}

void TestFollowChange::range()
{
    QFETCH(qint64, position);
    QFETCH(QByteArray, removed);
    QFETCH(QByteArray, inserted);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    // Every row starts from [10, 20). The returned pair holds the new start in first and the new
    // end in second.
    const auto followed = followRange(10, 20, change(position, removed, inserted));
    QCOMPARE(followed.first, from);
    QCOMPARE(followed.second, to);
}

void TestFollowChange::match_data()
{
    QTest::addColumn<qint64>("matchFrom");
    QTest::addColumn<qint64>("matchTo");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QByteArray>("removed");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<qint64>("from"); // -1: gone
    QTest::addColumn<qint64>("to");
    QTest::newRow("typed before") << qint64(10) << qint64(13) << qint64(0) << QByteArray() << QByteArray("ab") << qint64(12) << qint64(15);
    // A match at 10 with text typed at 10 moves whole, by 2. Typed at its end, two rows below, it
    // stays where it is.
    QTest::newRow("typed at its start") << qint64(10) << qint64(13) << qint64(10) << QByteArray() << QByteArray("ab") << qint64(12) << qint64(15);
    // Removing 7..10 ends right at the match's start, so the match only shifts left by 3.
    QTest::newRow("removed just before") << qint64(10) << qint64(13) << qint64(7) << QByteArray("xyz") << QByteArray() << qint64(7) << qint64(10);
    // Typing at 11, strictly inside [10, 13), changes the matched text, so the match counts as
    // gone.
    QTest::newRow("typed inside") << qint64(10) << qint64(13) << qint64(11) << QByteArray() << QByteArray("a") << qint64(-1) << qint64(-1);
    QTest::newRow("typed at its end") << qint64(10) << qint64(13) << qint64(13) << QByteArray() << QByteArray("a") << qint64(10) << qint64(13);
    // An empty match where a byte is typed moves past it to [11, 11). Removing the byte at its
    // position, in the next row, loses it.
    QTest::newRow("empty match, typed there") << qint64(10) << qint64(10) << qint64(10) << QByteArray() << QByteArray("a") << qint64(11) << qint64(11);
    QTest::newRow("empty match, removed there") << qint64(10) << qint64(10) << qint64(10) << QByteArray("x") << QByteArray() << qint64(-1) << qint64(-1);
    QTest::newRow("typed after") << qint64(10) << qint64(13) << qint64(20) << QByteArray() << QByteArray("a") << qint64(10) << qint64(13);
}

void TestFollowChange::match()
{
    QFETCH(qint64, matchFrom);
    QFETCH(qint64, matchTo);
    QFETCH(qint64, position);
    QFETCH(QByteArray, removed);
    QFETCH(QByteArray, inserted);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    Match m;
    m.from = matchFrom;
    m.to = matchTo;
    const Match followed = followMatch(m, change(position, removed, inserted));
    // found() must agree with the table's -1 marker. The bounds are checked only when the match
    // survives.
    QCOMPARE(followed.found(), from >= 0);
    if (from >= 0) {
        QCOMPARE(followed.from, from);
        QCOMPARE(followed.to, to);
    }
}

QTEST_MAIN(TestFollowChange)
#include "tst_followchange.moc"
