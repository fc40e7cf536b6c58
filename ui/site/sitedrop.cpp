/*
 * Builds the markup inserted when site-panel entries are dropped into a page. Each path becomes a
 * DroppedFile with a link relative to the page's folder, plus a picture's size or a page's title,
 * and the pieces are joined with CRLF.
 */
#include "ui/site/sitedrop.h"
#include "core/pagefile/pagefile.h"
#include "markup/droppedfile.h"
#include <QFileInfo>
#include <QImageReader>

namespace {

// A page's title is looked for in its first part only.
constexpr qint64 TitleBytes = 64 * 1024;

QString titleOf(const QString &path)
{
    QByteArray bytes;
    pagefile::Error error;
    if (!pagefile::readFile(path, &bytes, &error))
        return {};
    // Only the first 64 KiB are decoded, so a title that comes later is not found.
    bytes.truncate(TitleBytes);
    return markup::pageTitle(QString::fromUtf8(pagefile::decode(bytes).document));
}

}

QString droppedFilesText(const QStringList &paths, const QString &fromFolder, bool intoStyleSheet)
{
    const markup::DropTarget target = intoStyleSheet ? markup::DropTarget::Css : markup::DropTarget::Html;
    QStringList pieces;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        markup::DroppedFile file;
        file.fileName = info.fileName();
        // Folders get kind Other and a trailing '/', so img becomes 'img/'.
        file.kind = info.isDir() ? markup::SiteFileKind::Other : markup::siteFileKind(file.fileName);
        file.link = markup::relativeLink(fromFolder, path) + (info.isDir() ? QStringLiteral("/") : QString());
        if (file.kind == markup::SiteFileKind::Picture)
            file.pixels = QImageReader(path).size();
        else if (file.kind == markup::SiteFileKind::Page)
            file.title = titleOf(path);
        pieces << markup::droppedFileMarkup(file, target);
    }
    return pieces.join(QStringLiteral("\r\n"));
}
