#include "core/search/replacealljob.h"
#include <algorithm>

using namespace pagesearch;

ReplaceAllJob::ReplaceAllJob(PageSession &session, QObject *parent)
    : QObject(parent), m_session(session),
      m_slices([this](const QElapsedTimer &timer, qint64 budgetMs) { return slice(timer, budgetMs); })
{
}

ReplaceAllJob::~ReplaceAllJob()
{
    m_slices.stop();
    // Its view of the page goes before the page is let go.
    m_work.reset();
    m_longEdit.reset();
}

void ReplaceAllJob::start(const Pattern &pattern, const Replacement &replacement, qint64 rangeFrom, qint64 rangeTo)
{
    if (isRunning())
        return;
    m_work = std::make_unique<ReplaceAll>(pattern, replacement, m_session.textView(), rangeFrom, rangeTo, PieceBytes);
    m_rangeFrom = rangeFrom;
    m_rangeTo = rangeTo < 0 ? m_session.length() : rangeTo;
    m_pieces.clear();
    m_nextPiece = 0;
    m_shift = 0;
    m_end = -1;
    m_count = 0;
    // From here until the last piece is in, the page takes no other edit: the pieces are one
    // undo step, and the work reads the page as it was.
    m_longEdit = std::make_unique<PageSession::LongEdit>(m_session, [this] { finish(); });
    emit progressed(percent());
    m_slices.start();
}

bool ReplaceAllJob::slice(const QElapsedTimer &timer, qint64 budgetMs)
{
    if (!m_longEdit)
        return true;
    if (m_work) {
        if (!m_work->step(timer, budgetMs)) {
            emit progressed(percent());
            return false;
        }
        m_count = m_work->count();
        m_pieces = m_work->takePieces();
        // Its view of the page (and a regex's copy of it) goes before the page changes.
        m_work.reset();
    }
    while (m_nextPiece < m_pieces.size()) {
        applyPiece();
        if (!m_longEdit)
            return true; // someone told of the piece needed the page whole, and the rest went in
        if (timer.elapsed() >= budgetMs && m_nextPiece < m_pieces.size()) {
            emit progressed(percent());
            return false;
        }
    }
    conclude();
    return true;
}

void ReplaceAllJob::applyPiece()
{
    const ReplacedPiece piece = std::exchange(m_pieces[m_nextPiece++], {});
    const qint64 from = piece.from + m_shift;
    const qint64 to = piece.to + m_shift;
    // Counted before it goes in: the rest may go in from within (see finish).
    m_shift += piece.bytes.size() - (piece.to - piece.from);
    m_end = from + piece.bytes.size();
    m_applying = true;
    m_longEdit->replace(from, to, piece.bytes);
    m_applying = false;
}

// Something needs the page whole now.
void ReplaceAllJob::finish()
{
    if (m_longEdit)
        m_slices.finish();
}

void ReplaceAllJob::cancel()
{
    m_slices.stop();
    m_work.reset();
    m_pieces.clear();
    m_nextPiece = 0;
    m_longEdit.reset();
}

void ReplaceAllJob::conclude()
{
    m_slices.stop();
    m_pieces.clear();
    m_nextPiece = 0;
    m_longEdit.reset();
    emit finished(m_count);
}

int ReplaceAllJob::percent() const
{
    if (m_work) {
        const qint64 lo = m_rangeFrom;
        const qint64 hi = m_rangeTo;
        return hi > lo ? int(50 * (std::clamp(m_work->position(), lo, hi) - lo) / (hi - lo)) : 0;
    }
    if (!m_pieces.isEmpty())
        return int(50 + 50 * m_nextPiece / m_pieces.size());
    return 0;
}
