// Stands in for the preview process in the editor's tests: connects like it, and answers
// every message with a Status message that carries the same fields and, in `list`, the kind
// it received. A Settings message whose list is {"reply", kind} is answered with a message of
// that kind carrying its text and number instead, as the preview would send it. A Show or
// Update is also answered with Settled, as the preview does once it has dealt with the page,
// unless a Settings message {"hold"} came before.
#include "core/preview/previewprotocol.h"
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--channel-fd"));
    if (at < 0 || at + 1 >= args.size())
        return 2;
    PreviewChannel channel(args[at + 1].toInt());
    bool hold = false;
    channel.send(PreviewMessage{.kind = PreviewMessage::Kind::Ready});
    QObject::connect(&channel, &PreviewChannel::disconnected, &app, &QCoreApplication::quit);
    QObject::connect(&channel, &PreviewChannel::received, &app, [&](const PreviewMessage &message) {
        if (message.kind == PreviewMessage::Kind::Settings && message.list.value(0) == QLatin1String("reply")) {
            PreviewMessage reply;
            reply.kind = PreviewMessage::Kind(message.list.value(1).toInt());
            reply.text = message.text;
            reply.number = message.number;
            channel.send(reply);
            return;
        }
        if (message.kind == PreviewMessage::Kind::Settings && message.list.value(0) == QLatin1String("hold"))
            hold = true;
        PreviewMessage echo = message;
        echo.kind = PreviewMessage::Kind::Status;
        echo.list = QStringList{QString::number(int(message.kind))};
        channel.send(echo);
        if (!hold && (message.kind == PreviewMessage::Kind::Show || message.kind == PreviewMessage::Kind::Update))
            channel.send(PreviewMessage{.kind = PreviewMessage::Kind::Settled});
        if (message.kind == PreviewMessage::Kind::Quit)
            QCoreApplication::quit();
    });
    return app.exec();
}
