// Test helper: a raw TCP client that sends bytes and collects everything until the server closes.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

class RawClient
{
public:
    // from: the local address to connect from (another 127.x.y.z is another client); any if null.
    explicit RawClient(quint16 port, const QHostAddress &from = {})
        : m_socket(std::make_unique<QTcpSocket>())
    {
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this]() { m_received += m_socket->readAll(); });
        if (!from.isNull())
            m_socket->bind(from);
        m_socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    bool connected(int ms = 5000) { return m_socket->waitForConnected(ms); }
    void send(const QByteArray &bytes)
    {
        m_socket->write(bytes);
        m_socket->flush();
    }
    // Waits until the server has closed the connection; false on timeout.
    bool waitClosed(int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (m_socket->state() != QAbstractSocket::UnconnectedState && t.elapsed() < ms) {
            QSignalSpy spy(m_socket.get(), &QTcpSocket::disconnected);
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                break;
            spy.wait(100);
        }
        m_received += m_socket->readAll();
        return m_socket->state() == QAbstractSocket::UnconnectedState;
    }
    const QByteArray &received() const { return m_received; }
    QTcpSocket *socket() const { return m_socket.get(); }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_received;
};

// Body of an HTTP/1.x response (everything after the blank line).
inline QByteArray responseBody(const QByteArray &response)
{
    const qsizetype end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}
