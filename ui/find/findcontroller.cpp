/*
 * Connects the find bar to the page session and the editing area. It creates the bar on first use,
 * runs the searches, counts, match marks and replacements that the bar's signals ask for, and
 * registers the find, go-to-line and line-number commands with the window. Searches read the
 * session's text through a Finder and select what they find. Counting advances m_counter a time
 * budget at a time through countSlice, and replace-all runs in a ReplaceAllJob made on first use.
 * A pinned range (m_rangeFrom and m_rangeTo, -1 when none) bounds every search, count, mark and
 * replacement, and it follows the page's edits. Edits stop running work at once, while recounting
 * and remarking wait on timers until typing or scrolling settles.
 */
#include "ui/find/findcontroller.h"
#include "core/page/pagesession.h"
#include "core/desktop/settings.h"
#include "core/search/followchange.h"
#include "core/search/replacealljob.h"
#include "ui/find/findbar.h"
#include "ui/find/gotoline.h"
#include "ui/commandtable.h"
#include "ui/windowhost.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QKeyEvent>

using namespace pagesearch;
using Sci = QsciScintillaBase;

namespace {

// Settings keys under which the three search options and the line-number choice persist between
// runs.
const QString CaseKey = QStringLiteral("find/caseSensitive");
const QString WordKey = QStringLiteral("find/wholeWord");
const QString RegexKey = QStringLiteral("find/regex");
const QString LineNumbersKey = QStringLiteral("view/lineNumbers");

} // namespace

FindController::FindController(WindowHost &window, PageSession &session, QsciScintilla *editor)
    : QObject(window.hostWidget()), m_window(window), m_session(session), m_editor(editor)
{
    Settings &settings = Settings::instance();

    // An interval of 0 defers marking to the next event-loop pass, so a burst of scroll
    // notifications gives one marking run.
    m_markTimer.setInterval(0);
    m_markTimer.setSingleShot(true);
    // The count and the marks are made again once typing in the page pauses, not per key: the
    // marks already shown move with the text meanwhile.
    m_recountTimer.setSingleShot(true);
    m_recountTimer.setInterval(300);
    // Brace-pair marking waits 30 ms after the last caret move or page change, restarting on each.
    m_pairTimer.setSingleShot(true);
    m_pairTimer.setInterval(30);
    connect(&m_recountTimer, &QTimer::timeout, this, &FindController::typingPaused);
    connect(&m_markTimer, &QTimer::timeout, this, &FindController::markVisible);
    connect(&m_pairTimer, &QTimer::timeout, this, [this] { m_marks.markPair(); });


    connect(&m_session, &PageSession::changed, this, &FindController::pageChanged);
    connect(&m_session, &PageSession::reset, this, &FindController::pageReset);
    connect(&m_session, &PageSession::caretMoved, this, [this] { m_pairTimer.start(); });
    // Counting, marking and replacing read the page in place: any edit but 全部替换's own ends
    // them at once, before the text they read moves. (A quiet editing area announces only the
    // "before" notifications.)
    connect(m_editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char *, int, int, int, int, int, int, int) {
                constexpr int edits = Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT | Sci::SC_MOD_BEFOREINSERT
                                      | Sci::SC_MOD_BEFOREDELETE;
                // The replace-all job's own edits while it applies must not cancel it, so they are
                // let through.
                if ((type & edits) && !(m_replacer && m_replacer->isApplying()))
                    dropWork();
            });
    connect(m_editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        // A vertical or horizontal scroll while the bar shows schedules one marking pass through
        // the 0 ms timer.
        if (barShown() && (updated & (Sci::SC_UPDATE_V_SCROLL | Sci::SC_UPDATE_H_SCROLL)))
            m_markTimer.start();
    });

    m_editor->installEventFilter(this);
    registerCommands();
    // Line numbers are shown unless the setting turns them off; this also sizes the margin for the
    // current page.
    setLineNumbersShown(settings.flag(LineNumbersKey, true));
}

FindController::~FindController() = default;

bool FindController::barShown() const
{
    return m_bar && m_bar->isVisible();
}

// Made when first needed: a window that never searches never builds it.
FindBar *FindController::bar()
{
    if (m_bar)
        return m_bar;
    m_bar = new FindBar(m_window.mainArea());
    // Hidden until openBar shows it; the window places it under the editor as its footer.
    m_bar->hide();
    m_window.setEditorFooter(m_bar);
    Settings &settings = Settings::instance();
    // The ticks start from the saved options, each off by default. setOptions emits nothing, so
    // this starts no search.
    m_bar->setOptions({.caseSensitive = settings.flag(CaseKey, false),
                       .wholeWord = settings.flag(WordKey, false),
                       .regex = settings.flag(RegexKey, false)});
    connect(m_bar, &FindBar::searchEdited, this, &FindController::searchEdited);
    connect(m_bar, &FindBar::optionsChanged, this, &FindController::optionsChanged);
    connect(m_bar, &FindBar::nextRequested, this, &FindController::findNext);
    connect(m_bar, &FindBar::previousRequested, this, &FindController::findPrevious);
    connect(m_bar, &FindBar::markAllRequested, this, &FindController::markAll);
    connect(m_bar, &FindBar::replaceRequested, this, &FindController::replaceOne);
    connect(m_bar, &FindBar::replaceAllRequested, this, &FindController::replaceAll);
    connect(m_bar, &FindBar::closeRequested, this, &FindController::closeBar);
    return m_bar;
}

bool FindController::eventFilter(QObject *watched, QEvent *event)
{
    // The editing area would take the window's keys (Ctrl+Z, Ctrl+A, ...) for its own
    // bindings; the command runs instead, once.
    if (watched == m_editor && event->type() == QEvent::ShortcutOverride) {
        const QKeySequence keys(static_cast<QKeyEvent *>(event)->keyCombination());
        for (const CommandRow &row : commandtable::rows()) {
            // Rows without an id or without any key have no shortcut to match.
            if (!row.id || (!row.keys && !row.standardKey))
                continue;
            const QAction *action = m_window.commandAction(QString::fromLatin1(row.id));
            // Only an enabled action takes the key; a disabled command leaves it to the editing
            // area.
            if (action && action->isEnabled() && action->shortcuts().contains(keys)) {
                event->ignore();
                return true;
            }
        }
    }
    // Esc in the editing area closes the bar as well.
    if (watched == m_editor && event->type() == QEvent::KeyPress && barShown()
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closeBar();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void FindController::registerCommands()
{
    m_window.setCommandHandler(QStringLiteral("find.open"), [this] { openBar(false); });
    m_window.setCommandHandler(QStringLiteral("find.replace"), [this] { openBar(true); });
    m_window.setCommandHandler(QStringLiteral("find.next"), [this] { findNext(); });
    m_window.setCommandHandler(QStringLiteral("find.previous"), [this] { findPrevious(); });
    m_window.setCommandHandler(QStringLiteral("edit.goToLine"), [this] { goToLine(); });
    m_window.setCommandHandler(QStringLiteral("options.lineNumbers"), [this] {
        const QAction *action = m_window.commandAction(QStringLiteral("options.lineNumbers"));
        // Follows the action's check mark when the window has the action; otherwise the flag
        // flips.
        setLineNumbersShown(action ? action->isChecked() : !m_lineNumbers);
        Settings::instance().setFlag(LineNumbersKey, m_lineNumbers);
    });
}

qint64 FindController::selectionStart() const
{
    // In a selection made backwards the anchor lies after the caret, so min and max give the
    // ordered ends.
    return std::min(m_session.anchor(), m_session.caret());
}

qint64 FindController::selectionEnd() const
{
    return std::max(m_session.anchor(), m_session.caret());
}

void FindController::openBar(bool replace)
{
    const qint64 from = selectionStart();
    const qint64 to = selectionEnd();
    if (from < to) {
        // A selection within one line becomes the search text and searching covers the whole page.
        // A selection spanning lines is pinned as the range to search and ticks 仅在选区内. With no
        // selection, both are left as they were.
        if (m_session.lineFromPosition(from) == m_session.lineFromPosition(to)) {
            bar()->setSearchText(QString::fromUtf8(m_session.textRange(from, to)));
            bar()->setInSelection(false);
            unpin();
        } else {
            bar()->setInSelection(true);
            pin(from, to);
        }
    }
    // Typing in the search field searches forward from here, so each edit of the text looks again
    // from the same place.
    m_searchStart = from;
    m_current = {};
    bar()->setReplaceShown(replace);
    bar()->show();
    m_window.arrange();
    bar()->focusSearch();
    bar()->showNote(QString());
    if (!bar()->searchText().isEmpty()) {
        // Called so that an invalid regex shows its error at once; startCount checks the pattern
        // again itself.
        patternUsable();
        startCount();
        m_markTimer.start();
    }
}

void FindController::closeBar()
{
    if (!barShown())
        return;
    bar()->hide();
    m_window.arrange();
    m_countJob.stop();
    m_recountTimer.stop();
    m_counter.reset();
    m_markAll = false;
    m_marks.stopMarking();
    m_marks.clear(MatchIndicator);
    unpin();
    m_editor->setFocus(Qt::OtherFocusReason);
    // Leaving the bar selects the last match found again, with the focus back in the editing area.
    if (m_current.found())
        select(m_current);
}

Pattern FindController::pattern() const
{
    // Before the bar exists the pattern is empty, so patternUsable returns false.
    if (!m_bar)
        return Pattern(QString(), {});
    return Pattern(m_bar->searchText(), m_bar->options());
}

bool FindController::patternUsable()
{
    const Pattern p = pattern();
    // A bad regex shows its error and clears the count. An empty pattern is unusable without any
    // note.
    if (!p.isValid()) {
        bar()->showNote(QStringLiteral("正则表达式有误：%1").arg(p.errorString()));
        bar()->clearCount();
        return false;
    }
    return !p.isEmpty();
}

void FindController::select(const Match &match)
{
    m_current = match;
    m_session.setSelection(match.from, match.to);
    // SCI_SCROLLRANGE scrolls the editing area so the match is in view.
    m_editor->SendScintilla(Sci::SCI_SCROLLRANGE, match.from, match.to);
}

void FindController::searchEdited()
{
    bar()->showNote(QString());
    // fromEdit lets find put the caret back at m_searchStart when the field is emptied.
    find(true, m_searchStart, true);
    startCount();
    m_markTimer.start();
}

void FindController::optionsChanged()
{
    saveOptions();
    if (!bar()->inSelection())
        unpin();
    else if (m_rangeFrom < 0 && selectionStart() < selectionEnd())
        pin(selectionStart(), selectionEnd());
    bar()->showNote(QString());
    if (bar()->searchText().isEmpty())
        return;
    // Searching again from the current match's start keeps that match selected if it still matches
    // under the new options.
    find(true, m_current.found() ? m_current.from : m_searchStart, true);
    startCount();
    m_markTimer.start();
}

void FindController::saveOptions()
{
    const Options o = bar()->options();
    Settings &settings = Settings::instance();
    settings.setFlag(CaseKey, o.caseSensitive);
    settings.setFlag(WordKey, o.wholeWord);
    settings.setFlag(RegexKey, o.regex);
}

void FindController::findNext()
{
    // With the bar hidden and nothing to search for, the command opens the bar instead.
    if (!barShown() && bar()->searchText().isEmpty()) {
        openBar(false);
        return;
    }
    qint64 from = selectionEnd();
    // An empty match is passed over, not found again.
    if (m_current.found() && m_current.from == selectionStart() && m_current.to == selectionEnd()
        && m_current.from == m_current.to) {
        Finder finder(pattern(), m_session.textView());
        // An empty match at 40 selected as 40..40 would be found again from 40; starting from
        // after() of it moves on.
        from = finder.after(m_current);
    }
    find(true, from, false);
}

void FindController::findPrevious()
{
    if (!barShown() && bar()->searchText().isEmpty()) {
        openBar(false);
        return;
    }
    find(false, selectionStart(), false);
}

void FindController::find(bool forward, qint64 from, bool fromEdit)
{
    bar()->showNote(QString());
    if (!patternUsable()) {
        // An empty or bad pattern leaves the field uncoloured.
        bar()->setNoMatch(false);
        if (fromEdit && bar()->searchText().isEmpty())
            m_session.setCaret(m_searchStart);
        return;
    }
    Finder finder(pattern(), m_session.textView());
    // The bounds are the pinned range, or the whole page with -1 as the open end.
    const qint64 lo = m_rangeFrom >= 0 ? m_rangeFrom : 0;
    const qint64 hi = m_rangeFrom >= 0 ? m_rangeTo : -1;
    const Step step = forward ? pagesearch::findNext(finder, from, lo, hi) : pagesearch::findPrevious(finder, from, lo, hi);
    bar()->setNoMatch(!step.match.found());
    if (!step.match.found())
        return;
    if (step.wrapped)
        bar()->showNote(forward ? QStringLiteral("已从头开始") : QStringLiteral("已从末尾开始"));
    select(step.match);
    showCount();
}

void FindController::startCount()
{
    m_countJob.stop();
    m_counter.reset();
    // Counting now would read the page whole and so finish 全部替换 at once; it counts at its end.
    if (replacing())
        return;
    // With the bar hidden or the pattern unusable nothing is counted. The label is cleared here
    // only for an empty search text, because patternUsable has already cleared it for a bad regex.
    if (!barShown() || !patternUsable()) {
        if (bar()->searchText().isEmpty())
            bar()->clearCount();
        return;
    }
    const qint64 lo = m_rangeFrom >= 0 ? m_rangeFrom : 0;
    const qint64 hi = m_rangeFrom >= 0 ? m_rangeTo : -1;
    m_counter = std::make_unique<Counter>(pattern(), m_session.textView(), lo, hi);
    m_countJob.start(true);
}

bool FindController::countSlice(const QElapsedTimer &timer, qint64 budgetMs)
{
    // With no counter there is nothing to count, so it reports itself done.
    if (!m_counter)
        return true;
    // Advances the counter within the budget and shows the count so far; the result is true once
    // counting is finished.
    const bool done = m_counter->step(timer, budgetMs);
    showCount();
    return done;
}

void FindController::showCount()
{
    if (!m_counter)
        return;
    // An index of 0 leaves the position out of the label; otherwise the counter gives the current
    // match's place among the matches counted.
    const qint64 index = m_current.found() ? m_counter->indexAt(m_current.from) : 0;
    bar()->showCount(index, m_counter->count(), m_counter->done());
}

void FindController::markAll()
{
    // The flag stays set until closeBar, so later remarkings keep marking all matches.
    m_markAll = true;
    markVisible();
}

void FindController::markVisible()
{
    // Old marks go first, so a hidden bar, a running replace-all or a bad pattern leaves none.
    m_marks.stopMarking();
    m_marks.clear(MatchIndicator);
    if (!barShown() || replacing() || !patternUsable())
        return;
    // Marks cover the pinned range or, when nothing is pinned, the whole page length.
    m_marks.markMatches(pattern(), m_rangeFrom >= 0 ? m_rangeFrom : 0, m_rangeFrom >= 0 ? m_rangeTo : m_session.length(),
                        m_markAll);
}

void FindController::typingPaused()
{
    startCount();
    markVisible();
}

void FindController::pin(qint64 from, qint64 to)
{
    m_rangeFrom = from;
    m_rangeTo = to;
    // Cleared before filling, so an earlier pin leaves no trace.
    m_marks.clear(RangeIndicator);
    m_marks.fill(RangeIndicator, from, to);
}

void FindController::unpin()
{
    if (m_rangeFrom < 0)
        return;
    m_rangeFrom = m_rangeTo = -1;
    m_marks.clear(RangeIndicator);
}

void FindController::replaceOne()
{
    if (!patternUsable())
        return;
    const Pattern p = pattern();
    Finder finder(p, m_session.textView());
    const qint64 from = selectionStart();
    const qint64 to = selectionEnd();
    // Searching from the selection's start finds the selection itself only if the selection is a
    // match.
    const Match m = finder.next(from, m_rangeFrom >= 0 ? m_rangeFrom : 0, m_rangeFrom >= 0 ? m_rangeTo : -1);
    // Only a selection that is exactly the next match is replaced; otherwise the press just finds
    // the next match. So a first press selects and a second press replaces.
    if (m.found() && m.from == from && m.to == to) {
        const QByteArray with = Replacement(bar()->replacementText(), p.options().regex).expanded(m_session.textView(), m);
        m_session.replace(from, to, with);
        m_session.setCaret(from + with.size());
        m_current = {};
        // An empty match replaced by empty text would be found again at the same place, so the
        // search then starts one further on: "^" matched at 100 and replaced with nothing searches
        // from 101.
        find(true, from + with.size() + (m.from == m.to && with.isEmpty() ? 1 : 0), false);
        startCount();
        m_markTimer.start();
        return;
    }
    findNext();
}

void FindController::replaceAll()
{
    if (!patternUsable() || replacing())
        return;
    const Pattern p = pattern();
    // Counting and marking stop so they don't read the page while it is being replaced;
    // replaceAllFinished starts them again.
    m_countJob.stop();
    m_counter.reset();
    m_recountTimer.stop();
    m_marks.stopMarking();
    replacer().start(p, Replacement(bar()->replacementText(), p.options().regex), m_rangeFrom >= 0 ? m_rangeFrom : 0,
                     m_rangeFrom >= 0 ? m_rangeTo : -1);
}

ReplaceAllJob &FindController::replacer()
{
    if (m_replacer)
        return *m_replacer;
    m_replacer = std::make_unique<ReplaceAllJob>(m_session);
    connect(m_replacer.get(), &ReplaceAllJob::progressed, this,
            [this](int percent) { bar()->showNote(QStringLiteral("正在替换… %1%").arg(percent)); });
    connect(m_replacer.get(), &ReplaceAllJob::finished, this, &FindController::replaceAllFinished);
    return *m_replacer;
}

bool FindController::replacing() const
{
    return m_replacer && m_replacer->isRunning();
}

void FindController::replaceAllFinished(qint64 count)
{
    // With replacements made and an end position reported, the caret moves to the job's end and
    // the old match is forgotten.
    if (count > 0 && m_replacer->end() >= 0) {
        m_session.setCaret(m_replacer->end());
        m_current = {};
    }
    bar()->showNote(QStringLiteral("已替换 %1 处").arg(count));
    // When nothing was replaced, the field turns red.
    bar()->setNoMatch(count == 0);
    startCount();
    m_markTimer.start();
    emit replacedAll(count);
}

// Completes all deferred work now instead of leaving it to jobs and timers: the replacement first,
// then counting, any waiting marks and the brace pair.
void FindController::finishPendingWork()
{
    if (m_replacer)
        m_replacer->finish();
    m_countJob.finish();
    // A mark or recount still waiting on its timer is done at once.
    if (m_markTimer.isActive() || m_recountTimer.isActive()) {
        m_markTimer.stop();
        markVisible();
    }
    m_marks.finishMarking();
    m_pairTimer.stop();
    m_marks.markPair();
}

void FindController::pageChanged(const PageChange &change)
{
    if (m_rangeFrom >= 0) {
        // followRange moves the pinned ends across the change.
        const auto [from, to] = followRange(m_rangeFrom, m_rangeTo, change);
        // Only around the change: the mark elsewhere has moved with the text by itself.
        m_marks.clear(RangeIndicator, std::min(from, change.position),
                      std::max(to, change.position + qint64(change.inserted.size())));
        m_rangeFrom = from;
        m_rangeTo = to;
        m_marks.fill(RangeIndicator, m_rangeFrom, m_rangeTo);
    }
    if (m_current.found())
        m_current = followMatch(m_current, change);
    // Not per key: once typing pauses (and after 全部替换 once it is all in).
    if (barShown() && !replacing())
        m_recountTimer.start();
    // An edit can change how many digits the line count has.
    updateMargin();
    m_pairTimer.start();
}

void FindController::dropWork()
{
    if (m_replacer && m_replacer->isWorkingOut()) {
        // The text the replacement was being worked out on changed under it (the long edit keeps
        // every edit of the session's away, so only one made behind its back gets here).
        m_replacer->cancel();
        bar()->showNote(QStringLiteral("页面已改变，未替换"));
    }
    m_countJob.stop();
    m_counter.reset();
    m_marks.stopMarking();
}

void FindController::pageReset()
{
    // After a reset old positions mean nothing, so work stops, the current match and any pin are
    // dropped, and 仅在选区内 is unticked.
    dropWork();
    m_current = {};
    unpin();
    if (m_bar)
        m_bar->setInSelection(false);
    if (barShown())
        m_recountTimer.start();
    updateMargin();
    m_pairTimer.start();
}

void FindController::goToLine()
{
    ::goToLine(m_session, m_editor);
}

void FindController::setLineNumbersShown(bool shown)
{
    m_lineNumbers = shown;
    if (QAction *action = m_window.commandAction(QStringLiteral("options.lineNumbers"))) {
        // The blocker keeps setting the check mark from emitting the action's signals.
        const QSignalBlocker blocker(action);
        action->setChecked(shown);
    }
    // -1 matches no digit count, so updateMargin always applies the new state.
    m_marginDigits = -1;
    updateMargin();
}

void FindController::updateMargin()
{
    if (!m_lineNumbers) {
        // The margin is zeroed only on the change to hidden.
        if (m_marginDigits != 0) {
            m_editor->setMarginWidth(0, 0);
            m_editor->setMarginLineNumbers(0, false);
        }
        m_marginDigits = 0;
        return;
    }
    // 950 lines give 3 digits, so the margin is as wide as "9999"; at 1000 lines it grows to
    // "99999". An empty page still counts as one digit.
    const int digits = int(QString::number(std::max(1, m_session.lineCount())).size());
    // The width is redone only when the digit count changes.
    if (digits == m_marginDigits)
        return;
    m_marginDigits = digits;
    m_editor->setMarginType(0, QsciScintilla::NumberMargin);
    m_editor->setMarginLineNumbers(0, true);
    // One digit more than the count, as room on the left.
    m_editor->setMarginWidth(0, QString(digits + 1, QLatin1Char('9')));
}
