/*
 * Frames PreviewMessage values as a 4-byte big-endian length followed by a QDataStream body.
 * Reader buffers the incoming bytes and cuts whole messages out of them. PreviewChannel drives a
 * non-blocking socket with two notifiers: send() queues encoded bytes in m_out and writePending()
 * drains them. readAvailable() reads until EAGAIN, feeds Reader, and emits each message. Any
 * failure goes through lost(), which closes the channel once and then emits disconnected.
 */
#include "core/preview/previewprotocol.h"
#include <QDataStream>
#include <QIODevice>
#include <QSocketNotifier>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace previewprotocol {

QByteArray encode(const PreviewMessage &message)
{
    // Four placeholder bytes that are later overwritten with the body length.
    QByteArray out(4, '\0');
    {
        QDataStream stream(&out, QIODevice::WriteOnly | QIODevice::Append);
        // Both ends must use the same stream version, or the fields would not decode alike.
        stream.setVersion(QDataStream::Qt_6_0);
        stream << quint8(message.kind) << message.path << message.page << message.number
               << message.flag << message.saved << message.text << message.list;
    }
    // The length excludes the header itself: a 100-byte body gives a header of 100 and 104 bytes
    // in all.
    qToBigEndian(quint32(out.size() - 4), out.data());
    return out;
}

void Reader::append(QByteArrayView bytes)
{
    if (m_failed)
        return;
    // Drop what was consumed before growing, so a long stream does not keep old messages.
    if (m_read > 0 && m_read == m_buffer.size()) {
        m_buffer.clear();
        m_read = 0;
    } else if (m_read > (1 << 20)) {
        m_buffer.remove(0, m_read);
        m_read = 0;
    }
    m_buffer.append(bytes);
}

std::optional<PreviewMessage> Reader::next()
{
    if (m_failed || m_buffer.size() - m_read < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_read);
    // Checked before waiting for the body, so a damaged header cannot make the reader buffer up to
    // 4 GiB.
    if (length > MaxMessageBytes) {
        m_failed = true;
        return std::nullopt;
    }
    // A partial body leaves m_read unchanged; the same header is read again once more bytes
    // arrive.
    if (m_buffer.size() - m_read - 4 < qsizetype(length))
        return std::nullopt;
    const QByteArray body = m_buffer.sliced(m_read + 4, length);
    m_read += 4 + length;

    QDataStream stream(body);
    stream.setVersion(QDataStream::Qt_6_0);
    PreviewMessage message;
    quint8 kind = 0;
    stream >> kind >> message.path >> message.page >> message.number >> message.flag >> message.saved
        >> message.text >> message.list;
    message.kind = PreviewMessage::Kind(kind);
    // Leftover bytes after the last field mean the two ends disagree on the layout. This also
    // fails the stream for good.
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
        m_failed = true;
        return std::nullopt;
    }
    return message;
}

} // namespace previewprotocol

PreviewChannel::PreviewChannel(int fd, QObject *parent)
    : QObject(parent),
      m_fd(fd),
      m_readNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      m_writeNotifier(new QSocketNotifier(fd, QSocketNotifier::Write, this))
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    // A socket is writable nearly all the time, so the write notifier is on only while bytes are
    // left over.
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PreviewChannel::readAvailable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PreviewChannel::writePending);
}

PreviewChannel::~PreviewChannel()
{
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    if (m_fd >= 0)
        ::close(m_fd);
}

void PreviewChannel::close()
{
    if (m_gone)
        return;
    m_gone = true;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::shutdown(m_fd, SHUT_RDWR);
    m_out.clear();
    m_written = 0;
}

void PreviewChannel::send(const PreviewMessage &message)
{
    if (m_gone)
        return;
    if (m_written == m_out.size()) {
        m_out.clear();
        m_written = 0;
    }
    m_out += previewprotocol::encode(message);
    writePending();
}

void PreviewChannel::writePending()
{
    while (!m_gone && m_written < m_out.size()) {
        // MSG_NOSIGNAL: a preview that died must not take the editor with it (SIGPIPE).
        const ssize_t n = ::send(m_fd, m_out.constData() + m_written, size_t(m_out.size() - m_written), MSG_NOSIGNAL);
        if (n >= 0) {
            m_written += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        lost();
        return;
    }
    m_writeNotifier->setEnabled(false);
    if (m_written == m_out.size()) {
        m_out.clear();
        m_written = 0;
    }
}

void PreviewChannel::readAvailable()
{
    char buffer[64 * 1024];
    bool ended = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            m_reader.append(QByteArrayView(buffer, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means end-of-file; an error other than EAGAIN is treated the same way.
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    // Messages that were already read are still delivered before the loss is reported.
    while (auto message = m_reader.next()) {
        emit received(*message);
        // A receiver may have closed the channel in response to the message.
        if (m_gone)
            return;
    }
    if (ended || m_reader.failed())
        lost();
}

void PreviewChannel::lost()
{
    if (m_gone)
        return;
    close();
    emit disconnected();
}

#include "moc_previewprotocol.cpp"
