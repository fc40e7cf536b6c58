// Finding and replacing in a page's bytes: which pieces match under each option, and the exact
// bytes of the page after a replacement, raw bytes and line breaks included.
#include "core/search/pagesearch.h"
#include "enginetable.h"
#include <QtTest>

using namespace pagesearch;

namespace {

using namespace enginetable;

// Maps the table's Case, Word and Regex bits onto Options. Any other bit is ignored.
Options optionsOf(int flags)
{
    return {.caseSensitive = bool(flags & Case), .wholeWord = bool(flags & Word), .regex = bool(flags & Regex)};
}

// Every match front to back, as "from-to" pieces.
QStringList allMatches(const QByteArray &page, const Pattern &pattern, qint64 rangeFrom = 0, qint64 rangeTo = -1)
{
    Finder finder(pattern, page);
    QStringList out;
    for (qint64 at = rangeFrom; out.size() < 1000;) {
        // The range stays fixed while at moves on. finder.after(m) gives where the next search may
        // begin.
        const Match m = finder.next(at, rangeFrom, rangeTo);
        if (!m.found())
            break;
        out << QStringLiteral("%1-%2").arg(m.from).arg(m.to);
        at = finder.after(m);
    }
    return out;
}

} // namespace

class TestPageSearch : public QObject
{
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void replacements_data();
    void replacements();
    void replacementInRangeOnly_data();
    void replacementInRangeOnly();
    void nextAndPreviousWrap_data();
    void nextAndPreviousWrap();
    void invalidRegexSaysWhy_data();
    void invalidRegexSaysWhy();
    void countInSlicesIsExact_data();
    void countInSlicesIsExact();
    void replacementInPiecesIsExact_data();
    void replacementInPiecesIsExact();
    void matchesNeverSplitCharacters();
};

void TestPageSearch::matches_data()
{
    enginetable::addMatchColumns();
    enginetable::addMatchRows();
}

void TestPageSearch::matches()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(QStringList, expected);
    // allMatches's default range of 0 to -1 is the one each row of the shared table is checked
    // with.
    QCOMPARE(allMatches(page, Pattern(pattern, optionsOf(flags))), expected);
}

void TestPageSearch::replacements_data()
{
    enginetable::addReplacementColumns();
    enginetable::addReplacementRows();
}

void TestPageSearch::replacements()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, expected);
    QFETCH(qint64, count);
    qint64 replacedCount = -1;
    const Options options = optionsOf(flags);
    // The 0 and -1 before the count pointer are the same range bounds that allMatches defaults to.
    QCOMPARE(replaced(page, Pattern(pattern, options), Replacement(replacement, options.regex), 0, -1, &replacedCount), expected);
    QCOMPARE(replacedCount, count);
}

void TestPageSearch::replacementInRangeOnly_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QByteArray>("expected");

    // Only the second line's a lies in [2, 4), so only it becomes b.
    QTest::newRow("middle line") << QByteArray("a\na\na\n") << "a" << int(Plain) << qint64(2) << qint64(4) << QByteArray("a\nb\na\n");
    // The search begins at the range's start, so aa is found at 1 rather than 0, giving a, b, a.
    QTest::newRow("match across the end stays") << QByteArray("aaaa") << "aa" << int(Plain) << qint64(1) << qint64(4) << QByteArray("aba");
    // x* matches empty at 1, 2 and 3. The one at the range's end, 3, counts too, giving a-b-c-d.
    QTest::newRow("zero length in range") << QByteArray("abcd") << "x*" << int(Regex) << qint64(1) << qint64(3) << QByteArray("a-b-c-d");
    // Line starts at 3 (b) and 6 (c) lie in [3, 7), while the one at 0 does not.
    QTest::newRow("line starts in range") << QByteArray("a\r\nb\r\nc") << "^" << int(Regex) << qint64(3) << qint64(7) << QByteArray("a\r\nbb\r\nbc");
}

void TestPageSearch::replacementInRangeOnly()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QByteArray, expected);
    const Options options = optionsOf(flags);
    // Rows whose regex starts with x get "-", so the empty matches show. Every other row replaces
    // with b.
    const QString with = options.regex && pattern.startsWith(QLatin1Char('x')) ? QStringLiteral("-") : QStringLiteral("b");
    QCOMPARE(replaced(page, Pattern(pattern, options), Replacement(with, options.regex), from, to), expected);
}

void TestPageSearch::nextAndPreviousWrap_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("wrapped");

    // Page "ab ab ab", matches of "ab" at 0, 3 and 6.
    QTest::newRow("next from start") << true << qint64(0) << qint64(0) << false;
    QTest::newRow("next from inside") << true << qint64(1) << qint64(3) << false;
    // From 7 no match is left ahead, so next wraps to the first match at 0.
    QTest::newRow("next wraps") << true << qint64(7) << qint64(0) << true;
    // Previous takes a match starting before from. From 6 the match at 6 itself is passed over for
    // the one at 3.
    QTest::newRow("previous") << false << qint64(6) << qint64(3) << false;
    QTest::newRow("previous from inside") << false << qint64(4) << qint64(3) << false;
    QTest::newRow("previous wraps") << false << qint64(0) << qint64(6) << true;
}

void TestPageSearch::nextAndPreviousWrap()
{
    QFETCH(bool, forward);
    QFETCH(qint64, from);
    QFETCH(qint64, expected);
    QFETCH(bool, wrapped);
    const QByteArray page("ab ab ab");
    Finder finder(Pattern(QStringLiteral("ab"), {}), page);
    const Step step = forward ? findNext(finder, from) : findPrevious(finder, from);
    QCOMPARE(step.match.from, expected);
    QCOMPARE(step.wrapped, wrapped);
}

void TestPageSearch::invalidRegexSaysWhy_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::newRow("open group") << "(ab" << int(Regex);
    // Inside a group, as in (?:a)(b), this text would parse. With Word it must still be rejected
    // as given.
    QTest::newRow("broken but whole when wrapped") << "a)(b" << int(Regex | Word);
    QTest::newRow("lone backslash") << "ab\\" << int(Regex);
}

void TestPageSearch::invalidRegexSaysWhy()
{
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    const Pattern p(pattern, optionsOf(flags));
    QVERIFY(!p.isValid());
    QVERIFY(!p.errorString().isEmpty());
    Finder finder(p, QByteArray("(ab a)(b ab\\"));
    QVERIFY(!finder.next(0).found());
    // With an invalid pattern, replacing leaves the bytes as they were.
    QCOMPARE(replaced("(ab", p, Replacement("x", true)), QByteArray("(ab"));
    // The same text is fine as plain text.
    QVERIFY(Pattern(pattern, optionsOf(flags & ~Regex)).isValid());
}

void TestPageSearch::countInSlicesIsExact_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("literal") << "word" << int(Plain) << qint64(3000);
    QTest::newRow("regex one character") << "o" << int(Regex) << qint64(3000 + 1000);
    QTest::newRow("zero length") << "^" << int(Regex) << qint64(2001);
}

void TestPageSearch::countInSlicesIsExact()
{
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(qint64, expected);
    // Each copy holds word, Word and WORD, so there are 3000 plain matches. The o of no adds a
    // fourth o per copy, making 4000. Two line starts per copy plus the final x line make 2001.
    const QByteArray page = QByteArray("word Word 中文 WORD\r\nno\r\n").repeated(1000).append("x");
    Counter counter(Pattern(pattern, optionsOf(flags)), page);
    QElapsedTimer timer;
    timer.start();
    int slices = 0;
    // A budget of nothing still counts a slice each time, so the count moves on.
    while (!counter.step(timer, 0))
        ++slices;
    // Counting the whole page must take more than one call to step, or the slicing goes untested.
    QVERIFY(slices > 0);
    QCOMPARE(counter.count(), expected);
    const qint64 second = page.indexOf("Word");
    // Here indexAt is expected to give the match starting at an offset, counted from 1, and 0
    // where none starts. Word at 5 is the second plain match, no regex row has a match starting at
    // 5, and no row has one starting at 2.
    QCOMPARE(counter.indexAt(second), flags & Regex ? 0 : 2);
    QCOMPARE(counter.indexAt(2), 0);
}

void TestPageSearch::replacementInPiecesIsExact_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("with");
    QTest::addColumn<qint64>("pieceBytes");
    QTest::newRow("one character, small pieces") << "o" << int(Regex) << "#" << qint64(100);
    QTest::newRow("growing, groups") << "(W)(o)" << int(Regex | Case) << "\\2\\1\\1" << qint64(1000);
    QTest::newRow("shrinking, Chinese") << "中文" << int(Plain) << "" << qint64(777);
    QTest::newRow("zero length") << "$" << int(Regex) << ";" << qint64(50);
    // A 1-byte piece limit is smaller than the 6-byte match, so every piece must still hold whole
    // matches.
    QTest::newRow("piece smaller than a match") << "word w" << int(Plain) << "x" << qint64(1);
}

// Put into the page one after the other, the pieces give the same bytes as one replacement,
// and they never overlap nor cover text that holds no match at either end.
void TestPageSearch::replacementInPiecesIsExact()
{
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(QString, with);
    QFETCH(qint64, pieceBytes);
    // The 0xFF in each line is a raw byte that the pieces must carry through unchanged.
    const QByteArray page = QByteArray("word Word \xFF中文 WORD\r\nno\r\n").repeated(300);
    const Pattern p(pattern, optionsOf(flags));
    const Replacement r(with, flags & Regex);
    qint64 count = 0;
    const QByteArray whole = replaced(page, p, r, 0, -1, &count);
    QVERIFY(count > 0);

    // The job takes the same range as replaced, 0 to -1, plus the piece size in bytes.
    ReplaceAll job(p, r, page, 0, -1, pieceBytes);
    QElapsedTimer timer;
    timer.start();
    QList<ReplacedPiece> pieces;
    while (!job.step(timer, 0))
        pieces += job.takePieces();
    // The last step can leave pieces too, so they are taken once more after the loop ends.
    pieces += job.takePieces();
    QCOMPARE(job.count(), count);
    QVERIFY(pieces.size() > 1);
    Finder finder(p, page);
    QByteArray text = page;
    qint64 shift = 0;
    qint64 lastEnd = -1;
    for (const ReplacedPiece &piece : std::as_const(pieces)) {
        QVERIFY(piece.from >= lastEnd && piece.to >= piece.from);
        // Measured in the original page, no piece spans more than 64 bytes beyond pieceBytes.
        QVERIFY(piece.to - piece.from <= pieceBytes + 64);
        // Each piece must begin where a match begins.
        QCOMPARE(finder.next(piece.from).from, piece.from);
        // Pieces carry offsets in the original page. shift is how far earlier pieces have moved
        // the later bytes; a piece turning 10 bytes into 4 lowers it by 6.
        text.replace(piece.from + shift, piece.to - piece.from, piece.bytes);
        shift += piece.bytes.size() - (piece.to - piece.from);
        lastEnd = piece.to;
    }
    QCOMPARE(text, whole);
}

void TestPageSearch::matchesNeverSplitCharacters()
{
    // Every piece that the page holds raw or whole, searched for with patterns that could stop
    // inside a character: each match starts and ends on a character boundary.
    const QByteArray page("a中\xE4\xB8\xFF" "b😀\r\n\x80\xC0\x80文\xF0\x9F" "c");
    // Each step adds the length that decodeAt gives for the character at at. The list ends up with
    // every offset where decodeAt starts a character, plus the page's end.
    QList<qint64> boundaries{0};
    for (qint64 at = 0; at < page.size();)
        boundaries << (at += decodeAt(page, at).second);
    // Each pattern can match a single character or nothing at all, so each could stop inside a
    // multi-byte sequence.
    for (const QString &pattern : {QStringLiteral("."), QStringLiteral("x*"), QStringLiteral("\\b"), QStringLiteral("\\W"), QStringLiteral("[^a]")}) {
        Finder finder(Pattern(pattern, {.regex = true}), page);
        for (qint64 at = 0;;) {
            const Match m = finder.next(at);
            if (!m.found())
                break;
            // The pattern is printed on failure, so the failing one is named.
            QVERIFY2(boundaries.contains(m.from) && boundaries.contains(m.to), qPrintable(pattern));
            at = finder.after(m);
        }
    }
}

QTEST_GUILESS_MAIN(TestPageSearch)
#include "tst_pagesearch.moc"
