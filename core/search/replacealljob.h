#pragma once
#include "core/page/pagesession.h"
#include "core/search/pagesearch.h"
#include "core/search/slicedjob.h"
#include <QObject>
#include <memory>

// 全部替换 on a page: the replacement is worked out a slice at a time on the page as it is,
// then put into it piece by piece within one long edit, so that it is one undo step and a large
// page never holds up the window. From its start until its last piece is in, the page takes no
// other edit: anything that needs the page whole first has the rest done at once.
class ReplaceAllJob : public QObject
{
    Q_OBJECT
public:
    // The result goes in in pieces of about this much of the page: small enough that a few go
    // in within a slice, large enough that listeners get few changes.
    static constexpr qint64 PieceBytes = 256 * 1024;

    explicit ReplaceAllJob(PageSession &session, QObject *parent = nullptr);
    ~ReplaceAllJob() override;

    // Replaces every match of `pattern` in [rangeFrom, rangeTo) (rangeTo < 0: to the end);
    // nothing when one is running.
    void start(const pagesearch::Pattern &pattern, const pagesearch::Replacement &replacement,
               qint64 rangeFrom = 0, qint64 rangeTo = -1);
    // Whether it holds the page: from its start until it finishes or is cancelled.
    bool isRunning() const { return m_longEdit != nullptr; }
    // Whether the replacement is still being worked out on the page as it was.
    bool isWorkingOut() const { return m_work != nullptr; }
    // Whether the edit under way in the page is one of its pieces.
    bool isApplying() const { return m_applying; }
    // Does the rest now.
    void finish();
    // Stops it where it is (the text it works out from changed under it): what went in stays.
    void cancel();

    qint64 count() const { return m_count; }
    // Where the last piece put in ends; -1 when none went in.
    qint64 end() const { return m_end; }
    // Working it out is the first half, putting it in the second.
    int percent() const;

signals:
    void progressed(int percent);
    // Every replacement is in the page.
    void finished(qint64 count);

private:
    bool slice(const QElapsedTimer &timer, qint64 budgetMs);
    void applyPiece();
    void conclude();

    PageSession &m_session;
    SlicedJob m_slices;
    qint64 m_rangeFrom = 0;
    qint64 m_rangeTo = 0;
    std::unique_ptr<pagesearch::ReplaceAll> m_work;
    QList<pagesearch::ReplacedPiece> m_pieces;
    qsizetype m_nextPiece = 0;
    qint64 m_shift = 0; // how far the pieces put in so far moved the text after them
    qint64 m_end = -1;
    qint64 m_count = 0;
    bool m_applying = false;
    std::unique_ptr<PageSession::LongEdit> m_longEdit;
};
