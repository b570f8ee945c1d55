// The listening side: connections, request limits, routing and the answers.
#pragma once

#include "server/httprequest.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>

namespace server {

class SearchService;

struct ServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8479;
    int silenceMs = 10000;     // a client that sends nothing for this long is closed
    int deadlineMs = 10000;    // the whole request must have arrived this long after connecting
    int maxConnections = 256;  // connections beyond this are closed at once
    int maxPerClient = 16;     // open connections from one client address at most; beyond, closed at once
    int lingerMs = 2000;       // after answering, how long to wait for the client to close
    // A socket that already listens (handed over by the service manager); address and port are
    // then not used. -1: listen on address and port.
    qintptr listeningDescriptor = -1;
    RequestLimits limits;
};

// The routing of one request, without sockets: what to send back.
struct Answer
{
    enum class Kind { Bytes, Search };
    Kind kind = Kind::Bytes;
    QByteArray bytes;       // Bytes: the whole response
    QByteArray query;       // Search: the undecoded query
    QString selfBase;       // Search: "http://host:port/wp-bin" as the client reached us
};

// localAuthority is "host:port" of the listening socket, used when the request names no host.
Answer routeRequest(const RequestHead &head, const QByteArray &localAuthority);

// The whole response for a page of a search request.
QByteArray searchResponse(const RequestHead &head, const QByteArray &page);

class SearchServer final : public QObject
{
    Q_OBJECT
public:
    SearchServer(SearchService *service, const ServerOptions &options, QObject *parent = nullptr);

    bool listen(QString *error);
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }
    int openConnections() const { return m_open; }

signals:
    // A connection has ended, for whatever reason (answered, too long, silent, refused).
    void connectionFinished();

private:
    friend class Connection;
    void acceptOne();
    void connectionGone(const QHostAddress &client);

    SearchService *m_service;
    ServerOptions m_options;
    QTcpServer m_server;
    QSocketNotifier *m_acceptor = nullptr;
    int m_open = 0;
    QHash<QHostAddress, int> m_openPerClient;
};

} // namespace server
