#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

// Work that would hold up the window if done in one go, done from the event loop a slice of a
// few milliseconds at a time: counting, marking and replacing every match of a search. The work
// is told how long it may run and says whether anything is left.
class SlicedJob
{
public:
    static constexpr qint64 SliceMs = 8;
    // Works until done or until `timer` has run `budgetMs`; true when nothing is left.
    using Work = std::function<bool(const QElapsedTimer &timer, qint64 budgetMs)>;

    explicit SlicedJob(Work work);
    SlicedJob(const SlicedJob &) = delete;
    SlicedJob &operator=(const SlicedJob &) = delete;

    // Runs slices from the event loop until the work is done, the first one at once when
    // `sliceNow`.
    void start(bool sliceNow = false);
    // No more slices; what is done stays done.
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    // Does all that is left now, in one go.
    void finish();

private:
    void slice();

    Work m_work;
    QTimer m_timer;
    quint64 m_run = 0; // counts the starts and stops, so that a slice can tell it was stopped or started again
};
