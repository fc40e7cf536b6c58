#pragma once
#include "core/search/pagesearch.h"
#include "core/search/slicedjob.h"
#include <memory>

class PageSession;
class QsciScintilla;

// The marks the find layer draws on the editing area: the matches on the lines on screen or,
// after 全部标记, on the whole page a slice at a time; the range searches are kept to; the tag,
// server block or bracket paired with the one at the caret.
class FindMarks
{
public:
    // Scintilla indicators used for the marks.
    static constexpr int MatchIndicator = 20;
    static constexpr int RangeIndicator = 21;
    static constexpr int PairIndicator = 22;

    FindMarks(PageSession &session, QsciScintilla *editor);

    void clear(int indicator, qint64 from = 0, qint64 to = -1);
    void fill(int indicator, qint64 from, qint64 to);
    // Marks the matches of `pattern` within [from, to): those on the lines on screen, or every
    // one when `all`. The marks already there stay.
    void markMatches(const pagesearch::Pattern &pattern, qint64 from, qint64 to, bool all);
    // Stops marking the whole page: the text it reads is about to change.
    void stopMarking();
    // Marks the rest of the whole page now (tests).
    void finishMarking() { m_markJob.finish(); }
    void markPair();

private:
    bool markSlice(const QElapsedTimer &timer, qint64 budgetMs);

    PageSession &m_session;
    QsciScintilla *m_editor;
    std::unique_ptr<pagesearch::MatchWalk> m_marker;
    SlicedJob m_markJob{[this](const QElapsedTimer &timer, qint64 budgetMs) { return markSlice(timer, budgetMs); }};
};
