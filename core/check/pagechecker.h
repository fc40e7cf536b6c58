#pragma once
#include "core/check/checkproblem.h"
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

class QProcess;

// Checks pages in the editor's checker process (zantry-check), one check at a time, and never
// makes the caller wait. The process is started on the first check and again after it died or
// was stopped. Every check and every invalidate() starts a new generation; a result is
// delivered only while its generation is the latest, so a page that changed never gets the
// problems of its older text.
class PageChecker : public QObject
{
    Q_OBJECT
public:
    explicit PageChecker(QObject *parent = nullptr);
    ~PageChecker() override;

    // Asks for a check of `page` under `rules` and returns its generation. An unfinished
    // earlier check runs on, but its result is dropped.
    quint64 check(const QByteArray &page, CheckRules rules);
    // The page changed: no result asked for so far will be delivered.
    void invalidate();
    quint64 generation() const { return m_generation; }
    // Whether a check is running in the checker process.
    bool isBusy() const { return m_running != 0; }
    // Whether the checker process is running.
    bool hasProcess() const { return m_process != nullptr; }

    // A check that takes longer than this is stopped and reported as not finished.
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    int timeLimit() const { return m_timeLimit; }

    // The checker program: $ZANTRY_CHECKER, else zantry-check beside the editor, else the one
    // built with it.
    static QString checkerPath();

signals:
    void finished(quint64 generation, const QList<CheckProblem> &problems);
    // The check did not finish; `message` starts with 检查未完成 and says why.
    void failed(quint64 generation, const QString &message);

private:
    void startNext();
    void startProcess();
    void readResponse();
    void fail(const QString &reason);
    void dropProcess();

    QProcess *m_process = nullptr;
    QByteArray m_buffer;
    quint64 m_generation = 0;
    quint64 m_running = 0; // generation of the check in the process; 0 when idle
    struct Request
    {
        quint64 generation;
        QByteArray bytes;
    };
    std::optional<Request> m_pending;
    QTimer m_timer;
    int m_timeLimit = 10000;
};
