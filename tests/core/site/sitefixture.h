/*
 * Builds a small site on disk for the site tests. files() returns a fresh map from site path to
 * bytes on each call, so a caller can edit its copy before write() stores every entry under a root
 * through writeFile(). readFile() reads the bytes back for comparison, and gb() gives GB18030
 * bytes for the one page that must be kept in that encoding.
 */
#pragma once
// A small site on disk with every kind of link the engine knows, for the site tests.
#include "core/pagefile/pagefile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace sitefixture {

// Text in GB18030 bytes.
inline QByteArray gb(const QByteArray &utf8)
{
    // The error is not checked: the result is whatever encode left in bytes, which starts empty.
    QByteArray bytes;
    pagefile::Error error;
    pagefile::encode(utf8, PageFormat{"GB18030"}, &bytes, &error);
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are made first, so a nested path such as gb/页面.htm can be written into an
    // empty root. A mkpath failure surfaces only when open fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // True only if the file opened and every byte went out; a short write counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which cannot be told apart from an empty
    // file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The site's files by site path, as bytes.
inline QMap<QString, QByteArray> files()
{
    QMap<QString, QByteArray> f;
    // CRLF line ends, with a fragment link, a root-relative link, a folder link ending in / and a
    // percent-escaped link into gb/, so each kind has to follow a rename.
    f["index.htm"] = "<html><head><link rel=\"stylesheet\" href=\"css/site.css\"></head>\r\n"
                     "<body><a href=\"about.htm#team\">About</a> <a href=\"/about.htm\">Root</a>\r\n"
                     "<img src=\"img/logo.gif\"> <a href=\"news/\">News</a>\r\n"
                     "<a href=\"gb/%E9%A1%B5%E9%9D%A2.htm\">\xE9\xA1\xB5\xE9\x9D\xA2</a></body></html>\r\n";
    f["about.htm"] = "<html><body><h1 id=\"team\">Team</h1><a href=\"index.htm\">Home</a>"
                     "<img src=\"img/logo.gif\"><a href=\"#team\">up</a></body></html>\n";
    f["news/index.htm"] = "<a href=\"../about.htm\">About</a><img src=\"../img/logo.gif\">\n";
    // The only GB18030 page, with a meta charset naming gb2312. It links one image by a
    // percent-escaped name and img/图片.gif by its literal name.
    f["gb/页面.htm"] = gb("<meta charset=\"gb2312\"><a href=\"../about.htm\">关于</a>\n"
                          "<img src=\"../img/%CD%BC%C6%AC.gif\"> <img src=\"../img/图片.gif\">\n");
    // The style sheet links through both @import and url(), so a rename has to reach CSS as well
    // as markup.
    f["css/site.css"] = "@import \"print.css\";\nbody { background: url(../img/bg.gif) }\n";
    f["css/print.css"] = "body { color: black }\n";
    f["img/logo.gif"] = "GIF89a logo";
    f["img/bg.gif"] = "GIF89a bg";
    f["img/图片.gif"] = "GIF89a picture";
    // A server-side include, a query string and a link built from an ASP expression; the rename
    // tests expect the last one to be listed but kept.
    f["list.asp"] = "<%@ Language=VBScript %>\n<!--#include file=\"inc/top.inc\"-->\n"
                    "<a href=\"about.htm?x=1\">x</a><a href=\"<%= base %>/about.htm\">asp</a>\n";
    f["inc/top.inc"] = "<a href=\"/index.htm\">Home</a>\n";
    return f;
}

// Stops at the first failed write, so a false result can leave some files already written.
inline bool write(const QString &root, const QMap<QString, QByteArray> &site)
{
    for (auto it = site.cbegin(); it != site.cend(); ++it) {
        if (!writeFile(root + '/' + it.key(), it.value()))
            return false;
    }
    return true;
}

}
