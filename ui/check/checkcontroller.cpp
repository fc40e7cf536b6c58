#include "ui/check/checkcontroller.h"
#include "core/check/pagechecker.h"
#include "core/page/pagesession.h"
#include "core/desktop/settings.h"
#include "markup/checkmessages.h"
#include "ui/windowhost.h"
#include "ui/check/problemspanel.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QElapsedTimer>
#include <QToolTip>

namespace {
const QString CheckPageId = QStringLiteral("tools.checkPage");
const QString WhileTypingId = QStringLiteral("tools.checkWhileTyping");
const QString RulesKey = QStringLiteral("check/rules");
const QString WhileTypingKey = QStringLiteral("check/whileTyping");

// The event loop gets control back at least this often while marks are made.
constexpr qint64 MarkSliceMs = 8;
const QColor KindColours[] = {QColor(220, 0, 0), QColor(230, 140, 0), QColor(0, 110, 220)};
} // namespace

CheckController::CheckController(WindowHost &window, PageSession &session)
    : QObject(window.hostWidget()), m_window(window), m_session(session), m_editor(window.editor())
{
    m_whileTyping = checksWhileTyping();
    m_typingTimer.setSingleShot(true);
    connect(&m_typingTimer, &QTimer::timeout, this, [this] {
        // Started at the first change of a burst rather than at every key: waits out the rest.
        const qint64 rest = TypingPause - m_sinceEdit.elapsed();
        if (rest > 0)
            m_typingTimer.start(int(rest));
        else
            checkPage();
    });

    window.setCommandHandler(CheckPageId, [this] { checkPage(); });
    window.setCommandHandler(WhileTypingId, [this] {
        if (QAction *action = m_window.commandAction(WhileTypingId))
            setCheckWhileTyping(action->isChecked());
    });
    if (QAction *action = window.commandAction(WhileTypingId))
        action->setChecked(checksWhileTyping());

    connect(&session, &PageSession::changed, this, &CheckController::pageChanged);
    connect(&session, &PageSession::reset, this, &CheckController::pageChanged);
}

CheckController::~CheckController() = default;

bool CheckController::checksWhileTyping() const
{
    return Settings::instance().flag(WhileTypingKey, true);
}

void CheckController::setCheckWhileTyping(bool on)
{
    Settings::instance().setFlag(WhileTypingKey, on);
    m_whileTyping = on;
    if (QAction *action = m_window.commandAction(WhileTypingId))
        action->setChecked(on);
    if (!on)
        m_typingTimer.stop();
}

CheckRules CheckController::rulesFor(const QByteArray &page) const
{
    const QString chosen = Settings::instance().text(RulesKey);
    if (chosen == QLatin1String("html5"))
        return CheckRules::Html5;
    if (chosen == QLatin1String("legacy"))
        return CheckRules::Legacy;
    return markup::defaultRules(page);
}

void CheckController::setTimeLimit(int milliseconds)
{
    m_timeLimit = milliseconds;
    if (m_checker)
        m_checker->setTimeLimit(milliseconds);
}

void CheckController::ensurePanel()
{
    if (m_panel)
        return;
    m_panel = new ProblemsPanel;
    m_window.addBelowEditor(m_panel);
    connect(m_panel, &ProblemsPanel::problemChosen, this, &CheckController::goTo);
    connect(m_panel, &ProblemsPanel::rulesChosen, this, &CheckController::chooseRules);
    connect(m_panel, &ProblemsPanel::closeRequested, this, [this] { showPanel(false); });

    m_checker = new PageChecker(this);
    m_checker->setTimeLimit(m_timeLimit);
    connect(m_checker, &PageChecker::finished, this, &CheckController::received);
    connect(m_checker, &PageChecker::failed, this, &CheckController::notFinished);

    for (int kind = 0; kind < 3; ++kind) {
        m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, FirstIndicator + kind, QsciScintillaBase::INDIC_SQUIGGLE);
        m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, FirstIndicator + kind, KindColours[kind]);
    }
}

void CheckController::showPanel(bool visible)
{
    if (m_panel)
        m_panel->setVisible(visible);
    if (!visible) {
        m_typingTimer.stop();
        if (m_checker)
            m_checker->invalidate();
        m_generation = 0;
        clearMarks();
    }
}

void CheckController::checkPage()
{
    ensurePanel();
    showPanel(true);
    m_typingTimer.stop();
    m_page = m_session.text();
    if (markup::isStyleSheet(m_session.path(), m_page)) {
        m_checker->invalidate();
        m_generation = 0;
        clearMarks();
        m_panel->setNote(QStringLiteral("只检查 HTML 和 ASP 网页，CSS 网页不检查"), true);
        emit panelUpdated();
        return;
    }
    m_rules = rulesFor(m_page);
    m_panel->setRules(m_rules);
    m_input = markup::prepareCheck(m_page);
    m_generation = m_checker->check(m_input.masked, m_rules);
    if (m_panel->problems().isEmpty())
        m_panel->setNote(QStringLiteral("正在检查…"), false);
}

void CheckController::pageChanged()
{
    if (!m_checker)
        return;
    m_checker->invalidate();
    // The marks still to be made would land in the wrong places; the ones made move with the text.
    ++m_markRun;
    m_marking = false;
    if (!m_panel->isVisible())
        return;
    if (m_whileTyping) {
        m_sinceEdit.start();
        if (!m_typingTimer.isActive())
            m_typingTimer.start(TypingPause);
    } else if (m_generation != 0) {
        m_panel->setNote(QStringLiteral("网页已改动，请重新检查（F7）"), false);
        emit panelUpdated();
    }
    m_generation = 0;
}

void CheckController::received(quint64 generation, const QList<CheckProblem> &problems)
{
    if (generation != m_generation)
        return;
    m_generation = 0;
    const QList<CheckProblem> shown = markup::shownProblems(problems, m_page, m_input, m_rules);
    m_page.clear();
    m_input = {};
    m_panel->setProblems(shown);
    clearMarks();
    m_marks = shown;
    m_marking = true;
    markSome();
    emit panelUpdated();
}

void CheckController::notFinished(quint64 generation, const QString &message)
{
    if (generation != m_generation)
        return;
    m_generation = 0;
    m_page.clear();
    m_input = {};
    clearMarks();
    m_panel->setNote(message, true);
    emit panelUpdated();
}

void CheckController::chooseRules(CheckRules rules)
{
    Settings::instance().setText(RulesKey, rules == CheckRules::Html5 ? QStringLiteral("html5") : QStringLiteral("legacy"));
    checkPage();
}

void CheckController::clearMarks()
{
    m_marks.clear();
    m_nextMark = 0;
    m_marking = false;
    ++m_markRun;
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    for (int kind = 0; kind < 3; ++kind) {
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, FirstIndicator + kind);
        m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0, length);
    }
}

qint64 CheckController::positionOf(const CheckProblem &problem) const
{
    if (problem.line <= 0)
        return 0;
    const long start = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, problem.line - 1);
    if (start < 0)
        return -1;
    return m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE, start, problem.column - 1);
}

// Makes marks until a slice of time is used up, then lets the event loop run and goes on.
void CheckController::markSome()
{
    QElapsedTimer slice;
    slice.start();
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    while (m_marking && m_nextMark < m_marks.size() && slice.elapsed() < MarkSliceMs) {
        const qsizetype index = m_nextMark++;
        const CheckProblem &p = m_marks[index];
        const qint64 from = positionOf(p);
        if (from < 0 || from >= length)
            continue;
        // The mark covers the word or tag start the problem is at, a few characters at most.
        qint64 to = from;
        for (int n = 0; n < 24; ++n) {
            const int c = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(to)));
            if (to >= length || (n > 0 && (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '<')))
                break;
            to = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(to));
            if (c == '>' || c == '\r' || c == '\n')
                break;
        }
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, FirstIndicator + int(p.kind));
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORVALUE, long(index + 1));
        m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, from, std::max<qint64>(1, to - from));
    }
    if (m_nextMark < m_marks.size() && m_marking) {
        QTimer::singleShot(0, this, [this, run = m_markRun] {
            if (run == m_markRun)
                markSome();
        });
    } else {
        m_marking = false;
    }
    if (!m_hoverReady && !m_marks.isEmpty()) {
        m_hoverReady = true;
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 400);
        connect(m_editor, &QsciScintillaBase::SCN_DWELLSTART, this, &CheckController::showTip);
        connect(m_editor, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
    }
}

const CheckProblem *CheckController::markAt(qint64 position) const
{
    for (int kind = 0; kind < 3; ++kind) {
        const long value = m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, FirstIndicator + kind, position);
        if (value > 0 && value <= m_marks.size())
            return &m_marks[value - 1];
    }
    return nullptr;
}

void CheckController::showTip(int position, int x, int y)
{
    if (position < 0)
        return;
    if (const CheckProblem *p = markAt(position))
        QToolTip::showText(m_editor->viewport()->mapToGlobal(QPoint(x, y)),
                           markup::kindName(p->kind) + QStringLiteral("：") + markup::problemMessage(*p), m_editor->viewport());
}

void CheckController::goTo(const CheckProblem &problem)
{
    // Columns count code points and a tab counts one, as the checker counts them.
    m_editor->setCursorPosition(std::max(0, problem.line - 1), std::max(0, problem.column - 1));
    m_editor->ensureCursorVisible();
    m_editor->setFocus();
}
