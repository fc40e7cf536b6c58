/*
 * Tests PreviewClient against a test preview program that echoes each message back as a Status
 * message whose first list entry is the kind it received, so the echoes show what the client sent
 * and in what order. The client queues messages until the process connects, and keeps one update
 * in flight. Later edits fold into one waiting update, built by the update source when it goes
 * out. Large pages wait for a pause in typing. A killed process is reported once and replaced by a
 * new one on the next start. Destroying the client ends its process.
 */
#include "core/preview/previewclient.h"
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using Kind = PreviewMessage::Kind;

namespace {

// The kinds the stand-in preview has echoed, in order.
QList<int> echoedKinds(const QSignalSpy &spy)
{
    QList<int> kinds;
    for (const auto &args : spy) {
        const auto m = args[0].value<PreviewMessage>();
        // Non-Status messages are skipped, and the kind an echo stands for is read from its first
        // list entry as a number.
        if (m.kind == Kind::Status)
            kinds.append(m.list.value(0).toInt());
    }
    return kinds;
}

// The updates the stand-in preview has echoed, in order.
QList<PreviewMessage> updates(const QSignalSpy &spy)
{
    QList<PreviewMessage> found;
    for (const auto &args : spy) {
        const auto m = args[0].value<PreviewMessage>();
        if (m.kind == Kind::Status && m.list.value(0).toInt() == int(Kind::Update))
            found.append(m);
    }
    return found;
}

PreviewMessage message(Kind kind, const QByteArray &page = {}, qint64 number = 0)
{
    // Only the fields these tests look at are set; the rest keep their defaults.
    PreviewMessage m;
    m.kind = kind;
    m.page = page;
    m.number = number;
    return m;
}

} // namespace

class TestPreviewClient : public QObject
{
    Q_OBJECT
private slots:
    void notInstalled()
    {
        QTemporaryDir dir;
        PreviewClient client;
        client.setProgram(dir.filePath(QStringLiteral("zantry-preview")));
        QVERIFY(!client.isInstalled());
        QString error;
        QVERIFY(!client.start(&error));
        QVERIFY(error.contains(dir.filePath(QStringLiteral("zantry-preview"))));
        QVERIFY(!client.isRunning());
    }

    // Messages sent before the process connects wait, a newer update replacing a waiting one.
    void messagesWaitForTheConnection()
    {
        PreviewClient client;
        client.setProgram(QStringLiteral(ZANTRY_FAKE_PREVIEW));
        QSignalSpy echoes(&client, &PreviewClient::received);
        QString error;
        QVERIFY2(client.start(&error), qPrintable(error));
        client.send(message(Kind::Show, "first"));
        client.send(message(Kind::Update, "stale"));
        client.send(message(Kind::Update, "waiting"));
        // Two echoes, not three: the later update replaced the one still waiting, and the Show
        // queued before them kept its place.
        QTRY_COMPARE(echoedKinds(echoes).size(), 2);
        QCOMPARE(echoedKinds(echoes), (QList<int>{int(Kind::Show), int(Kind::Update)}));
        QCOMPARE(updates(echoes)[0].page, QByteArray("waiting"));
    }

    // An edit goes out at once; edits made while the preview works on it go out as one, with
    // the text as it then stands, when the preview answers.
    void oneUpdateInFlight()
    {
        PreviewClient client;
        client.setProgram(QStringLiteral(ZANTRY_FAKE_PREVIEW));
        QSignalSpy echoes(&client, &PreviewClient::received);
        QByteArray text;
        // The lambda reads text by reference, so an update carries the text as it stands when the
        // client builds it, not when pageEdited was called.
        client.setUpdateSource([&] { return message(Kind::Update, text); });
        QString error;
        QVERIFY2(client.start(&error), qPrintable(error));
        PreviewMessage hold = message(Kind::Settings);
        hold.list = QStringList{QStringLiteral("hold")};
        client.send(hold);

        // Each edit leaves an update waiting instead of sending at once, and the two fold into a
        // single echo that carries "ab".
        for (const char *typed : {"a", "ab"}) {
            text = typed;
            client.pageEdited();
            QVERIFY(client.updateWaiting());
        }
        QTRY_COMPARE(updates(echoes).size(), 1);
        QCOMPARE(updates(echoes)[0].page, QByteArray("ab"));
        QVERIFY(client.updateInFlight());
        QVERIFY(!client.updateWaiting());

        for (const char *typed : {"abc", "abcd"}) {
            text = typed;
            client.pageEdited();
        }
        // No echo arrives within 200 ms: with an update in flight, the two new edits only leave
        // one update waiting.
        QVERIFY(!echoes.wait(200));
        QCOMPARE(updates(echoes).size(), 1);
        QVERIFY(client.updateWaiting());

        // The Settings list carries "reply" and the number of Kind::Settled. Once it has gone
        // through, the waiting update goes out with the latest text, "abcd", and "abc" is never
        // sent.
        PreviewMessage settled = message(Kind::Settings);
        settled.list = QStringList{QStringLiteral("reply"), QString::number(int(Kind::Settled))};
        client.send(settled);
        QTRY_COMPARE(updates(echoes).size(), 2);
        QCOMPARE(updates(echoes)[1].page, QByteArray("abcd"));
        QVERIFY(!client.updateWaiting());
    }

    // A page of many megabytes goes out once typing pauses.
    void largePagesWaitForAPause()
    {
        PreviewClient client;
        client.setProgram(QStringLiteral(ZANTRY_FAKE_PREVIEW));
        QSignalSpy echoes(&client, &PreviewClient::received);
        QByteArray text = "a";
        client.setUpdateSource([&] { return message(Kind::Update, text); });
        QString error;
        QVERIFY2(client.start(&error), qPrintable(error));
        QElapsedTimer typing;
        typing.start();
        client.pageEdited(PreviewClient::LargePage);
        text = "ab";
        client.pageEdited(PreviewClient::LargePage);
        QCoreApplication::processEvents();
        // LargePage edits are held until the page has been quiet for QuietMs. The check runs only
        // if the test got here sooner, because on a slow machine the pause may already have
        // passed.
        if (typing.elapsed() < PreviewClient::QuietMs) // a page of a few bytes would be out by now
            QVERIFY(client.updateWaiting());
        QTRY_COMPARE(updates(echoes).size(), 1);
        QCOMPARE(updates(echoes)[0].page, QByteArray("ab"));
    }

    // A preview process that dies is reported once, and the next start brings a new one.
    void killedProcessIsReportedAndRestarted()
    {
        PreviewClient client;
        client.setProgram(QStringLiteral(ZANTRY_FAKE_PREVIEW));
        QSignalSpy crashed(&client, &PreviewClient::crashed);
        QSignalSpy echoes(&client, &PreviewClient::received);
        QString error;
        QVERIFY(client.start(&error));
        client.send(message(Kind::Caret, {}, 5));
        // One echo proves the process is up and connected before its id is read.
        QTRY_COMPARE(echoes.size(), 1);
        const qint64 first = client.processId();
        QVERIFY(first > 0);

        ::kill(pid_t(first), SIGKILL);
        // The crash is reported once with a non-empty message, and the client no longer counts as
        // running.
        QTRY_COMPARE(crashed.size(), 1);
        QVERIFY(!client.isRunning());
        QVERIFY(!crashed[0][0].toString().isEmpty());

        QVERIFY(client.start(&error));
        // A new process id shows start launched a fresh program. crashed still at 1 at the end
        // shows the restart itself is not reported.
        QVERIFY(client.processId() != first);
        client.send(message(Kind::Caret, {}, 9));
        QTRY_COMPARE(echoes.size(), 2);
        QCOMPARE(echoes[1][0].value<PreviewMessage>().number, 9);
        QCOMPARE(crashed.size(), 1);
    }

    // An editor that goes away takes its preview with it, without a crash report.
    void previewEndsWithTheEditor()
    {
        auto client = std::make_unique<PreviewClient>();
        client->setProgram(QStringLiteral(ZANTRY_FAKE_PREVIEW));
        QString error;
        QVERIFY(client->start(&error));
        // The spy is made after start, and one echo shows the process is connected before the
        // client is destroyed.
        QSignalSpy echoes(client.get(), &PreviewClient::received);
        client->send(message(Kind::Caret));
        QTRY_COMPARE(echoes.size(), 1);
        const qint64 pid = client->processId();
        client.reset();
        // kill with signal 0 sends nothing and only checks whether the pid can still be signalled.
        // A non-zero result means the process was gone by the time reset returned.
        QVERIFY(::kill(pid_t(pid), 0) != 0);
    }
};

// QTEST_MAIN provides the application and event loop that the process and socket signals need.
QTEST_MAIN(TestPreviewClient)
#include "tst_previewclient.moc"
