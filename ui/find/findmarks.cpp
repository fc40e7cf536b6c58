#include "ui/find/findmarks.h"
#include "core/page/pagesession.h"
#include "markup/tagpairs.h"
#include <Qsci/qsciscintilla.h>
#include <limits>

using namespace pagesearch;
using Sci = QsciScintillaBase;

FindMarks::FindMarks(PageSession &session, QsciScintilla *editor) : m_session(session), m_editor(editor)
{
    const auto setIndicator = [this](int indicator, int style, const QColor &colour, int alpha) {
        m_editor->SendScintilla(Sci::SCI_INDICSETSTYLE, indicator, style);
        m_editor->SendScintilla(Sci::SCI_INDICSETFORE, indicator, colour);
        m_editor->SendScintilla(Sci::SCI_INDICSETALPHA, indicator, alpha);
        m_editor->SendScintilla(Sci::SCI_INDICSETUNDER, indicator, true);
    };
    setIndicator(MatchIndicator, Sci::INDIC_ROUNDBOX, QColor(255, 200, 0), 120);
    setIndicator(RangeIndicator, Sci::INDIC_STRAIGHTBOX, QColor(120, 170, 255), 40);
    setIndicator(PairIndicator, Sci::INDIC_BOX, QColor(0, 120, 0), 255);
}

void FindMarks::clear(int indicator, qint64 from, qint64 to)
{
    if (to < 0)
        to = m_session.length();
    if (to <= from)
        return;
    m_editor->SendScintilla(Sci::SCI_SETINDICATORCURRENT, indicator);
    m_editor->SendScintilla(Sci::SCI_INDICATORCLEARRANGE, from, to - from);
}

void FindMarks::fill(int indicator, qint64 from, qint64 to)
{
    if (to <= from)
        return;
    m_editor->SendScintilla(Sci::SCI_SETINDICATORCURRENT, indicator);
    m_editor->SendScintilla(Sci::SCI_INDICATORFILLRANGE, from, to - from);
}

void FindMarks::markMatches(const Pattern &pattern, qint64 from, qint64 to, bool all)
{
    stopMarking();
    if (all) {
        // The whole page a slice at a time: a million marks would hold up the window.
        m_marker = std::make_unique<MatchWalk>(pattern, m_session.textView(), from, to);
        m_markJob.start(true);
        return;
    }
    // Only the lines on screen, searched on their own so a long page costs nothing more.
    const int first = int(m_editor->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, m_editor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)));
    const int shown = int(m_editor->SendScintilla(Sci::SCI_LINESONSCREEN)) + 1;
    const qint64 base = std::max(from, m_session.lineStart(first));
    const int last = std::min(m_session.lineCount() - 1, first + shown);
    const qint64 end = last + 1 < m_session.lineCount() ? m_session.lineStart(last + 1) : m_session.length();
    const qint64 hi = std::min(to, end);
    if (base >= hi)
        return;
    // The lines on screen are copied: reading the page in place would move the editing area's gap.
    const QByteArray copy = m_session.textRange(base, hi);
    MatchWalk walk(pattern, copy, 0, hi - base);
    QElapsedTimer timer;
    timer.start();
    walk.step(timer, std::numeric_limits<qint64>::max(),
              [&](const Match &m) { fill(MatchIndicator, base + m.from, base + m.to); });
}

bool FindMarks::markSlice(const QElapsedTimer &timer, qint64 budgetMs)
{
    if (!m_marker)
        return true;
    const bool done = m_marker->step(timer, budgetMs, [this](const Match &m) { fill(MatchIndicator, m.from, m.to); });
    if (done)
        m_marker.reset();
    return done;
}

void FindMarks::stopMarking()
{
    m_markJob.stop();
    m_marker.reset();
}

void FindMarks::markPair()
{
    clear(PairIndicator);
    if (m_session.anchor() != m_session.caret())
        return;
    // A copy of the text around the caret: reading the page in place would move the editing
    // area's gap on every caret move.
    constexpr qint64 Window = 64 * 1024;
    const qint64 caret = m_session.caret();
    const qint64 lo = std::max<qint64>(0, caret - Window);
    const QByteArray around = m_session.textRange(lo, caret + Window);
    const markup::TagPair pair = markup::pairAt(around, caret - lo, Window);
    if (!pair.partner.isValid())
        return;
    fill(PairIndicator, lo + pair.here.from, lo + pair.here.to);
    fill(PairIndicator, lo + pair.partner.from, lo + pair.partner.to);
}
