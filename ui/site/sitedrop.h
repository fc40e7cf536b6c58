#pragma once
#include <QString>
#include <QStringList>

// The markup for files dropped from the site panel into a page whose folder is `fromFolder`
// (the site's folder for a page not yet saved), one line each: pictures with their real size
// (read from their header only), pages with their <title>. `intoStyleSheet` gives url() and
// @import instead.
QString droppedFilesText(const QStringList &paths, const QString &fromFolder, bool intoStyleSheet);
