#pragma once
#include "core/pagefile/pagefile.h"
#include "markup/pagelinks.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QFileInfo;

// The files of a site folder as the site engine sees them. Site paths are '/'-separated and
// relative to the site's folder (see markup/pagelinks.h); a folder's site path ends in '/'.
namespace site {

// Hidden names (".git"), backup and editor leftovers ("a.htm~", "a.bak", "#a.htm#") are no
// part of the site.
bool isIgnoredName(const QString &fileName);

// Files whose links are read, and how: pages (.htm .html .asp .aspx .inc .shtml …) as HTML,
// style sheets as CSS. Anything else is only a file links may point to.
enum class FileRole { Other, Page, StyleSheet };
FileRole roleOf(const QString &sitePath);

// Every file and folder under `root` (folders with a trailing '/'), sorted, without ignored
// names and without following links to folders.
QStringList listSiteFiles(const QString &root);
// The same, each with what was learnt of it while listing (its size and time, for a page).
void listSiteFiles(const QString &root, const std::function<void(const QString &sitePath, const QFileInfo &info)> &each);

QString absolutePath(const QString &root, const QString &sitePath);

// What a file was when it was read, to see later whether it changed since.
struct FileStamp
{
    qint64 size = -1;
    qint64 modified = 0; // ms since the epoch
    QByteArray hash;     // SHA-1 of the bytes
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
FileStamp stampOf(QByteArrayView bytes, qint64 modified);

// One page or style sheet as read for the link graph.
struct SitePage
{
    QString path; // site path
    FileRole role = FileRole::Page;
    PageFormat format;
    FileStamp stamp;
    QList<markup::PageLink> links;
    QList<QByteArray> anchors; // ids and <a name>s
    QString error;             // why it could not be read; then it has no links
};

// Reads one page as 打开 does (byte-order mark, declared charset, UTF-8, else GB18030) and
// extracts its links and anchors. Safe to call on any thread.
SitePage readSitePage(const QString &root, const QString &sitePath);
// The same from a document the editing area holds (an open page).
SitePage sitePageFromDocument(const QString &sitePath, QByteArrayView document, const PageFormat &format);

}
