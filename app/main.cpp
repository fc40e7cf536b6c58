#include "core/desktop/launchplan.h"
#include "ui/appearance.h"
#include "ui/appstyle.h"
#include "ui/desktop/desktoplauncher.h"
#include "ui/mainwindow.h"
#include "ui/recovery/recoverycontroller.h"
#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Help, version and mistakes are answered before any window system is needed.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const LaunchPlan plan = planLaunch(arguments, QStringLiteral(ZANTRY_VERSION));
    if (plan.kind != LaunchPlan::Kind::Open) {
        std::fputs(plan.output.toLocal8Bit().constData(), plan.exitCode == 0 ? stdout : stderr);
        return plan.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    QApplication::setFont(appearance::uiFont());
    const QList<MainWindow *> windows = openWindows(plan);
    // Pages left unsaved by an editor that was killed or lost its machine are offered first; the
    // start window takes the first one only when it holds a new page.
    if (!windows.isEmpty()) {
        RecoveryController::offerRecovery(
            *windows.first()->recovery(),
            [] {
                auto *more = new MainWindow;
                more->setAttribute(Qt::WA_DeleteOnClose);
                more->show();
                return more->recovery();
            },
            recovery::defaultFolder(), plan.files.isEmpty());
    }
    return app.exec();
}
