// The lines marked in the side-by-side comparison: those outside the longest run of lines the
// two texts share in order, line breaks of any kind included in the comparison.
#include "markup/linediff.h"
#include <QtTest>

// Each row lists the expected mark for every line of each side. A line keeps its own break, so
// "a\r\n" and "a\n" are different lines.
class TestLineDiff : public QObject
{
    Q_OBJECT
private slots:
    void marks_data();
    void marks();
};

void TestLineDiff::marks_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<QList<bool>>("leftMarks");
    QTest::addColumn<QList<bool>>("rightMarks");
    QTest::newRow("same") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n") << QList<bool>{false, false}
                          << QList<bool>{false, false};
    QTest::newRow("one line changed") << QByteArray("a\nb\nc\n") << QByteArray("a\nB\nc\n")
                                      << QList<bool>{false, true, false} << QList<bool>{false, true, false};
    QTest::newRow("line added in the middle") << QByteArray("a\nc\n") << QByteArray("a\nb\nc\n")
                                              << QList<bool>{false, false} << QList<bool>{false, true, false};
    // The last line "c" has no break but still counts as a line, and it is marked.
    QTest::newRow("line removed at the end") << QByteArray("a\nb\nc") << QByteArray("a\nb\n")
                                             << QList<bool>{false, false, true} << QList<bool>{false, false};
    // "a\r\n" and "a\n" are unequal, so the first line is marked on both sides, while the matching
    // "b\n" is not.
    QTest::newRow("only the line break differs") << QByteArray("a\r\nb\n") << QByteArray("a\nb\n")
                                                 << QList<bool>{true, false} << QList<bool>{true, false};
    // The longest shared run is a, b, so x is marked on both sides, where it lies outside that
    // run.
    QTest::newRow("moved line") << QByteArray("x\na\nb\n") << QByteArray("a\nb\nx\n") << QList<bool>{true, false, false}
                                << QList<bool>{false, false, true};
    // An empty side has no lines and gives an empty mark list, while every line of the other side
    // is marked.
    QTest::newRow("against an empty file") << QByteArray("a\nb") << QByteArray() << QList<bool>{true, true}
                                           << QList<bool>{};
}

void TestLineDiff::marks()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(QList<bool>, leftMarks);
    QFETCH(QList<bool>, rightMarks);
    // compare returns the marks together with each side split into lines.
    const linediff::Marks m = linediff::compare(left, right);
    QCOMPARE(m.left, leftMarks);
    QCOMPARE(m.right, rightMarks);
    // Joining the split lines must give back each input byte for byte, so splitting loses no line
    // breaks, including a missing final one.
    QCOMPARE(m.leftLines.join(), left);
    QCOMPARE(m.rightLines.join(), right);
}

QTEST_APPLESS_MAIN(TestLineDiff)
#include "tst_linediff.moc"
