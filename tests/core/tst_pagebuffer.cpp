#include "core/pagebuffer.h"
#include <Qsci/qsciscintilla.h>
#include <QtTest>

class TestPageBuffer : public QObject
{
    Q_OBJECT
private slots:
    void sizeText_data();
    void sizeText();
};

void TestPageBuffer::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << "0k";
    QTest::newRow("128") << qint64(128) << "0.13k";
    QTest::newRow("1023") << qint64(1023) << "1k";
    QTest::newRow("1024") << qint64(1024) << "1k";
    QTest::newRow("1536") << qint64(1536) << "1.5k";
}

void TestPageBuffer::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(::sizeText(bytes), text);
}

QTEST_MAIN(TestPageBuffer)
#include "tst_pagebuffer.moc"
