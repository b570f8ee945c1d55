// Connections: read until the request is complete, answer, half-close, let the client finish.
#include "server/searchserver.h"

#include "server/faqs.h"

#include "server/houseads.h"
#include "server/peerowner.h"
#include "server/searchservice.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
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

quint16 portOf(const sockaddr_storage &address)
{
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 &>(address).sin6_port
                                               : reinterpret_cast<const sockaddr_in &>(address).sin_port);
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
    } else if (path.startsWith(kFaqLinkPrefix)) {
        // A FAQ of an installed package, shown by its package and file names only.
        const QList<QByteArray> parts = head.path.mid(qsizetype(sizeof kFaqLinkPrefix) - 1).split('/');
        const QByteArray page = parts.size() == 2
            ? faqPage(QStringLiteral("/usr/share/doc"), QString::fromLatin1(parts.at(0)), QString::fromLatin1(parts.at(1)))
            : QByteArray();
        if (!page.isEmpty()) {
            a.bytes = httpResponse(head.version, 200, kHtml, page, headOnly);
            return a;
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

// One client connection, served straight on its descriptor; deletes itself when it has ended.
//
// No QTcpSocket: it would take the client's half-close (end of what it sends) for a disconnect
// and drop the answer still being made while such a client waits to read it. And most requests
// have arrived whole by the time the connection is accepted, so they are read and answered at
// once, without further turns of the event loop.
class Connection final : public QObject
{
public:
    Connection(SearchServer *server, int fd, const QHostAddress &client, quint16 clientPort)
        : QObject(server)
        , m_server(server)
        , m_client(client)
        , m_clientPort(clientPort)
        , m_fd(fd)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this]() { onTimeout(); });
        m_readable = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_readable, &QSocketNotifier::activated, this, [this]() { onReadable(); });
        readRequest();
        if (m_state != State::Reading)
            return;
        m_timer.start(m_server->m_options.silenceMs);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this]() {
            if (m_state != State::Reading)
                return;
            qCWarning(lcServer).noquote() << peer() << "closed: no whole request within"
                                          << m_server->m_options.deadlineMs << "ms";
            closeWithout();
        });
        m_deadline.start(m_server->m_options.deadlineMs);
    }

    ~Connection() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    enum class State { Reading, Answering, Lingering, Done };

    QString peer() const { return m_client.toString() + QLatin1Char(':') + QString::number(m_clientPort); }

    void onReadable()
    {
        if (m_state == State::Reading)
            readRequest();
        else
            drain();
    }

    void readRequest()
    {
        char buffer[16384];
        RequestHead head;
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                // Gone, or done sending before the request was whole: there is nothing to answer.
                finish();
                return;
            }
            m_received.append(buffer, n);
            if (m_timer.isActive())
                m_timer.start(m_server->m_options.silenceMs);
            head = parseRequestHead(m_received, m_server->m_options.limits);
            if (head.state != RequestHead::State::NeedMore)
                break;
        }
        switch (head.state) {
        case RequestHead::State::NeedMore:
        case RequestHead::State::Ready:
            break;
        case RequestHead::State::TooLong:
            qCWarning(lcServer).noquote() << peer() << "closed: request longer than"
                                          << m_server->m_options.limits.maxLine << "bytes per line";
            closeWithout();
            return;
        case RequestHead::State::Bad:
            qCWarning(lcServer).noquote() << peer() << "bad request line:" << m_received.left(80);
            startAnswering();
            answer(plainError(head.version == 9 ? 10 : head.version, 400, "Bad request."));
            return;
        }
        m_received.clear();
        m_target = head.target.left(200);
        startAnswering();
        const Answer a = routeRequest(head, localAuthority());
        if (a.kind == Answer::Kind::Bytes) {
            answer(a.bytes);
            return;
        }
        m_server->m_service->search(a.query, a.selfBase, this,
                                    [this, head](const QByteArray &page) { answer(searchResponse(head, page)); });
    }

    // "host:port" of our end, for links back to this server when the request names no host.
    QByteArray localAuthority() const
    {
        sockaddr_storage local{};
        socklen_t size = sizeof local;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&local), &size) != 0)
            return "localhost";
        const QHostAddress address(reinterpret_cast<const sockaddr *>(&local));
        const QByteArray host = address.toString().toLatin1();
        return (address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + host + ']' : host) + ':'
            + QByteArray::number(portOf(local));
    }

    // The request is whole: no more timers for it; what the client still sends is dropped.
    void startAnswering()
    {
        m_timer.stop();
        m_deadline.stop();
        m_state = State::Answering;
    }

    void answer(const QByteArray &bytes)
    {
        if (m_state == State::Lingering || m_state == State::Done)
            return;
        m_state = State::Lingering;
        qCDebug(lcServer).noquote() << peer() << m_target << bytes.size() << "bytes";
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
                if (!m_writable) {
                    m_writable = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
                    connect(m_writable, &QSocketNotifier::activated, this, [this]() { writeMore(); });
                }
                m_writable->setEnabled(true);
                return;
            } else {
                // The client is gone altogether: nobody is left to read the rest.
                finish();
                return;
            }
        }
        if (m_writable)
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
            qCWarning(lcServer).noquote() << peer() << "closed: nothing received for"
                                          << m_server->m_options.silenceMs << "ms";
            closeWithout();
        } else if (m_state == State::Lingering) {
            finish();
        }
    }

    // Ends a connection that gets no answer, without resetting it.
    void closeWithout()
    {
        startAnswering();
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
        m_readable->setEnabled(false);
        if (m_writable)
            m_writable->setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
        deleteLater();
        m_server->connectionGone(m_client);
    }

    SearchServer *m_server;
    QTimer m_timer;    // silence while reading, then the linger after answering
    QTimer m_deadline; // the whole request, from connect
    QByteArray m_received;
    QByteArray m_target;
    QHostAddress m_client;
    quint16 m_clientPort = 0;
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
    // A burst of clients waits in the kernel's queue rather than being refused.
    m_server.setListenBacklogSize(1024);
}

bool SearchServer::listen(QString *error)
{
    const bool listening = m_options.listeningDescriptor >= 0
        ? m_server.setSocketDescriptor(m_options.listeningDescriptor)
        : m_server.listen(m_options.address, m_options.port);
    if (!listening) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    // QTcpServer binds and listens; accepting is done here, one connection per turn of the event
    // loop. Its own loop accepts for as long as connections keep coming, and as each is answered
    // at once, a quick client's next connection is always there: the ends of the earlier ones were
    // never seen, and they piled up until the per-client limit turned the client away.
    m_server.pauseAccepting();
    m_acceptor = new QSocketNotifier(m_server.socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptor, &QSocketNotifier::activated, this, &SearchServer::acceptOne);
    return true;
}

namespace {

// Why the client of an accepted connection is not this server's user, or nothing when it is.
QString strangerReason(int fd, const QHostAddress &client, quint16 clientPort)
{
    if (!client.isLoopback())
        return QStringLiteral("not on this machine");
    sockaddr_storage own{};
    socklen_t size = sizeof own;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &size) != 0)
        return QStringLiteral("its socket cannot be read");
    const std::optional<uid_t> owner = connectionOwner(
        {client, clientPort}, {QHostAddress(reinterpret_cast<const sockaddr *>(&own)), portOf(own)});
    if (!owner)
        return QStringLiteral("the system does not say whose it is");
    if (*owner != ::geteuid())
        return QStringLiteral("it belongs to user %1, not to this server's user").arg(*owner);
    return {};
}

} // namespace

void SearchServer::acceptOne()
{
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    const int listener = int(m_server.socketDescriptor());
#ifdef SOCK_NONBLOCK
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr *>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
#else
    int fd = ::accept(listener, reinterpret_cast<sockaddr *>(&peer), &size);
    if (fd >= 0 && (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0)) {
        ::close(fd);
        fd = -1;
    }
#endif
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors or memory: the waiting client stays queued; try again shortly
            // rather than spinning on a listener that stays readable.
            qCWarning(lcServer) << "cannot accept a connection:" << std::strerror(errno);
            m_acceptor->setEnabled(false);
            QTimer::singleShot(100, this, [this]() { m_acceptor->setEnabled(true); });
        }
        return;
    }
    QHostAddress client(reinterpret_cast<const sockaddr *>(&peer));
    // One client is one address, whether it came in over IPv4 or as IPv4 in IPv6.
    bool v4 = false;
    const quint32 ip4 = client.toIPv4Address(&v4);
    if (v4)
        client.setAddress(ip4);
    // Each user has a server of their own: another user's process gets nothing, not even an error.
    if (const QString stranger = strangerReason(fd, client, portOf(peer)); !stranger.isEmpty()) {
        qCWarning(lcServer).noquote() << "closed a connection from"
                                      << client.toString() + QLatin1Char(':') + QString::number(portOf(peer)) << ":"
                                      << stranger;
        ::close(fd);
        emit connectionFinished();
        return;
    }
    QString refused;
    if (m_open >= m_options.maxConnections)
        refused = QStringLiteral("%1 connections are open").arg(m_options.maxConnections);
    else if (m_openPerClient.value(client) >= m_options.maxPerClient)
        refused = QStringLiteral("%1 connections from it are open").arg(m_options.maxPerClient);
    if (!refused.isEmpty()) {
        qCWarning(lcServer).noquote() << "closed a connection from" << client.toString() << ":" << refused;
        // Nothing is read from it or written to it: closed and gone at once.
        ::close(fd);
        emit connectionFinished();
        return;
    }
    ++m_open;
    ++m_openPerClient[client];
    new Connection(this, fd, client, portOf(peer));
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
