// Connections: read until the request is complete, answer, half-close, let the client finish.
#include "server/searchserver.h"

#include "server/houseads.h"
#include "server/searchservice.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

Q_LOGGING_CATEGORY(lcServer, "trawlix.server", QtInfoMsg)

namespace server {

namespace {

const QByteArray kHtml = "text/html; charset=utf-8";
const QByteArray kText = "text/plain; charset=utf-8";

QByteArray aboutPage()
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Trawlix search server</title></head>\n"
           "<body><h1>Trawlix</h1>\n"
           "<p>This is the Trawlix search server: it answers the Trawlix gadget from a full-text index "
           "of data on this machine (package lists, feeds, address cards, CSV files).</p>\n"
           "<p>Searches are made at <code>/wp-bin/search</code>.</p>\n</body></html>\n";
}

QByteArray plainError(int version, int status, const QByteArray &text)
{
    return httpResponse(version, status, kText, text + '\n');
}

void shutdownWrite(QTcpSocket *socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(fd), SD_SEND);
#else
    ::shutdown(int(fd), SHUT_WR);
#endif
}

} // namespace

Answer routeRequest(const RequestHead &head, const QByteArray &localAuthority)
{
    Answer a;
    const bool headOnly = head.method == "HEAD";
    if (head.method != "GET" && !headOnly) {
        a.bytes = plainError(head.version, 405, "Only GET and HEAD are served.");
        return a;
    }
    const QByteArray path = head.path.toLower();
    if (path == "/wp-bin/search") {
        a.kind = Answer::Kind::Search;
        a.query = head.query;
        QByteArray authority = safeAuthority(head.authority);
        if (authority.isEmpty())
            authority = localAuthority;
        a.selfBase = QStringLiteral("http://") + QString::fromLatin1(authority) + QStringLiteral("/wp-bin");
        return a;
    }
    if (path.startsWith("/wp-bin/ads/")) {
        const QByteArray name = head.path.mid(12);
        for (const AdArt &ad : houseAds()) {
            if (ad.name == name) {
                a.bytes = httpResponse(head.version, 200, "image/gif", ad.gif, headOnly);
                return a;
            }
        }
    } else if (path == "/" || path == "/wp-bin" || path == "/wp-bin/") {
        a.bytes = httpResponse(head.version, 200, kHtml, aboutPage(), headOnly);
        return a;
    }
    a.bytes = plainError(head.version, 404, "Not found.");
    return a;
}

QByteArray searchResponse(const RequestHead &head, const QByteArray &page)
{
    return httpResponse(head.version, 200, kHtml, page, head.method == "HEAD");
}

// One client connection; deletes itself when the socket has closed.
class Connection final : public QObject
{
public:
    Connection(SearchServer *server, QTcpSocket *socket)
        : QObject(server)
        , m_server(server)
        , m_socket(socket)
    {
        m_socket->setParent(this);
        m_peer = socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this]() { onTimeout(); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this]() { onReadyRead(); });
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this]() { onBytesWritten(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this]() { finish(); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError)
                qCDebug(lcServer) << m_peer << "socket error:" << m_socket->errorString();
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                finish();
        });
        m_timer.start(m_server->m_options.silenceMs);
        if (m_socket->bytesAvailable() > 0)
            onReadyRead();
    }

private:
    enum class State { Reading, Answering, Lingering, Done };

    void onReadyRead()
    {
        if (m_state != State::Reading) {
            // Whatever follows the request (the empty line some clients add) is read and dropped,
            // so that closing never resets a connection whose answer is still on its way.
            m_socket->readAll();
            return;
        }
        m_received += m_socket->readAll();
        m_timer.start(m_server->m_options.silenceMs);
        const RequestHead head = parseRequestHead(m_received, m_server->m_options.limits);
        switch (head.state) {
        case RequestHead::State::NeedMore:
            return;
        case RequestHead::State::TooLong:
            qCWarning(lcServer) << m_peer << "closed: request longer than" << m_server->m_options.limits.maxLine
                                << "bytes per line";
            closeWithout();
            return;
        case RequestHead::State::Bad:
            qCWarning(lcServer) << m_peer << "bad request line:" << m_received.left(80);
            answer(plainError(head.version == 9 ? 10 : head.version, 400, "Bad request."));
            return;
        case RequestHead::State::Ready:
            break;
        }
        m_received.clear();
        m_state = State::Answering;
        m_timer.stop();
        m_target = head.target.left(200);
        const QByteArray local = (m_socket->localAddress().protocol() == QAbstractSocket::IPv6Protocol
                                      ? '[' + m_socket->localAddress().toString().toLatin1() + ']'
                                      : m_socket->localAddress().toString().toLatin1())
            + ':' + QByteArray::number(m_socket->localPort());
        const Answer a = routeRequest(head, local);
        if (a.kind == Answer::Kind::Bytes) {
            answer(a.bytes);
            return;
        }
        m_server->m_service->search(a.query, a.selfBase, this,
                                    [this, head](const QByteArray &page) { answer(searchResponse(head, page)); });
    }

    void answer(const QByteArray &bytes)
    {
        if (m_state == State::Lingering || m_state == State::Done)
            return;
        m_state = State::Lingering;
        qCDebug(lcServer).noquote() << m_peer << m_target << bytes.size() << "bytes";
        m_timer.stop();
        m_socket->write(bytes);
        // Hand a small answer to the kernel now rather than on the next turn of the event loop.
        m_socket->flush();
        onBytesWritten();
    }

    void onBytesWritten()
    {
        if (m_state != State::Lingering || m_socket->bytesToWrite() > 0 || m_halfClosed)
            return;
        // All sent: end our side and give the client a moment to read it and close.
        m_halfClosed = true;
        m_socket->flush();
        shutdownWrite(m_socket);
        m_timer.start(m_server->m_options.lingerMs);
    }

    void onTimeout()
    {
        if (m_state == State::Reading) {
            qCWarning(lcServer) << m_peer << "closed: nothing received for" << m_server->m_options.silenceMs << "ms";
            closeWithout();
        } else if (m_state == State::Lingering) {
            m_socket->abort();
            finish();
        }
    }

    // Ends a connection that gets no answer, without resetting it.
    void closeWithout()
    {
        m_state = State::Lingering;
        m_halfClosed = true;
        m_socket->readAll();
        shutdownWrite(m_socket);
        m_timer.start(m_server->m_options.lingerMs);
    }

    void finish()
    {
        if (m_state == State::Done)
            return;
        m_state = State::Done;
        m_timer.stop();
        m_socket->abort();
        deleteLater();
        m_server->connectionGone();
    }

    SearchServer *m_server;
    QTcpSocket *m_socket;
    QTimer m_timer;
    QByteArray m_received;
    QByteArray m_target;
    QString m_peer;
    State m_state = State::Reading;
    bool m_halfClosed = false;
};

SearchServer::SearchServer(SearchService *service, const ServerOptions &options, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_options(options)
{
    m_server.setMaxPendingConnections(1024);
    // A burst of clients waits in the kernel's queue rather than being refused.
    m_server.setListenBacklogSize(1024);
    connect(&m_server, &QTcpServer::newConnection, this, &SearchServer::onNewConnection);
}

bool SearchServer::listen(QString *error)
{
    const bool listening = m_options.listeningDescriptor >= 0
        ? m_server.setSocketDescriptor(m_options.listeningDescriptor)
        : m_server.listen(m_options.address, m_options.port);
    if (listening)
        return true;
    if (error)
        *error = m_server.errorString();
    return false;
}

void SearchServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_open >= m_options.maxConnections) {
            qCWarning(lcServer) << "closed a connection from" << socket->peerAddress().toString() << ":"
                                << m_options.maxConnections << "connections are open";
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
            emit connectionFinished();
            continue;
        }
        ++m_open;
        new Connection(this, socket);
    }
}

void SearchServer::connectionGone()
{
    --m_open;
    emit connectionFinished();
}

} // namespace server
