// Whose process holds the other end of a loopback connection: the kernel's socket diagnostics
// know the owner of every socket, so a user's server can answer that user only.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <optional>
#include <sys/types.h>

namespace server {

// One end of a TCP connection.
struct SocketEnd {
    QHostAddress address;
    quint16 port = 0;
};

// The netlink request (NETLINK_SOCK_DIAG, SOCK_DIAG_BY_FAMILY) for the one TCP socket whose own
// end is `own` and whose far end is `far`. Both must be of one family (IPv4 inside IPv6 counts
// as IPv4); an empty array when they are not.
QByteArray socketQuery(const SocketEnd &own, const SocketEnd &far, quint32 sequence);

// The owner uid in the kernel's answer to socketQuery(), or nullopt when the answer is an error
// (no such socket), truncated, or about another request.
std::optional<uid_t> ownerFromAnswer(const QByteArray &answer, quint32 sequence);

// The uid owning the client socket of a connection the server accepted: the client's end is
// `client`, the server's own end `server`. nullopt when the kernel does not know it (the client
// is on another machine or in another network namespace, or gone already).
std::optional<uid_t> connectionOwner(const SocketEnd &client, const SocketEnd &server);

} // namespace server
