// The live preview process: started by the editor, which hands it one end of a socket pair.
#include "core/desktop/settings.h"
#include "preview/pagescheme.h"
#include "preview/previewhost.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <fcntl.h>

int main(int argc, char *argv[])
{
    // The scheme is registered before QApplication exists, as Qt WebEngine requires for custom
    // schemes.
    PageScheme::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("zantry"));
    app.setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("channel-fd"), QStringLiteral("The editor's end of the connection."), QStringLiteral("fd")});
    parser.addHelpOption();
    parser.process(app);
    bool ok = false;
    const int fd = parser.value(QStringLiteral("channel-fd")).toInt(&ok);
    // fcntl with F_GETFD fails on a descriptor that is not open, so a bad number exits with code
    // 2.
    if (!ok || fd < 0 || ::fcntl(fd, F_GETFD) < 0) {
        QTextStream(stderr) << "zantry-preview is started by the editor (--channel-fd FD)\n";
        return 2;
    }

    PreviewHost host;
    host.attach(fd);
    // Settings are written out before the process quits once the editor is gone; closing windows
    // never ends it.
    QObject::connect(&host, &PreviewHost::editorGone, &app, [] {
        Settings::instance().sync();
        QCoreApplication::quit();
    });
    return app.exec();
}
