#pragma once
#include "core/preview/previewprotocol.h"
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <functional>

// The editor's side of the live preview: starts the preview process on first use, talks to it
// over a socket pair, and sends the page a moment after typing stops. The editor itself never
// loads the browser engine.
class PreviewClient : public QObject
{
    Q_OBJECT
public:
    // Quiet time after the last edit before the page is sent.
    static constexpr int QuietMs = 250;
    // The descriptor the preview process finds its end of the connection on.
    static constexpr int ChannelFd = 3;

    explicit PreviewClient(QObject *parent = nullptr);
    ~PreviewClient() override;

    // The preview program next to the editor's executable.
    static QString defaultProgram();
    QString program() const { return m_program; }
    void setProgram(const QString &program) { m_program = program; }
    bool isInstalled() const;

    // Starts the process unless it runs; false with the reason when it cannot.
    bool start(QString *error);
    bool isRunning() const;
    bool isConnected() const;
    // The preview process's id, 0 when there is none.
    qint64 processId() const;

    // Sends now, or as soon as the process has connected. A waiting update is replaced by a
    // newer one.
    void send(const PreviewMessage &message);

    // What pageEdited() sends once typing has stopped.
    void setUpdateSource(std::function<PreviewMessage()> source) { m_updateSource = std::move(source); }
    // The page changed: sends the update source's message QuietMs after the last call.
    void pageEdited();
    bool updateWaiting() const { return m_quiet.isActive(); }
    // Sends a waiting update at once.
    void flush();

signals:
    void received(const PreviewMessage &message);
    // The preview process ended without being asked to; it starts again on the next start().
    void crashed(const QString &why);

private:
    void channelReceived(const PreviewMessage &message);
    void processEnded();
    void stop();

    QString m_program;
    QProcess *m_process = nullptr;
    PreviewChannel *m_channel = nullptr;
    bool m_ready = false; // the preview said Ready: messages go straight out
    QList<PreviewMessage> m_queue;
    QTimer m_quiet;
    std::function<PreviewMessage()> m_updateSource;
};
