/*
 * Frames each PreviewMessage as a 4-byte big-endian length followed by its fields in QDataStream
 * format, and reads such frames back from bytes that arrive in pieces. Reader keeps the unread
 * bytes and an offset, and once it fails it stays failed. PreviewChannel feeds its socket's data
 * through a Reader, emits received for each whole message and emits disconnected at most once.
 */
#include "core/previewprotocol.h"
#include <QDataStream>
#include <QIODevice>
#include <QLocalSocket>
#include <QtEndian>

namespace previewprotocol {

QByteArray encode(const PreviewMessage &message)
{
    // Four zero bytes reserve the length prefix. The stream appends after them, and the prefix is
    // filled in once the body size is known.
    QByteArray out(4, '\0');
    {
        QDataStream stream(&out, QIODevice::WriteOnly | QIODevice::Append);
        stream.setVersion(QDataStream::Qt_6_0);
        stream << quint8(message.kind) << message.path << message.page << message.number
               << message.flag << message.saved << message.text << message.list;
    }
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
    // A length over MaxMessageBytes fails the reader at once, before any of its body is waited
    // for.
    if (length > MaxMessageBytes) {
        m_failed = true;
        return std::nullopt;
    }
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
    // A short read or bytes left over after the last field also fail the stream, since the frame
    // and its fields disagree.
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
        m_failed = true;
        return std::nullopt;
    }
    return message;
}

} // namespace previewprotocol

PreviewChannel::PreviewChannel(QLocalSocket *socket, QObject *parent)
    : QObject(parent), m_socket(socket)
{
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &PreviewChannel::readAvailable);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        if (!m_gone) {
            m_gone = true;
            emit disconnected();
        }
    });
}

PreviewChannel::~PreviewChannel() = default;

bool PreviewChannel::isConnected() const
{
    return !m_gone && m_socket->state() == QLocalSocket::ConnectedState;
}

void PreviewChannel::send(const PreviewMessage &message)
{
    if (isConnected())
        m_socket->write(previewprotocol::encode(message));
}

void PreviewChannel::readAvailable()
{
    m_reader.append(m_socket->readAll());
    while (auto message = m_reader.next())
        emit received(*message);
    if (m_reader.failed() && !m_gone) {
        m_gone = true;
        m_socket->abort();
        emit disconnected();
    }
}

#include "moc_previewprotocol.cpp"
