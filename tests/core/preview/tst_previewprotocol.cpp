/*
 * Tests the wire format and the socket channel for preview messages. encode turns a message into
 * bytes. Reader takes those bytes in any slicing and hands back whole messages one at a time
 * through next, returning nothing until more bytes arrive; failed marks a stream it cannot parse.
 * PreviewChannel sends and receives over a connected socket and queues what the socket will not
 * take yet. It reports through disconnected both a peer that closes and one that sends something
 * that is not a message.
 */
#include "core/preview/previewprotocol.h"
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <sys/socket.h>
#include <unistd.h>

using Kind = PreviewMessage::Kind;

namespace {

PreviewMessage sample(Kind kind, qsizetype pageBytes)
{
    // Every field is set, with a non-ASCII path and text, a tab inside the list entry and a large
    // 64-bit number, so a field lost or mangled in encoding fails the equality checks.
    PreviewMessage m;
    m.kind = kind;
    m.path = QStringLiteral("/站点/页 面.asp");
    m.page = QByteArray(pageBytes, 'x');
    // Only pages longer than 8 bytes get their first 8 bytes replaced, so the replacement always
    // fits inside the page.
    if (pageBytes > 8)
        m.page.replace(0, 8, "<p>\xe4\xb8\xad\xff\x00\r\n"); // Chinese, a raw byte, a NUL
    m.number = 1234567890123;
    m.flag = true;
    m.text = QStringLiteral("alert: 你好");
    m.list = {QStringLiteral("/srv\thttp://localhost/site/")};
    return m;
}

} // namespace

class TestPreviewProtocol : public QObject
{
    Q_OBJECT
private slots:
    void roundTripInPieces_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pageBytes");
        QTest::addColumn<int>("piece");
        // A piece of 0 hands the whole stream over in one append.
        QTest::newRow("empty caret, whole") << int(Kind::Caret) << 0 << 0;
        QTest::newRow("small page, byte by byte") << int(Kind::Update) << 100 << 1;
        QTest::newRow("page split inside the length") << int(Kind::Show) << 1000 << 3;
        QTest::newRow("5 MB page in 64 KiB reads") << int(Kind::Update) << 5 * 1000 * 1000 << 65536;
        QTest::newRow("5 MB page at once") << int(Kind::Update) << 5 * 1000 * 1000 << 0;
    }
    void roundTripInPieces()
    {
        QFETCH(int, kind);
        QFETCH(int, pageBytes);
        QFETCH(int, piece);
        const PreviewMessage first = sample(Kind(kind), pageBytes);
        PreviewMessage second;
        second.kind = Kind::Jump;
        second.number = 7;
        // Two messages back to back check that the reader stops at the end of the first one and
        // keeps the remaining bytes for the second.
        const QByteArray stream = previewprotocol::encode(first) + previewprotocol::encode(second);

        previewprotocol::Reader reader;
        QList<PreviewMessage> got;
        const qsizetype step = piece > 0 ? piece : stream.size();
        for (qsizetype at = 0; at < stream.size(); at += step) {
            reader.append(QByteArrayView(stream).sliced(at, qMin(step, stream.size() - at)));
            // After each append, every message that is now complete is drained. A piece holding
            // the end of one message and the start of the next therefore yields exactly one
            // message.
            while (auto m = reader.next())
                got.append(*m);
        }
        QVERIFY(!reader.failed());
        QCOMPARE(got.size(), 2);
        QVERIFY(got[0] == first);
        QVERIFY(got[1] == second);
    }

    void damagedStreamFails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The stream starts with a body length. One far above the allowed size must fail at once,
        // without the reader waiting for that many bytes.
        QTest::newRow("length beyond the limit") << QByteArray("\x7f\xff\xff\xff", 4);
        QTest::newRow("body shorter than its fields") << QByteArray("\x00\x00\x00\x02\x01\x00", 6);
        QByteArray trailing = previewprotocol::encode(sample(Kind::Caret, 0));
        trailing.append('!');
        // Adding one to the length's last byte makes the declared body cover the appended '!',
        // which leaves one byte after the fields.
        trailing[3] = char(trailing[3] + 1);
        QTest::newRow("body longer than its fields") << trailing;
    }
    void damagedStreamFails()
    {
        QFETCH(QByteArray, bytes);
        previewprotocol::Reader reader;
        reader.append(bytes);
        // next gives nothing and failed is set, so a caller can tell a damaged stream from one
        // that only needs more bytes.
        QVERIFY(!reader.next());
        QVERIFY(reader.failed());
    }

    // The two ends over a real socket pair, a 5 MB page included (far more than the socket
    // takes at once, so the sender has to wait for room).
    void channelsOverSocket()
    {
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        PreviewChannel serverEnd(fds[0]);
        // The client end lives on the heap so the test can close it at a chosen moment by deleting
        // it.
        auto *clientEnd = new PreviewChannel(fds[1]);
        QVERIFY(clientEnd->isConnected());

        QSignalSpy arrived(&serverEnd, &PreviewChannel::received);
        const PreviewMessage big = sample(Kind::Update, 5 * 1000 * 1000);
        clientEnd->send(big);
        // Right after send, part of the 5 MB page must still be queued; the event loop writes the
        // rest as the socket makes room.
        QVERIFY(clientEnd->pendingBytes() > 0);
        clientEnd->send(sample(Kind::Caret, 0));
        // Both messages must arrive within 20 s, in order, after which nothing is left queued on
        // the client end.
        QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 2, 20000);
        QVERIFY(arrived[0][0].value<PreviewMessage>() == big);
        QVERIFY(arrived[1][0].value<PreviewMessage>() == sample(Kind::Caret, 0));
        QCOMPARE(clientEnd->pendingBytes(), 0);

        QSignalSpy gone(&serverEnd, &PreviewChannel::disconnected);
        // Deleting the client channel closes its end, and the server end must report that exactly
        // once.
        delete clientEnd;
        QTRY_COMPARE(gone.size(), 1);
        QVERIFY(!serverEnd.isConnected());
        serverEnd.send(sample(Kind::Caret, 0)); // to a closed peer: neither a signal nor a crash
    }

    // A peer that sends something that is no message is dropped, and sending to one that has
    // gone away does not raise SIGPIPE.
    void damagedPeerAndGonePeer()
    {
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        PreviewChannel end(fds[0]);
        QSignalSpy gone(&end, &PreviewChannel::disconnected);
        // Writes a bare over-limit length straight into the socket, and the channel must drop that
        // peer.
        QCOMPARE(::write(fds[1], "\x7f\xff\xff\xff", 4), 4);
        QTRY_COMPARE(gone.size(), 1);
        ::close(fds[1]);

        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        PreviewChannel sender(fds[0]);
        QSignalSpy senderGone(&sender, &PreviewChannel::disconnected);
        ::close(fds[1]);
        // The peer is already closed when this send runs. disconnected is checked without waiting,
        // so it must be emitted inside send, and the test process survives only if no SIGPIPE is
        // raised.
        sender.send(sample(Kind::Update, 1000));
        QCOMPARE(senderGone.size(), 1);
        QVERIFY(!sender.isConnected());
    }
};

QTEST_MAIN(TestPreviewProtocol)
#include "tst_previewprotocol.moc"
