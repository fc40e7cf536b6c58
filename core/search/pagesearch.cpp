/*
 * Wraps the search engine for a page's find and replace. A Pattern compiles the text once, and a
 * Finder builds a matcher for one state of the page on first use, then answers next and previous
 * within a byte range. findNext and findPrevious wrap around that range. MatchWalk hands matches
 * to Counter and ReplaceAll a slice of time at a time; ReplaceAll gathers new text in pieces, and
 * replaced() joins those pieces with the untouched bytes between them.
 */
#include "core/search/pagesearch.h"
#include <algorithm>
#include <cstring>

namespace pagesearch {

namespace {

bool isContinuation(quint8 b)
{
    // A UTF-8 continuation byte has the form 10xxxxxx; for example 0xA9 & 0xC0 is 0x80.
    return (b & 0xC0) == 0x80;
}

qint64 endOf(QByteArrayView page, qint64 rangeTo)
{
    // A negative rangeTo means the page's end; any other value is clamped, so rangeTo 500 on a
    // 300-byte page gives 300.
    return rangeTo < 0 ? page.size() : std::min<qint64>(rangeTo, page.size());
}

} // namespace

Pattern::Pattern(const QString &text, const Options &options) : m_text(text), m_options(options)
{
    // An empty text leaves m_error empty, so isValid() is true, but isEmpty() stops every search
    // in Finder::next.
    if (text.isEmpty())
        return;
    // One engine for the find bar and the search across files.
    m_regex = search::SearchPattern(text, options);
    m_error = m_regex.errorString();
}

Finder::Finder(const Pattern &pattern, QByteArrayView page) : m_pattern(pattern), m_page(page) {}

Finder::~Finder() = default;

Match Finder::nextMatch(qint64 from, qint64 end)
{
    // The matcher is made on the first search, so a finder that never searches builds nothing; the
    // matcher then holds the page view.
    if (!m_matcher)
        m_matcher = std::make_unique<search::Matcher>(m_pattern.m_regex, m_page);
    return m_matcher->next(from, end);
}

Match Finder::next(qint64 from, qint64 rangeFrom, qint64 rangeTo)
{
    const qint64 end = endOf(m_page, rangeTo);
    from = std::max(from, rangeFrom);
    // Because from is clamped up to rangeFrom first, only a from past the range's end gets no
    // match here.
    if (m_pattern.isEmpty() || !m_pattern.isValid() || from > end)
        return {};
    return nextMatch(from, end);
}

qint64 Finder::after(const Match &match) const
{
    if (match.to > match.from)
        return match.to;
    // An empty match at the page's end gives size + 1, which is past any end, so the next search
    // returns nothing and a walk stops.
    if (match.to >= m_page.size())
        return m_page.size() + 1;
    // An empty match moves on by one character, and a CR LF is one.
    if (m_page[match.to] == '\r' && match.to + 1 < m_page.size() && m_page[match.to + 1] == '\n')
        return match.to + 2;
    // Steps over one whole character, such as 2 bytes for é, so the next search starts on a
    // character boundary.
    return match.to + decodeAt(m_page, match.to).second;
}

Match Finder::previous(qint64 before, qint64 rangeFrom, qint64 rangeTo)
{
    const qint64 rangeEnd = endOf(m_page, rangeTo);
    const qint64 end = std::min(before, rangeEnd);
    // Looks back through windows that grow, so a match just before costs little on a long page.
    qint64 window = 4096;
    qint64 start = end;
    // The `start == end` test makes the loop run at least once even when end equals rangeFrom.
    while (start > rangeFrom || start == end) {
        start = std::max(rangeFrom, end - window);
        // Starting inside a character would look for matches that no search from the front finds.
        while (start > rangeFrom && start < m_page.size() && isContinuation(quint8(m_page[start])))
            --start;
        Match best;
        // Walks forward from the window's start and keeps the last match starting before `before`;
        // that match may still run past `before`.
        for (qint64 at = start; at <= end;) {
            const Match m = next(at, rangeFrom, rangeEnd);
            if (!m.found() || m.from >= before)
                break;
            best = m;
            at = after(m);
        }
        // When the window holds no match, it grows from 4096 to 16384 and so on, until it reaches
        // rangeFrom.
        if (best.found() || start <= rangeFrom)
            return best;
        window *= 4;
    }
    return {};
}

Step findNext(Finder &finder, qint64 from, qint64 rangeFrom, qint64 rangeTo)
{
    Step step;
    step.match = finder.next(from, rangeFrom, rangeTo);
    // Wraps only when the search began after rangeFrom, because a search from rangeFrom has
    // already looked everywhere.
    if (!step.match.found() && from > rangeFrom) {
        step.match = finder.next(rangeFrom, rangeFrom, rangeTo);
        step.wrapped = step.match.found();
    }
    return step;
}

Step findPrevious(Finder &finder, qint64 before, qint64 rangeFrom, qint64 rangeTo)
{
    Step step;
    step.match = finder.previous(before, rangeFrom, rangeTo);
    const qint64 end = endOf(finder.page(), rangeTo);
    if (!step.match.found() && before < end) {
        // Using end + 1 keeps a match that starts exactly at the range's end, such as an empty
        // one.
        step.match = finder.previous(end + 1, rangeFrom, rangeTo);
        step.wrapped = step.match.found();
    }
    return step;
}

MatchWalk::MatchWalk(const Pattern &pattern, QByteArrayView page, qint64 rangeFrom, qint64 rangeTo)
    : m_finder(pattern, page), m_rangeFrom(rangeFrom), m_rangeTo(rangeTo), m_position(rangeFrom)
{
    m_done = pattern.isEmpty() || !pattern.isValid();
}

Counter::Counter(const Pattern &pattern, QByteArrayView page, qint64 rangeFrom, qint64 rangeTo)
    : m_walk(pattern, page, rangeFrom, rangeTo)
{
}

bool Counter::step(const QElapsedTimer &timer, qint64 budgetMs)
{
    return m_walk.step(timer, budgetMs, [this](const Match &m) { m_starts.append(m.from); });
}

qint64 Counter::indexAt(qint64 position) const
{
    const auto it = std::lower_bound(m_starts.cbegin(), m_starts.cend(), position);
    // Matches are appended in page order, so m_starts is sorted. For example, starts {4, 9, 20}
    // and position 9 give index 2.
    return it != m_starts.cend() && *it == position ? it - m_starts.cbegin() + 1 : 0;
}

ReplaceAll::ReplaceAll(const Pattern &pattern, const Replacement &replacement, QByteArrayView page,
                       qint64 rangeFrom, qint64 rangeTo, qint64 pieceBytes)
    : m_walk(pattern, page, rangeFrom, rangeTo), m_replacement(replacement), m_pieceBytes(pieceBytes)
{
}

void ReplaceAll::closePiece()
{
    if (m_open.from < 0)
        return;
    m_pieces.append(std::exchange(m_open, {-1, -1, {}}));
}

bool ReplaceAll::step(const QElapsedTimer &timer, qint64 budgetMs)
{
    const QByteArrayView page = m_walk.page();
    const bool done = m_walk.step(timer, budgetMs, [&](const Match &m) {
        if (m_open.from < 0) {
            m_open.from = m.from;
            const qint64 rest = page.size() - m.from;
            // Reserves either the rest of the page or the piece size plus an eighth.
            m_open.bytes.reserve(m_pieceBytes < 0 ? rest : std::min(rest, m_pieceBytes + m_pieceBytes / 8));
        } else {
            // Copies the unmatched bytes between the previous match and this one.
            m_open.bytes.append(page.sliced(m_open.to, m.from - m_open.to));
        }
        m_replacement.expand(page, m, m_open.bytes);
        m_open.to = m.to;
        ++m_count;
        // A piece closes only after a whole match, once it spans at least pieceBytes of the page.
        if (m_pieceBytes >= 0 && m_open.to - m_open.from >= m_pieceBytes)
            closePiece();
    });
    if (done)
        closePiece();
    return done;
}

QByteArray replaced(QByteArrayView page, const Pattern &pattern, const Replacement &replacement,
                    qint64 rangeFrom, qint64 rangeTo, qint64 *count)
{
    ReplaceAll job(pattern, replacement, page, rangeFrom, rangeTo);
    QElapsedTimer timer;
    timer.start();
    // The budget is so large that the walk nearly always finishes in one step.
    while (!job.step(timer, 1000000)) {
    }
    if (count)
        *count = job.count();
    QByteArray out;
    qint64 at = 0;
    for (const ReplacedPiece &piece : job.takePieces()) {
        out.append(page.sliced(at, piece.from - at));
        out.append(piece.bytes);
        at = piece.to;
    }
    out.append(page.sliced(at));
    return out;
}

} // namespace pagesearch
