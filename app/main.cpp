#include "ui/appearance.h"
#include "ui/appstyle.h"
#include "ui/mainwindow.h"
#include "ui/recoverycontroller.h"
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    QApplication::setFont(appearance::uiFont());
    MainWindow window;
    window.show();
    // Pages left unsaved by an editor that was killed or lost its machine are offered first.
    RecoveryController::offerRecovery(window, [] {
        auto *more = new MainWindow;
        more->setAttribute(Qt::WA_DeleteOnClose);
        more->show();
        return more;
    });
    return app.exec();
}
