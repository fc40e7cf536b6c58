#pragma once
#include "core/site/linkgraph.h"
#include <functional>

namespace site {

// One finding of the link report.
struct LinkProblem
{
    enum class Kind {
        Missing,       // points to no file or folder of the site
        MissingAnchor, // "#name" with no matching id or <a name> in its target
        CaseMismatch,  // differs only in letter case from `existing`: works on Windows, breaks on Linux
        LocalDisk,     // "file:", "C:\…", "\\server\…": works only on the author's machine
        OutsideSite,   // climbs above the site's folder with ".."
        Orphan,        // no page links to this file (`page` is the file; no link)
        External,      // reported by the external checker hook: `detail` says why
    };
    Kind kind = Kind::Missing;
    QString page;       // site path of the page holding the link (the file itself for Orphan)
    int line = 0;       // of the link, 1-based; 0 for orphans
    int column = 0;
    qsizetype offset = -1; // of the link's value in the page's document
    QByteArray link;    // the value as written
    QString target;     // the site path it resolves to
    QString existing;   // CaseMismatch: the file that exists
    QString detail;
};

// Checks external links (http:, https:) when the user asks for it; not called otherwise.
// Returns an empty string for a link that works, else why it does not.
using ExternalLinkCheck = std::function<QString(const QByteArray &url)>;

class LinkReport
{
public:
    // Every problem of the site, by page and position, then the orphans by path. Start pages of
    // the site's folder (index.htm(l), default.htm(l), index.asp, default.asp(x)) and server
    // files (global.asa, web.config, robots.txt, favicon.ico) are never orphans. Pure: run it on
    // a thread (QtConcurrent::run) with a copy of the graph.
    static QList<LinkProblem> make(const LinkGraph &graph, const ExternalLinkCheck &external = {});

    static bool isStartPage(const QString &fileName);
};

}
