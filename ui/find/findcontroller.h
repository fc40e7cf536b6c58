#pragma once
#include "core/search/pagesearch.h"
#include "core/page/pagesession.h"
#include "core/search/slicedjob.h"
#include "ui/find/findmarks.h"
#include <QObject>
#include <QTimer>
#include <memory>

class FindBar;
class WindowHost;
class QsciScintilla;
struct PageChange;
class ReplaceAllJob;

// The everyday editing layer of the window: the find bar and its commands, go to line, the
// line-number margin and the marks on the tag, server block or bracket paired with the one at
// the caret. It registers its commands' handlers with the window and works on the page
// through the page session.
class FindController : public QObject
{
    Q_OBJECT
public:
    // Scintilla indicators used for the marks.
    static constexpr int MatchIndicator = FindMarks::MatchIndicator;
    static constexpr int RangeIndicator = FindMarks::RangeIndicator;
    static constexpr int PairIndicator = FindMarks::PairIndicator;

    FindController(WindowHost &window, PageSession &session, QsciScintilla *editor);
    ~FindController() override;

    FindBar *bar();
    bool barShown() const;
    void openBar(bool replace);
    void closeBar();
    void findNext();
    void findPrevious();
    void markAll();
    void replaceOne();
    void replaceAll();
    // Asks for a line number and moves the caret to the start of that line.
    void goToLine();
    void setLineNumbersShown(bool shown);
    // Finishes a running count or replacement now (tests).
    void finishPendingWork();

    // The range that searches are kept to while the bar is open; from < 0 when there is none.
    qint64 rangeFrom() const { return m_rangeFrom; }
    qint64 rangeTo() const { return m_rangeTo; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A 全部替换 has been put into the page.
    void replacedAll(qint64 count);

private:
    void registerCommands();
    void searchEdited();
    void optionsChanged();
    void find(bool forward, qint64 from, bool fromEdit);
    pagesearch::Pattern pattern() const;
    bool patternUsable();
    void select(const pagesearch::Match &match);
    void startCount();
    bool countSlice(const QElapsedTimer &timer, qint64 budgetMs);
    void showCount();
    ReplaceAllJob &replacer();
    bool replacing() const;
    void replaceAllFinished(qint64 count);
    void typingPaused();
    void pageChanged(const PageChange &change);
    void pageReset();
    void dropWork();
    void markVisible();
    void pin(qint64 from, qint64 to);
    void unpin();
    void updateMargin();
    void saveOptions();
    qint64 selectionStart() const;
    qint64 selectionEnd() const;

    WindowHost &m_window;
    PageSession &m_session;
    QsciScintilla *m_editor;
    FindBar *m_bar = nullptr;
    qint64 m_searchStart = 0;
    qint64 m_rangeFrom = -1;
    qint64 m_rangeTo = -1;
    pagesearch::Match m_current;
    bool m_markAll = false;
    bool m_lineNumbers = true;
    int m_marginDigits = 0;
    std::unique_ptr<pagesearch::Counter> m_counter;
    SlicedJob m_countJob{[this](const QElapsedTimer &timer, qint64 budgetMs) { return countSlice(timer, budgetMs); }};
    FindMarks m_marks{m_session, m_editor};
    QTimer m_recountTimer; // typing paused: count and mark again
    QTimer m_markTimer;
    QTimer m_pairTimer;
    // Last, so that it goes first: letting go of the page tells its listeners, this one too.
    std::unique_ptr<ReplaceAllJob> m_replacer;
};
