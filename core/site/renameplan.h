#pragma once
#include "core/site/linkgraph.h"
#include "core/site/openpages.h"

namespace site {

// One link of a page and its new value.
struct LinkChange
{
    qsizetype start = 0; // the value's bytes in the page's document (UTF-8, as read)
    qsizetype end = 0;
    int line = 1;
    int column = 1;
    QByteArray oldValue;
    QByteArray newValue;  // empty for links that are listed only
    bool rewritten = true; // false: the path is built by ASP and stays as it is
};

// A page or style sheet whose links change.
struct PageChange
{
    QString path;    // site path before the operation
    QString newPath; // after it: differs when the page itself moves
    bool open = false; // held by a window: changed there, not on disk
    PageFormat format;
    FileStamp stamp;  // of the file as read for the plan; of the window's text when open
    QList<LinkChange> changes;

    int rewrittenCount() const;
};

// What renaming or moving a file or folder does to the site, worked out before anything is
// written: every page whose links change and how.
class RenamePlan
{
public:
    enum class Problem {
        None,
        NoSuchFile,     // `from` is not in the site
        TargetExists,   // something already has the new name
        NoTargetFolder, // the folder the file is to go into does not exist
        IntoItself,     // a folder moved inside itself
        BadName,        // empty, "..", a hidden or backup name, or outside the site
        Unchanged,      // the same path
    };

    // `from` and `to` are site paths (no trailing '/'); `graph` should be complete
    // (SiteScanner::isReady()). Pages open in `openPages` are read from their windows. Pure but
    // for the disk checks of the names; may run on any thread (see OpenPages).
    static RenamePlan make(const LinkGraph &graph, const QString &from, const QString &to,
                           const OpenPages *openPages = nullptr);

    QString root;
    markup::PathMove move;
    Problem problem = Problem::None;
    QList<PageChange> pages; // by path
    // Pages and style sheets that could not be read (SitePage::error says why): links in them,
    // if any, are not known and stay as they are.
    QStringList unreadable;

    bool isValid() const { return problem == Problem::None; }
    int rewrittenCount() const;
};

}
