// A loopback HTTP/1.1 server for feed tests: answers each request as the test says, and can
// hold an answer back, trickle it, or stream without end.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

// One parsed request as the handler sees it: the second word of the request line and the header
// fields, each also appended to FeedPeer::requests in arrival order.
struct FeedPeerRequest {
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

struct FeedPeerReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int holdMs = 0; // wait this long before answering
    bool endless = false; // after the headers, stream body again and again until the client goes
    bool noLength = false; // no Content-Length (with endless, or a body that ends at the close)
};

// Each accepted socket gets its own buffer; read() parses a request from it, asks the handler, and
// answer() writes the reply after holdMs, the timer tied to the socket so nothing is written once
// the socket is gone.
class FeedPeer final : public QObject
{
public:
    using Handler = std::function<FeedPeerReply(const FeedPeerRequest &)>;

    explicit FeedPeer(Handler handler)
        : m_handler(std::move(handler))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // m_open counts live sockets and m_peak keeps the most that were open at once,
                // which peakConnections() reports.
                ++m_open;
                m_peak = qMax(m_peak, m_open);
                connect(s, &QTcpSocket::disconnected, this, [this, s]() {
                    --m_open;
                    // deleteLater rather than delete, because this runs inside the socket's own
                    // disconnected signal.
                    s->deleteLater();
                });
                connect(s, &QTcpSocket::readyRead, this, [this, s]() { read(s); });
            }
        });
        // No port is given, so the system picks a free one; url() reads it back with serverPort().
        m_server.listen(QHostAddress::LocalHost);
    }

    QString url(const QByteArray &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(m_server.serverPort())
            .arg(QString::fromLatin1(path));
    }
    QList<FeedPeerRequest> requests;
    int peakConnections() const { return m_peak; }

private:
    void read(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        // Nothing happens until the whole header block is in; the request body, if any, is not
        // read.
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        buf.remove(0, end + 4);
        FeedPeerRequest req;
        // Lines still end in '\r', so "GET /feed HTTP/1.1\r" splits into three words and the
        // second, "/feed", is the path; header names and values are trimmed, which drops the '\r'
        // too.
        req.path = lines.value(0).split(' ').value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                req.headers.insert(
                    lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        requests += req;
        const FeedPeerReply reply = m_handler(req);
        // With holdMs 0 the answer still waits for the next pass of the event loop.
        QTimer::singleShot(reply.holdMs, s, [this, s, reply]() { answer(s, reply); });
    }

    void answer(QTcpSocket *s, const FeedPeerReply &reply)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n";
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        // An endless reply never gets a length, since its body repeats without bound.
        if (!reply.noLength && !reply.endless)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        s->write(head);
        if (!reply.endless) {
            s->write(reply.body);
            s->disconnectFromHost();
            return;
        }
        // Another copy is written each millisecond while less than 1 MiB (1 << 20 bytes) waits
        // unsent, so a slow reader keeps memory bounded; the timer is a child of the socket and
        // ends with it.
        auto pump = [s, body = reply.body]() {
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 1 << 20)
                s->write(body);
        };
        auto *timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, pump);
        timer->start(1);
    }

    Handler m_handler;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_open = 0;
    int m_peak = 0;
};
