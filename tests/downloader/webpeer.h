// A loopback web server for the downloader tests: serves pages by path over HTTP/1.1 (one
// request per connection), records what it was asked, and can hold a response half sent or break
// it off, so that a test sees fetches while they run.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

class WebPeer
{
public:
    struct Route {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray type = "text/html";
        QByteArray body;
        enum class Mode {
            Whole, // the whole answer, then the close
            Hold, // the headers and firstPart bytes, the rest when the test releases it
            BreakOff, // the headers and firstPart bytes, then the close
        } mode
            = Mode::Whole;
        qint64 firstPart = 0;
        bool ranges = false; // answers "Range: bytes=N-" with the rest of the body
    };
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    WebPeer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray url(const QByteArray &path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(port()) + path;
    }
    // The folder wget files this server's pages under.
    QString site() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    void route(const QByteArray &path, const Route &r) { m_routes.insert(path, r); }
    static Route page(const QByteArray &body, const QByteArray &type = "text/html")
    {
        Route r;
        r.body = body;
        r.type = type;
        return r;
    }

    // Requests for path, oldest first.
    QList<Request> requestsFor(const QByteArray &path) const
    {
        QList<Request> found;
        for (const Request &r : requests) {
            if (r.path == path)
                found.append(r);
        }
        return found;
    }

    int held() const { return int(m_held.size()); }
    int maxHeld() const { return m_maxHeld; }
    // Sends the rest of the oldest held answer and closes it; false when none is held.
    bool releaseOldest()
    {
        while (!m_held.isEmpty()) {
            const Held h = m_held.takeFirst();
            if (!h.socket)
                continue;
            h.socket->write(h.rest);
            h.socket->disconnectFromHost();
            return true;
        }
        return false;
    }

    QList<Request> requests;

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        QByteArray rest;
    };

    void accept()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
        }
    }

    void read(QTcpSocket *s)
    {
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0 || s->property("answered").toBool())
            return;
        s->setProperty("answered", true);
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        m_buffers.remove(s);
        Request request;
        const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
        request.path = words.value(1);
        // A proxy may pass the whole address on.
        if (request.path.startsWith("http://"))
            request.path = request.path.mid(request.path.indexOf('/', 7));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        requests.append(request);
        answer(s, request);
    }

    void answer(QTcpSocket *s, const Request &request)
    {
        Route r;
        if (m_routes.contains(request.path)) {
            r = m_routes.value(request.path);
        } else {
            r.status = 404;
            r.reason = "Not Found";
            r.body = "<html><body>Not here.</body></html>";
        }
        QByteArray body = r.body;
        QByteArray extra;
        int status = r.status;
        QByteArray reason = r.reason;
        static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-$"));
        const auto m = range.match(QString::fromLatin1(request.headers.value("range")));
        if (r.ranges && status == 200 && m.hasMatch() && m.captured(1).toLongLong() < body.size()) {
            const qint64 from = m.captured(1).toLongLong();
            extra = "Content-Range: bytes " + QByteArray::number(from) + '-'
                + QByteArray::number(body.size() - 1) + '/' + QByteArray::number(body.size()) + "\r\n";
            body = body.mid(from);
            status = 206;
            reason = "Partial Content";
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n"
            + "Content-Type: " + r.type + "\r\n" + "Content-Length: " + QByteArray::number(body.size())
            + "\r\n" + (r.ranges ? "Accept-Ranges: bytes\r\n" : "") + extra + "Connection: close\r\n\r\n";
        switch (r.mode) {
        case Route::Mode::Whole:
            s->write(head + body);
            s->disconnectFromHost();
            break;
        case Route::Mode::BreakOff:
            s->write(head + body.left(r.firstPart));
            s->disconnectFromHost();
            break;
        case Route::Mode::Hold:
            s->write(head + body.left(r.firstPart));
            m_held.append({ s, body.mid(r.firstPart) });
            m_maxHeld = qMax(m_maxHeld, held());
            break;
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Held> m_held;
    int m_maxHeld = 0;
};
