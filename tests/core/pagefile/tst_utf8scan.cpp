// The fast UTF-8 check must give the census exactly what reading byte by byte gives, wherever a
// fault or a long character falls against the 32-byte blocks it works in.
#include "core/pagefile/utf8scan.h"
#include <QRandomGenerator>
#include <QtTest>

using namespace pagefile::detail;

namespace {

// The census by the plain rule, one character or stray byte at a time.
Utf8Census referenceCensus(QByteArrayView bytes)
{
    Utf8Census census;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    // A result of 0 counts the byte at i as one stray and moves on by a single byte. Any other
    // result skips the whole character, and counts it as multi-byte when it spans more than one
    // byte. utf8Length is given only the bytes that are left.
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = utf8Length(p + i, bytes.size() - i);
        if (length == 0) {
            ++census.invalid;
            ++i;
        } else {
            census.multiByte += length > 1;
            i += length;
        }
    }
    return census;
}

// The census as a file is read: in blocks of `blockSize`, the unused tail carried over.
Utf8Census blockCensus(QByteArrayView bytes, qsizetype blockSize)
{
    // Each read of blockSize bytes is appended to whatever countUtf8 left unconsumed. The read
    // that comes up short is the last, and countUtf8 must then settle every byte. With 12 bytes
    // and blockSize 5, the reads take 5, 5 and 2, and the third is last. With 10 bytes, a third
    // read takes 0 and is last. A blockSize of bytes.size() + 1 hands everything over in one last
    // call.
    Utf8Census census;
    QByteArray buffer;
    qsizetype at = 0;
    for (bool last = false; !last;) {
        const qsizetype got = std::min(blockSize, bytes.size() - at);
        buffer += bytes.sliced(at, got).toByteArray();
        at += got;
        last = got < blockSize;
        const qsizetype used = countUtf8(census, reinterpret_cast<const uchar *>(buffer.constData()), buffer.size(), last);
        // Before the end, countUtf8 may hold back at most three bytes. Holding back more, or
        // leaving bytes after the last call, returns {-1, -1} as the failure result.
        if (!last && used < buffer.size() - 3)
            return Utf8Census{-1, -1};
        buffer.remove(0, used);
    }
    return buffer.isEmpty() ? census : Utf8Census{-1, -1};
}

// Builds `characters` three-byte characters by cycling through the four in word: character i takes
// bytes i % 4 * 3 to i % 4 * 3 + 2. chinese(5) gives 15 bytes, and its fifth character repeats the
// first.
QByteArray chinese(int characters)
{
    static const QByteArray word = "\xE4\xB8\xAD\xE6\x96\x87\xE7\xBD\x91\xE9\xA1\xB5"; // 中文网页
    QByteArray text;
    for (int i = 0; i < characters; ++i)
        text += word.mid(i % 4 * 3, 3);
    return text;
}

// Every way of placing the piece: after 0..70 ASCII bytes or 0..40 Chinese characters, with
// Chinese, ASCII or nothing after it.
QList<QByteArray> placements(const QByteArray &piece)
{
    // ASCII prefixes of 0 to 70 bytes put the piece at each offset within a 32-byte block at least
    // twice. Chinese prefixes of 3 * before bytes reach all 32 offsets for before from 0 to 31,
    // because 3 and 32 share no factor, and they place the piece right after multi-byte text. Each
    // prefix gets three endings, 336 inputs in all.
    QList<QByteArray> all;
    for (int before = 0; before <= 70; ++before) {
        const QByteArray ascii(before, 'a');
        all << ascii + piece + chinese(40) << ascii + piece << ascii + piece + QByteArray(64, 'z');
    }
    for (int before = 0; before <= 40; ++before)
        all << chinese(before) + piece + QByteArray(40, 'b') << chinese(before) + piece << chinese(before) + piece + chinese(30);
    return all;
}

// Hex with spaces, so a failing input can be read in the failure message.
QString show(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' '));
}

}

class TestUtf8Scan : public QObject
{
    Q_OBJECT
private:
    void compare(const QByteArray &bytes)
    {
        // The byte-by-byte census is the yardstick. The whole input in one call, then block sizes
        // below, at and just past 32 bytes, must all give the same two counts.
        const Utf8Census expected = referenceCensus(bytes);
        const Utf8Census whole = blockCensus(bytes, bytes.size() + 1);
        QVERIFY2(whole.multiByte == expected.multiByte && whole.invalid == expected.invalid, qPrintable(show(bytes)));
        for (qsizetype blockSize : {5, 17, 32, 33, 64, 100}) {
            const Utf8Census blocks = blockCensus(bytes, blockSize);
            QVERIFY2(blocks.multiByte == expected.multiByte && blocks.invalid == expected.invalid,
                     qPrintable(QStringLiteral("block %1: %2").arg(blockSize).arg(show(bytes))));
        }
        // wellFormed starts true, so the check shows that readsAsUtf8 clears it when any stray
        // exists. The verdicts on the bytes must equal what the census overload gives, declared
        // and undeclared.
        bool wellFormed = true;
        const bool reads = readsAsUtf8(bytes, true, &wellFormed);
        QCOMPARE(wellFormed, expected.invalid == 0);
        QCOMPARE(reads, readsAsUtf8(expected, true));
        QCOMPARE(readsAsUtf8(bytes, false), readsAsUtf8(expected, false));

        // What the fast check vouches for reads the same byte by byte, and ends on a character.
        qint64 multiByte = 0;
        // The prefix must hold no stray and the same multi-byte count as its byte-by-byte reading.
        // Head and tail, counted apart, add up to the whole only if the cut falls between
        // characters.
        const qsizetype prefix = validUtf8Prefix(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), &multiByte);
        QVERIFY(prefix >= 0 && prefix <= bytes.size());
        const Utf8Census head = referenceCensus(QByteArrayView(bytes).first(prefix));
        QVERIFY2(head.invalid == 0 && head.multiByte == multiByte, qPrintable(show(bytes)));
        const Utf8Census tail = referenceCensus(QByteArrayView(bytes).sliced(prefix));
        QCOMPARE(head.multiByte + tail.multiByte, expected.multiByte);
    }

private slots:
    // Each row is valid text, one kind of fault named by the row, or bytes of another encoding,
    // and each is tried at every placement.
    void matchesTheByteByteCensus_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("two-byte") << QByteArray("\xC2\x80\xDF\xBF");
        QTest::newRow("three-byte edges") << QByteArray("\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF");
        QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("four-byte edges") << QByteArray("\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
        QTest::newRow("overlong two") << QByteArray("\xC0\x80");
        QTest::newRow("overlong C1") << QByteArray("\xC1\xBF");
        QTest::newRow("overlong three") << QByteArray("\xE0\x80\x80");
        QTest::newRow("overlong three high") << QByteArray("\xE0\x9F\xBF");
        QTest::newRow("overlong four") << QByteArray("\xF0\x80\x80\x80");
        QTest::newRow("overlong four high") << QByteArray("\xF0\x8F\xBF\xBF");
        QTest::newRow("surrogate low") << QByteArray("\xED\xA0\x80");
        QTest::newRow("surrogate high") << QByteArray("\xED\xBF\xBF");
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
        QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80");
        QTest::newRow("FF") << QByteArray("\xFF");
        QTest::newRow("FE FF") << QByteArray("\xFE\xFF");
        QTest::newRow("lone continuation") << QByteArray("\x80");
        QTest::newRow("continuations") << QByteArray("\xBF\x80\xBF");
        QTest::newRow("too many continuations") << QByteArray("\xE4\xB8\xAD\x80");
        QTest::newRow("truncated two") << QByteArray("\xC3");
        QTest::newRow("truncated three") << QByteArray("\xE4\xB8");
        QTest::newRow("truncated three short") << QByteArray("\xE4");
        QTest::newRow("truncated four") << QByteArray("\xF0\x9F\x98");
        QTest::newRow("truncated four short") << QByteArray("\xF0\x9F");
        QTest::newRow("lead after lead") << QByteArray("\xE4\xE4\xB8\xAD");
        QTest::newRow("GB18030 中文") << QByteArray("\xD6\xD0\xCE\xC4");
        QTest::newRow("GB18030 four-byte") << QByteArray("\x81\x30\x81\x30");
    }

    void matchesTheByteByteCensus()
    {
        QFETCH(QByteArray, piece);
        // QVERIFY2 inside compare only returns from compare. The loop therefore checks for failure
        // itself and stops at the first failing placement, instead of reporting the same fault for
        // hundreds of them.
        for (const QByteArray &bytes : placements(piece)) {
            compare(bytes);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Mostly valid text with now and then a stray or random byte, and pure noise.
    void randomBytes()
    {
        // A fixed seed makes every run draw the same 3000 inputs, so a failure can be reproduced.
        QRandomGenerator random(20261214);
        static const QList<QByteArray> pieces = {"a", "<p>", "\xC3\xA9", "\xE4\xB8\xAD", "\xE6\x96\x87", "\xF0\x9F\x98\x80",
                                                 "\xEF\xBF\xBD", "\r\n"};
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes;
            const int length = int(random.bounded(400));
            const int noise = int(random.bounded(4)); // none, rare, frequent, only
            // Whole pieces or single random bytes are appended until the length is reached, so an
            // input may run up to three bytes past length.
            while (bytes.size() < length) {
                const quint32 roll = random.bounded(100);
                if (noise == 3 || (noise == 1 && roll < 1) || (noise == 2 && roll < 15))
                    bytes += char(random.bounded(256));
                else
                    bytes += pieces.at(int(random.bounded(pieces.size())));
            }
            compare(bytes);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Pages past the first slice, where bounds over the rest may settle the census early: the
    // verdict is the byte-by-byte one, right at the tolerated share of stray bytes too.
    void longPagesNearTheThreshold_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("strays");
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<bool>("early"); // the strays in the first slice, or spread through the page
        // The data has 160 rows: two placements, four kinds of stray, five lengths around
        // multiples of 32 characters, and four stray counts on either side of the two tolerated
        // shares. For example, 3231 characters give 100, 101, 807 and 808 strays.
        for (const bool early : {true, false}) {
            const char *where = early ? "early" : "spread";
            for (const auto &[name, stray] : {std::pair{"FF", QByteArray("\xFF")}, std::pair{"lead before ASCII", QByteArray("\xE4" "a")},
                                              std::pair{"lone continuation", QByteArray("\x80")},
                                              std::pair{"truncated three", QByteArray("\xE4\xB8")}}) {
                for (const int characters : {3200, 3231, 3232, 3233, 6400}) {
                    // 1 stray per 32 characters is still UTF-8 undeclared, 1 per 4 when declared.
                    for (const int strays : {characters / 32, characters / 32 + 1, characters / 4, characters / 4 + 1}) {
                        QTest::addRow("%s %s, %d characters, %d strays", where, name, characters, strays)
                            << characters << strays << stray << early;
                    }
                }
            }
        }
    }

    void longPagesNearTheThreshold()
    {
        QFETCH(int, characters);
        QFETCH(int, strays);
        QFETCH(QByteArray, stray);
        QFETCH(bool, early);
        QByteArray bytes = "<html><head><title>t</title></head><body>";
        // When early, perStray is 1, so each of the first `strays` characters is preceded by a
        // stray. When spread, a stray comes every characters / strays characters: 3200 characters
        // and 101 strays put one before characters 0, 31, 62 and so on.
        const int perStray = early ? 1 : std::max(1, characters / std::max(1, strays));
        int placed = 0;
        for (int i = 0; i < characters; ++i) {
            if (placed < strays && i % perStray == 0) {
                bytes += stray;
                ++placed;
            }
            // Each character is three bytes: the last character of chinese(1 + i % 3), which
            // cycles over three of the four in word.
            bytes += chinese(1 + i % 3).right(3);
        }
        // Any strays the spacing did not place go at the end of the page.
        for (; placed < strays; ++placed)
            bytes += stray;
        // Whatever shortcut readsAsUtf8 takes, its verdict must match the census overload for
        // declared and undeclared pages alike, and wellFormed must be cleared exactly when a stray
        // exists.
        const Utf8Census expected = referenceCensus(bytes);
        for (const bool declared : {false, true}) {
            bool wellFormed = true;
            QCOMPARE(readsAsUtf8(bytes, declared, &wellFormed), readsAsUtf8(expected, declared));
            QCOMPARE(wellFormed, expected.invalid == 0);
        }
    }

    // Long pages of Chinese in another encoding, of UTF-8 with noise, and of both.
    void longRandomPages()
    {
        // A fixed seed keeps the rounds reproducible. An ASCII head of 0 to 299 bytes shifts where
        // the body falls against the blocks, and a page ends once it reaches 600 to 20599 bytes.
        QRandomGenerator random(14122026);
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = QByteArray(int(random.bounded(300)), 'a');
            const int length = 600 + int(random.bounded(20000));
            const int gbShare = int(random.bounded(101)); // percent of characters as GB18030 pairs
            const int noise = int(random.bounded(3));     // percent of random bytes
            while (bytes.size() < length) {
                const quint32 roll = random.bounded(100);
                if (roll < quint32(noise)) {
                    bytes += char(random.bounded(256));
                } else if (random.bounded(100) < quint32(gbShare)) {
                    // Each GB pair is a lead byte from the first range followed by a trail byte
                    // from the second.
                    bytes += char(0xB0 + random.bounded(0xF7 - 0xB0 + 1));
                    bytes += char(0xA1 + random.bounded(0xFE - 0xA1 + 1));
                } else {
                    bytes += chinese(1 + int(random.bounded(4))).right(3);
                }
            }
            // Only the verdict and wellFormed are checked here, not the counts.
            const Utf8Census expected = referenceCensus(bytes);
            for (const bool declared : {false, true}) {
                bool wellFormed = true;
                QVERIFY2(readsAsUtf8(bytes, declared, &wellFormed) == readsAsUtf8(expected, declared),
                         qPrintable(QStringLiteral("round %1, %2 bytes, %3% GB").arg(round).arg(bytes.size()).arg(gbShare)));
                QCOMPARE(wellFormed, expected.invalid == 0);
            }
        }
    }

    // Valid text is vouched for whole by the fast check, up to the bytes it leaves to the census.
    void validTextIsVouchedFor_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << QByteArray(1000, 'x');
        QTest::newRow("Chinese") << chinese(400);
        QTest::newRow("mixed") << (QByteArray("<td>") + chinese(7) + "\xF0\x9F\x98\x80" + "\xC3\xA9").repeated(40);
    }

    void validTextIsVouchedFor()
    {
        QFETCH(QByteArray, bytes);
        qint64 multiByte = 0;
        // A prefix of 0 is taken to mean the processor has no vector path, not a failure.
        const qsizetype prefix = validUtf8Prefix(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), &multiByte);
        if (prefix == 0)
            QSKIP("no vector check on this processor");
        // The prefix must reach the end of the last whole 32-byte block, less at most three bytes
        // of a character that crosses it. 1000 ASCII bytes need 989, the 1200 bytes of
        // chinese(400) need 1181, and the mixed row's 1240 bytes need 1213.
        QVERIFY(prefix >= bytes.size() / 32 * 32 - 3);
        QCOMPARE(multiByte, referenceCensus(QByteArrayView(bytes).first(prefix)).multiByte);
    }
};

// No QApplication is created, because the functions under test work on plain bytes.
QTEST_APPLESS_MAIN(TestUtf8Scan)
#include "tst_utf8scan.moc"
