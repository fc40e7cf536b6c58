#include "ui/appearance.h"
#include "ui/mainwindow.h"
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setFont(appearance::uiFont());
    MainWindow window;
    window.show();
    return app.exec();
}
