// Finding and replacing on a large page, in the editor's window and the way a plain QScintilla
// application does it (a findFirst/findNext loop, replace per match), and prints "key=value"
// lines.
//
//   zantry_bench_find PAGE [WORD] [CHARACTER]
//
// WORD is a literal word to count (default: the one of a few candidates nearest 100,000
// matches), CHARACTER a one-character regex to replace everywhere (default: the candidate
// nearest 1,000,000 matches).
#include "baselinewindow.h"
#include "core/search/pagesearch.h"
#include "core/page/pagesession.h"
#include "ui/find/findbar.h"
#include "ui/find/findcontroller.h"
#include "ui/mainwindow.h"
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Writes the message to stderr with a "findbench:" prefix and ends the process with status 1, so a
// failed check stops the whole run before any later figure is printed.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "findbench: %s\n", qPrintable(message));
    std::exit(1);
}

// Returns the first number after "FIELD:" in /proc/self/status, which the kernel reports in kB;
// for the line "VmRSS:   123456 kB" it returns 123456. It returns -1 if the file cannot be opened
// or no line has that field.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon is part of the prefix, so only a field with exactly this name matches, not a
    // longer name that starts with the same letters.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Forgets the peak resident size so far, so VmHWM gives the peak of what follows.
void resetPeak()
{
    // Writing "5" to clear_refs resets the kernel's peak resident size. If the file cannot be
    // opened, nothing is reset and the later VmHWM still includes earlier peaks.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Several rounds of event processing let events posted while handling other events run too. The
// sync then flushes pending window-system requests, so timings taken afterwards do not include
// leftover work.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QGuiApplication::sync();
}

// The longest wait between ticks of a 1 ms timer while `done` is false: how long the window
// would not answer input.
template<typename Done>
qint64 runLoopUntil(Done done, qint64 limitMs, qint64 *elapsedNs)
{
    // The clock starts before the timer, and the first gap is measured from zero, so a stall right
    // at the start also counts.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    // WaitForMoreEvents sleeps for at most 5 ms when nothing is pending. The loop ends when done()
    // is true or when the limit in ms has passed; the caller must check which one happened.
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    // Counts the time since the last tick, so a stall that runs until the loop ends is not lost.
    longest = std::max(longest, clock.nsecsElapsed() - last);
    *elapsedNs = clock.nsecsElapsed();
    return longest;
}

qint64 countMatches(QByteArrayView page, const QString &text, bool regex)
{
    // Counts case-sensitive matches with the editor's own search code in a single step call. Its
    // result is the figure the find bar's count is checked against and the one the baseline's
    // replace time is scaled by.
    pagesearch::Counter counter(pagesearch::Pattern(text, {.caseSensitive = true, .regex = regex}), page);
    QElapsedTimer timer;
    timer.start();
    counter.step(timer, 1000000);
    return counter.count();
}

// Picks the candidate whose match count is nearest the target. With a target of 100000 and counts
// of 90000 and 112000, the distances are 10000 and 12000, so the first one wins. A tie keeps the
// earlier candidate because the test is strict. A bestDistance of -1 means none has been chosen
// yet, so an empty list gives an empty string.
QString nearest(QByteArrayView page, const QStringList &candidates, qint64 target, bool regex)
{
    QString best;
    qint64 bestDistance = -1;
    for (const QString &c : candidates) {
        const qint64 distance = std::abs(countMatches(page, c, regex) - target);
        if (bestDistance < 0 || distance < bestDistance)
            best = c, bestDistance = distance;
    }
    return best;
}

double ms(qint64 ns)
{
    // Turns nanoseconds into milliseconds: 2500000 becomes 2.5.
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2)
        fail(QStringLiteral("usage: zantry_bench_find PAGE [WORD] [CHARACTER]"));
    const QString path = args.at(1);

    MainWindow window;
    window.show();
    // Key clicks and timings need a window that is really shown on screen.
    if (!QTest::qWaitForWindowExposed(&window))
        fail(QStringLiteral("the window was never exposed"));
    PageSession &session = window.session();
    QString error;
    if (!session.load(path, &error))
        fail(error);
    // Lets any work left over from loading finish before the first measurement.
    settle();
    const QByteArray original = session.text();
    const QString word = args.size() > 2 ? args.at(2)
                                         : nearest(original, {"td", "<p", "href", "class", "</p>", "<a", "item"}, 100000, false);
    const QString character = args.size() > 3 ? args.at(3)
                                              : nearest(original, {"<", ">", "\"", "=", "t", "d", "/"}, 1000000, true);
    // The counts are taken even when WORD and CHARACTER are given, because later checks and the
    // baseline estimate use them.
    const qint64 wordCount = countMatches(original, word, false);
    const qint64 characterCount = countMatches(original, character, true);
    std::printf("page_bytes=%lld\nword=%s\nword_matches=%lld\ncharacter=%s\ncharacter_matches=%lld\n",
                qlonglong(original.size()), qPrintable(word), wordCount, qPrintable(character), characterCount);

    FindController *find = window.findChild<FindController *>();
    if (!find)
        fail(QStringLiteral("no find controller"));
    FindBar *bar = find->bar();

    // Count: the word typed into the bar, its last key timed until the count is final.
    session.setCaret(0);
    window.commandAction(QStringLiteral("find.open"))->trigger();
    bar->setOptions({.caseSensitive = true});
    bar->searchField()->clear();
    // All but the last character are typed untimed and then settled, so the timer covers only the
    // keystroke that completes the word.
    QTest::keyClicks(bar->searchField(), word.chopped(1));
    settle();
    QElapsedTimer key;
    key.start();
    QTest::keyClick(bar->searchField(), word.back().toLatin1());
    const qint64 keystroke = key.nsecsElapsed();
    // The text between anchor and caret must be the word itself; this proves that the timed key
    // moved the selection onto a match.
    if (session.textRange(std::min(session.anchor(), session.caret()), std::max(session.anchor(), session.caret())) != word.toUtf8())
        fail(QStringLiteral("the keystroke did not select a match"));
    qint64 countNs = 0;
    // While counting, the label ends with an ellipsis. The wait stops when it no longer does, or
    // after 60 s. The keystroke time is added afterwards because the count began with that key.
    const qint64 countGap = runLoopUntil([&] { return !bar->countLabel()->text().endsWith(QStringLiteral("…")); }, 60000, &countNs);
    countNs += keystroke;
    if (!bar->countLabel()->text().contains(QString::number(wordCount)))
        fail(QStringLiteral("count shows ") + bar->countLabel()->text());
    std::printf("editor_count_ms=%.1f\neditor_count_longest_gap_ms=%.1f\neditor_keystroke_first_match_ms=%.2f\n",
                ms(countNs), ms(countGap), ms(keystroke));

    // Typing in the middle of the page with the bar open and its marks on screen, and with the
    // bar closed for comparison.
    QsciScintilla *editor = window.editor();
    // Typing goes to the middle line, scrolled into view, so each key repaints a visible part of a
    // large page.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, session.lineCount() / 2);
    editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    // Types 41 letters, A to Z and then A to O, each one settled and timed. It returns the sorted
    // sample at index 20, the median.
    const auto typeKeys = [&] {
        editor->setFocus();
        settle();
        std::vector<qint64> samples;
        for (int i = 0; i < 41; ++i) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(editor, Qt::Key(Qt::Key_A + i % 26));
            settle();
            samples.push_back(t.nsecsElapsed());
        }
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    };
    std::printf("editor_typing_bar_open_median_ms=%.3f\n", ms(typeKeys()));
    find->closeBar();
    std::printf("editor_typing_bar_closed_median_ms=%.3f\n", ms(typeKeys()));
    window.commandAction(QStringLiteral("find.open"))->trigger();
    std::vector<qint64> typing;
    // Each typing round is 41 keys, so 82 undos cover both rounds. The check after them stops the
    // run unless the page is exactly as loaded, so the replace starts from the original text.
    for (int i = 0; i < 82; ++i)
        session.undo();
    if (session.text() != original)
        fail(QStringLiteral("undoing the typing did not give the page back"));

    // 全部替换 of the one-character regex by another character.
    bar->setOptions({.caseSensitive = true, .regex = true});
    bar->searchField()->setText(character);
    bar->replacementField()->setText(QStringLiteral("#"));
    bar->setReplaceShown(true);
    settle();
    // The resident size is read while idle, and then the peak is reset. peakRss minus idleRss is
    // therefore the extra memory used during the replace.
    const qint64 idleRss = statusKiB("VmRSS");
    resetPeak();
    bool replaced = false;
    // The signal is connected before the click, so a replace that finishes during the click is
    // still seen.
    QObject::connect(find, &FindController::replacedAll, [&] { replaced = true; });
    qint64 replaceNs = 0;
    bar->findChild<QPushButton *>(QStringLiteral("replaceAll"))->click();
    const qint64 replaceGap = runLoopUntil([&] { return replaced; }, 120000, &replaceNs);
    if (!replaced)
        fail(QStringLiteral("全部替换 did not finish"));
    const qint64 peakRss = statusKiB("VmHWM");
    const QString note = bar->noteLabel()->text();
    // One undo must restore the page exactly; this shows whether the whole replace is a single
    // undo step.
    session.undo();
    const bool oneStep = session.text() == original;
    // Extra bytes per page byte: for 40000 KiB above idle on a 20 MiB page, 40000 × 1024 /
    // 20971520 ≈ 1.95.
    std::printf("editor_replace_all_ms=%.0f\neditor_replace_all_longest_gap_ms=%.1f\neditor_replace_all_note=%s\n"
                "editor_replace_all_undo_one_step=%d\neditor_replace_all_extra_bytes_per_page_byte=%.2f\n",
                ms(replaceNs), ms(replaceGap), qPrintable(note), int(oneStep),
                double(peakRss - idleRss) * 1024.0 / double(original.size()));
    window.commandAction(QStringLiteral("find.open"))->trigger();
    find->closeBar();

    // The baseline: a plain QScintilla window doing the same work with findFirst/findNext.
    BaselineWindow baseline;
    baseline.show();
    if (!QTest::qWaitForWindowExposed(&baseline) || !baseline.load(path, "GB18030"))
        fail(QStringLiteral("the baseline could not load the page"));
    settle();
    QsciScintilla *plain = baseline.editor();
    plain->setCursorPosition(0, 0);
    QElapsedTimer timer;
    timer.start();
    qint64 plainCount = 0;
    if (plain->findFirst(word, false, true, false, false, true, 0, 0, false)) {
        ++plainCount;
        while (plain->findNext())
            ++plainCount;
    }
    const qint64 plainCountNs = timer.nsecsElapsed();
    plain->setCursorPosition(0, 0);
    timer.start();
    // Here show is true, so the time includes selecting and showing the first match, as a user
    // would see it.
    plain->findFirst(word, false, true, false, false, true, 0, 0, true);
    const qint64 plainFirstNs = timer.nsecsElapsed();
    std::printf("baseline_count_ms=%.1f\nbaseline_count_matches=%lld\nbaseline_first_match_ms=%.2f\n", ms(plainCountNs),
                plainCount, ms(plainFirstNs));

    plain->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, plain->lines() / 2);
    plain->setFocus();
    settle();
    typing.clear();
    // The same 41-key median as typeKeys, so the two sets of typing figures compare one to one.
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(plain, Qt::Key(Qt::Key_A + i % 26));
        settle();
        typing.push_back(t.nsecsElapsed());
    }
    std::sort(typing.begin(), typing.end());
    std::printf("baseline_typing_median_ms=%.3f\n", ms(typing[typing.size() / 2]));

    // Replace per match, stopped after 20 s and scaled to every match.
    plain->setCursorPosition(0, 0);
    // Twenty seconds in nanoseconds.
    const qint64 limitNs = qint64(20) * 1000 * 1000 * 1000;
    qint64 plainReplaced = 0;
    timer.start();
    if (plain->findFirst(character, true, true, false, false, true, 0, 0, false)) {
        // The first match is always replaced. The time limit is checked before each findNext, so
        // the loop ends at the limit or at the last match.
        do {
            plain->replace(QStringLiteral("#"));
            ++plainReplaced;
        } while (timer.nsecsElapsed() < limitNs && plain->findNext());
    }
    const qint64 plainReplaceNs = timer.nsecsElapsed();
    // Scales the time to every match: 50000 replacements in 20000 ms with 1000000 matches gives an
    // estimate of 400000 ms. The max with 1 avoids dividing by zero when nothing was replaced.
    std::printf("baseline_replace_done=%lld\nbaseline_replace_ms=%.0f\nbaseline_replace_all_estimate_ms=%.0f\n", plainReplaced,
                ms(plainReplaceNs), ms(plainReplaceNs) * double(characterCount) / double(std::max<qint64>(1, plainReplaced)));
    return 0;
}
