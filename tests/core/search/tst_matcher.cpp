// The engine on UTF-8 bytes (PCRE2 and byte scanning) against the find bar's table, plus what
// only it is asked for: the engine's messages, ranges and many threads on one pattern.
#include "core/search/matcher.h"
#include "enginetable.h"
#include <QtConcurrent>
#include <QtTest>

using namespace search;
using namespace enginetable;

namespace {

MatchOptions optionsOf(int flags)
{
    return {.caseSensitive = bool(flags & Case), .wholeWord = bool(flags & Word), .regex = bool(flags & Regex)};
}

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
        out.append(page.sliced(kept, m.from - kept));
        with.expand(page, m, out);
        kept = m.to;
        ++*count;
        at = matcher.after(m);
    }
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
    qint64 replaced = -1;
    QCOMPARE(replacedAll(page, SearchPattern(pattern, options), ReplaceText(replacement, options.regex), &replaced), expected);
    QCOMPARE(replaced, count);
}

void TestMatcher::badExpressionGivesEnginesMessage_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("message");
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
    Matcher matcher(p, QByteArray("(ab 中文) ab\\"));
    QVERIFY(!matcher.next(0).found());
}

void TestMatcher::endOfRangeIsTheSubjectsEnd()
{
    const QByteArray page("ab\xFF" "ab");
    Matcher matcher(SearchPattern(QStringLiteral("b$"), {.regex = true}), page);
    QCOMPARE(matcher.next(0, 2).from, 1);
    QCOMPARE(matcher.next(0).from, 4);
    QVERIFY(!matcher.next(2, 4).found());
}

void TestMatcher::onePatternOnManyThreads()
{
    const QByteArray page = QByteArray("中文 word\r\n\xFF Word 网页\r\n").repeated(2000);
    for (const bool regex : {false, true}) {
        const SearchPattern pattern(regex ? QStringLiteral("w\\w+d") : QStringLiteral("word"), {.regex = regex});
        QList<int> runs(8);
        const QList<qint64> counts = QtConcurrent::blockingMapped(runs, [&](int) {
            Matcher matcher(pattern, page);
            return matcher.countAll();
        });
        for (qint64 c : counts)
            QCOMPARE(c, 4000);
    }
}

QTEST_GUILESS_MAIN(TestMatcher)
#include "tst_matcher.moc"
