#pragma once
#include "core/preview/previewprotocol.h"
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <functional>

// The editor's side of the live preview: starts the preview process on first use, talks to it
// over a socket pair, and sends the page as soon as the preview has dealt with the last one it
// got (at most one in flight). The editor itself never loads the browser engine.
class PreviewClient : public QObject
{
    Q_OBJECT
public:
    // A page the preview has not answered for this long no longer holds the next one back.
    static constexpr int AnswerMs = 2000;
    // Pages this long go out only once typing pauses for QuietMs: copying and sending them
    // takes long enough to be felt between keys.
    static constexpr qint64 LargePage = 4 << 20;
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

    // What pageEdited() sends.
    void setUpdateSource(std::function<PreviewMessage()> source) { m_updateSource = std::move(source); }
    // The page (now `pageBytes` long) changed: sends the update source's message once the
    // events of this moment are handled (a key and what completion adds with it go as one), or,
    // while the preview works on an earlier page, when it answers.
    void pageEdited(qint64 pageBytes = 0);
    // An edit not sent yet.
    bool updateWaiting() const { return m_edited; }
    // A page sent that the preview has not answered yet.
    bool updateInFlight() const { return m_inFlight; }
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
    QTimer m_soon;
    QTimer m_answer;
    bool m_edited = false;
    bool m_inFlight = false;
    std::function<PreviewMessage()> m_updateSource;
};
