#pragma once
#include <QSize>
#include <QString>
#include <QStringView>

// What a file dragged from the site panel into a page becomes in the page's text.
namespace markup {

enum class SiteFileKind { Picture, Page, StyleSheet, Script, Include, Other };

// By the file name's extension, in any letter case.
SiteFileKind siteFileKind(QStringView fileName);
// Whether the editor opens the file itself (pages, style sheets, scripts, includes, text)
// rather than handing it to the desktop's program.
bool opensInEditor(QStringView fileName);

// The link from a page in the folder `fromFolder` to the file `target`, both absolute:
// '/'-separated, "../" to climb, with the characters a link cannot hold as they are
// (blanks, '"', '#', '%', '<', '>', '?', '\', controls) written as %XX; other characters,
// Chinese ones included, stay as they are.
QString relativeLink(const QString &fromFolder, const QString &target);
// A path written as a link value, escaped as relativeLink() does.
QString linkPathText(QStringView path);

// The text of the page's <title>, blanks run together; empty when it has none.
QString pageTitle(QStringView pageText);

struct DroppedFile
{
    QString link;     // as relativeLink() gives it
    QString fileName; // the name alone, for link text
    SiteFileKind kind = SiteFileKind::Other;
    QSize pixels;     // pictures: their size; invalid when it could not be read
    QString title;    // pages: pageTitle() of the page
};

enum class DropTarget { Html, Css };

// The markup for one dropped file, in the builders' style (lower case, double quotes).
QString droppedFileMarkup(const DroppedFile &file, DropTarget target = DropTarget::Html);

}
