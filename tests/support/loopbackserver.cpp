// A loopback search server for window tests.
#include "support/loopbackserver.h"

#include <QTcpSocket>

LoopbackServer::LoopbackServer()
{
    // Each newConnection signal runs accept, which takes every connection still waiting and not
    // just one.
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::accept);
}

bool LoopbackServer::listen()
{
    // A second call keeps the port already bound. Listening on localhost without a port lets the
    // system choose a free one, which port() then reports.
    return m_server.isListening() || m_server.listen(QHostAddress::LocalHost);
}

void LoopbackServer::accept()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        s->setParent(this);
        // The three hashes are keyed by socket pointer, so each entry is dropped when its socket
        // is destroyed. Otherwise a later socket at the same address would inherit a stale buffer,
        // answered flag or stream.
        connect(s, &QObject::destroyed, this, [this, s] {
            m_buffers.remove(s);
            m_answered.remove(s);
            m_streams.remove(s);
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::bytesWritten, this, [this, s] { pump(s); });
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            QByteArray &buf = m_buffers[s];
            buf += s->readAll();
            const int end = buf.indexOf("\r\n");
            // Only the first CR LF-ended line of each connection is answered. Bytes that arrive
            // later are still buffered but never parsed.
            if (end < 0 || m_answered.contains(s))
                return;
            m_answered.insert(s, true);
            const QByteArray line = buf.left(end + 2);
            requests << line;
            emit requestReceived(line);
            const Reply reply = respond ? respond(line) : Reply {};
            s->write(reply.body);
            // Streaming needs a non-empty body. For example, a 10-byte body with streamTotal 35
            // leaves 25 bytes for pump, and any close waits until pump has sent them.
            if (reply.streamTotal > reply.body.size() && !reply.body.isEmpty()) {
                m_streams.insert(s, {reply.body, reply.streamTotal - reply.body.size(), reply.close});
                return;
            }
            if (reply.close)
                s->disconnectFromHost();
        });
    }
}

void LoopbackServer::pump(QTcpSocket *s)
{
    auto it = m_streams.find(s);
    // Another chunk is queued only once at most four chunks' worth of bytes are still unsent. Each
    // bytesWritten signal re-enters pump.
    if (it == m_streams.end() || s->bytesToWrite() > 4 * it->chunk.size())
        return;
    if (it->left <= 0) {
        const bool close = it->close;
        m_streams.erase(it);
        if (close)
            s->disconnectFromHost();
        return;
    }
    // The last part is cut to what is left: a 10-byte chunk with left 5 sends 5 bytes, and the
    // next pump call finds left 0.
    const QByteArray part = it->chunk.left(int(qMin<qint64>(it->chunk.size(), it->left)));
    it->left -= part.size();
    s->write(part);
}
