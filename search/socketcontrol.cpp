// A TCP socket control over QTcpSocket.
#include "search/socketcontrol.h"

#include "search/searchlog.h"

#include <QHostAddress>
#include <QPointer>
#include <QSignalBlocker>
#include <QTcpSocket>

namespace {
// Large enough to keep system calls few, small enough that nothing piles up in memory.
constexpr qint64 kChunkSize = 256 * 1024;
} // namespace

SocketControl::SocketControl(int index, QObject *parent)
    : QObject(parent)
    , m_index(index)
    , m_socket(new QTcpSocket(this))
{
    // Every signal carries m_index so that one receiver can serve several controls and tell them
    // apart.
    connect(m_socket, &QTcpSocket::connected, this, [this] { emit connected(m_index); });
    connect(m_socket, &QTcpSocket::readyRead, this, &SocketControl::readAvailable);
    // Remaining bytes are delivered before closed(), so the receiver gets the whole answer. The
    // QPointer stops closed() when a dataReceived receiver has deleted this control.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        QPointer<SocketControl> self(this);
        readAvailable();
        if (self)
            emit closed(m_index);
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer closing is the normal end of an answer; disconnected() reports it.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        emit errorOccurred(m_index, error, m_socket->errorString());
    });
}

SocketControl::~SocketControl()
{
    // close() blocks the socket's signals, so destroying a control emits nothing.
    close();
}

bool SocketControl::setAction(int action)
{
    switch (action) {
    case ActionReset:
        close();
        return true;
    case ActionConnect: {
        // Only ports 1..65535 are accepted. 0, the default, means no port has been set.
        if (m_remotePort <= 0 || m_remotePort > 65535)
            return false;
        const auto port = quint16(m_remotePort);
        // A dotted address wins over the host name, and an invalid one fails without falling back
        // to the name.
        if (!m_remoteDotAddr.isEmpty()) {
            QHostAddress address;
            if (!address.setAddress(m_remoteDotAddr))
                return false;
            m_socket->connectToHost(address, port);
            return true;
        }
        if (m_remoteHost.isEmpty())
            return false;
        m_socket->connectToHost(m_remoteHost, port);
        return true;
    }
    default:
        return false;
    }
}

void SocketControl::send(const QByteArray &text)
{
    // write() returns -1 on failure. A short or failed write is only logged, and no signal tells
    // the owner.
    if (m_socket->write(text) != text.size())
        qCWarning(lcSearch) << "socket" << m_index
                            << "could not send the request:" << m_socket->errorString();
}

void SocketControl::close()
{
    // Blocks the disconnected and errorOccurred signals that abort() can trigger, which is why
    // close() is followed by no closed().
    const QSignalBlocker blocker(m_socket);
    m_socket->abort();
}

QAbstractSocket::SocketState SocketControl::state() const
{
    return m_socket->state();
}

void SocketControl::readAvailable()
{
    QPointer<SocketControl> self(this);
    // A receiver may close the socket from its slot; stop reading then.
    while (self && m_socket->bytesAvailable() > 0) {
        // Reads at most kChunkSize per step: a 600 KiB backlog arrives as 256, 256 and 88 KiB
        // pieces, each with its own dataReceived.
        const QByteArray data = m_socket->read(kChunkSize);
        if (data.isEmpty())
            break;
        emit dataReceived(m_index, data);
    }
}
