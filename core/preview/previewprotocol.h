#pragma once
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QSocketNotifier;

// One message between the editor and its preview process. Which fields carry what depends on
// the kind; unused fields stay empty.
struct PreviewMessage
{
    enum class Kind : quint8 {
        // editor -> preview
        Show = 1,     // path, page (UTF-8), number = caret byte offset, flag = ASP page,
                      // text = the folder whose files the page may use (empty: none)
        Update,       // as Show, and saved = page equals its file
        Caret,        // number = caret byte offset
        Settings,     // list = "folder\taddress" server addresses of ASP folders (either way)
        Hide,
        Quit,
        Sheet,        // path = a style sheet open in another editor window, page = its text as it stands
        // preview -> editor
        Status = 32,  // text = a line for the preview's status area (alerts, notes)
        OpenLink,     // text = an address the user clicked, for the system's browser
        Jump,         // number = byte offset of the start tag the user Ctrl+clicked
        RendererGone, // text = why the preview's page renderer stopped
        Loaded,       // number = ms from the page's arrival to its first frame, text = scroll y,
                      // flag = the page was loaded again rather than changed in place
        Closed,       // the user closed the preview window
        Followed,     // number = the element outlined for the caret
        Ready,        // the preview is up and takes messages
        Settled,      // the preview has dealt with every page sent (shown, or kept back mid-edit)
    };

    Kind kind = Kind::Status;
    QString path;
    QByteArray page;
    qint64 number = 0;
    bool flag = false;
    bool saved = false;
    QString text;
    QStringList list;

    friend bool operator==(const PreviewMessage &, const PreviewMessage &) = default;
};

namespace previewprotocol {

// Messages larger than this are refused as damaged (a page of 5 MB is far below it).
inline constexpr quint32 MaxMessageBytes = 256u * 1024 * 1024;

// A message with its length in front: 4 bytes big-endian, then the body.
QByteArray encode(const PreviewMessage &message);

// Collects bytes as they arrive and gives whole messages out, in order.
class Reader
{
public:
    void append(QByteArrayView bytes);
    // The next whole message, if one has arrived.
    std::optional<PreviewMessage> next();
    // True once the stream held something that is no message; nothing more is read from it.
    bool failed() const { return m_failed; }

private:
    QByteArray m_buffer;
    qsizetype m_read = 0;
    bool m_failed = false;
};

} // namespace previewprotocol

// One end of the connection, over a connected stream socket. Plain descriptors and socket
// notifiers keep the editor free of Qt Network, whose libraries cost start-up time.
class PreviewChannel : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the socket `fd`.
    explicit PreviewChannel(int fd, QObject *parent = nullptr);
    ~PreviewChannel() override;

    void send(const PreviewMessage &message);
    bool isConnected() const { return !m_gone; }
    // Drops the connection now; the other end sees it closed.
    void close();
    // Bytes handed to send() that the socket has not taken yet.
    qsizetype pendingBytes() const { return m_out.size() - m_written; }

signals:
    void received(const PreviewMessage &message);
    // The other end went away or sent something that is no message.
    void disconnected();

private:
    void readAvailable();
    void writePending();
    void lost();

    int m_fd;
    QSocketNotifier *m_readNotifier;
    QSocketNotifier *m_writeNotifier;
    previewprotocol::Reader m_reader;
    QByteArray m_out;
    qsizetype m_written = 0;
    bool m_gone = false;
};
Q_DECLARE_METATYPE(PreviewMessage)
