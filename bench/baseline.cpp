// The baseline program: opens its window with the file given on the command line.
// Usage: zantry_bench_baseline [FILE [ENCODING]]   (ENCODING defaults to GB18030)
#include "baselinewindow.h"
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    BaselineWindow window;
    const QStringList args = QApplication::arguments();
    if (args.size() > 1 && !window.load(args.at(1), args.size() > 2 ? args.at(2).toLatin1() : QByteArray("GB18030")))
        return 1;
    window.show();
    return app.exec();
}
