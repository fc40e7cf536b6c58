/*
 * Checks that Credentials works from memory alone when no session bus exists: a first fetch
 * reports an empty secret, a stored secret comes back on the next fetch, lookups are keyed by the
 * whole URL, and forget clears the entry.
 */
#include "core/publish/credentials.h"
#include <QSignalSpy>
#include <QtTest>

class TestCredentials : public QObject
{
    Q_OBJECT
private slots:
    void memoryOnlyWithoutKeyring();
};

void TestCredentials::memoryOnlyWithoutKeyring()
{
    // No session bus: nothing can outlive the session, and nothing is written anywhere.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Built after the bus address is removed, so it finds no keyring.
    Credentials credentials;
    QVERIFY(!credentials.keyringAvailable());
    QSignalSpy found(&credentials, &Credentials::found);
    credentials.fetch(QStringLiteral("sftp://web@example.org:22"));
    QTRY_COMPARE(found.size(), 1);
    QCOMPARE(found.at(0).at(1).toString(), QString()); // the UI asks once
    credentials.store(QStringLiteral("sftp://web@example.org:22"), QStringLiteral("pa55"), true);
    credentials.fetch(QStringLiteral("sftp://web@example.org:22"));
    QTRY_COMPARE(found.size(), 2);
    QCOMPARE(found.at(1).at(1).toString(), QStringLiteral("pa55"));
    // Another scheme and port make a different key, so nothing is cached for it.
    QCOMPARE(credentials.cached(QStringLiteral("ftp://web@example.org:21")), QString());
    credentials.forget(QStringLiteral("sftp://web@example.org:22"));
    QCOMPARE(credentials.cached(QStringLiteral("sftp://web@example.org:22")), QString());
}

QTEST_GUILESS_MAIN(TestCredentials)
#include "tst_credentials.moc"
