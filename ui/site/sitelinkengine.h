#pragma once
#include "core/site/linkreport.h"
#include "core/site/openpages.h"
#include "core/site/renameplan.h"
#include "core/site/siteoperation.h"
#include "ui/site/siteengineseam.h"
#include <QSet>
#include <functional>

namespace site {
class SiteScanner;
}

// The site's link engine (core/site) behind the panel's seam: the link graph read on threads
// from the moment the site opens, rename plans made from it, applied all or none with pages
// open in windows changed there, their undo, and the link report.
class SiteLinkEngine : public SiteEngineSeam
{
    Q_OBJECT
public:
    // `openPages` are the pages the editor's windows hold.
    SiteLinkEngine(site::OpenPages &openPages, QObject *parent = nullptr);
    ~SiteLinkEngine() override;

    void setRoot(const QString &root) override;
    std::optional<SiteMovePlan> planMove(const QString &from, const QString &to, QString *error) override;
    bool applyMove(const SiteMovePlan &plan, QString *error) override;
    bool trash(const QString &path, QString *error) override;
    bool canUndo() const override;
    bool undoLast(QString *error) override;
    void checkLinks() override;
    void fileChanged(const QString &path) override;

    site::SiteScanner *scanner() const { return m_scanner; }
    // Where the undo record is kept (tests keep it in a folder of their own).
    void setUndoFolder(const QString &folder) { m_operation = site::SiteOperation(folder); }

    static constexpr int ReadyWait = 20000; // ms a rename waits for the link graph
    static QString problemText(const site::LinkProblem &problem);
    static QString operationErrorText(const site::OperationError &error);

private:
    void afterMove(const markup::PathMove &move, const QStringList &written);
    // Whether the graph holds the whole site and every file read again since it changed.
    bool current() const;
    // Waits (the window painting, the user's input held) until the graph is current.
    bool waitUntilCurrent();
    void report();

    site::OpenPages &m_openPages;
    QString m_root;
    site::SiteScanner *m_scanner = nullptr;
    site::SiteOperation m_operation;
    site::RenamePlan m_plan; // the last plan shown, applied when the user agrees
    bool m_reportWanted = false;
    // The last operation was a move to the trash: where the file went and where it was.
    QString m_trashed;
    QString m_trashedFrom;
};
