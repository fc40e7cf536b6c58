#include "ui/appearance.h"
#include "ui/appstyle.h"
#include "ui/mainwindow.h"
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    QApplication::setFont(appearance::uiFont());
    MainWindow window;
    window.show();
    return app.exec();
}
