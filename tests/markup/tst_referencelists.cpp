#include "markup/referencelists.h"

#include <QtTest>

using markup::ReferenceList;
using markup::referenceLists;

Q_DECLARE_METATYPE(ReferenceList::DoubleClick)

class TestReferenceLists : public QObject
{
    Q_OBJECT
private slots:
    void tabs_data();
    void tabs();
    void entryAt_data();
    void entryAt();
    void entriesArePrintableAscii();
    void ihtmlEntriesAreIhtmlTags();
};

void TestReferenceLists::tabs_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<ReferenceList::DoubleClick>("doubleClick");
    QTest::addColumn<int>("entryCount");

    QTest::newRow("vb") << 0 << "vb" << ReferenceList::DoubleClick::AnyOnList << 138;
    QTest::newRow("html") << 1 << "html" << ReferenceList::DoubleClick::AnyOnList << 108;
    QTest::newRow("ihtml") << 2 << "ihtml" << ReferenceList::DoubleClick::OnEntry << 186;
    QTest::newRow("asp") << 3 << "asp" << ReferenceList::DoubleClick::None << 21;
}

void TestReferenceLists::tabs()
{
    QFETCH(int, tab);
    QFETCH(QString, caption);
    QFETCH(ReferenceList::DoubleClick, doubleClick);
    QFETCH(int, entryCount);

    const ReferenceList &list = referenceLists().at(tab);
    QCOMPARE(QString::fromUtf8(list.caption), caption);
    QCOMPARE(list.doubleClick, doubleClick);
    QCOMPARE(list.entries.size(), entryCount);
}

// Positions are 1-based, as a reader counts entries in the list box.
void TestReferenceLists::entryAt_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("entry");

    QTest::newRow("vb first") << 0 << 1 << QByteArray("\")");
    QTest::newRow("vb percent pair") << 0 << 2 << QByteArray("<%%>");
    QTest::newRow("vb script opener") << 0 << 5 << QByteArray("<%");
    QTest::newRow("vb capitalised") << 0 << 9 << QByteArray("Loop");
    QTest::newRow("vb joined words") << 0 << 42 << QByteArray("content_typecontents");
    QTest::newRow("vb last") << 0 << 138 << QByteArray("write");

    QTest::newRow("html first") << 1 << 1 << QByteArray("<!doctype>");
    QTest::newRow("html link") << 1 << 2 << QByteArray("<a href=\"http://\" target=\"_Blank\" ></a>");
    QTest::newRow("html listing") << 1 << 60 << QByteArray("<listing></listing>");
    QTest::newRow("html mailto")
        << 1 << 61 << QByteArray("<a href=\"mailto:webmaster@example.com\">webmaster@example.com</a>");
    QTest::newRow("html map") << 1 << 62 << QByteArray("<map></map>");
    QTest::newRow("html marquee double blanks")
        << 1 << 63 << QByteArray("<marquee  direction=left  behaviour= slide >text</marquee>");
    QTest::newRow("html last") << 1 << 108 << QByteArray("<xmp></xmp>");

    QTest::newRow("ihtml first") << 2 << 1 << QByteArray("<!ihtml>");
    QTest::newRow("ihtml ftp single") << 2 << 54 << QByteArray("<iftp>");
    QTest::newRow("ihtml ftp pair") << 2 << 55 << QByteArray("<iftp></iftp>");
    QTest::newRow("ihtml replace joined") << 2 << 133 << QByteArray("<ireplace><irndnum>");
    QTest::newRow("ihtml set closes sql") << 2 << 135 << QByteArray("<iset></isql>");
    QTest::newRow("ihtml misspelt closer") << 2 << 145 << QByteArray("<isqltrans></islqtrans>");
    QTest::newRow("ihtml last") << 2 << 186 << QByteArray("<iwhile></iwhile>");

    QTest::newRow("asp first") << 3 << 1 << QByteArray("HTTP_REFERER");
    QTest::newRow("asp middle") << 3 << 11 << QByteArray("REMOTE_ADDR");
    QTest::newRow("asp last") << 3 << 21 << QByteArray("SERVER_SOFTWARE");
}

void TestReferenceLists::entryAt()
{
    QFETCH(int, tab);
    QFETCH(int, position);
    QFETCH(QByteArray, entry);

    const QStringList &entries = referenceLists().at(tab).entries;
    QVERIFY(position <= entries.size());
    QCOMPARE(entries.at(position - 1).toUtf8(), entry);
}

void TestReferenceLists::entriesArePrintableAscii()
{
    for (const ReferenceList &list : referenceLists()) {
        for (const QString &entry : list.entries) {
            QVERIFY2(!entry.isEmpty(), list.caption);
            for (QChar c : entry)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7F, qPrintable(entry));
        }
    }
}

void TestReferenceLists::ihtmlEntriesAreIhtmlTags()
{
    for (const QString &entry : referenceLists().at(2).entries) {
        QVERIFY2(entry.startsWith(QStringLiteral("<i")) || entry.startsWith(QStringLiteral("<!i")),
                 qPrintable(entry));
        QVERIFY2(entry.endsWith(u'>'), qPrintable(entry));
    }
}

QTEST_MAIN(TestReferenceLists)
#include "tst_referencelists.moc"
