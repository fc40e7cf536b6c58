#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// What the site's widgets ask of the link engine (core/site): the plan of a rename or move,
// its application and undo, and the link report. The panel knows only this; PlainSiteEngine
// stands in until the engine is wired.
struct SiteLinkEdit
{
    QString file;   // absolute path of the page or style sheet whose link changes
    int line = 0;   // 1-based
    QString before; // the link's value as written now
    QString after;  // its value after the move
};

struct SiteMovePlan
{
    QString from; // absolute
    QString to;
    QList<SiteLinkEdit> edits;
    QList<SiteLinkEdit> unchanged; // links built by ASP: listed, never changed (after is empty)
    QStringList unreadable;        // pages that could not be read: their links stay as they are
};

struct SiteLinkProblem
{
    QString page; // absolute
    int line = 0; // 1-based
    int column = 0;
    QString link;
    QString message;
};

class SiteEngineSeam : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The site folder (absolute); empty when the window has none.
    virtual void setRoot(const QString &root) = 0;
    // What moving `from` to `to` changes, written nowhere yet; nullopt with `error` when it cannot be.
    virtual std::optional<SiteMovePlan> planMove(const QString &from, const QString &to, QString *error) = 0;
    // Moves the file or folder and rewrites the links of the plan: all or nothing.
    virtual bool applyMove(const SiteMovePlan &plan, QString *error) = 0;
    // Moves a file or folder to the desktop's trash.
    virtual bool trash(const QString &path, QString *error) = 0;
    // The last operation, put back byte for byte.
    virtual bool canUndo() const = 0;
    virtual bool undoLast(QString *error) = 0;
    // Starts the link report; linksChecked() follows.
    virtual void checkLinks() = 0;
    // A file or folder of the site was saved, added, removed or renamed (absolute path).
    virtual void fileChanged(const QString &path) = 0;

signals:
    // `note` says what the report could not do (empty when it is complete).
    void linksChecked(const QList<SiteLinkProblem> &problems, const QString &note);
    void undoChanged(bool canUndo);
};

// Moves, renames and trashes files without touching links; no report.
class PlainSiteEngine : public SiteEngineSeam
{
    Q_OBJECT
public:
    using SiteEngineSeam::SiteEngineSeam;

    void setRoot(const QString &root) override;
    std::optional<SiteMovePlan> planMove(const QString &from, const QString &to, QString *error) override;
    bool applyMove(const SiteMovePlan &plan, QString *error) override;
    bool trash(const QString &path, QString *error) override;
    bool canUndo() const override { return !m_undoFrom.isEmpty(); }
    bool undoLast(QString *error) override;
    void checkLinks() override;
    void fileChanged(const QString &) override {}

private:
    void remember(const QString &from, const QString &to);

    QString m_root;
    QString m_undoFrom; // where the last operation left the file
    QString m_undoTo;   // where it was
};
