#pragma once
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QObject;

// Puts one entry per path (captioned like RecentFiles::caption, the whole path as its tooltip)
// above `end`, the first of the menu's fixed rows, in place of the entries an earlier call put
// there; `end` shows only while there are paths. Choosing an entry calls `open` with its path
// for as long as `receiver` lives. A null menu is left alone.
void fillRecentMenu(QMenu *menu, QAction *end, const QStringList &paths, const QObject *receiver,
                    const std::function<void(const QString &)> &open);
