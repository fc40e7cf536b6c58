#pragma once
#include "core/search/filereplace.h"
#include "core/search/filesearch.h"
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QPointer>
#include <atomic>

class FindInFilesPanel;
class WindowHost;

// 在文件中查找 and 在文件中替换: the panel below the editing area, made when first used, the
// search on threads, replacing across files and putting them back. Each window has one; they
// find one another to search and replace the pages open in every window.
class FindInFilesController : public QObject
{
    Q_OBJECT
public:
    explicit FindInFilesController(WindowHost &host);
    ~FindInFilesController() override;

    // The site the window has open (empty: none); the site part calls this when it opens or
    // closes one. Until a site is open the panel looks in a folder chosen.
    void setSiteFolder(const QString &folder);

    // Shows the panel (made now if it is not yet), in find or replace mode.
    void showPanel(bool replace);
    FindInFilesPanel *panel() const { return m_panel; }
    search::FileSearch &search() { return m_search; }
    // From 替换选中的 until the result is shown.
    bool replacing() const { return m_replacing; }

    // The pages open in every window, as searched in their unsaved text.
    static QList<search::OpenPage> openPages();

private:
    void startSearch(bool plan);
    void searchFinished(const search::SearchSummary &summary);
    void applyPlan();
    void replaceFinished();
    void undoReplace();
    void open(int result, int hit);
    void select(qint64 from, qint64 to, int line);
    QString unsavedTitle() const;
    static FindInFilesController *holderOf(const search::FileResult &result);

    WindowHost &m_host;
    FindInFilesPanel *m_panel = nullptr; // made when first used, owned by the window
    search::FileSearch m_search;
    QString m_siteFolder;
    bool m_planAfterSearch = false;
    // What the search has listed so far, for its running status.
    qint64 m_runningMatches = 0;
    qint64 m_runningFiles = 0;
    int m_id;
    // The last replacement, until the next: where its originals are kept and what it wrote.
    QString m_originals;
    QList<search::WrittenFile> m_written;
    QFutureWatcher<search::ReplaceReport> m_replace;
    QThreadPool m_replacePool; // not Qt's global pool, which also draws the window
    bool m_replacing = false;
    std::atomic<bool> m_stopReplace{false}; // 停止 while replacing: no file renamed after it
    qint64 m_openPagesReplaced = 0;
    int m_openPagesChanged = 0;
    QList<search::SkippedFile> m_openPagesSkipped;
};
