// The live preview process: started by the editor with the name of its local server.
#include "core/settings.h"
#include "preview/pagescheme.h"
#include "preview/previewhost.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char *argv[])
{
    PageScheme::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("zantry"));
    app.setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("server"), QStringLiteral("The editor's local server."), QStringLiteral("name")});
    parser.addHelpOption();
    parser.process(app);
    if (!parser.isSet(QStringLiteral("server"))) {
        QTextStream(stderr) << "zantry-preview is started by the editor (--server NAME)\n";
        return 2;
    }

    PreviewHost host;
    if (!host.connectTo(parser.value(QStringLiteral("server")))) {
        QTextStream(stderr) << "zantry-preview: no editor at " << parser.value(QStringLiteral("server")) << "\n";
        return 2;
    }
    QObject::connect(&host, &PreviewHost::editorGone, &app, [] {
        Settings::instance().sync();
        QCoreApplication::quit();
    });
    return app.exec();
}
