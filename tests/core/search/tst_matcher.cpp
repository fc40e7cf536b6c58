// The engine on UTF-8 bytes (PCRE2 and byte scanning) against the find bar's table, plus what
// only it is asked for: the engine's messages, ranges and many threads on one pattern.
#include "core/search/matcher.h"
#include "enginetable.h"
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtConcurrent>
#include <QtTest>

using namespace search;
using namespace enginetable;

namespace {

// Turns the table's Case, Word and Regex bits into the engine's options. Any other bit is ignored.
MatchOptions optionsOf(int flags)
{
    return {.caseSensitive = bool(flags & Case), .wholeWord = bool(flags & Word), .regex = bool(flags & Regex)};
}

// Lists each match as "from-to" byte offsets. Each search starts again at matcher.after(m), so it
// begins past the previous match, and the list never grows beyond 1000 entries.
QStringList allMatches(const QByteArray &page, const SearchPattern &pattern)
{
    Matcher matcher(pattern, page);
    QStringList out;
    for (qint64 at = 0; out.size() < 1000;) {
        const Found m = matcher.next(at);
        if (!m.found())
            break;
        out << QStringLiteral("%1-%2").arg(m.from).arg(m.to);
        at = matcher.after(m);
    }
    return out;
}

// Rebuilds the page in one pass. The raw bytes between matches are copied, the expanded
// replacement goes where each match was, and the tail after the last match closes the result.
// *count ends as the number of matches.
QByteArray replacedAll(const QByteArray &page, const SearchPattern &pattern, const ReplaceText &with, qint64 *count)
{
    Matcher matcher(pattern, page);
    QByteArray out;
    qint64 kept = 0;
    *count = 0;
    for (qint64 at = 0;;) {
        const Found m = matcher.next(at);
        if (!m.found())
            break;
        // kept is where the previous match ended, so only the bytes between two matches are copied
        // here.
        out.append(page.sliced(kept, m.from - kept));
        with.expand(page, m, out);
        kept = m.to;
        ++*count;
        at = matcher.after(m);
    }
    // With no match at all, kept is still 0 and the whole page is copied unchanged.
    out.append(page.sliced(kept));
    return out;
}

} // namespace

class TestMatcher : public QObject
{
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void replacements_data();
    void replacements();
    void badExpressionGivesEnginesMessage_data();
    void badExpressionGivesEnginesMessage();
    void endOfRangeIsTheSubjectsEnd();
    void onePatternOnManyThreads();
    void literalStartFindsWhatTheEngineAloneFinds_data();
    void literalStartFindsWhatTheEngineAloneFinds();
    void byteFinderFindsWhatAPlainSearchFinds_data();
    void byteFinderFindsWhatAPlainSearchFinds();
};

void TestMatcher::matches_data()
{
    addMatchColumns();
    addMatchRows();
}

void TestMatcher::matches()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(QStringList, expected);
    QCOMPARE(allMatches(page, SearchPattern(pattern, optionsOf(flags))), expected);
}

void TestMatcher::replacements_data()
{
    addReplacementColumns();
    addReplacementRows();
}

void TestMatcher::replacements()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, expected);
    QFETCH(qint64, count);
    const MatchOptions options = optionsOf(flags);
    // Starting at -1 makes the comparison below also prove that replacedAll wrote the count.
    qint64 replaced = -1;
    QCOMPARE(replacedAll(page, SearchPattern(pattern, options), ReplaceText(replacement, options.regex), &replaced), expected);
    QCOMPARE(replaced, count);
}

void TestMatcher::badExpressionGivesEnginesMessage_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("message");
    // Each message is the engine's text followed by a position. In the 中文) row it is 3 rather than
    // the 7 UTF-8 bytes of the text, so positions count characters.
    QTest::newRow("open group") << "(ab" << "missing closing parenthesis（第 4 个字符）";
    QTest::newRow("after Chinese") << "中文)" << "unmatched closing parenthesis（第 3 个字符）";
    QTest::newRow("lone backslash") << "ab\\" << "\\ at end of pattern（第 4 个字符）";
}

void TestMatcher::badExpressionGivesEnginesMessage()
{
    QFETCH(QString, pattern);
    QFETCH(QString, message);
    const SearchPattern p(pattern, {.regex = true});
    QVERIFY(!p.isValid());
    QCOMPARE(p.errorString(), message);
    // An invalid pattern finds nothing, even on a page that holds its text literally.
    Matcher matcher(p, QByteArray("(ab 中文) ab\\"));
    QVERIFY(!matcher.next(0).found());
}

void TestMatcher::endOfRangeIsTheSubjectsEnd()
{
    // Byte 0xFF is not valid UTF-8. It sits between the two "ab"s, which are at offsets 0..1 and
    // 3..4.
    const QByteArray page("ab\xFF" "ab");
    Matcher matcher(SearchPattern(QStringLiteral("b$"), {.regex = true}), page);
    // With the range cut at 2, $ matches at the range's end, so the b at 1 is found. Over the
    // whole page only the last b, at 4, ends the subject.
    QCOMPARE(matcher.next(0, 2).from, 1);
    QCOMPARE(matcher.next(0).from, 4);
    // The range [2, 4) holds 0xFF and a, but no b before its end.
    QVERIFY(!matcher.next(2, 4).found());
}

void TestMatcher::onePatternOnManyThreads()
{
    // Each copy of the line holds "word" and "Word" once each. Since case is ignored here, 2000
    // copies give 4000 matches for both patterns.
    const QByteArray page = QByteArray("中文 word\r\n\xFF Word 网页\r\n").repeated(2000);
    for (const bool regex : {false, true}) {
        const SearchPattern pattern(regex ? QStringLiteral("w\\w+d") : QStringLiteral("word"), {.regex = regex});
        // Eight runs share one SearchPattern and one page, each with its own Matcher, and every
        // count must still come out at 4000.
        QList<int> runs(8);
        const QList<qint64> counts = QtConcurrent::blockingMapped(runs, [&](int) {
            Matcher matcher(pattern, page);
            return matcher.countAll();
        });
        for (qint64 c : counts)
            QCOMPARE(c, 4000);
    }
}

void TestMatcher::literalStartFindsWhatTheEngineAloneFinds_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("count");
    // The 0xFF in 电\xFF话1234 splits the prefix, so it never matches. Only 电话1234, 电话5678 and
    // 电话0000 give four digits. Whole words keep just 电话12 and 电话5678, because the other matches
    // touch a Chinese letter.
    const QByteArray phones = "电话12 电话电话1234 电话5678\r\n电\xFF话1234 \xFF电话0000电话";
    QTest::newRow("Chinese then digits") << phones << "电话\\d{4}" << (Regex | Case) << 3;
    QTest::newRow("Chinese then digits, case ignored") << phones << "电话\\d{4}" << int(Regex) << 3;
    QTest::newRow("whole word") << phones << "电话\\d+" << (Regex | Case | Word) << 2;
    QTest::newRow("quantified last letter ?") << QByteArray("ac abc abbc") << "ab?c" << (Regex | Case) << 2;
    QTest::newRow("quantified last letter *") << QByteArray("ac abc abbc") << "ab*c" << (Regex | Case) << 3;
    QTest::newRow("quantified last letter +") << QByteArray("ac abc abbc") << "ab+c" << (Regex | Case) << 2;
    QTest::newRow("quantified last letter {}") << QByteArray("ac abc abbc") << "ab{2}c" << (Regex | Case) << 1;
    QTest::newRow("alternatives") << QByteArray("cd ab xcdab") << "ab|cd" << (Regex | Case) << 4;
    QTest::newRow("letters with case ignored") << QByteArray("AB1 ab1 Ab1") << "ab1" << int(Regex) << 3;
    QTest::newRow("digits with case ignored") << QByteArray("12a 12B x12c") << "12[a-c]" << int(Regex) << 3;
    QTest::newRow("\\K moves the start") << QByteArray("中x 中中x") << "中\\Kx" << (Regex | Case) << 2;
    // The look-behind reaches back before the literal prefix ab, so only the two abc that follow
    // an x match.
    QTest::newRow("look-behind before the prefix") << QByteArray("xabc abc xabc") << "ab(?<=xab)c" << (Regex | Case) << 2;
    // Matches do not overlap. After aaa at 0 the search resumes at 3, so aab at 1 is skipped and
    // aab at 5 is next.
    QTest::newRow("overlapping starts") << QByteArray("aaab aab") << "aa\\w" << (Regex | Case) << 2;
    // $ must match before a CR LF as well as at the page's end. 电话x is the only miss.
    QTest::newRow("line end before CR LF") << QByteArray("电话\r\n电话x\n电话") << "电话$" << (Regex | Case) << 2;
    // With no flags, case is ignored beyond ASCII too, so 中文Ä matches 中文ä.
    QTest::newRow("plain text folded beyond ASCII") << QByteArray("中文Ä 中文ä 中文a") << "中文ä" << 0 << 2;
}

// Patterns that start with literal text are found by that text first; an empty group in front
// hides the text from that shortcut, so the engine alone is the reference.
void TestMatcher::literalStartFindsWhatTheEngineAloneFinds()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(int, count);
    const MatchOptions options = optionsOf(flags);
    const QStringList found = allMatches(page, SearchPattern(pattern, options));
    // A plain pattern is escaped so that, behind the empty group, it still means the same text to
    // the regex engine.
    const QString body = options.regex ? pattern : QRegularExpression::escape(pattern);
    QCOMPARE(found, allMatches(page, SearchPattern(QStringLiteral("(?:)") + body, {options.caseSensitive, options.wholeWord, true})));
    QCOMPARE(found.size(), count);
}

void TestMatcher::byteFinderFindsWhatAPlainSearchFinds_data()
{
    QTest::addColumn<QByteArray>("needle");
    QTest::newRow("one byte") << QByteArray("<");
    QTest::newRow("two bytes") << QByteArray("ab");
    QTest::newRow("Chinese") << QByteArray("\xE7\x94\xB5\xE8\xAF\x9D"); // 电话
    QTest::newRow("ASCII word") << QByteArray("phone");
    QTest::newRow("repeated byte") << QByteArray("aaaa");
    QTest::newRow("longer than a vector") << QByteArray("<td class=\"c1\">\xE7\x94\xB5\xE8\xAF\x9D and forty bytes more");
}

// Occurrences at every place against the 32-byte steps, near misses and the page's end, from
// every starting point and with the range cut short.
void TestMatcher::byteFinderFindsWhatAPlainSearchFinds()
{
    QFETCH(QByteArray, needle);
    const search::ByteFinder finder(needle);
    // The seed comes from the needle's size, so each row sees the same pages on every run.
    QRandomGenerator random(quint32(needle.size()) * 7919u);
    for (int round = 0; round < 60; ++round) {
        QByteArray page(int(random.bounded(180)), 'a');
        for (char &c : page)
            c = "ab<\xE7\x94\xB5 "[random.bounded(7)];
        // A near miss (the needle less its last byte) and a whole one somewhere, sometimes at the end.
        if (needle.size() > 1)
            page.insert(int(random.bounded(page.size() + 1)), needle.chopped(1));
        // Every third round puts the needle at the very end of the page.
        const int at = round % 3 == 0 ? int(page.size()) : int(random.bounded(page.size() + 1));
        page.insert(at, needle);
        for (qint64 from = 0; from <= page.size(); ++from) {
            // The ends tried are the whole page, one byte short of it, and exactly enough room for
            // one needle after from. Ends outside from..size are skipped.
            for (const qint64 end : {qint64(page.size()), qint64(page.size()) - 1, from + qint64(needle.size())}) {
                if (end < from || end > page.size())
                    continue;
                // The reference is QByteArrayView::indexOf on the page cut at end, -1 included
                // when there is no occurrence.
                const qint64 expected = QByteArrayView(page).first(end).indexOf(needle, from);
                QCOMPARE(finder.find(page.constData(), from, end), expected);
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestMatcher)
#include "tst_matcher.moc"
