// Connections: read until the request is complete, answer, half-close, let the client finish.
#include "server/searchserver.h"

#include "server/houseads.h"
#include "server/searchservice.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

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
//
// The request is read through the QTcpSocket. Once it is complete (or is to go unanswered) the
// connection keeps only the socket's descriptor and does the rest itself: the socket would take
// the client's half-close (end of what it sends) for a disconnect and drop the answer still being
// made, while such a client is waiting to read it.
class Connection final : public QObject
{
public:
    Connection(SearchServer *server, QTcpSocket *socket)
        : QObject(server)
        , m_server(server)
        , m_socket(socket)
    {
        m_socket->setParent(this);
        m_client = socket->peerAddress();
        m_peer = m_client.toString() + QLatin1Char(':') + QString::number(socket->peerPort());
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this]() { onTimeout(); });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this]() {
            if (m_state != State::Reading)
                return;
            qCWarning(lcServer) << m_peer << "closed: no whole request within" << m_server->m_options.deadlineMs << "ms";
            closeWithout();
        });
        connect(m_socket, &QTcpSocket::readyRead, this, [this]() { onReadyRead(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this]() { finish(); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError)
                qCDebug(lcServer) << m_peer << "socket error:" << m_socket->errorString();
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                finish();
        });
        m_timer.start(m_server->m_options.silenceMs);
        m_deadline.start(m_server->m_options.deadlineMs);
        if (m_socket->bytesAvailable() > 0)
            onReadyRead();
    }

    ~Connection() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    enum class State { Reading, Answering, Lingering, Done };

    void onReadyRead()
    {
        if (m_state != State::Reading)
            return;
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
            if (takeDescriptor())
                answer(plainError(head.version == 9 ? 10 : head.version, 400, "Bad request."));
            return;
        case RequestHead::State::Ready:
            break;
        }
        m_received.clear();
        m_target = head.target.left(200);
        const QByteArray local = (m_socket->localAddress().protocol() == QAbstractSocket::IPv6Protocol
                                      ? '[' + m_socket->localAddress().toString().toLatin1() + ']'
                                      : m_socket->localAddress().toString().toLatin1())
            + ':' + QByteArray::number(m_socket->localPort());
        if (!takeDescriptor())
            return;
        m_state = State::Answering;
        const Answer a = routeRequest(head, local);
        if (a.kind == Answer::Kind::Bytes) {
            answer(a.bytes);
            return;
        }
        m_server->m_service->search(a.query, a.selfBase, this,
                                    [this, head](const QByteArray &page) { answer(searchResponse(head, page)); });
    }

    // Takes the connection over from the socket: from here on the descriptor is served directly.
    bool takeDescriptor()
    {
        m_timer.stop();
        m_deadline.stop();
        const qintptr fd = m_socket->socketDescriptor();
        m_fd = fd < 0 ? -1 : ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        // Only this copy of the descriptor closes; the connection stays on the duplicate.
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
        if (m_fd < 0) {
            finish();
            return false;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_readable = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_readable, &QSocketNotifier::activated, this, [this]() { drain(); });
        m_writable = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        m_writable->setEnabled(false);
        connect(m_writable, &QSocketNotifier::activated, this, [this]() { writeMore(); });
        return true;
    }

    void answer(const QByteArray &bytes)
    {
        if (m_state == State::Lingering || m_state == State::Done)
            return;
        m_state = State::Lingering;
        qCDebug(lcServer).noquote() << m_peer << m_target << bytes.size() << "bytes";
        m_out = bytes;
        m_sent = 0;
        writeMore();
    }

    void writeMore()
    {
        while (m_sent < m_out.size()) {
            const ssize_t n = ::send(m_fd, m_out.constData() + m_sent, size_t(m_out.size() - m_sent), MSG_NOSIGNAL);
            if (n > 0) {
                m_sent += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                m_writable->setEnabled(true);
                return;
            } else {
                // The client is gone altogether: nobody is left to read the rest.
                finish();
                return;
            }
        }
        m_writable->setEnabled(false);
        m_out.clear();
        endOurSide();
    }

    // All sent: end our side and give the client a moment to read it and close.
    void endOurSide()
    {
        m_halfClosed = true;
        ::shutdown(m_fd, SHUT_WR);
        if (m_peerDone) {
            finish();
            return;
        }
        m_timer.start(m_server->m_options.lingerMs);
    }

    // Whatever follows the request (the empty line some clients add) is read and dropped, so that
    // closing never resets a connection whose answer is still on its way. The end of the client's
    // data only ends the connection once our answer is out.
    void drain()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0)
                continue;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n < 0) {
                finish();
                return;
            }
            m_peerDone = true;
            m_readable->setEnabled(false);
            if (m_halfClosed)
                finish();
            return;
        }
    }

    void onTimeout()
    {
        if (m_state == State::Reading) {
            qCWarning(lcServer) << m_peer << "closed: nothing received for" << m_server->m_options.silenceMs << "ms";
            closeWithout();
        } else if (m_state == State::Lingering) {
            finish();
        }
    }

    // Ends a connection that gets no answer, without resetting it.
    void closeWithout()
    {
        if (!takeDescriptor())
            return;
        m_state = State::Lingering;
        drain();
        if (m_state != State::Done)
            endOurSide();
    }

    void finish()
    {
        if (m_state == State::Done)
            return;
        m_state = State::Done;
        m_timer.stop();
        m_deadline.stop();
        if (m_socket)
            m_socket->abort();
        if (m_readable)
            m_readable->setEnabled(false);
        if (m_writable)
            m_writable->setEnabled(false);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        deleteLater();
        m_server->connectionGone(m_client);
    }

    SearchServer *m_server;
    QTcpSocket *m_socket;
    QTimer m_timer;     // silence while reading, then the linger after answering
    QTimer m_deadline;  // the whole request, from connect
    QByteArray m_received;
    QByteArray m_target;
    QHostAddress m_client;
    QString m_peer;
    State m_state = State::Reading;
    int m_fd = -1;
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writable = nullptr;
    QByteArray m_out;
    qsizetype m_sent = 0;
    bool m_halfClosed = false;
    bool m_peerDone = false;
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
        const QHostAddress client = socket->peerAddress();
        QString refused;
        if (m_open >= m_options.maxConnections)
            refused = QStringLiteral("%1 connections are open").arg(m_options.maxConnections);
        else if (m_openPerClient.value(client) >= m_options.maxPerClient)
            refused = QStringLiteral("%1 connections from it are open").arg(m_options.maxPerClient);
        if (!refused.isEmpty()) {
            qCWarning(lcServer).noquote() << "closed a connection from" << client.toString() << ":" << refused;
            // Nothing is ever written to it: closed and gone at once. (Left to deleteLater(), every
            // refused socket stayed alive, about 1.4 KB each.)
            socket->disconnectFromHost();
            delete socket;
            emit connectionFinished();
            continue;
        }
        ++m_open;
        ++m_openPerClient[client];
        new Connection(this, socket);
    }
}

void SearchServer::connectionGone(const QHostAddress &client)
{
    --m_open;
    const auto it = m_openPerClient.find(client);
    if (it != m_openPerClient.end() && --it.value() <= 0)
        m_openPerClient.erase(it);
    emit connectionFinished();
}

} // namespace server
