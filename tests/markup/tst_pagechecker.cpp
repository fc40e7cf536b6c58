#include "core/check/pagechecker.h"
#include "markup/checkmessages.h"
#include "markup/pagecheck.h"

#include <QtTest>

namespace {

// The checker process starts slowly under sanitizers; a check itself takes milliseconds.
constexpr int Patience = 60000;

// Result of one check: an empty failure means success, otherwise it holds "no answer", "wrong
// generation" or the failed signal's message.
struct Outcome
{
    QList<CheckProblem> problems;
    QString failure;
};

Outcome runCheck(PageChecker &checker, const QByteArray &page, CheckRules rules)
{
    // The spies exist before check() is called, so no signal emitted after that call can be
    // missed.
    QSignalSpy done(&checker, &PageChecker::finished);
    QSignalSpy failed(&checker, &PageChecker::failed);
    // The checker only ever sees input.masked; shownProblems later needs the raw page, the input
    // and the rules again to decide what is shown.
    const markup::CheckInput input = markup::prepareCheck(page);
    const quint64 generation = checker.check(input.masked, rules);
    // Returns as soon as either signal has arrived; if none does within Patience the outcome is a
    // failure rather than a hang.
    if (!QTest::qWaitFor([&] { return !done.isEmpty() || !failed.isEmpty(); }, Patience))
        return {{}, "no answer"};
    // A failure is looked at before success, so if both signals were caught the failure wins; only
    // the first emission of each is read.
    if (!failed.isEmpty()) {
        // Both signals carry the generation as argument 0 and the message or problem list as
        // argument 1.
        if (failed[0][0].value<quint64>() != generation)
            return {{}, "wrong generation"};
        return {{}, failed[0][1].toString()};
    }
    if (done[0][0].value<quint64>() != generation)
        return {{}, "wrong generation"};
    return {markup::shownProblems(done[0][1].value<QList<CheckProblem>>(), page, input, rules), QString()};
}

QStringList described(const QList<CheckProblem> &problems)
{
    QStringList out;
    for (const CheckProblem &p : problems)
        out << QStringLiteral("%1 %2:%3 %4").arg(markup::kindName(p.kind)).arg(p.line).arg(p.column).arg(QString::fromLatin1(p.key));
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, which corpus then rejects with its non-empty check.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Characters of each line, without its break, as the editing area counts them.
QList<int> lineLengths(const QByteArray &page)
{
    QList<int> lengths;
    const QString text = QString::fromUtf8(page);
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            // A CR LF pair is one break and a lone CR is a break too, so "a\r\nb" and "a\rb" both
            // give [1, 1].
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lengths << count;
            count = 0;
        } else if (!c.isLowSurrogate()) {
            ++count;
        }
    }
    // The last line is always appended, so a page ending in a break gets a final length of 0 and
    // an empty page gives [0].
    lengths << count;
    return lengths;
}

} // namespace

class TestPageChecker : public QObject
{
    Q_OBJECT
private slots:
    void problems_data();
    void problems();
    void staleResultsDropped();
    void brokenChecks_data();
    void brokenChecks();
    void corpus_data();
    void corpus();

private:
    // Shared by the problems and corpus rows, so the generations it hands out keep growing from
    // row to row.
    PageChecker m_checker;
};

void TestPageChecker::problems_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("legacy");
    QTest::addColumn<QStringList>("html5");

    const QByteArray head = "<html><head><title>t</title></head><body>\n";
    const QByteArray tail = "\n</body></html>\n";

    QTest::newRow("old page")
        << head + "<center><font color=red size=2>x</font></center>\n<p align=center>a<b>b</p>\n<marquee>m</marquee>"

        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 3:18 MISSING_ENDTAG_BEFORE", "警告 4:1 INSERTING_TAG", "警告 4:1 MISSING_ENDTAG_FOR"}
        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 2:1 REMOVED_HTML5", "提示 2:9 MISSING_QUOTEMARK_OPEN", "提示 2:9 MISSING_QUOTEMARK_OPEN", "警告 2:9 REMOVED_HTML5", "提示 3:1 MISSING_QUOTEMARK_OPEN", "警告 3:1 MISMATCHED_ATTRIBUTE_WARN", "警告 3:18 MISSING_ENDTAG_BEFORE", "警告 4:1 INSERTING_TAG", "警告 4:1 MISSING_ENDTAG_FOR", "警告 4:1 PROPRIETARY_ELEMENT"};
    QTest::newRow("HTML5 page with newer attributes")
        << "<!DOCTYPE html>\n" + head + "<video muted playsinline src=\"v.mp4\"></video>\n<img src=\"b.gif\" alt=\"\" loading=\"lazy\" decoding=\"async\">" + tail
        << QStringList{} << QStringList{};
    QTest::newRow("duplicate id, unknown entity, stray end tag")
        << head + "<div id=\"a\"></div><div id=\"a\"></div>\n<p>&foo; x</table></p>" + tail

        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 2:19 ANCHOR_NOT_UNIQUE", "警告 3:4 UNKNOWN_ENTITY", "警告 3:11 DISCARDING_UNEXPECTED"}
        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 2:19 ANCHOR_NOT_UNIQUE", "警告 3:4 UNKNOWN_ENTITY", "警告 3:11 DISCARDING_UNEXPECTED"};
    QTest::newRow("image without alt after ASP in tags")
        << head + "<table><tr><td <%If x%>class=\"a\"<%End If%>><a href=\"x.asp?id=<%=rs(\"id\")%>\">x</a></td></tr></table>\n<img src=\"<%=p%>/a.gif\"><img src=\"b.gif\">" + tail

        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 3:1 MISSING_ATTRIBUTE", "警告 3:25 MISSING_ATTRIBUTE"}
        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 3:1 MISSING_ATTRIBUTE", "警告 3:25 MISSING_ATTRIBUTE"};
    QTest::newRow("server alternatives of one attribute")
        << head + "<table><tr <%If i Then%>bgcolor=\"#EEEEEE\"<%Else%>bgcolor=\"#FFFFFF\"<%End If%>><td>x</td></tr></table>\n<form runat=\"server\"></form>" + tail

        << QStringList{"警告 1:1 MISSING_DOCTYPE"}
        << QStringList{"警告 1:1 MISSING_DOCTYPE"};
    // Tab and the four-byte character each count as one column: in "<p>中文\t?\t<b>" the <b> starts
    // at column 9, and the tab before <img> puts it at 3:2.
    QTest::newRow("Chinese, tabs, outside the BMP, CR LF")
        << QByteArray("<html><head><title>t</title></head><body>\r\n<p>中文\t\xF0\x9D\x84\x9E\t<b>x</p>\r\n\t<img src=\"a.gif\">\r\n</body></html>\r\n")

        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 2:9 MISSING_ENDTAG_BEFORE", "警告 3:2 INSERTING_TAG", "警告 3:2 MISSING_ATTRIBUTE"}
        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 2:9 MISSING_ENDTAG_BEFORE", "警告 3:2 INSERTING_TAG", "警告 3:2 MISSING_ATTRIBUTE"};
    // Lone CR breaks count as lines, so the <i> opened on the second body line is reported at 3:1.
    QTest::newRow("lone CR breaks") << QByteArray("<html><head><title>t</title></head><body>\r<p>a\r<i>b</p>\r</body></html>")

        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 3:1 MISSING_ENDTAG_BEFORE"}
        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 3:1 MISSING_ENDTAG_BEFORE"};
    QTest::newRow("fragment") << QByteArray("<p>hello <b>x</p>\n<ul><li>a</ul>\n")
        << QStringList{"警告 1:10 MISSING_ENDTAG_BEFORE", "警告 2:9 INSERTING_TAG"}
        << QStringList{"警告 1:10 MISSING_ENDTAG_BEFORE", "警告 2:9 INSERTING_TAG"};
    // An empty page gives no problems at all under either rule set, not even MISSING_DOCTYPE.
    QTest::newRow("empty page") << QByteArray() << QStringList{} << QStringList{};
    QTest::newRow("document without doctype") << QByteArray("<html><body><p>x</p></body></html>")
        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 1:7 MISSING_TITLE_ELEMENT"}
        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 1:7 MISSING_TITLE_ELEMENT"};
    static const char nulPage[] = "<html><head><title>t</title></head><body><p>a\0b</p><p>c<b></p></body></html>";
    // sizeof minus one keeps the embedded NUL and drops only the terminator; the NUL counts as one
    // column, putting <b> at 1:56.
    QTest::newRow("NUL byte") << QByteArray(nulPage, sizeof nulPage - 1)

        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 1:56 MISSING_ENDTAG_BEFORE", "警告 1:56 TRIM_EMPTY_ELEMENT"}
        << QStringList{"警告 1:1 MISSING_DOCTYPE", "警告 1:56 MISSING_ENDTAG_BEFORE", "警告 1:56 TRIM_EMPTY_ELEMENT"};
}

void TestPageChecker::problems()
{
    QFETCH(QByteArray, page);
    QFETCH(QStringList, legacy);
    QFETCH(QStringList, html5);
    const Outcome asLegacy = runCheck(m_checker, page, CheckRules::Legacy);
    QCOMPARE(asLegacy.failure, QString());
    QCOMPARE(described(asLegacy.problems), legacy);
    // The same page is checked again under the other rules on the same checker; runCheck ignores
    // any answer tagged for the earlier generation.
    const Outcome asHtml5 = runCheck(m_checker, page, CheckRules::Html5);
    QCOMPARE(asHtml5.failure, QString());
    QCOMPARE(described(asHtml5.problems), html5);
}

void TestPageChecker::staleResultsDropped()
{
    QSignalSpy done(&m_checker, &PageChecker::finished);
    // Asked twice in a row: only the second is answered.
    m_checker.check("<p><b>old</p>", CheckRules::Legacy);
    // The first generation is not kept: the second request supersedes it, and the finished count
    // must be exactly 1.
    const quint64 second = m_checker.check("<p>new", CheckRules::Legacy);
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, Patience);
    QCOMPARE(done[0][0].value<quint64>(), second);
    // The old page would produce MISSING_ENDTAG_BEFORE, so its absence shows the delivered
    // problems belong to the second page.
    QVERIFY(!described(done[0][1].value<QList<CheckProblem>>()).join(' ').contains("MISSING_ENDTAG_BEFORE"));

    // The page changed while its check ran: nothing is delivered, and the next check is.
    done.clear();
    m_checker.check("<p><b>x</p>", CheckRules::Legacy);
    // invalidate() right after each of two checks means neither of them may be delivered.
    m_checker.invalidate();
    const quint64 third = m_checker.check("<p>y</p>", CheckRules::Legacy);
    m_checker.invalidate();
    // Waiting until nothing runs ensures the only finished signal afterwards comes from the fourth
    // check.
    QTRY_VERIFY_WITH_TIMEOUT(!m_checker.isBusy(), Patience);
    const quint64 fourth = m_checker.check("<p>z</p>", CheckRules::Html5);
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, Patience);
    QVERIFY(third < fourth);
    QCOMPARE(done[0][0].value<quint64>(), fourth);
}

void TestPageChecker::brokenChecks_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("timeLimit");
    QTest::addColumn<QString>("reason");

    QByteArray deep;
    // 100000 nested levels for the stack test, and 200000 attributes on one tag for the time test.
    for (int i = 0; i < 100000; ++i)
        deep += "<ul><li>";
    QByteArray attributes = "<p";
    for (int i = 0; i < 200000; ++i)
        attributes += " a" + QByteArray::number(i) + "=1";
    attributes += ">";
    // Tidy recurses once per level: the process overflows its stack and dies.
    QTest::newRow("deep nesting") << deep << Patience << "检查程序意外";
    // Tidy compares every attribute with every other: minutes of work.
    QTest::newRow("huge attribute list") << attributes << 300 << "检查超过 0.3 秒仍未结束，已停止";
}

void TestPageChecker::brokenChecks()
{
    QFETCH(QByteArray, page);
    QFETCH(int, timeLimit);
    QFETCH(QString, reason);
    // A local checker keeps the lowered time limit and the dying process away from m_checker.
    PageChecker checker;
    checker.setTimeLimit(timeLimit);
    QSignalSpy failed(&checker, &PageChecker::failed);
    QSignalSpy done(&checker, &PageChecker::finished);
    const quint64 generation = checker.check(page, CheckRules::Legacy);
    QVERIFY(checker.isBusy()); // the caller went on at once
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Patience);
    QCOMPARE(failed[0][0].value<quint64>(), generation);
    const QString message = failed[0][1].toString();
    // Every failure message starts with the same prefix, followed by the row's reason.
    QVERIFY2(message.startsWith("检查未完成：") && message.contains(reason), qPrintable(message));
    QCOMPARE(done.size(), 0);
    QVERIFY(!checker.isBusy());

    // The next check gets a new process and its answer.
    checker.setTimeLimit(Patience);
    const Outcome next = runCheck(checker, "<p>a<b>b</p>", CheckRules::Legacy);
    QCOMPARE(next.failure, QString());
    // In "<p>a<b>b</p>" the unclosed <b> starts at column 5.
    QCOMPARE(described(next.problems), QStringList{"警告 1:5 MISSING_ENDTAG_BEFORE"});
}

void TestPageChecker::corpus_data()
{
    QTest::addColumn<QString>("path");
    QStringList paths;
    for (const QFileInfo &info : QDir("/usr/share/debian-reference").entryInfoList({"*.zh-cn.html"}, QDir::Files, QDir::Name))
        paths << info.filePath();
    // The whole test is skipped when the system pages are absent, before the test-data pages are
    // added, so those run only alongside them.
    if (paths.isEmpty())
        QSKIP("debian-reference-zh-cn is not installed");
    for (const QFileInfo &info : QDir(ZANTRY_TEST_DATA "/check").entryInfoList({"*.asp", "*.html"}, QDir::Files, QDir::Name))
        paths << info.filePath();
    for (const QString &path : std::as_const(paths))
        QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
}

// Real pages: every check finishes, every problem sits on a character of its line and has a
// Chinese message.
void TestPageChecker::corpus()
{
    QFETCH(QString, path);
    const QByteArray page = readFile(path);
    QVERIFY(!page.isEmpty());
    const QList<int> lengths = lineLengths(page);
    for (const CheckRules rules : {CheckRules::Legacy, CheckRules::Html5}) {
        const Outcome outcome = runCheck(m_checker, page, rules);
        QCOMPARE(outcome.failure, QString());
        for (const CheckProblem &p : outcome.problems) {
            const QString where = QStringLiteral("%1 %2:%3 %4").arg(path).arg(p.line).arg(p.column).arg(QString::fromLatin1(p.key));
            if (p.line == 0)
                continue;
            QVERIFY2(p.line <= lengths.size(), qPrintable(where));
            const int length = lengths[p.line - 1];
            // A column must lie within the line, except that an empty line allows column 1.
            QVERIFY2(p.column >= 1 && (p.column <= length || (length == 0 && p.column == 1)), qPrintable(where));
            // Placed after the position checks, so only problems on a real line are asked for a
            // message.
            QVERIFY2(markup::hasChineseMessage(p.key), qPrintable(where));
        }
    }
}

// Tests a PageChecker that checks pages away from the caller and answers through its finished or
// failed signal, each carrying the generation number that check() returned. runCheck sends
// markup::prepareCheck's masked text, waits for either signal, rejects answers for another
// generation, and passes raw problems through markup::shownProblems. described flattens problems
// to "kind line:column key" strings for comparison with the tables. Most cases reuse one member
// checker, while brokenChecks builds its own so that a time limit or a dead process stays local to
// it.
QTEST_MAIN(TestPageChecker)
#include "tst_pagechecker.moc"
