#include "ui/recentmenu.h"
#include "core/desktop/recentfiles.h"
#include <QAction>
#include <QMenu>

void fillRecentMenu(QMenu *menu, QAction *end, const QStringList &paths, const QObject *receiver,
                    const std::function<void(const QString &)> &open)
{
    if (!menu)
        return;
    for (QAction *action : menu->actions()) {
        if (action == end)
            break;
        menu->removeAction(action);
        action->deleteLater();
    }
    for (const QString &path : paths) {
        auto *action = new QAction(RecentFiles::caption(path), menu);
        action->setToolTip(path);
        action->setData(path);
        QObject::connect(action, &QAction::triggered, receiver, [open, path] { open(path); });
        menu->insertAction(end, action);
    }
    menu->setToolTipsVisible(true);
    if (end)
        end->setVisible(!paths.isEmpty());
}
