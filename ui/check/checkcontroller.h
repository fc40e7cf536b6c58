#pragma once
#include "core/check/checkproblem.h"
#include "markup/pagecheck.h"
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class WindowHost;
class PageChecker;
class PageSession;
class ProblemsPanel;
class QsciScintilla;

// 检查网页 and 输入时检查: checks the page in the checker process, lists the problems in a panel
// below the editing area and marks them in the text. Nothing of the checker is made before the
// first check.
class CheckController : public QObject
{
    Q_OBJECT
public:
    CheckController(WindowHost &window, PageSession &session);
    ~CheckController() override;

    // Checks the page as it stands and opens the panel.
    void checkPage();
    // Whether the page is checked again a moment after typing stops while the panel is open.
    void setCheckWhileTyping(bool on);
    bool checksWhileTyping() const;
    // The rules the page is checked by: the user's choice, or by its document type.
    CheckRules rulesFor(const QByteArray &page) const;

    // Null until the first check.
    ProblemsPanel *panel() const { return m_panel; }
    PageChecker *checker() const { return m_checker; }
    // Stops a check that takes longer (tests use a short one).
    void setTimeLimit(int milliseconds);
    // Marks in the text still to be made.
    bool marking() const { return m_marking; }
    // The problem marked at a byte position of the page; null when none.
    const CheckProblem *markAt(qint64 position) const;
    // Puts the caret on the problem and shows it.
    void goTo(const CheckProblem &problem);

    static constexpr int TypingPause = 500; // ms after the last change
    static constexpr int FirstIndicator = 23; // errors, warnings, notes: three indicators

signals:
    // The panel shows a new state: problems, a note or a failure.
    void panelUpdated();

private:
    void ensurePanel();
    void showPanel(bool visible);
    void pageChanged();
    void received(quint64 generation, const QList<CheckProblem> &problems);
    void notFinished(quint64 generation, const QString &message);
    void chooseRules(CheckRules rules);
    void clearMarks();
    void markSome();
    qint64 positionOf(const CheckProblem &problem) const;
    void showTip(int position, int x, int y);

    WindowHost &m_window;
    PageSession &m_session;
    QsciScintilla *m_editor;
    ProblemsPanel *m_panel = nullptr;
    PageChecker *m_checker = nullptr;
    int m_timeLimit = 10000;
    QTimer m_typingTimer;
    QElapsedTimer m_sinceEdit; // since the last change
    bool m_whileTyping = true; // the setting, read once: typing asks it at every key
    quint64 m_generation = 0; // of the check whose result the panel waits for; 0 when none
    QByteArray m_page;         // the text that check is of
    markup::CheckInput m_input;
    CheckRules m_rules = CheckRules::Legacy;
    QList<CheckProblem> m_marks; // of the last result; a mark's value is its index + 1
    qsizetype m_nextMark = 0;
    bool m_marking = false;
    quint64 m_markRun = 0; // a new result or an edit ends the marking of the one before
    bool m_hoverReady = false;
};
