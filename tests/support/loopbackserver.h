// A loopback search server for window tests: answers each request line as the test says, the
// way HTTP/0.9 servers do (the document, then the close).
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

class LoopbackServer final : public QObject
{
    Q_OBJECT
public:
    struct Reply {
        QByteArray body;
        bool close = true; // false: send the body and keep the connection open
        // When above 0: after body, repeat body until this many bytes are sent in all (or the
        // client goes), then close or keep open as above. For servers that stream without end.
        qint64 streamTotal = 0;
    };
    using Responder = std::function<Reply(const QByteArray &requestLine)>;

    LoopbackServer();
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    void close() { m_server.close(); }

    Responder respond;
    QByteArrayList requests; // every line received, with its CR LF

signals:
    void requestReceived(const QByteArray &line);

private:
    void accept();
    void pump(QTcpSocket *s);

    struct Stream {
        QByteArray chunk;
        qint64 left = 0;
        bool close = true;
    };
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, bool> m_answered;
    QHash<QTcpSocket *, Stream> m_streams;
};
