#include "ui/desktop/desktoplauncher.h"
#include "ui/desktop/desktopcontroller.h"
#include "ui/mainwindow.h"
#include "ui/site/sitecontroller.h"
#include <QFileInfo>

namespace {

MainWindow *newWindow(DialogSeam *seam)
{
    auto *window = new MainWindow(seam);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->desktop().restoreOptions();
    return window;
}

}

QList<MainWindow *> openWindows(const LaunchPlan &plan, DialogSeam *seam)
{
    QList<MainWindow *> windows;
    // A site that is not a folder is reported once, by the first window, and left out.
    bool siteUsable = !plan.site.isEmpty();
    const auto openSite = [&](MainWindow *window) {
        if (siteUsable)
            siteUsable = window->site().openSite(plan.site);
    };
    for (const QString &file : plan.files) {
        const QFileInfo info(file);
        const QString path = info.absoluteFilePath();
        MainWindow *window = newWindow(seam);
        openSite(window);
        if (!info.exists() && !info.isSymLink()) {
            // Saved for the first time, the new page goes where the command line said.
            window->commonDialog().setFileName(path);
        } else if (!window->desktop().openFile(path, false)) {
            delete window;
            continue;
        }
        if (windows.isEmpty() && plan.line > 0)
            window->desktop().goToLine(plan.line);
        windows.append(window);
    }
    if (windows.isEmpty()) {
        windows.append(newWindow(seam));
        openSite(windows.first());
    }
    for (MainWindow *window : windows)
        window->show();
    return windows;
}
