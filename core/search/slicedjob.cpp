/*
 * Runs the work from a zero-interval timer, one slice per timeout, until it reports nothing left;
 * m_run lets a slice tell whether the work stopped or restarted the job meanwhile, and finish()
 * runs the rest with no limit.
 */
#include "core/search/slicedjob.h"
#include <limits>

SlicedJob::SlicedJob(Work work) : m_work(std::move(work))
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { slice(); });
}

void SlicedJob::start(bool sliceNow)
{
    ++m_run;
    m_timer.start();
    if (sliceNow)
        slice();
}

void SlicedJob::stop()
{
    ++m_run;
    m_timer.stop();
}

void SlicedJob::slice()
{
    const quint64 run = m_run;
    QElapsedTimer timer;
    timer.start();
    // The work may stop or start this job again from within; that stands.
    if (m_work(timer, SliceMs) && run == m_run)
        stop();
}

void SlicedJob::finish()
{
    stop();
    QElapsedTimer timer;
    timer.start();
    while (!m_work(timer, std::numeric_limits<qint64>::max())) {
    }
}
