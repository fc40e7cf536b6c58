#pragma once
#include "core/preview/previewprotocol.h"
#include <QObject>
#include <memory>

class PreviewWindow;

// The preview process's side of the connection: carries out the editor's messages on the
// preview window and reports what happens in it. The process ends when the editor is gone.
class PreviewHost : public QObject
{
    Q_OBJECT
public:
    explicit PreviewHost(QObject *parent = nullptr);
    ~PreviewHost() override;

    // Talks to the editor over the connected socket `fd` and tells it the preview is ready.
    void attach(int fd);
    PreviewWindow *window() const { return m_window.get(); }

signals:
    void editorGone();

private:
    void handle(const PreviewMessage &message);
    void send(PreviewMessage::Kind kind, const QString &text = {}, qint64 number = 0);

    PreviewChannel *m_channel = nullptr;
    int m_reporting = 0;       // Loaded messages waiting for the page's scroll position
    bool m_settledDue = false; // Settled waits for them
    std::unique_ptr<PreviewWindow> m_window;
};
